// The System Manager's clipboard: named representations ("TEXT" and any other) written by one
// owner between open and close, and the bridge that lets the desktop read and fill "TEXT".
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"

// Sizes travel in 16-bit words.
constexpr size_t CLIP_MAX_BYTES = 0xFFFF;
constexpr size_t CLIP_MAX_FORMATS = 16;

struct ClipFormat {
    std::string name;
    std::string data;
};

struct ClipState {
    int open = 0;
    int nesting = 0; // 0x4603 calls not yet matched by 0x4604
    std::string owner;
    std::vector<ClipFormat> formats;
    int writing = -1; // index of the representation between 0x4705 and 0x4706
};

static ClipState clip;

void clip_begin() {
    clip.nesting++;
}

void clip_end() {
    if (clip.nesting > 0) clip.nesting--;
}

uint16_t clip_open() {
    if (clip.open) return 1; // already open: the caller must not use it
    clip.open = 1;
    return 0;
}

void clip_close() {
    clip.open = 0;
    clip.writing = -1;
}

void clip_set_owner(const char *owner) {
    // A new owner replaces everything the clipboard held.
    if (!clip.open) return;
    clip.owner = owner ? owner : "";
    clip.formats.clear();
    clip.writing = -1;
}

static int find_format(const char *name) {
    for (size_t i = 0; i < clip.formats.size(); i++)
        if (clip.formats[i].name == name) return int(i);
    return -1;
}

void clip_begin_format(const char *name) {
    if (!clip.open || !name) return;
    int index = find_format(name);
    if (index < 0) {
        if (clip.formats.size() >= CLIP_MAX_FORMATS) return;
        clip.formats.push_back(ClipFormat{name, ""});
        index = int(clip.formats.size()) - 1;
    }
    clip.formats[index].data.clear();
    clip.writing = index;
}

void clip_end_format() {
    clip.writing = -1;
}

void clip_write(const void *data, uint16_t length) {
    if (!clip.open || clip.writing < 0 || !data) return;
    std::string &target = clip.formats[clip.writing].data;
    size_t room = CLIP_MAX_BYTES - std::min(CLIP_MAX_BYTES, target.size());
    target.append(static_cast<const char *>(data), std::min<size_t>(length, room));
}

uint16_t clip_find(const char *name, uint16_t *index, uint16_t *size) {
    if (!clip.open || !name) return 1;
    int found = find_format(name);
    if (found < 0) return 1;
    if (index) *index = uint16_t(found);
    if (size) *size = uint16_t(clip.formats[found].data.size());
    return 0;
}

void clip_read(uint16_t index, void *buffer, uint16_t length) {
    if (!clip.open || !buffer || index >= clip.formats.size()) return;
    const std::string &data = clip.formats[index].data;
    std::memcpy(buffer, data.data(), std::min<size_t>(length, data.size()));
}

std::string clip_owner() {
    return clip.owner;
}

std::string palmtop_clipboard_text() {
    int found = find_format("TEXT");
    return found < 0 ? std::string() : clip.formats[found].data;
}

void palmtop_set_clipboard_text(const std::string &text) {
    clip.owner.clear();
    clip.formats.clear();
    clip.writing = -1;
    clip.formats.push_back(ClipFormat{"TEXT", text.substr(0, CLIP_MAX_BYTES)});
}

void clip_reset() {
    clip = ClipState{};
}
