// DOS commands and commands for the linked machine, the two ends of run_command_line.
#include "ops/dos_command.h"

#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "config/config.h"
#include "link/link_request.h"
#include "lists/file_list.h"
#include "lists/navigation.h"
#include "lists/util.h"
#include "ops/command_line.h"
#include "palmtop/dos.h"
#include "palmtop/machine.h"
#include "sysmgr/sysmgr.h"

namespace {

constexpr uint8_t VIDEO_MODE_TEXT = 3; // 80 x 25 characters
// Memory below this many KB counts as too little for any child program...
constexpr int16_t LEAST_NEED = 48;
// ...and the program itself keeps this many KB of what is free.
constexpr int16_t KEPT_KB = 26;
constexpr uint16_t NO_NUMBER = 0xFFFF;

// "COMMAND /K " and "MAXDOS " in front of a line of at most 117 characters, and the switch.
constexpr int COMMAND_TEXT_SIZE = COMMAND_LINE_SIZE + 32;
constexpr int COMSPEC_SIZE = 68;

// Puts `prefix` in front of the text in place; the text is cut when it would not fit.
void put_in_front(char *text, const char *prefix) {
    size_t prefix_length = std::strlen(prefix);
    size_t length = std::strlen(text);
    if (prefix_length + length >= size_t(COMMAND_TEXT_SIZE))
        length = size_t(COMMAND_TEXT_SIZE) - 1 - prefix_length;
    std::memmove(text + prefix_length, text, length);
    text[prefix_length + length] = 0;
    std::memcpy(text, prefix, prefix_length);
}

// The memory in KB the command asks for: the number the options begin with, or -1 when they
// begin with none or with one below 48.
int16_t memory_needed() {
    uint16_t need = parse_number(command_request.options, 10);
    if (need == NO_NUMBER) return -1;
    int16_t signed_need = int16_t(need);
    return signed_need < LEAST_NEED ? int16_t(-1) : signed_need;
}

} // namespace

int run_linked_command(const char *line) {
    const char *start = (current_path[0] != '*' || str_has_char(command_request.options, '$'))
                            ? remote_dir
                            : current_path + 1;
    if (link_change_dir(start) != 0) return 1;
    return link_execute(line) == 0 ? 0 : 1;
}

int run_dos_command(const char *line, int keep_shell) {
    char text[COMMAND_TEXT_SIZE];
    std::snprintf(text, sizeof text, "%s", line);
    if (keep_shell) put_in_front(text, "COMMAND /K ");

    int16_t need = memory_needed();
    int16_t free_kb = int16_t(int16_t(sm_free_memory() / 1024) - KEPT_KB);
    if (free_kb < need) put_in_front(text, "MAXDOS ");

    bios_set_video_mode(VIDEO_MODE_TEXT);

    char comspec[COMSPEC_SIZE];
    if (dos_environment("COMSPEC", comspec, sizeof comspec) == 0)
        std::snprintf(comspec, sizeof comspec, "COMMAND");
    char tail[COMMAND_TEXT_SIZE + 4];
    std::snprintf(tail, sizeof tail, "%cC %s", dos_switch_char(), text);
    // Whether the child ran and how it ended is not examined.
    dos_exec(comspec, tail);

    refix_far_pointers();
    app.run_state = 4;
    sm_resume(context_block);
    app.run_state = 1;
    navigation.full_redraw = 1;
    command_line.immediate_reread = current_path[0] != '*' ? 1 : 0;
    return 0;
}
