// The 80 x 25 text console a child program gets while it runs: a pseudo-terminal emulated by
// libvterm and drawn in the 8 x 8 font over the whole 640 x 200 screen, its rows kept as text
// runs. Keys typed meanwhile go from the keyboard buffer to the child.
#pragma once

#include <cstdint>

constexpr int CONSOLE_COLUMNS = 80;
constexpr int CONSOLE_ROWS = 25;

// Runs `child_main(argument)` in a new process whose standard streams are the console's
// pseudo-terminal, and shows the console until that process has ended; the screen is then in
// graphics mode again. The child function must only use what is safe after fork (it execs or
// calls _exit). Returns 0 with its exit status in *status (128 + signal when one ended it),
// or 1 when no process could be started.
int console_run(void (*child_main)(void* argument), void* argument, int* status);

// 1 while a child program runs on the console.
int console_active();

// 1 once after a child has had the screen since the last call: the System Manager then draws
// the application again as a whole when it resumes it.
int console_take_screen_lent();

// The bytes a BIOS key word sends to a child on the console (keys as a terminal sends them;
// empty for keys that have no terminal form). For tests and for keys typed by the front-end.
int console_key_bytes(uint16_t key_word, char* out, int size);

// Text of one console row as it was drawn last (trailing blanks cut), for tests.
const char* console_row_text(int row);
