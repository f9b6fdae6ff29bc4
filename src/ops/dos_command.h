// The last two kinds of command line: a command for the linked machine (a line that begins
// with "*") and a DOS command, run as a child program through the command interpreter with the
// screen given up and taken back.
#pragma once

// Runs a command line on the linked machine: the linked machine changes to the start
// directory (the remote directory of %$, or the active window's remote path), then runs the
// line without its "*". 0 when both requests succeeded, else 1.
int run_linked_command(const char *line);

// Runs a DOS command line through the command interpreter COMSPEC names, with "COMMAND /K "
// in front when keep_shell is set and "MAXDOS " when the memory the options ask for is not
// free. The screen is in text mode while it runs; afterwards the application takes the screen
// back and the window is re-read. Returns 0: the exit code of the command is not examined.
int run_dos_command(const char *line, int keep_shell);
