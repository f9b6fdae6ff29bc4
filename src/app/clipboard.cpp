// Writing the clipboard: the program's owner name, then the text as the one "TEXT"
// representation.
#include "app/clipboard.h"

#include <cstring>

#include "sysmgr/sysmgr.h"

namespace {

// The owner name the program writes under, and the representation it writes.
const char CLIPBOARD_OWNER[] = "ZidIdud";
const char CLIPBOARD_FORMAT[] = "TEXT";

// Lengths travel in one 16-bit word.
constexpr size_t CLIPBOARD_MAX_LENGTH = 0xFFFF;

} // namespace

void write_clipboard_text(const char *text) {
    if (!text) return;
    sm_clipboard_begin();
    if (sm_clip_open() == 0) {
        size_t length = std::strlen(text);
        if (length > CLIPBOARD_MAX_LENGTH) length = CLIPBOARD_MAX_LENGTH;
        sm_clip_set_owner(CLIPBOARD_OWNER);
        sm_clip_begin_format(CLIPBOARD_FORMAT);
        sm_clip_write(text, static_cast<uint16_t>(length));
        sm_clip_end_format();
        sm_clip_close();
    }
    sm_clipboard_end();
}
