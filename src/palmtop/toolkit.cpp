// The System Manager's objects: message sending, the built-in handling of each class, the focus
// stack, modal dialogs with their controls (edit fields, radio buttons, check boxes, group
// boxes, buttons), the F-key label row along the bottom and the frame's title row.
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

constexpr int MAX_FOCUS = 16;
constexpr int MAX_DIALOGS = 8;
constexpr int MAX_CHILDREN = 64; // more children than this are not looked at
constexpr int MAX_LABELS = 10;
constexpr int PARENT_DEPTH = 4; // group boxes nest at most this deep

constexpr uint16_t DIALOG_FONT = FONT_LARGE;
constexpr uint16_t SMALL_FONT = FONT_SMALL;
constexpr int LABEL_ROW_Y = 190;
constexpr int LABEL_ROW_HEIGHT = 10;
// Ten slots of 64 pixels make a row 640 pixels wide; F-key n starts at (n - 1) * 64.
constexpr int LABEL_SLOT_WIDTH = 64;
constexpr int TITLE_ROW_HEIGHT = 8;

// Keys without a character carry their scan code in the high byte and zero in the low byte, as
// key_delivery_code delivers them. F1 to F10 must stay consecutive in the high byte, because
// dialog_key computes the label number from it.
enum : uint16_t {
    KEY_BACKSPACE = 0x08,
    KEY_TAB = 0x09,
    KEY_LINE_FEED = 0x0A,
    KEY_ENTER = 0x0D,
    KEY_ESC = 0x1B,
    KEY_SPACE = 0x20,
    KEY_SHIFT_TAB = 0x0F00,
    KEY_F1 = 0x3B00,
    KEY_F9 = 0x4300,
    KEY_F10 = 0x4400,
    KEY_HOME = 0x4700,
    KEY_UP = 0x4800,
    KEY_LEFT = 0x4B00,
    KEY_RIGHT = 0x4D00,
    KEY_END = 0x4F00,
    KEY_DOWN = 0x5000,
    KEY_DEL = 0x5300,
    KEY_MENU = 0xC800,
};

constexpr int END_OK = 0;
constexpr int END_CANCEL = 1;

// A control's value when its dialog opened, put back when the dialog is cancelled.
struct SavedValue {
    ObjectRecord *control;
    uint16_t value;
    std::string bytes; // edit fields: the whole buffer
};

// One entry of the stack of open dialogs. The record and its children belong to the program and
// are only pointed to, so they must stay alive and in place while the dialog is open.
struct OpenDialog {
    ObjectRecord *dialog;
    int focus; // index of the focused child, -1 when none can take it
    std::vector<SavedValue> saved;
};

// Kept outside the record and looked up by its address. The program may change the text at any
// time, so read these values through edit_state, which brings them back into range.
struct EditState {
    int cursor = 0;
    int scroll = 0;
};

// Two kinds of focus live here. The focus stack holds whole objects such as windows and dialogs,
// with the current one at focus_depth - 1; which control inside a dialog has the input is the
// index in its OpenDialog entry. The dialogs array runs from outermost to innermost, and slots at
// or beyond dialog_count may hold old data.
struct ToolkitState {
    ObjectRecord *focus[MAX_FOCUS] = {};
    int focus_depth = 0;
    OpenDialog dialogs[MAX_DIALOGS] = {};
    int dialog_count = 0;
    std::unordered_map<const ObjectRecord *, EditState> edits;
    int last_end_value = -1;
    ObjectRecord *frame = nullptr; // the application frame last drawn
};

static ToolkitState toolkit;

// --- Focus stack --------------------------------------------------------------------------------

static void focus_remove(const ObjectRecord *object) {
    // Closes the gap in place and keeps the order: removing B from A, B, C leaves A, C. The write
    // index never passes the read index, so no entry is lost.
    int kept = 0;
    for (int i = 0; i < toolkit.focus_depth; i++)
        if (toolkit.focus[i] != object) toolkit.focus[kept++] = toolkit.focus[i];
    toolkit.focus_depth = kept;
}

static void focus_push(ObjectRecord *object) {
    // Removing the object first keeps it on the stack at most once, so pushing it again moves it
    // to the top instead of using a second slot.
    focus_remove(object);
    if (toolkit.focus_depth == MAX_FOCUS) { // the oldest holder is forgotten
        std::memmove(toolkit.focus, toolkit.focus + 1, sizeof(toolkit.focus[0]) * (MAX_FOCUS - 1));
        toolkit.focus_depth--;
    }
    toolkit.focus[toolkit.focus_depth++] = object;
}

ObjectRecord *toolkit_focus() {
    return toolkit.focus_depth ? toolkit.focus[toolkit.focus_depth - 1] : nullptr;
}

void toolkit_set_focus(ObjectRecord *object) {
    if (object) focus_push(object);
}

// --- Text with accelerators
// ------------------------------------------------------------------------

// A label without its "&" marks; `accel` is the index of the marked letter, -1 when none.
struct ShownText {
    std::string text;
    int accel = -1;
};

static ShownText shown_text(const char *text) {
    ShownText shown;
    if (!text) return shown;
    for (const char *p = text; *p; p++) {
        // A doubled mark yields one plain "&" and a mark at the very end is shown as it is. Only
        // the first marked letter counts: "Save &As" becomes "Save As" with accel 5, and "A&&B"
        // becomes "A&B" with none.
        if (*p == '&' && p[1]) {
            p++;
            if (*p != '&' && shown.accel < 0) shown.accel = int(shown.text.size());
        }
        shown.text += *p;
    }
    return shown;
}

static char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

// The accelerator letter of a text, upper-cased; 0 when it has none.
static char accelerator(const char *text) {
    ShownText shown = shown_text(text);
    return shown.accel < 0 ? 0 : upper(shown.text[shown.accel]);
}

// Draws a text whose "&" marks an underlined letter.
static void draw_marked_text(int x, int y, const char *text, uint16_t style, uint16_t font) {
    ShownText shown = shown_text(text);
    if (shown.text.empty()) return;
    screen_draw_text(x, y, shown.text.c_str(), int(shown.text.size()), style, font);
    if (shown.accel >= 0) {
        int cw = font_width(font);
        int uy = y + font_height(font); // below the cell, so that the text stays whole
        // The index counts shown characters, not source characters, so it converts straight to
        // pixels: x 10, accel 2 and 8-pixel cells put the line at 26 to 33.
        int ux = x + shown.accel * cw;
        screen_line(ux, uy, ux + cw - 1, uy, (style & STYLE_INVERSE) ? 0 : 1);
    }
}

// The letter an Alt+letter or Alt+digit key stands for; 0 for other keys.
static char alt_key_letter(uint16_t key) {
    // Indexed by scan code from 10h. The NULs fill the codes between the letter rows, so that A
    // falls on 1Eh and Z on 2Ch; a gap returns 0 like any other key that is no letter.
    static const char LETTERS_BY_SCAN[] = "QWERTYUIOP\0\0\0\0ASDFGHJKL\0\0\0\0\0ZXCVBNM";
    uint8_t low = uint8_t(key);
    uint8_t scan = uint8_t(key >> 8);
    // A nonzero low byte means an ordinary character, so 1E00h gives 'A' here but 1E61h gives 0.
    if (low != 0) return 0;
    if (scan >= 0x10 && scan < 0x10 + sizeof LETTERS_BY_SCAN - 1)
        return LETTERS_BY_SCAN[scan - 0x10];
    if (scan >= 0x78 && scan <= 0x80) return char('1' + scan - 0x78); // Alt+1 .. Alt+9
    if (scan == 0x81) return '0';
    return 0;
}

// --- F-key label row
// ---------------------------------------------------------------------------------

static void draw_label_row(const LabelRecord *row) {
    // The row is cleared before the null test, so passing null erases the labels of whatever was
    // shown before.
    screen_fill(0, LABEL_ROW_Y, SCREEN_WIDTH, LABEL_ROW_HEIGHT, 0);
    if (!row) return;
    for (int i = 0; i < MAX_LABELS; i++) {
        const LabelRecord &label = row[i];
        // The low seven bits hold the F-key number and the flags are tested apart from it. Records
        // may therefore come in any order: number 3 is drawn at x 128 wherever it stands in the
        // row.
        int number = label.key_word & 0x7F;
        if (number >= 1 && number <= 10) {
            const char *text = far_text(label.text);
            int x = (number - 1) * LABEL_SLOT_WIDTH;
            if (text && *text) {
                int length = int(strnlen(text, 8));
                screen_fill(x + 1, LABEL_ROW_Y, LABEL_SLOT_WIDTH - 2, LABEL_ROW_HEIGHT, 1);
                // Centres the text in its slot: four characters of 6 pixels leave 40 pixels free,
                // so the text starts 20 pixels in.
                int tx = x + (LABEL_SLOT_WIDTH - length * font_width(SMALL_FONT)) / 2;
                screen_draw_text(tx, LABEL_ROW_Y + 1, text, length, STYLE_INVERSE, SMALL_FONT);
            }
        }
        // Tested after drawing, because the record carrying the flag is itself part of the row.
        // MAX_LABELS ends a row that has no such flag.
        if (label.key_word & LABEL_LAST) break;
    }
}

// The record of F-key `number` (1-10) in a row, or null.
static const LabelRecord *find_label(const LabelRecord *row, int number) {
    if (!row) return nullptr;
    for (int i = 0; i < MAX_LABELS; i++) {
        // The number is compared before the end flag so that the last record can be found too;
        // with duplicates the first one wins.
        if ((row[i].key_word & 0x7F) == number) return &row[i];
        if (row[i].key_word & LABEL_LAST) break;
    }
    return nullptr;
}

// --- Dialog bookkeeping
// --------------------------------------------------------------------------------

static int child_count(const ObjectRecord *dialog) {
    // For a dialog, count is the number of records in the first_child array. The same field is a
    // radio button's value, a check box's bit mask and an edit field's buffer size, so this must
    // not be asked of a control.
    if (!dialog->first_child) return 0;
    return dialog->count < MAX_CHILDREN ? dialog->count : MAX_CHILDREN;
}

// The index returned holds only until a dialog is opened again or ended, since both shift the
// later entries down. Look it up afresh after anything that may run a handler.
static int find_dialog(const ObjectRecord *dialog) {
    for (int d = 0; d < toolkit.dialog_count; d++)
        if (toolkit.dialogs[d].dialog == dialog) return d;
    return -1;
}

// The open dialog holding `control` among its children (innermost first), or -1.
static int dialog_of_control(const ObjectRecord *control, int *index) {
    // Children are matched by their address in the dialog's array. *index is written only when a
    // dialog is found.
    for (int d = toolkit.dialog_count - 1; d >= 0; d--) {
        const ObjectRecord *dialog = toolkit.dialogs[d].dialog;
        int n = child_count(dialog);
        for (int i = 0; i < n; i++)
            if (&dialog->first_child[i] == control) {
                *index = i;
                return d;
            }
    }
    return -1;
}

// The built-in class of a control. An object with a handler names its class in builtin_class
// too; one with a text buffer is an edit field.
static uint16_t control_class(const ObjectRecord *control) {
    // Focus, saving and accelerators depend on this class. toolkit_default instead acts on the
    // class its caller passes, so a handler on an edit field has to name CLASS_EDIT there.
    if (control->handler && control->builtin_class == CLASS_WINDOW && control->text)
        return CLASS_EDIT;
    return control->builtin_class;
}

static bool focusable(const ObjectRecord *control) {
    switch (control_class(control)) {
    case CLASS_EDIT:
    case CLASS_RADIO:
    case CLASS_CHECK:
    case CLASS_BUTTON:
        return true;
    default:
        return false;
    }
}

static bool radio_selected(const ObjectRecord *radio) {
    // A button without a variable is never selected. The group's variable holds the value of the
    // chosen button, which is that button's count.
    return radio->variable && *radio->variable == radio->count;
}

// Radio buttons of one group share their parent and their variable.
static bool same_group(const ObjectRecord *a, const ObjectRecord *b) {
    return control_class(a) == CLASS_RADIO && control_class(b) == CLASS_RADIO &&
           a->parent == b->parent && a->variable == b->variable;
}

// A radio button is a Tab stop when it is the selected one of its group, or the group's first
// when none is selected; every other focusable control is a stop.
static bool tab_stop(const ObjectRecord *dialog, int index) {
    const ObjectRecord *control = &dialog->first_child[index];
    if (!focusable(control)) return false;
    if (control_class(control) != CLASS_RADIO) return true;
    if (radio_selected(control)) return true;
    // With a group at indexes 2, 3 and 4, only 3 is a stop while the variable holds its value;
    // when the variable matches none of them, only 2 is. Tab thus visits a group once, and Up and
    // Down move inside it.
    int n = child_count(dialog);
    for (int i = 0; i < n; i++)
        if (same_group(&dialog->first_child[i], control) && radio_selected(&dialog->first_child[i]))
            return false;
    for (int i = 0; i < index; i++)
        if (same_group(&dialog->first_child[i], control)) return false;
    return true;
}

// Top left corner of a control on the screen: its offset from its group boxes and dialog.
static void control_origin(const ObjectRecord *dialog, const ObjectRecord *control, int *x,
                           int *y) {
    int ax = control->x;
    int ay = control->y;
    const ObjectRecord *parent = control->parent;
    // Stopping at the dialog keeps its position from being added twice. A control at 5,8 in a
    // group at 10,20 of a dialog at 100,50 lands at 115,78. The depth limit also ends a chain of
    // parents that loops.
    for (int depth = 0; parent && parent != dialog && depth < PARENT_DEPTH; depth++) {
        ax += parent->x;
        ay += parent->y;
        parent = parent->parent;
    }
    *x = dialog->x + ax;
    *y = dialog->y + ay;
}

static ObjectRecord *focused_child(int d) {
    // The index d must name an open dialog; it is not checked here. The result is null when no
    // child holds the focus.
    const OpenDialog &open = toolkit.dialogs[d];
    return open.focus >= 0 ? &open.dialog->first_child[open.focus] : nullptr;
}

ObjectRecord *toolkit_focused_control() {
    return toolkit.dialog_count ? focused_child(toolkit.dialog_count - 1) : nullptr;
}

int toolkit_open_dialogs() {
    return toolkit.dialog_count;
}

ObjectRecord *toolkit_top_dialog() {
    return toolkit.dialog_count ? toolkit.dialogs[toolkit.dialog_count - 1].dialog : nullptr;
}

int toolkit_last_end_value() {
    return toolkit.last_end_value;
}

ObjectRecord *toolkit_frame() {
    return toolkit.frame;
}

// --- Edit fields
// ------------------------------------------------------------------------------------------

// The record's maximum length is the size of its text buffer: the text holds one character less
// and its NUL. (The prompts' 256-character maximum on a 256-byte buffer, and the date and time
// fields nine bytes apart, would otherwise be overrun.)
static int edit_limit(const ObjectRecord *edit) {
    return edit->count ? edit->count - 1 : 0;
}

static int edit_length(const ObjectRecord *edit) {
    // The scan stops at the limit, so a buffer without a NUL is not read past its end.
    return edit->text ? int(strnlen(edit->text, size_t(edit_limit(edit)))) : 0;
}

static int edit_visible(const ObjectRecord *edit) {
    // The width counts characters, not pixels. At least one cell is assumed so that the cursor has
    // a place to stand.
    return edit->width > 0 ? edit->width : 1;
}

// Finds or creates the field's state, starting at 0, and forces it into range. The cursor is
// limited to the text first because the scroll position is then derived from it. The reference
// stays good while other fields are added to the map, but not once this field's entry is erased.
static EditState &edit_state(const ObjectRecord *edit) {
    EditState &state = toolkit.edits[edit];
    int length = edit_length(edit);
    if (state.cursor > length) state.cursor = length;
    if (state.cursor < 0) state.cursor = 0;
    int visible = edit_visible(edit);
    if (state.scroll > state.cursor) state.scroll = state.cursor;
    // The cursor may stand just after the last character, so it needs a cell of its own: length
    // and cursor 30 with 10 visible cells give scroll 21, showing nine characters and the cursor.
    if (state.cursor >= state.scroll + visible) state.scroll = state.cursor - visible + 1;
    if (state.scroll < 0) state.scroll = 0;
    return state;
}

// Looks only at the control's own dialog, so a control in a dialog that lies under another one
// still counts as focused there.
static bool is_focused(const ObjectRecord *control) {
    int index = 0;
    int d = dialog_of_control(control, &index);
    return d >= 0 && toolkit.dialogs[d].focus == index;
}

static void draw_edit(const ObjectRecord *dialog, const ObjectRecord *edit) {
    int x = 0, y = 0;
    control_origin(dialog, edit, &x, &y);
    int cw = font_width(DIALOG_FONT);
    int ch = font_height(DIALOG_FONT);
    ShownText label = shown_text(far_text(edit->title));
    if (!label.text.empty()) {
        draw_marked_text(x, y, far_text(edit->title), STYLE_NORMAL, DIALOG_FONT);
        // The field begins one blank cell after its label: "Name" with 8-pixel cells moves it 40
        // pixels right. The label's length is taken without its "&" marks.
        x += int(label.text.size() + 1) * cw;
    }
    int visible = edit_visible(edit);
    EditState &state = edit_state(edit);
    // Clears the text cells and the two pixel rows below them, which hold the underline and the
    // cursor, so an old cursor does not stay behind.
    screen_fill(x, y, visible * cw, ch + 2, 0);
    int shown = edit_length(edit) - state.scroll;
    if (shown > visible) shown = visible;
    if (shown > 0)
        screen_draw_text(x, y, edit->text + state.scroll, shown, STYLE_NORMAL, DIALOG_FONT);
    screen_line(x, y + ch, x + visible * cw - 1, y + ch, 1);
    // The cursor thickens the underline below its cell; drawing inside the cell would split
    // the text.
    if (is_focused(edit)) {
        int cx = x + (state.cursor - state.scroll) * cw;
        screen_line(cx, y + ch + 1, cx + cw - 1, y + ch + 1, 1);
    }
}

static void redraw(ObjectRecord *object) {
    // Goes through toolkit_send rather than the drawing functions, so an object with its own
    // handler gets the message first.
    toolkit_send(object, MSG_DRAW, DRAW_ALL, 0);
}

// Returns 1 for each key the field takes, even when it changes nothing, such as a letter typed
// into a full field or Backspace at the start. A 0 hands the key back to dialog_key, which is how
// Tab, Enter and the F-keys still work from a field.
static int edit_key(ObjectRecord *edit, uint16_t key) {
    if (!edit->text) return 0;
    EditState &state = edit_state(edit);
    int length = edit_length(edit);
    int limit = edit_limit(edit);
    char *text = edit->text;
    // Characters from 20h to FFh are typed, except 7Fh. Codes from 100h up are keys without a
    // character and must not be cut down to a byte.
    if (key >= KEY_SPACE && key < 0x100 && key != 0x7F) {
        if (length < limit) {
            // Opens a gap at the cursor: for "ACD" with cursor 1 and key B, "CD" moves up one
            // place, B goes to index 1 and the NUL is written anew at index 4. The test against
            // the limit leaves room for that NUL within the buffer.
            std::memmove(text + state.cursor + 1, text + state.cursor,
                         size_t(length - state.cursor));
            text[state.cursor++] = char(key);
            text[++length] = 0;
        }
    } else if (key == KEY_BACKSPACE) {
        if (state.cursor > 0) {
            // Only the characters after the cursor move, without the NUL; the next line ends the
            // shortened text.
            std::memmove(text + state.cursor - 1, text + state.cursor,
                         size_t(length - state.cursor));
            text[--length] = 0;
            state.cursor--;
        }
    } else if (key == KEY_DEL) {
        if (state.cursor < length) {
            std::memmove(text + state.cursor, text + state.cursor + 1,
                         size_t(length - state.cursor - 1));
            text[--length] = 0;
        }
    } else if (key == KEY_LEFT) {
        if (state.cursor > 0) state.cursor--;
    } else if (key == KEY_RIGHT) {
        if (state.cursor < length) state.cursor++;
    } else if (key == KEY_HOME) {
        state.cursor = 0;
    } else if (key == KEY_END) {
        state.cursor = length;
    } else {
        return 0;
    }
    edit_state(edit); // keeps the cursor in view
    redraw(edit);
    return 1;
}

int toolkit_edit_cursor() {
    ObjectRecord *control = toolkit_focused_control();
    return control ? edit_state(control).cursor : 0;
}

int toolkit_edit_scroll() {
    ObjectRecord *control = toolkit_focused_control();
    return control ? edit_state(control).scroll : 0;
}

// --- Other controls
// ------------------------------------------------------------------------------------------

static void draw_choice(const ObjectRecord *dialog, const ObjectRecord *control, const char *mark) {
    int x = 0, y = 0;
    control_origin(dialog, control, &x, &y);
    int cw = font_width(DIALOG_FONT);
    int ch = font_height(DIALOG_FONT);
    const char *title = far_text(control->title);
    // Three cells for the mark, one blank and the title: "Yes" takes seven cells. The focus bar
    // covers the title alone, from the fifth cell on.
    int width = int(3 + 1 + shown_text(title).text.size()) * cw;
    screen_fill(x, y, width, ch + 1, 0);
    screen_draw_text(x, y, mark, 3, STYLE_NORMAL, DIALOG_FONT);
    draw_marked_text(x + 4 * cw, y, title, STYLE_NORMAL, DIALOG_FONT);
    if (is_focused(control)) screen_invert(x + 4 * cw, y, width - 4 * cw, ch);
}

static void draw_group(const ObjectRecord *dialog, const ObjectRecord *group) {
    int x = 0, y = 0;
    control_origin(dialog, group, &x, &y);
    // A group's size is given in character cells, unlike a dialog's, which draw_dialog uses as
    // pixels.
    int width = group->width * font_width(DIALOG_FONT);
    int height = group->height * font_height(DIALOG_FONT);
    // The top edge lies 4 pixels down so that the title can sit across it. The height is kept at 2
    // or more for very flat groups.
    screen_frame(x, y + 4, width, height - 4 > 2 ? height - 4 : 2, 1);
    const char *title = far_text(group->title);
    ShownText shown = shown_text(title);
    if (!shown.text.empty()) {
        int cw = font_width(SMALL_FONT);
        // Wipes a gap in the top edge, 2 pixels wider than the title on each side, before the
        // title is drawn into it.
        screen_fill(x + cw - 2, y, int(shown.text.size()) * cw + 4, font_height(SMALL_FONT), 0);
        draw_marked_text(x + cw, y, title, STYLE_NORMAL, SMALL_FONT);
    }
}

static void draw_button(const ObjectRecord *dialog, const ObjectRecord *button) {
    int x = 0, y = 0;
    control_origin(dialog, button, &x, &y);
    const char *title = far_text(button->title);
    int width = int(shown_text(title).text.size()) * font_width(DIALOG_FONT);
    int ch = font_height(DIALOG_FONT);
    // The box leaves a margin around the text so that the accelerator's underline, just below the
    // cell, still falls inside the border.
    screen_fill(x - 2, y - 2, width + 4, ch + 4, 0);
    screen_frame(x - 2, y - 2, width + 4, ch + 4, 1);
    draw_marked_text(x, y, title, STYLE_NORMAL, DIALOG_FONT);
    if (is_focused(button)) screen_invert(x, y, width, ch);
}

// The class comes from the caller and not from the record, so a handler can have its control drawn
// as a built-in class.
static void draw_control(ObjectRecord *control, uint16_t object_class) {
    int index = 0;
    int d = dialog_of_control(control, &index);
    if (d < 0) return; // controls are only drawn inside their open dialog
    const ObjectRecord *dialog = toolkit.dialogs[d].dialog;
    switch (object_class) {
    case CLASS_EDIT:
        draw_edit(dialog, control);
        break;
    case CLASS_RADIO:
        draw_choice(dialog, control, radio_selected(control) ? "(*)" : "( )");
        break;
    case CLASS_CHECK:
        // A check box owns the bits of its count within the variable, so several boxes can share
        // one variable; it shows as checked when at least one of its bits is set.
        draw_choice(dialog, control,
                    control->variable && (*control->variable & control->count) ? "[X]" : "[ ]");
        break;
    case CLASS_GROUP:
        draw_group(dialog, control);
        break;
    case CLASS_BUTTON:
        draw_button(dialog, control);
        break;
    default:
        break;
    }
}

// Sets the variable of a radio button's group to its value and redraws the group.
static void select_radio(int d, ObjectRecord *radio) {
    if (!radio->variable) return;
    *radio->variable = radio->count;
    // The whole group is redrawn because the button that was selected before has to lose its mark.
    // The variable must already be changed, since drawing reads the mark from it.
    ObjectRecord *dialog = toolkit.dialogs[d].dialog;
    int n = child_count(dialog);
    for (int i = 0; i < n; i++)
        if (same_group(&dialog->first_child[i], radio)) redraw(&dialog->first_child[i]);
}

static void move_focus_to(int d, int index) {
    OpenDialog &open = toolkit.dialogs[d];
    if (index == open.focus) return;
    ObjectRecord *before = focused_child(d);
    // Set before either redraw, because drawing asks is_focused: the old control must already
    // appear without the focus and the new one with it.
    open.focus = index;
    ObjectRecord *after = focused_child(d);
    if (after && control_class(after) == CLASS_EDIT) {
        // An edit field entered this way starts with the cursor after its last character. The call
        // to edit_state that follows scrolls a long text so that this end is visible.
        EditState &state = toolkit.edits[after];
        state.cursor = edit_length(after);
        edit_state(after);
    }
    if (before) redraw(before);
    if (after) redraw(after);
}

static void toolkit_end_dialog(int d, int value);

// Moves the focus to the next (step 1) or previous (step -1) Tab stop.
static void step_focus(int d, int step) {
    const OpenDialog &open = toolkit.dialogs[d];
    int n = child_count(open.dialog);
    if (n == 0) return;
    // With no focus yet, the start is chosen so that the first step lands on an end of the list:
    // child 0 going forward, child n - 1 going back.
    int index = open.focus < 0 ? (step > 0 ? -1 : 0) : open.focus;
    for (int tries = 0; tries < n; tries++) {
        // Adding n keeps the remainder from going negative: from index 0 of 5, a step of -1 gives
        // 4. After n tries every child has been looked at, and without a Tab stop the focus stays
        // where it was.
        index = (index + step + n) % n;
        if (tab_stop(open.dialog, index)) {
            move_focus_to(d, index);
            return;
        }
    }
}

// Up and Down within a radio group: the neighbour becomes focused and selected.
static int radio_step(int d, int index, int step) {
    ObjectRecord *dialog = toolkit.dialogs[d].dialog;
    ObjectRecord *radio = &dialog->first_child[index];
    int n = child_count(dialog);
    for (int tries = 1; tries < n; tries++) {
        // The steps wrap at both ends and skip children outside the group. The second remainder
        // repairs negative values: index 1, step -1, third try of 5 children gives -2, then 3.
        int i = ((index + step * tries) % n + n) % n;
        if (same_group(&dialog->first_child[i], radio)) {
            move_focus_to(d, i);
            select_radio(d, &dialog->first_child[i]);
            return 1;
        }
    }
    // A button alone in its group still uses up the key, or dialog_key would take the arrow as a
    // move to another control.
    return 1;
}

static int control_key(ObjectRecord *control, uint16_t object_class, uint16_t key) {
    if (object_class == CLASS_EDIT) return edit_key(control, key);
    int index = 0;
    int d = dialog_of_control(control, &index);
    if (d < 0) return 0;
    switch (object_class) {
    case CLASS_RADIO:
        if (key == KEY_SPACE) {
            select_radio(d, control);
            return 1;
        }
        if (key == KEY_UP || key == KEY_DOWN) return radio_step(d, index, key == KEY_UP ? -1 : 1);
        return 0;
    case CLASS_CHECK:
        // The exclusive or flips only this box's bits: with count 4 a variable of 5 becomes 1, and
        // the next press makes it 5 again.
        if (key == KEY_SPACE && control->variable) {
            *control->variable ^= control->count;
            redraw(control);
            return 1;
        }
        return 0;
    case CLASS_BUTTON:
        if (key == KEY_SPACE) {
            toolkit_end_dialog(d, END_OK);
            return 1;
        }
        return 0;
    default:
        return 0;
    }
}

// --- Dialogs
// ---------------------------------------------------------------------------------------------------

static void save_values(OpenDialog &open) {
    // Takes the snapshot that restore_values puts back on Cancel. Each radio button of a group
    // stores the same shared variable; the copies are equal, so restoring them one after another
    // does no harm.
    open.saved.clear();
    int n = child_count(open.dialog);
    for (int i = 0; i < n; i++) {
        ObjectRecord *control = &open.dialog->first_child[i];
        uint16_t object_class = control_class(control);
        if ((object_class == CLASS_RADIO || object_class == CLASS_CHECK) && control->variable)
            open.saved.push_back(SavedValue{control, *control->variable, {}});
        else if (object_class == CLASS_EDIT && control->text && control->count)
            open.saved.push_back(
                SavedValue{control, 0, std::string(control->text, control->count)});
    }
}

static void restore_values(const OpenDialog &open) {
    for (const SavedValue &saved : open.saved) {
        // An empty string marks a radio button or check box. This works because save_values stores
        // edit fields only when their count is nonzero, which makes their copy at least one byte
        // long. The copy covers the full buffer, including what follows the NUL.
        if (saved.bytes.empty())
            *saved.control->variable = saved.value;
        else
            std::memcpy(saved.control->text, saved.bytes.data(), saved.bytes.size());
    }
}

static void open_dialog(ObjectRecord *dialog) {
    int d = find_dialog(dialog);
    if (d >= 0) { // opened again: it starts afresh on top
        // Closing up the array drops the old entry with its focus and its saved values, so a later
        // Cancel goes back to the values at this reopening.
        for (int i = d; i + 1 < toolkit.dialog_count; i++)
            toolkit.dialogs[i] = toolkit.dialogs[i + 1];
        toolkit.dialog_count--;
    }
    if (toolkit.dialog_count == MAX_DIALOGS) return; // refused: too deeply nested
    OpenDialog &open = toolkit.dialogs[toolkit.dialog_count++];
    open = OpenDialog{dialog, -1, {}};
    // Has to happen before the first drawing message, as handlers may change the controls from
    // then on.
    save_values(open);
    // Old cursor and scroll positions are forgotten, so a field that has the focus at opening
    // starts with its cursor at 0. Then the first Tab stop gets the focus; the index stays -1 when
    // there is none.
    int n = child_count(dialog);
    for (int i = 0; i < n; i++)
        toolkit.edits.erase(&dialog->first_child[i]);
    for (int i = 0; i < n && open.focus < 0; i++)
        if (tab_stop(dialog, i)) open.focus = i;
    focus_push(dialog);
    redraw(dialog);
}

static void draw_dialog(ObjectRecord *dialog) {
    int d = find_dialog(dialog);
    if (d < 0) return;
    int x = dialog->x, y = dialog->y, width = dialog->width, height = dialog->height;
    screen_fill(x, y, width, height, 0);
    screen_frame(x, y, width, height, 1);
    ShownText title = shown_text(far_text(dialog->title));
    if (!title.text.empty()) {
        int cw = font_width(DIALOG_FONT);
        int length = int(title.text.size());
        // A title too long for the frame is cut to whole characters: a width of 100 with 8-pixel
        // cells leaves room for 12.
        if (length * cw > width - 4) length = (width - 4) / cw;
        if (length > 0)
            screen_draw_text(x + (width - length * cw) / 2, y + 2, title.text.c_str(), length,
                             STYLE_NORMAL, DIALOG_FONT);
    }
    int n = child_count(dialog);
    for (int i = 0; i < n; i++) {
        if (find_dialog(dialog) < 0) return; // a child's handler closed it
        redraw(&dialog->first_child[i]);
    }
    // The dialog's own row replaces the one shown before; a dialog without labels leaves the row
    // blank.
    draw_label_row(dialog->labels);
}

static void toolkit_end_dialog(int d, int value) {
    // The record is fetched before the array closes up, because afterwards d names another dialog
    // or none. The entry is gone before anything is redrawn, so what lies under sees the dialog as
    // closed.
    ObjectRecord *dialog = toolkit.dialogs[d].dialog;
    for (int i = d; i + 1 < toolkit.dialog_count; i++)
        toolkit.dialogs[i] = toolkit.dialogs[i + 1];
    toolkit.dialog_count--;
    toolkit.last_end_value = value;
    // Has to be read before focus_remove takes the dialog off the stack. If something else held
    // the focus, nothing underneath is redrawn.
    bool had_focus = toolkit_focus() == dialog;
    focus_remove(dialog);
    screen_fill(dialog->x, dialog->y, dialog->width, dialog->height, 0);
    screen_fill(0, LABEL_ROW_Y, SCREEN_WIDTH, LABEL_ROW_HEIGHT, 0);
    // What lay under the dialog draws itself again.
    ObjectRecord *under = toolkit_focus();
    if (had_focus && under) redraw(under);
}

// Ends an open dialog the built-in way: its handler sees message 11 first.
static void finish_dialog(int d, int value) {
    ObjectRecord *dialog = toolkit.dialogs[d].dialog;
    // The old values go back before the message is sent, so a handler that reads the variables on
    // Cancel already finds them restored.
    if (value == END_CANCEL) restore_values(toolkit.dialogs[d]);
    // The dialog closes only when this message reaches toolkit_default; a handler that does not
    // pass it on keeps the dialog open. Either way, d may be out of date after the call.
    toolkit_send(dialog, MSG_END_DIALOG, uint16_t(value), 0);
}

// A control chosen by its accelerator letter.
static int choose_control(int d, int index) {
    ObjectRecord *dialog = toolkit.dialogs[d].dialog;
    ObjectRecord *control = &dialog->first_child[index];
    switch (control_class(control)) {
    case CLASS_RADIO:
        move_focus_to(d, index);
        select_radio(d, control);
        return 1;
    case CLASS_CHECK:
        move_focus_to(d, index);
        if (control->variable) *control->variable ^= control->count;
        redraw(control);
        return 1;
    case CLASS_BUTTON:
        finish_dialog(d, END_OK);
        return 1;
    case CLASS_EDIT:
        move_focus_to(d, index);
        return 1;
    // A group's letter leads to the first Tab stop directly inside it, which for radio buttons is
    // the selected one. Controls in a nested group are not looked at, and the key counts as used
    // even if no stop is found.
    case CLASS_GROUP: {
        int n = child_count(dialog);
        for (int i = 0; i < n; i++)
            if (dialog->first_child[i].parent == control && tab_stop(dialog, i)) {
                move_focus_to(d, i);
                return 1;
            }
        return 1;
    }
    default:
        return 0;
    }
}

static int accelerator_key(int d, uint16_t key) {
    ObjectRecord *dialog = toolkit.dialogs[d].dialog;
    char letter = alt_key_letter(key);
    ObjectRecord *focus = focused_child(d);
    // A plain letter works as an accelerator only while no edit field has the focus; Alt with the
    // letter works in both cases. Thus 's' picks "&Save" from a button but not from a field.
    if (!letter && key > KEY_SPACE && key < 0x7F && !(focus && control_class(focus) == CLASS_EDIT))
        letter = upper(char(key));
    // This test also guards the loop below: accelerator returns 0 for a title without a mark, and
    // a letter of 0 would match the first such control.
    if (!letter) return 0;
    int n = child_count(dialog);
    // Children are tried in array order and the first match decides, so a second control with the
    // same letter is not reached by it.
    for (int i = 0; i < n; i++)
        if (accelerator(far_text(dialog->first_child[i].title)) == letter)
            return choose_control(d, i);
    return 0;
}

static int dialog_key(ObjectRecord *dialog, uint16_t key, uint16_t p2) {
    int d = find_dialog(dialog);
    if (d < 0) return 0;
    // The focused control sees each key before the dialog does. What it leaves, by returning 0, is
    // tried as an F-key label, then as a dialog key and last as an accelerator.
    if (ObjectRecord *control = focused_child(d)) {
        if (toolkit_send(control, MSG_KEY, key, p2)) return 1;
        // The control's handler may have opened or closed dialogs, which shifts the entries, so
        // the index is looked up again.
        d = find_dialog(dialog);
        if (d < 0) return 1; // the control's handler ended the dialog
    }
    if (key >= KEY_F1 && key <= KEY_F10 && (key & 0xFF) == 0) {
        // F1 is 3B00h, and 3Bh - 3Ah gives label 1; F10 is 4400h and gives label 10.
        const LabelRecord *label = find_label(dialog->labels, (key >> 8) - 0x3A);
        // A label's handler goes before its value, and both go before the built-in meaning of F9
        // and F10. A label with neither lets the key fall through to the switch below. Nothing
        // here is used after the handler returns, since it may have closed the dialog.
        if (label && label->handler) {
            label->handler();
            return 1;
        }
        if (label && (label->key_word & LABEL_VALUE)) {
            finish_dialog(d, label->value ? END_CANCEL : END_OK);
            return 1;
        }
    }
    switch (key) {
    case KEY_TAB:
        step_focus(d, 1);
        return 1;
    case KEY_SHIFT_TAB:
        step_focus(d, -1);
        return 1;
    // The arrows arrive here only when the focused control did not take them; a built-in radio
    // button does, so there they stay within the group.
    case KEY_DOWN:
        step_focus(d, 1);
        return 1;
    case KEY_UP:
        step_focus(d, -1);
        return 1;
    case KEY_ENTER:
    case KEY_LINE_FEED:
    case KEY_F10:
        finish_dialog(d, END_OK);
        return 1;
    case KEY_ESC:
    case KEY_F9:
        finish_dialog(d, END_CANCEL);
        return 1;
    default:
        return accelerator_key(d, key);
    }
}

// Message 11 or 3 reaching a dialog or one of its controls closes the dialog.
static int end_enclosing(ObjectRecord *object, uint16_t value) {
    // The object may be the dialog itself or one of its children, so it is sought first as a
    // dialog and then as a control. The result is 0 when it belongs to no open dialog.
    int d = find_dialog(object);
    int index = 0;
    if (d < 0) d = dialog_of_control(object, &index);
    if (d < 0) return 0;
    // Every nonzero value is recorded as END_CANCEL, so toolkit_last_end_value gives only 0 or 1
    // once a dialog has ended.
    toolkit_end_dialog(d, value ? END_CANCEL : END_OK);
    return 1;
}

// --- Frame and windows
// ---------------------------------------------------------------------------------------

static void draw_frame(ObjectRecord *frame) {
    // Remembered for app_resume, which draws the frame again first. The pointer stays until
    // another frame is drawn or toolkit_reset runs, so the record has to live that long.
    toolkit.frame = frame;
    screen_fill(0, 0, SCREEN_WIDTH, TITLE_ROW_HEIGHT, 1);
    const char *title = far_text(frame->title);
    if (title && *title) screen_draw_text(0, 0, title, -1, STYLE_INVERSE, SMALL_FONT);
}

static int window_handling(ObjectRecord *window, uint16_t message, uint16_t p1) {
    switch (message) {
    case MSG_OPEN:
        // The window takes the focus before it is drawn, because the drawing branch below shows
        // its label row only if no other object with labels has the focus.
        focus_push(window);
        redraw(window);
        return 1;
    case MSG_DRAW: {
        // The label row shows the row of the dialog or object that has the focus.
        ObjectRecord *focus = toolkit_focus();
        // A window repainted in the background must not replace the row of an open dialog or of
        // the focused object. It may draw its own when the focused object has no labels.
        if (!toolkit.dialog_count && (!focus || focus == window || !focus->labels))
            draw_label_row(window->labels);
        return 1;
    }
    case MSG_KEY:
        if (p1 == KEY_MENU && window->menu_bar) return menu_run(window, window->menu_bar);
        return 0;
    case MSG_CLOSE:
        focus_remove(window);
        return 1;
    default:
        return 0;
    }
}

// Carries out the built-in behaviour of the class given, which need not be the record's own, and
// returns 1 when the message was handled. It does not call the object's handler for this same
// message, so a handler can pass on what it does not treat itself.
int toolkit_default(uint16_t object_class, ObjectRecord *object, uint16_t message, uint16_t p1,
                    uint16_t p2) {
    if (!object) return 0;
    switch (object_class) {
    case CLASS_WINDOW:
    case CLASS_VIEWER_LINE:
        // A viewer line opens, draws and closes like a window but leaves its keys alone, even the
        // menu key.
        if (object_class == CLASS_VIEWER_LINE && message == MSG_KEY) return 0;
        return window_handling(object, message, p1);
    case CLASS_DIALOG:
        switch (message) {
        case MSG_OPEN:
            open_dialog(object);
            return 1;
        case MSG_DRAW:
            draw_dialog(object);
            return 1;
        case MSG_KEY:
            return dialog_key(object, p1, p2);
        case MSG_CLOSE:
            return end_enclosing(object, END_CANCEL);
        case MSG_END_DIALOG:
            return end_enclosing(object, p1);
        default:
            return 0;
        }
    case CLASS_EDIT:
    case CLASS_RADIO:
    case CLASS_CHECK:
    case CLASS_GROUP:
    case CLASS_BUTTON:
        switch (message) {
        case MSG_DRAW:
            draw_control(object, object_class);
            return 1;
        case MSG_KEY:
            return control_key(object, object_class, p1);
        case MSG_CLOSE:
            return end_enclosing(object, END_CANCEL);
        case MSG_END_DIALOG:
            return end_enclosing(object, p1);
        default:
            return 0;
        }
    case CLASS_FRAME:
        // Opening a frame only draws it; it does not go on the focus stack.
        if (message == MSG_OPEN || message == MSG_DRAW) {
            draw_frame(object);
            return 1;
        }
        return 0;
    case CLASS_FRAME_STATUS:
        // The frame's status part shows nothing of its own: a clock there would change the
        // screen every minute and keep the palmtop from ever being quiet.
        return message == MSG_OPEN || message == MSG_DRAW;
    default:
        return 0;
    }
}

int toolkit_send(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (!object) return 0;
    // A handler replaces the built-in behaviour completely, and its result is returned as it is.
    // The class's own handling then runs only if the handler calls toolkit_default.
    if (object->handler) return object->handler(object, message, p1, p2);
    return toolkit_default(object->builtin_class, object, message, p1, p2);
}

void toolkit_reset() {
    // Forgets dialogs, focus, cursors and frame at once, without sending close messages or putting
    // saved values back. The program's records are not touched.
    toolkit = ToolkitState{};
}
