// Command prompts and confirmations: the four prompt dialogs on the command's template, their
// key handling with the user keys and the command and directory histories, the name actions
// of Rename and Copy As, and the two confirmation dialogs.
#pragma once

#include <cstdint>

#include "sysmgr/sysmgr.h"

constexpr int COMMAND_HISTORY_SIZE = 256;

struct PromptState {
    // Command lines typed at the prompts, newest first, each with its NUL.
    char command_history[COMMAND_HISTORY_SIZE] = {};
    int16_t history_position = -1;  // -1: no history line chosen
    uint16_t history_direction = 0; // the first of Up and Down pressed: toward older lines
    uint8_t prompt_open = 0;        // set while a prompt is being opened or closed
};
extern PromptState prompts;

// Puts the prompts' state back to its start values (the command history emptied).
void reset_prompts();

// Opens the prompt for the command: its text is the first `position` characters of
// `expanded`, the dialog is chosen by the prompt kind and the options.
void open_prompt(const char *expanded, int position);

// Handler of the edit line of every prompt dialog.
int prompt_line_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2);

// Opens the confirmation of the pending command: the copy confirmation with Update and
// Overwrite for a copy or move onto existing names or of directories, else the message box.
void open_confirmation();

// Handler of the message box, the copy confirmation and the Remote dialog.
int confirm_dialog_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2);

// The copy confirmation's F1-F3: confirm it as a link, a copy or a move.
void choose_link();
void choose_copy();
void choose_move();

// Adds a command line to the front of the command history unless it equals the newest one
// (in any letter case); a line cut off at the end of the history is erased.
void remember_command(const char *text);
