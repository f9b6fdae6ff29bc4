// The program's static screen objects: the application frame, the main window, the viewer's
// line and every dialog with its controls, as records the System Manager draws and runs.
#pragma once

#include <cstdint>

#include "sysmgr/sysmgr.h"

// Top-level objects.
extern ObjectRecord frame_status_object;
extern ObjectRecord frame_object;
extern ObjectRecord main_window;
extern ObjectRecord viewer_line;

// Dialogs. Their titles show the CommandRequest title unless named otherwise.
extern ObjectRecord message_box;
extern ObjectRecord copy_confirmation;
extern ObjectRecord remote_dialog; // title "&Remote"
extern ObjectRecord path_prompt;
extern ObjectRecord command_prompt;
extern ObjectRecord short_prompt;
extern ObjectRecord name_prompt;
extern ObjectRecord attribute_dialog; // title: the entry's name (CommandRequest title)

// Children of the dialogs, in the order the System Manager walks them.
constexpr int MESSAGE_BOX_CHILDREN = 1;
constexpr int COPY_CONFIRMATION_CHILDREN = 3;
constexpr int REMOTE_DIALOG_CHILDREN = 10;
constexpr int ATTRIBUTE_DIALOG_CHILDREN = 7;
extern ObjectRecord message_box_items[MESSAGE_BOX_CHILDREN];
extern ObjectRecord copy_confirmation_items[COPY_CONFIRMATION_CHILDREN];
extern ObjectRecord remote_dialog_items[REMOTE_DIALOG_CHILDREN];
extern ObjectRecord attribute_dialog_items[ATTRIBUTE_DIALOG_CHILDREN];
// The one edit line of each prompt; all four edit the CommandRequest template in place.
extern ObjectRecord path_prompt_line;
extern ObjectRecord command_prompt_line;
extern ObjectRecord short_prompt_line;
extern ObjectRecord name_prompt_line;

// Far pointers to the texts of the objects (titles and control labels).
constexpr int OBJECT_TEXT_COUNT = 23;
extern FarPtr object_text[OBJECT_TEXT_COUNT];

// The copy confirmation's choice: 0 Update (copy only what is newer), 1 Overwrite. The radio
// buttons edit it; the copy engine reads it.
extern uint16_t overwrite_mode;

// --- Attribute dialog ----------------------------------------------------------------------------
// The check boxes edit `attribute_bits` (01h read-only, 02h hidden, 04h system, 20h archive).
// The Date and Time edit fields are the texts at ATTRIBUTE_DATE_FIELD and ATTRIBUTE_TIME_FIELD of
// `attribute_detail`, which the opener fills with the cursor entry's details as the window shows
// them, in the date format it records in `attribute_date_format` (0 YY-MM-DD, 1 MM/DD/YY,
// 2 DD/MM/YY, 3 DD.MM.YY).
constexpr int ATTRIBUTE_DATE_FIELD = 9;
constexpr int ATTRIBUTE_TIME_FIELD = 18;
constexpr int ATTRIBUTE_DETAIL_SIZE = 27;
// Each field's buffer: 9 bytes up to the next field, so a text of 8 characters and its NUL.
constexpr int ATTRIBUTE_FIELD_SIZE = 9;
extern uint16_t attribute_bits;
extern char attribute_detail[ATTRIBUTE_DETAIL_SIZE];
extern uint8_t attribute_date_format;

// A date and time read from the dialog's fields, as DOS stores them.
struct AttributeStamp {
    uint16_t date; // (year - 1980) * 512 + month * 32 + day
    uint16_t time; // hour * 2048 + minute * 32 + seconds / 2
};

// Reads the Date field in the given date format and the Time field (HH:MM:SS). Returns 0 and the
// DOS date and time when every part is readable and in range, -1 otherwise (the file's date
// and time then stay as they are).
int read_attribute_stamp(const char *date_field, const char *time_field, uint8_t date_format,
                         AttributeStamp *stamp);

// The stamp read by the last F10 in the Attribute dialog, and whether it was valid.
struct AttributeResult {
    uint8_t stamp_valid = 0;
    AttributeStamp stamp = {0, 0};
    uint16_t attributes = 0;
};
extern AttributeResult attribute_result;

// Sets the attributes of `name` in `directory` to the last result, after its date and time when
// the stamp was valid; failures of the file calls are not reported. Returns -1 when the path
// would be too long, else 0.
int apply_attribute_result(const char *directory, const char *name);

// Handler of the Attribute dialog: F10 reads the fields, ends the dialog and applies the result
// to the entry named by the dialog's title in the current directory; everything else is the
// built-in dialog handling.
int attribute_dialog_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2);

// Handler of the main window. Keys and draws it does not take go to the built-in window
// handling, which opens the menu bar on the Menu key (C800h).
int main_window_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2);

// Puts the objects' variables (overwrite choice, attribute dialog state) back to their start
// values.
void reset_object_state();
