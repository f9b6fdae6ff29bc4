// The palmtop's built-in command interpreter (what COMSPEC names): it takes DOS command lines
// apart itself and starts host programs directly with literal arguments, DOS paths turned into
// host paths and wildcards expanded, so that no host shell ever reads a line. Also the
// palmtop's environment variables and the log of the programs run through function 4Bh.
#pragma once

#include <cstdint>
#include <string>

// COMSPEC of the palmtop: the interpreter is built in, no file on drive C stands for it.
constexpr const char* PALMTOP_COMSPEC = "C:\\COMMAND.COM";

// The text "COMMAND" prints for a program that cannot be found.
constexpr const char* BAD_COMMAND_TEXT = "Bad command or file name";

// Where the standard streams of a command's programs go.
enum : int {
    CHILD_ON_CONSOLE = -1, // the text console: keys from the keyboard, output on the screen
    CHILD_NO_OUTPUT = -2,  // input from /dev/null, output thrown away
    // a descriptor >= 0: input from /dev/null, output and errors written to that descriptor
};

// Puts the interpreter and the environment back to their start values: COMSPEC is
// PALMTOP_COMSPEC, nothing run yet.
void interpreter_reset();
// The part of it kept with function 4Bh: environment, exit code and log.
void dos_exec_reset();

// Sets a variable of the palmtop's environment (name upper-cased); an empty value removes it.
void dos_set_environment(const char* name, const char* value);

// Runs the interpreter with a command tail as COMMAND.COM receives it: "/C line" runs the line,
// "/K line" runs it and then an interactive host shell, an empty tail only the shell. The
// programs run on the text console. Returns 0 when the line's programs ran, 1 when they could
// not be started (the reason is on the console).
int interpreter_run(const char* command_tail);

// Runs one DOS command line (the text after "/C") with `streams` as above, in the DOS
// directory `dos_cwd` (made current first) or, when it is null, in the current one. The
// words "MAXDOS" and "COMMAND /C" or "COMMAND /K" in front are the interpreter's own.
// Returns 0 when the programs ran (whatever their exit codes), 1 when the line could not be
// started (unknown program, bad redirection, a directory that does not answer), -1 for an
// empty line.
int interpreter_run_line(const char* dos_line, const char* dos_cwd, int streams);

// Runs a host program (not the interpreter) with a DOS command tail on the console; the words
// of the tail are translated as the interpreter translates them, but "<", ">" and "|" are
// plain text. 0 when it ran, 1 when it could not be started.
int interpreter_run_program(const std::string& host_program, const char* command_tail);

// Exit code of the last command line: its last program's exit status, 128 + the signal that
// ended it, or 1 when it could not be started.
int interpreter_exit_code();

// What function 4Bh was asked to run last, for the test of the program's command lines.
struct ExecLog {
    std::string program;
    std::string tail;
    int runs = 0;
};
const ExecLog& dos_exec_log();
