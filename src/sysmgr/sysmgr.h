// The System Manager as the program sees it: the records it reads (objects, menus, label rows,
// the event record) and one function per service the program calls, service number alongside.
#pragma once

#include <cstdint>

// A far pointer held in the program's static tables. The System Manager reads `offset` only
// while `segment` equals the program's current data segment (see cpu_data_segment); after the
// segment has moved the program must re-fix every far pointer it handed over.
struct FarPtr {
    const void* offset;
    uint16_t segment;
};

// Block filled by service 0x4109. Only the listed fields are the program's.
struct EventRecord {
    uint8_t kind;     // 0 nothing, 1 key, 2/5 close, 3/15 resume, 4 suspend
    uint8_t unused1;
    uint16_t key;     // key code of a key event
    uint8_t key2;     // second key value, passed on with the key
    uint8_t unused5[9];
    uint8_t request;  // written by the program: 0 fetch, 2 final call
    uint8_t unused15[3];
};
static_assert(sizeof(EventRecord) == 18);

enum : uint16_t {
    EVENT_NONE = 0,
    EVENT_KEY = 1,
    EVENT_CLOSE = 2,
    EVENT_RESUME = 3,
    EVENT_SUSPEND = 4,
    EVENT_TERMINATE = 5,
    EVENT_RESUME_AGAIN = 15,
};

// Object messages.
enum : uint16_t {
    MSG_KEY = 0,
    MSG_DRAW = 1,
    MSG_OPEN = 2,
    MSG_CLOSE = 3,
    MSG_END_DIALOG = 11,
};
constexpr uint16_t DRAW_ALL = 0xFFE7;

// Built-in object classes.
enum : uint16_t {
    CLASS_WINDOW = 0,
    CLASS_EDIT = 1,
    CLASS_RADIO = 2,
    CLASS_CHECK = 5,
    CLASS_GROUP = 7,
    CLASS_BUTTON = 9,
    CLASS_DIALOG = 17,
    CLASS_VIEWER_LINE = 18,
    CLASS_FRAME = 21,
    CLASS_FRAME_STATUS = 23,
};

// Fonts.
constexpr uint16_t FONT_SMALL = 0x0808;  // 8 x 8
constexpr uint16_t FONT_LARGE = 0x0A0B;  // 10 x 11

// Text styles, combinable.
enum : uint16_t {
    STYLE_NORMAL = 0,
    STYLE_INVERSE = 1,
    STYLE_SECOND = 2,  // read-only, hidden and system entries
    STYLE_THIRD = 4,   // cut-marked entries
};

struct ObjectRecord;

// A program object handler: returns 1 when it handled the message; otherwise it passes the
// message on to the built-in handling of its class (sm_default_handling).
using ObjectHandler = int (*)(ObjectRecord* object, uint16_t message, uint16_t p1, uint16_t p2);

// One F-key label. `handler` is null in the Cancel and OK records, which carry `value`
// (1 Cancel, 0 OK) instead. Key word: bits 0-6 the F-key number, bit 7 on the row's last
// record, bit 8 in the Cancel and OK records and in every record of the viewer row.
struct LabelRecord {
    FarPtr* text;
    void (*handler)();
    uint16_t value;
    uint16_t key_word;
};
constexpr uint16_t LABEL_LAST = 0x80;
constexpr uint16_t LABEL_VALUE = 0x100;

// One menu item. A menu is an array ended by an all-zero item. `submenu.offset` points at the
// first item of the sub-menu when flags hold MENU_SUBMENU; otherwise `handler` runs the item.
struct MenuItem {
    FarPtr* text;
    void (*handler)();
    FarPtr submenu;
    uint16_t flags;
};
enum : uint16_t {
    MENU_SUBMENU = 0x04,
    MENU_CHECKABLE = 0x10,
    MENU_CHECKED = 0x20,
};

// An object record. Positions are pixels relative to the parent; sizes of controls are in
// character cells, of windows and dialogs in pixels. Dialog children follow `first_child`
// contiguously in memory.
struct ObjectRecord {
    uint16_t builtin_class;  // used when handler is null
    ObjectHandler handler;   // the program's handler, or null for a built-in class
    int16_t x, y, width, height;
    FarPtr* title;               // title or label text
    ObjectRecord* first_child;   // dialogs
    uint16_t* variable;          // radio buttons and check boxes
    char* text;                  // edit fields: the text buffer
    uint16_t count;              // children / radio value / check bit / edit maximum length
    uint16_t word18;             // 1 prompt edit lines and the button, 4000h viewer line
    uint16_t style;              // 4008h dialogs, 0300h controls, 0110h button, ...
    ObjectRecord* parent;        // group box of a radio button or check box; viewer's window
    LabelRecord* labels;         // F-key label row
    MenuItem* menu_bar;          // main window
    ObjectRecord* status_object; // frame
    uint16_t word28;             // 00FFh, 01FFh for the button
};

// Shift state bits of service 0x4103.
enum : uint16_t {
    SHIFT_RIGHT = 0x01,
    SHIFT_LEFT = 0x02,
    SHIFT_ANY = 0x03,
    SHIFT_CTRL = 0x04,
    SHIFT_ALT = 0x08,
};

// --- Keyboard and events ---------------------------------------------------------------
uint16_t sm_shift_state();                   // 0x4103
void sm_prepare_report();                    // 0x4106: before an error report
void sm_get_event(EventRecord* record);      // 0x4109
uint16_t sm_key_waiting();                   // 0x4912: key code waiting, 0 = none

// --- Files ------------------------------------------------------------------------------
// Renames or moves within the palmtop's file system; 0 = done.
uint16_t sm_rename(const char* old_path, uint16_t old_length, const char* new_path,
                   uint16_t new_length);                                     // 0x450E
// Nonzero when the drive does not answer; `path` and `word` are the service's scratch.
uint16_t sm_drive_not_ready(uint8_t drive, char* path, uint16_t* word);      // 0x450F
void sm_change_dir(const char* path, uint16_t length);                       // 0x4510
void sm_make_dir(const char* path, uint16_t length);                         // 0x4512
void sm_select_drive(uint8_t drive);                                         // 0x4515
uint16_t sm_set_attributes(const char* path, uint16_t length, uint16_t attributes); // 0x4519

// --- Application ------------------------------------------------------------------------
void sm_begin_application();                 // 0x4602
void sm_set_app_name(const FarPtr* name);    // 0x4609
void sm_reserve(uint16_t amount);            // 0x460B
void sm_start(void* context_block);          // 0x6801
void sm_suspend();                           // 0x6802
void sm_resume(void* context_block);         // 0x6803
void sm_set_font_a(uint16_t font);           // 0x681B
void sm_set_font_b(uint16_t font);           // 0x681D
uint32_t sm_free_memory();                   // 0x490C

// --- Clipboard ("TEXT" representation) ----------------------------------------------------
void sm_clipboard_begin();                   // 0x4603
void sm_clipboard_end();                     // 0x4604
uint16_t sm_clip_open();                     // 0x4701: 0 = opened
void sm_clip_close();                        // 0x4702
void sm_clip_set_owner(const char* owner);   // 0x4703
void sm_clip_begin_format(const char* name); // 0x4705
void sm_clip_end_format();                   // 0x4706
uint16_t sm_clip_find(const char* name, uint16_t* index, uint16_t* size); // 0x4708: 0 = found
void sm_clip_write(const void* data, uint16_t length);                    // 0x4709
void sm_clip_read(uint16_t index, void* buffer, uint16_t length);         // 0x470A

// --- Text ------------------------------------------------------------------------------------
// 0 = equal; otherwise the sign gives the order.
int16_t sm_compare(const char* a, uint16_t a_length, const char* b, uint16_t b_length); // 0x5602
void sm_upper_char(char* character);         // 0x5607

// --- Objects -----------------------------------------------------------------------------------
int sm_send(ObjectRecord* object, uint16_t message, uint16_t p1, uint16_t p2); // 0x6808
int sm_default_handling(uint16_t object_class, ObjectRecord* object, uint16_t message,
                        uint16_t p1, uint16_t p2);                            // 0x6809
ObjectRecord* sm_focused_object();           // 0x680B
void sm_set_focus(ObjectRecord* object);     // 0x6813

// --- Drawing --------------------------------------------------------------------------------
void sm_draw_text(int16_t x, int16_t y, const char* text, uint16_t style, uint16_t font); // 0x6811
void sm_draw_char(int16_t x, int16_t y, uint8_t character, uint16_t style, uint16_t font); // 0x6812
void sm_highlight(int16_t x, int16_t y, int16_t width, int16_t height, uint16_t state,
                  uint16_t mode);                                             // 0x6814
void sm_draw_box(int16_t x, int16_t y, int16_t width, int16_t height);        // 0x6816
void sm_clear_box(int16_t x, int16_t y, int16_t width, int16_t height);       // 0x6818
void sm_draw_line(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint16_t mode); // 0x6819
void sm_draw_counted_text(int16_t x, int16_t y, const char* text, uint16_t style,
                          uint16_t font, uint16_t count);                     // 0x6828
