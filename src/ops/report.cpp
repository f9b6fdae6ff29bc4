// The error report of the command layer and the type-ahead check.
#include "ops/report.h"

#include <cstring>

#include "app/app_state.h"
#include "lists/file_list.h"
#include "ops/command_line.h"
#include "sysmgr/sysmgr.h"

namespace {

constexpr int TITLE_MAX = 30;
constexpr uint16_t KEY_SPACE_CLASS = 0x3900;
constexpr uint16_t KEY_SPACE_CLASS_END = 0x5100;
constexpr uint16_t KEY_IGNORED = 0x7E7C;

} // namespace

void report_failure() {
    sm_prepare_report();
    char title[TITLE_MAX + 1] = "Cannot ";
    int length = int(std::strlen(title));
    // The prefix takes 7 of the 30 characters, so at most 23 of the old title follow.
    for (const char *p = command_request.title; *p && length < TITLE_MAX; ++p)
        title[length++] = *p;
    title[length] = 0;
    // Built in a local buffer first, because the loop above still reads the old title from this
    // same field.
    std::memcpy(command_request.title, title, size_t(length) + 1);
    std::strcpy(command_request.options, "z");
    // With no template and no open flag, confirmation_step would return at once in any mode but
    // CONFIRM_REPORT.
    command_request.template_text[0] = 0;
    command_request.open_flag = 0;
    list_settings.cursor_return_name[0] = 0;
    deferred_reread();
    confirmation_step(CONFIRM_REPORT);
}

uint16_t type_ahead_check() {
    uint16_t code = uint16_t(sm_key_waiting() | app.key_stuffed);
    // A stuffed key is reported once; the next call sees only what sm_key_waiting gives.
    app.key_stuffed = 0;
    // Compared as signed numbers: the Zoom, Cut, Copy and Paste keys (D000h and up) stay
    // themselves.
    int16_t signed_code = int16_t(code);
    // Both bounds are exclusive: 4800h becomes 3900h, 5100h stays itself.
    if (signed_code > int16_t(KEY_SPACE_CLASS) && signed_code < int16_t(KEY_SPACE_CLASS_END))
        code = KEY_SPACE_CLASS;
    if (code == KEY_IGNORED) code = 0;
    return code;
}

void set_title_from(const char *text) {
    if (uint8_t(text[0]) <= ' ') return;
    int length = 0;
    // The closing null is below 20h and ends the loop too; "R&D plan.txt" gives "RD plan".
    for (const char *p = text; length < TITLE_MAX; ++p) {
        uint8_t c = uint8_t(*p);
        if (c < 0x20 || c == '.' || c == '#') break;
        if (c == '&') continue;
        command_request.title[length++] = char(c);
    }
    command_request.title[length] = 0;
}
