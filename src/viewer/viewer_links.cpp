// Links and anchors of the viewer. Every search is a request left in pending_anchor that the
// next page scan resolves: it finds the line and shows the page from there, or gives up at
// the end of the data and shows anchor_return_row.
#include "viewer/viewer_links.h"

#include <cstring>

#include "app/app_state.h"
#include "lists/util.h"
#include "viewer/viewer.h"

namespace {

constexpr int LINK_TAG_LENGTH = 9; // <A HREF=" and <A NAME=" alike

uint16_t absolute_row() {
    return uint16_t(viewer.view_page * viewer.view_rows + viewer.view_first_line);
}

bool pending_is(char code) {
    return viewer.pending_anchor[0] == code && viewer.pending_anchor[1] == 0;
}

// Builds the path a link's file part names: absolute as it is, otherwise in the directory
// of the viewed file. 0 when the result would not fit the viewer's path.
int link_path(const char *file, char *path) {
    char joined[2 * VIEWER_PATH_SIZE + 2];
    if (is_absolute_path(file)) {
        std::strcpy(joined, file);
    } else {
        const char *slash = std::strrchr(viewer.viewed_path, '\\');
        size_t length = slash ? size_t(slash - viewer.viewed_path + 1) : 0;
        std::memcpy(joined, viewer.viewed_path, length);
        joined[length] = 0;
        path_join(joined, file);
    }
    if (std::strlen(joined) >= size_t(VIEWER_PATH_SIZE)) return 0;
    std::strcpy(path, joined);
    return 1;
}

} // namespace

void anchor_checks(const char *text, uint16_t p, uint16_t r, bool no_row_shown, uint16_t a) {
    if (pending_is(ANCHOR_PREVIOUS) && no_row_shown) viewer.anchor_return_row = a;
    if (pending_is(ANCHOR_NEXT) && viewer.anchor_countdown == 0) {
        viewer.view_first_line = r;
        viewer.pending_anchor[0] = 0;
    }
    if (viewer.pending_anchor[0] == 0) return;
    const char *line = text + p;
    size_t n = std::strlen(viewer.pending_anchor);
    // Only the bytes of the window count: the name and its closing quotation mark must lie
    // before the window's end.
    if (strnlen(line, LINK_TAG_LENGTH + n + 1) < LINK_TAG_LENGTH + n + 1) return;
    if (line[LINK_TAG_LENGTH + n] != '"') return;
    if (!tag_matches(line + 3, "NAME=\"")) return;
    if (sm_compare(line + LINK_TAG_LENGTH, uint16_t(n), viewer.pending_anchor, uint16_t(n)) != 0)
        return;
    viewer.view_first_line = r;
    viewer.pending_anchor[0] = 0;
}

void take_link_target(const char *line) {
    if (viewer.current_link[0]) return;
    const char *target = line + LINK_TAG_LENGTH;
    int length = 0;
    while (length < VIEWER_LINK_SIZE - 1 && target[length] && target[length] != '"' &&
           target[length] != '\r' && target[length] != '\n')
        length++;
    std::memcpy(viewer.current_link, target, size_t(length));
    viewer.current_link[length] = 0;
}

void follow_link() {
    if (viewer.current_link[0] == 0) return;
    char file[VIEWER_LINK_SIZE];
    std::strcpy(file, viewer.current_link);
    char *hash = std::strchr(file, '#');
    const char *anchor = nullptr;
    if (hash) {
        *hash = 0;
        anchor = hash + 1;
    }
    char path[VIEWER_PATH_SIZE];
    if (file[0] && !link_path(file, path)) return; // a path too long to view: not followed

    if (viewer.link_history_count >= VIEWER_HISTORY) {
        std::memmove(&viewer.link_history[0], &viewer.link_history[1],
                     sizeof viewer.link_history[0] * (VIEWER_HISTORY - 1));
        viewer.link_history_count = VIEWER_HISTORY - 1;
    }
    ViewerHistoryEntry &entry = viewer.link_history[viewer.link_history_count++];
    std::strcpy(entry.path, viewer.viewed_path);
    entry.row = absolute_row();

    if (file[0]) {
        std::strcpy(viewer.viewed_path, path);
        viewer.view_first_line = 0;
        viewer.view_page = 0;
    }
    if (anchor && anchor[0]) {
        std::strcpy(viewer.pending_anchor, anchor);
        viewer.anchor_return_row = absolute_row();
        viewer.view_first_line = VIEW_LINE_BEYOND;
        viewer.view_page = 0;
    }
    app.reread_pending = 1;
    viewer_draw_page();
}

void go_back() {
    if (viewer.link_history_count == 0) return;
    const ViewerHistoryEntry &entry = viewer.link_history[--viewer.link_history_count];
    std::strcpy(viewer.viewed_path, entry.path);
    viewer.view_page = 0;
    viewer.view_first_line = entry.row;
    app.reread_pending = 1;
    viewer_draw_page();
}

void previous_anchor() {
    uint16_t row = absolute_row();
    viewer.pending_anchor[0] = ANCHOR_PREVIOUS;
    viewer.pending_anchor[1] = 0;
    viewer.anchor_return_row = row;
    viewer.view_first_line = row ? uint16_t(row - 1) : 0;
    viewer.view_page = 0;
    viewer_draw_page();
}

void next_anchor() {
    viewer.pending_anchor[0] = ANCHOR_NEXT;
    viewer.pending_anchor[1] = 0;
    viewer.anchor_return_row = absolute_row();
    viewer.anchor_countdown = uint16_t(viewer.view_first_line + 1);
    viewer.view_first_line = VIEW_LINE_BEYOND;
    viewer_draw_page();
}

void jump_to_anchor(char name) {
    viewer.pending_anchor[0] = name;
    viewer.pending_anchor[1] = 0;
    viewer.anchor_return_row = absolute_row();
    viewer.view_first_line = VIEW_LINE_BEYOND;
    viewer.view_page = 0;
    viewer_draw_page();
}
