// Marks and the marked list: flipping one mark, clearing or reversing all, the cut state, and
// the snapshot of the marked entries that the file operations work on. The cut state is the
// cut-mode flag of the list settings (list_settings.cut_mode); the marks themselves are the
// 08h bits of the entries, so this file keeps no state of its own.
#pragma once

#include <cstdint>

enum : uint8_t {
    MARK_CLEAR = 0,
    MARK_REVERSE = 1,
    MARK_RESTYLE = 0xFE, // copy / cut: no change, restyle
    MARK_CANCEL_CUT = 0xFF,
};

// The name of the extra-name file, which "*", End, Home and the double quote never mark.
constexpr const char *EXTRA_NAME_FILE = "_.KVN";

// 1 when the slot of the active window holds an entry that can be marked: its name is not
// empty and does not begin with ".".
int can_mark(int slot);

// Flips the mark of one entry of the active window (after cancelling a cut), redraws it in
// every window that shows it and rebuilds the marked list.
void toggle_mark(int slot);

// Clears (MARK_CLEAR) or reverses (MARK_REVERSE) the marks of the active window, or only
// restyles them (MARK_RESTYLE keeps the cut flag, MARK_CANCEL_CUT clears it). The key being
// dispatched refines the entries it takes: "/" takes every entry, the double quote takes
// directories too, Home sets every mark when nothing was marked and clears them otherwise.
void mark_all(uint8_t mode);

// Rebuilds the marked list from the marked entries of the active window, after clearing the
// other window's marks when it shows a different list. With nothing marked the list is
// emptied and keeps the directory it was made in.
void snapshot_marks();

// 1 when the marked list is not empty and was made in the active window's directory.
int marks_made_here();
