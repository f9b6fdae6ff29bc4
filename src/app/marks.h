// Marks and the marked list: flipping one mark, clearing or reversing all, the cut state, and
// the snapshot of the marked entries that the file operations work on.
#pragma once

#include <cstdint>

enum : uint8_t {
    MARK_CLEAR = 0,
    MARK_REVERSE = 1,
    MARK_RESTYLE = 0xFE,     // copy / cut: no change, restyle
    MARK_CANCEL_CUT = 0xFF,
};

struct MarksState {
    uint8_t cut_flag = 0;
};
extern MarksState marks;

void reset_marks();
void toggle_mark(int slot);
void mark_all(uint8_t mode);
void snapshot_marks();
