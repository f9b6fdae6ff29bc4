// The static object records: frame, main window, viewer line, and the dialogs with their
// controls in the contiguous order the System Manager walks them.
#include "app/objects.h"

#include "app/app_state.h"
#include "app/menus.h"
#include "app/prompts.h"
#include "link/link_settings.h"
#include "viewer/viewer.h"

namespace {

// Indices into object_text.
enum : int {
    TEXT_EMPTY,
    TEXT_TITLE, // the CommandRequest title: prompts, confirmations, the entry's name
    TEXT_FRAME,
    TEXT_OK,
    TEXT_UPDATE,
    TEXT_OVERWRITE,
    TEXT_REMOTE,
    TEXT_BAUD,
    TEXT_115200,
    TEXT_38400,
    TEXT_227X,
    TEXT_MODE,
    TEXT_WIDE,
    TEXT_NARROW,
    TEXT_X1,
    TEXT_HALFRATE,
    TEXT_ATTRIBUTE,
    TEXT_READ_ONLY,
    TEXT_HIDDEN,
    TEXT_SYSTEM,
    TEXT_ARCHIVE,
    TEXT_DATE,
    TEXT_TIME,
    TEXT_COUNT
};
static_assert(TEXT_COUNT == OBJECT_TEXT_COUNT);

constexpr uint16_t STYLE_DIALOG = 0x4008;
constexpr uint16_t STYLE_CONTROL = 0x0300;
constexpr uint16_t STYLE_BUTTON = 0x0110;
constexpr uint16_t STYLE_VIEWER_LINE = 0x0200;
constexpr uint16_t STYLE_FRAME = 0x2000;
constexpr uint16_t STYLE_FRAME_STATUS = 0x2001;
constexpr uint16_t WORD28 = 0x00FF;
constexpr uint16_t WORD28_BUTTON = 0x01FF;

// An object of a built-in class (or with a program handler) at x, y with its size and text;
// every other word starts at 0 and the last word at 00FFh.
constexpr ObjectRecord make_object(uint16_t builtin_class, ObjectHandler handler, int16_t x,
                                   int16_t y, int16_t width, int16_t height, int text,
                                   uint16_t style) {
    ObjectRecord record{};
    record.builtin_class = builtin_class;
    record.handler = handler;
    record.x = x;
    record.y = y;
    record.width = width;
    record.height = height;
    record.title = &object_text[text];
    record.style = style;
    record.word28 = WORD28;
    return record;
}

// A group box of a dialog at x, y, width x height cells.
constexpr ObjectRecord group_box(int16_t x, int16_t y, int16_t width, int16_t height, int text) {
    return make_object(CLASS_GROUP, nullptr, x, y, width, height, text, STYLE_CONTROL);
}

// A radio button inside `group` that stands for `value` of `variable`.
constexpr ObjectRecord radio_button(int16_t x, int16_t y, int text, uint16_t *variable,
                                    uint16_t value, ObjectRecord *group) {
    ObjectRecord record = make_object(CLASS_RADIO, nullptr, x, y, 11, 1, text, STYLE_CONTROL);
    record.variable = variable;
    record.count = value;
    record.parent = group;
    return record;
}

// A check box inside `group` that sets `bit` of `variable`.
constexpr ObjectRecord check_box(int16_t x, int16_t y, int text, uint16_t *variable, uint16_t bit,
                                 ObjectRecord *group) {
    ObjectRecord record = make_object(CLASS_CHECK, nullptr, x, y, 11, 1, text, STYLE_CONTROL);
    record.variable = variable;
    record.count = bit;
    record.parent = group;
    return record;
}

// An edit field at x, y, `width` cells wide, editing `buffer` up to `maximum` characters.
// Prompt edit lines carry 1 in word 18 and run prompt_line_handler; the other edit fields
// are the built-in edit-line handling's.
constexpr ObjectRecord edit_field(int16_t x, int16_t y, int16_t width, int text, char *buffer,
                                  uint16_t maximum, uint16_t word18) {
    ObjectRecord record = make_object(CLASS_EDIT, word18 ? prompt_line_handler : nullptr, x, y,
                                      width, 1, text, STYLE_CONTROL);
    record.text = buffer;
    record.count = maximum;
    record.word18 = word18;
    return record;
}

// The " OK " button of the message box.
constexpr ObjectRecord button(int16_t x, int16_t y, int text) {
    ObjectRecord record = make_object(CLASS_BUTTON, nullptr, x, y, 4, 1, text, STYLE_BUTTON);
    record.word18 = 1;
    record.word28 = WORD28_BUTTON;
    return record;
}

// A dialog at x, y of width x height pixels with its children and its F-key row.
constexpr ObjectRecord dialog(ObjectHandler handler, int16_t x, int16_t y, int16_t width,
                              int16_t height, int text, ObjectRecord *children, uint16_t count,
                              LabelRecord *labels) {
    ObjectRecord record =
        make_object(CLASS_DIALOG, handler, x, y, width, height, text, STYLE_DIALOG);
    record.first_child = children;
    record.count = count;
    record.labels = labels;
    return record;
}

constexpr ObjectRecord make_frame_status() {
    return make_object(CLASS_FRAME_STATUS, nullptr, 0, 0, 0, 0, TEXT_EMPTY, STYLE_FRAME_STATUS);
}

constexpr ObjectRecord make_frame() {
    ObjectRecord record = make_object(CLASS_FRAME, nullptr, 0, 0, 0, 0, TEXT_FRAME, STYLE_FRAME);
    record.status_object = &frame_status_object;
    return record;
}

constexpr ObjectRecord make_main_window() {
    ObjectRecord record =
        make_object(CLASS_WINDOW, main_window_handler, 0, 0, 640, 190, TEXT_EMPTY, 0);
    record.labels = main_labels;
    record.menu_bar = menu_bar;
    return record;
}

// The text viewer's line; its handler shows the viewed file.
constexpr ObjectRecord make_viewer_line() {
    ObjectRecord record = make_object(CLASS_VIEWER_LINE, viewer_handler, 8, 9, 62, 1, TEXT_EMPTY,
                                      STYLE_VIEWER_LINE);
    record.word18 = 0x4000;
    record.parent = &main_window;
    record.labels = viewer_labels;
    return record;
}

// The edit fields' length words, which the System Manager takes as the size of the text
// buffer, the NUL included. All four prompts edit the 256-byte template buffer.
constexpr uint16_t PATH_PROMPT_MAXIMUM = 64;
constexpr uint16_t COMMAND_PROMPT_MAXIMUM = sizeof(CommandRequest::template_text);
constexpr uint16_t SHORT_PROMPT_MAXIMUM = 13;
constexpr uint16_t NAME_PROMPT_MAXIMUM = 41;

} // namespace

FarPtr object_text[OBJECT_TEXT_COUNT] = {
    {"", 0},          {command_request.title, 0},
    {"  Kelvar", 0},  {" OK ", 0},
    {"Update", 0},    {"Overwrite", 0},
    {"&Remote", 0},   {"&Baud", 0},
    {"&115200", 0},   {"&38400", 0},
    {"&2.27x", 0},    {"&Mode", 0},
    {"&Wide", 0},     {"&Narrow", 0},
    {"&X1", 0},       {"&Halfrate", 0},
    {"Attribute", 0}, {"&Read only", 0},
    {"&Hidden", 0},   {"&System", 0},
    {"&Archive", 0},  {"&Date", 0},
    {"&Time", 0},
};

uint16_t overwrite_mode = 0;
uint16_t attribute_bits = 0;
char attribute_detail[ATTRIBUTE_DETAIL_SIZE] = {};
uint8_t attribute_date_format = 0;
AttributeResult attribute_result;

void reset_object_state() {
    overwrite_mode = 0;
    attribute_bits = 0;
    for (char &c : attribute_detail)
        c = 0;
    attribute_date_format = 0;
    attribute_result = AttributeResult{};
}

// --- Top-level objects ------------------------------------------------------------------------

ObjectRecord frame_status_object = make_frame_status();
ObjectRecord frame_object = make_frame();
ObjectRecord main_window = make_main_window();
ObjectRecord viewer_line = make_viewer_line();

// --- Confirmations ------------------------------------------------------------------------------

ObjectRecord message_box_items[MESSAGE_BOX_CHILDREN] = {button(126, 15, TEXT_OK)};

ObjectRecord message_box = dialog(confirm_dialog_handler, 167, 90, 310, 46, TEXT_TITLE,
                                  message_box_items, MESSAGE_BOX_CHILDREN, dialog_labels);

ObjectRecord copy_confirmation_items[COPY_CONFIRMATION_CHILDREN] = {
    group_box(11, 13, 13, 3, TEXT_EMPTY),
    radio_button(10, 8, TEXT_UPDATE, &overwrite_mode, 0, &copy_confirmation_items[0]),
    radio_button(10, 21, TEXT_OVERWRITE, &overwrite_mode, 1, &copy_confirmation_items[0]),
};

ObjectRecord copy_confirmation =
    dialog(confirm_dialog_handler, 242, 90, 159, 59, TEXT_TITLE, copy_confirmation_items,
           COPY_CONFIRMATION_CHILDREN, copy_labels);

// --- Remote dialog: baud-rate divisor, line discipline, half rate
// ---------------------------------

ObjectRecord remote_dialog_items[REMOTE_DIALOG_CHILDREN] = {
    group_box(11, 15, 13, 4, TEXT_BAUD),
    radio_button(10, 13, TEXT_115200, &link_settings.link_speed, 1, &remote_dialog_items[0]),
    radio_button(10, 26, TEXT_38400, &link_settings.link_speed, 3, &remote_dialog_items[0]),
    radio_button(10, 39, TEXT_227X, &link_settings.link_speed, 5, &remote_dialog_items[0]),
    group_box(11, 76, 13, 4, TEXT_MODE),
    radio_button(10, 13, TEXT_WIDE, &link_settings.link_mode, 0, &remote_dialog_items[4]),
    radio_button(10, 26, TEXT_NARROW, &link_settings.link_mode, 1, &remote_dialog_items[4]),
    radio_button(10, 39, TEXT_X1, &link_settings.link_mode, 2, &remote_dialog_items[4]),
    group_box(11, 135, 13, 2, TEXT_EMPTY),
    check_box(10, 8, TEXT_HALFRATE, &link_settings.half_rate, 0x01, &remote_dialog_items[8]),
};

ObjectRecord remote_dialog = dialog(confirm_dialog_handler, 241, 16, 159, 170, TEXT_REMOTE,
                                    remote_dialog_items, REMOTE_DIALOG_CHILDREN, dialog_labels);

// --- Prompts
// ----------------------------------------------------------------------------------------

ObjectRecord path_prompt_line =
    edit_field(10, 16, 41, TEXT_EMPTY, command_request.template_text, PATH_PROMPT_MAXIMUM, 1);
ObjectRecord command_prompt_line =
    edit_field(10, 16, 50, TEXT_EMPTY, command_request.template_text, COMMAND_PROMPT_MAXIMUM, 1);
ObjectRecord short_prompt_line =
    edit_field(10, 16, 13, TEXT_EMPTY, command_request.template_text, SHORT_PROMPT_MAXIMUM, 1);
ObjectRecord name_prompt_line =
    edit_field(10, 16, 31, TEXT_EMPTY, command_request.template_text, NAME_PROMPT_MAXIMUM, 1);

ObjectRecord path_prompt =
    dialog(nullptr, 101, 90, 439, 40, TEXT_TITLE, &path_prompt_line, 1, user_labels[0]);
ObjectRecord command_prompt =
    dialog(nullptr, 60, 90, 529, 40, TEXT_TITLE, &command_prompt_line, 1, user_labels[1]);
ObjectRecord short_prompt =
    dialog(nullptr, 242, 90, 159, 40, TEXT_TITLE, &short_prompt_line, 1, user_labels[3]);
ObjectRecord name_prompt =
    dialog(nullptr, 150, 90, 339, 40, TEXT_TITLE, &name_prompt_line, 1, user_labels[3]);

// --- Attribute dialog
// --------------------------------------------------------------------------------

ObjectRecord attribute_dialog_items[ATTRIBUTE_DIALOG_CHILDREN] = {
    group_box(9, 15, 14, 5, TEXT_ATTRIBUTE),
    check_box(10, 13, TEXT_READ_ONLY, &attribute_bits, 0x01, &attribute_dialog_items[0]),
    check_box(10, 26, TEXT_HIDDEN, &attribute_bits, 0x02, &attribute_dialog_items[0]),
    check_box(10, 39, TEXT_SYSTEM, &attribute_bits, 0x04, &attribute_dialog_items[0]),
    check_box(10, 52, TEXT_ARCHIVE, &attribute_bits, 0x20, &attribute_dialog_items[0]),
    edit_field(8, 88, 9, TEXT_DATE, &attribute_detail[ATTRIBUTE_DATE_FIELD], ATTRIBUTE_FIELD_SIZE,
               0),
    edit_field(8, 104, 9, TEXT_TIME, &attribute_detail[ATTRIBUTE_TIME_FIELD], ATTRIBUTE_FIELD_SIZE,
               0),
};

ObjectRecord attribute_dialog =
    dialog(attribute_dialog_handler, 239, 35, 165, 129, TEXT_TITLE, attribute_dialog_items,
           ATTRIBUTE_DIALOG_CHILDREN, dialog_labels);

// --- Handlers
// ------------------------------------------------------------------------------------------

