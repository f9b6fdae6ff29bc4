// The program's entry point, called by a front-end once the palmtop is up.
#pragma once

// Runs Kelvar from start-up to the end of its event loop; returns 0 when the run ended.
int program_main();
