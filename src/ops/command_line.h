// The program's command lines: options after "|", window actions chosen by an option letter
// (a directory, a filter, an entry number, a key code), the $-commands, the internal copy
// command "cp ", and the deferred re-read step that ends every command.
#pragma once

#include <cstdint>

// Longest command line a template expands to, and its buffer.
constexpr int COMMAND_LINE_MAX = 117;
constexpr int COMMAND_LINE_SIZE = 128;

struct CommandLineState {
    // Set by every window refresh; after a command on the linked machine's window it stays
    // clear, so that the re-read waits for the idle loop.
    uint8_t immediate_reread = 1;
    // Set by the option r: the temporary copy is written back after the command.
    uint8_t write_back = 0;
};
extern CommandLineState command_line;

// Puts the command-line state back to its start values.
void reset_command_line();

// Runs one command line (changed in place, at most 117 characters). Returns 0 on success, 1
// when a command for the linked machine could not be sent, -1 for a malformed "cp " line, and
// for "cp " otherwise the transfer's result.
int run_command_line(char *line, int keep_shell);

// Queues the keys of a key macro ("$m " text): characters as themselves, {NAME} as a key.
void queue_key_macro(const char *text);

// Re-reads the active window after a command now, or leaves it to the idle loop while keys
// are waiting (at most three idle rounds); clears the command's confirmed flag.
void deferred_reread();
