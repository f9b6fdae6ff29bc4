// Archives through the external archivers. The program lists archives itself but every
// change is an archiver command line run through the command interpreter; the interpreter
// does not report how the archiver ended, so whatever a move would remove afterwards is
// looked at first and stays when the archiver left no trace of its work.
#include "ops/archive.h"

#include <cstdio>
#include <cstring>

#include "app/app_state.h"
#include "app/objects.h"
#include "app/prompts.h"
#include "config/config.h"
#include "link/fs.h"
#include "lists/navigation.h"
#include "lists/util.h"
#include "ops/command_line.h"
#include "ops/delete.h"
#include "ops/runner.h"
#include "ops/transfer.h"
#include "ops/tree_walk.h"
#include "sysmgr/sysmgr.h"

WorkCopy work_copy;

namespace {

constexpr const char *ARJ_EXTRACT_OPTIONS = "210+l";
constexpr const char *ARJ_ADD_OPTIONS = "280+l";
constexpr const char *ARJ_DELETE_OPTIONS = "200+l";
constexpr size_t OPTIONS_SIZE = sizeof command_request.options;

char upper(char c) {
    return c >= 'a' && c <= 'z' ? char(c - 32) : c;
}

void set_options(const char *options) {
    std::snprintf(command_request.options, OPTIONS_SIZE, "%s", options);
}

// A member name the archivers get as one plain word: no path, no switch, no response file,
// no pattern, nothing the command interpreter would split or redirect.
bool plain_member_name(const char *name) {
    if (name[0] == 0 || name[0] == '.' || name[0] == '-' || name[0] == '@') return false;
    if (std::strlen(name) >= NAME_SIZE) return false;
    for (const char *c = name; *c; ++c)
        if (uint8_t(*c) <= ' ' || std::strchr("\\/:*?\"<>|", *c)) return false;
    return true;
}

// Appends text to a command line; false when the line would reach COMMAND_LINE_MAX.
bool append(char *line, const char *text) {
    size_t length = std::strlen(line);
    size_t more = std::strlen(text);
    if (length + more >= size_t(COMMAND_LINE_MAX)) return false;
    std::memcpy(line + length, text, more + 1);
    return true;
}

// Archive path and member name at the end of a line.
bool append_target(char *line, const char *archive, const char *name) {
    return append(line, " ") && append(line, archive) && append(line, " ") && append(line, name);
}

bool program_has_k(const char *program) {
    return str_has_char(program, 'k') || str_has_char(program, 'K');
}

bool look_up(const char *name, const char *directory, FindData *record) {
    uint16_t is_local;
    return fs_find_first(name, directory, FIND_ALL, record, &is_local) == 0 &&
           record->name[0] != 0;
}

// The extract line; false when it cannot be built.
bool extract_line(char *line, int type, const char *archive, const char *name, uint8_t overwrite) {
    line[0] = 0;
    switch (type) {
    case ARCHIVE_LZH:
        if (config.lzh_extract_command[0] == 0) return false;
        set_options(config.lzh_extract_options);
        if (!append(line, config.lzh_extract_command)) return false;
        if (overwrite && !append(line, " -c")) return false;
        break;
    case ARCHIVE_ZIP:
        if (config.unzip_program[0] == 0) return false;
        set_options(config.unzip_options);
        if (!append(line, config.unzip_program)) return false;
        if (!append(line, overwrite ? " -o" : program_has_k(config.unzip_program) ? " -n" : " -u"))
            return false;
        break;
    case ARCHIVE_ARJ:
        set_options(ARJ_EXTRACT_OPTIONS);
        append(line, "arj e -euy");
        if (overwrite && !append(line, " -c")) return false;
        break;
    default:
        return false;
    }
    return append_target(line, archive, name);
}

// The add line; *mode loses its move and mirror bits when the archiver moves the files.
bool add_line(char *line, int type, const char *archive, const char *name, uint8_t *mode,
              uint8_t overwrite) {
    line[0] = 0;
    bool move = (*mode & (TRANSFER_MOVE | TRANSFER_MIRROR)) != 0;
    int store = store_class(name);
    switch (type) {
    case ARCHIVE_LZH:
    case ARCHIVE_ARJ: {
        const char *command = type == ARCHIVE_LZH ? config.lzh_add_command : "arj u -euy";
        if (command[0] == 0) return false;
        set_options(type == ARCHIVE_LZH ? config.lzh_add_options : ARJ_ADD_OPTIONS);
        if (!append(line, command)) return false;
        if (move && std::strlen(line) > 4 && (line[4] == 'u' || line[4] == 'U')) {
            line[4] = char(line[4] - 'u' + 'm');
            *mode &= TRANSFER_BATCH;
        }
        if (type == ARCHIVE_ARJ && store == 1) append(line, "m0");
        if (overwrite && !append(line, " -c")) return false;
        break;
    }
    case ARCHIVE_ZIP:
        if (config.zip_program[0] == 0) return false;
        set_options(config.zip_add_options);
        if (!append(line, config.zip_program)) return false;
        if (store == 1 && !append(line, program_has_k(config.zip_program) ? " -e0" : " -0"))
            return false;
        if (!overwrite && !append(line, " -u")) return false;
        if (move) {
            if (!append(line, " -m")) return false;
            *mode &= TRANSFER_BATCH;
        }
        break;
    default:
        return false;
    }
    return append_target(line, archive, name);
}

// The archive split into its directory and name, for looking it up.
bool split_path(const char *path, char *directory, char *name) {
    const char *cut = std::strrchr(path, '\\');
    if (!cut || std::strlen(cut + 1) >= NAME_SIZE || size_t(cut - path) >= size_t(PATH_SIZE))
        return false;
    size_t length = size_t(cut - path);
    std::memcpy(directory, path, length);
    // A root keeps its "\".
    if (length == 2 && path[1] == ':') directory[length++] = '\\';
    directory[length] = 0;
    std::strcpy(name, cut + 1);
    return true;
}

// Size, date and time of a file, or all zero when it is missing.
struct Stamp {
    uint32_t size = 0;
    uint16_t date = 0;
    uint16_t time = 0;
    bool found = false;
};
Stamp stamp_of(const char *path) {
    Stamp stamp;
    char directory[PATH_SIZE];
    char name[NAME_SIZE];
    FindData record;
    if (split_path(path, directory, name) && look_up(name, directory, &record)) {
        stamp.size = record.size;
        stamp.date = record.date;
        stamp.time = record.time;
        stamp.found = true;
    }
    return stamp;
}
Stamp stamp_of_member(const char *directory, const char *name) {
    Stamp stamp;
    FindData record;
    if (look_up(name, directory, &record)) {
        stamp.size = record.size;
        stamp.date = record.date;
        stamp.time = record.time;
        stamp.found = true;
    }
    return stamp;
}
bool same(const Stamp &a, const Stamp &b) {
    return a.found == b.found && a.size == b.size && a.date == b.date && a.time == b.time;
}

// Both sides through the work directory: out of the source into it, then moved on.
int two_steps(const char *name, const char *source_dir, const char *destination_dir,
              uint8_t overwrite) {
    if (work_dir[0] == 0) return -1;
    fs_mkdir(work_dir);
    int result = transfer_entry(name, source_dir, 0, work_dir, 0, 1);
    if (result != 0) return result;
    return transfer_entry(name, work_dir, 0, destination_dir, TRANSFER_MOVE, overwrite);
}

// An archive of the linked machine, which the archivers cannot reach, is worked on in the
// work directory: the archive is brought there, changed or read, and a changed one is sent
// back over the original.
struct StagedArchive {
    char parent[PATH_SIZE] = {};
    char name[NAME_SIZE] = {};
    char path[PATH_SIZE] = {}; // the archive the archiver gets
    bool remote = false;
};

// True when either window lists the archive at this path.
bool listed_from(const char *path) {
    if (str_icmp(path, resolved_path) == 0) return true;
    char other[PATH_SIZE];
    char resolved_other[PATH_SIZE];
    std::memcpy(other, other_path, PATH_SIZE);
    other[PATH_SIZE - 1] = 0;
    if (other[0] == '/') return false; // the Palmtop directory holds no archive copy
    resolve_path(resolved_other, other);
    return str_icmp(path, resolved_other) == 0;
}

// Fills the staging record for an archive; brings a remote one into the work directory.
// 0 when the archive can be given to the archiver.
int stage_archive(const char *archive, StagedArchive *staged) {
    if (archive[0] != '*') {
        std::strcpy(staged->path, archive);
        return 0;
    }
    if (work_dir[0] == 0 || !split_path(archive, staged->parent, staged->name)) return -1;
    // A registered working copy of that name would be overwritten underneath its viewer.
    if (work_copy.name[0] && str_icmp(work_copy.name, staged->name) == 0) release_work_copy();
    if (std::strlen(work_dir) + 1 + std::strlen(staged->name) >= size_t(PATH_SIZE)) return -1;
    std::strcpy(staged->path, work_dir);
    path_join(staged->path, staged->name);
    staged->remote = true;
    // A window may be listing another archive of that name from its copy there, with changes
    // still to go back: that copy is not overwritten.
    if (listed_from(staged->path)) return -1;
    // An older copy must not stand in for an archive that cannot be fetched.
    delete_entry(staged->name, work_dir, 0);
    fs_mkdir(work_dir);
    return transfer_entry(staged->name, staged->parent, 0, work_dir, 0, 1);
}

// Ends the staging: a changed archive goes back over its original (it leaves the work
// directory only when that worked), one only read is deleted.
int unstage_archive(const StagedArchive &staged, bool changed) {
    if (!staged.remote) return 0;
    if (changed) return transfer_entry(staged.name, work_dir, 0, staged.parent, TRANSFER_MOVE, 1);
    delete_entry(staged.name, work_dir, 0);
    return 0;
}

// Writes the response file with the text and runs the line; 1 when the file could not be made.
int run_with_response_file(char *line, const char *text, uint16_t length) {
    delete_entry("KV.$", "C:\\_DAT", 0);
    uint16_t handle = 0;
    if (fs_create(&handle, RESPONSE_FILE) != 0) return 1;
    fs_write(handle, text, length, 0);
    fs_close(handle);
    run_command_line(line, 0);
    delete_entry("KV.$", "C:\\_DAT", 0);
    return 0;
}

} // namespace

void reset_archive() {
    work_copy = WorkCopy{};
}

int store_class(const char *name) {
    size_t length = std::strlen(name);
    if (length < 4) return 0;
    const char *tail = name + length - 4;
    if (str_icmp(tail, ".ICN") == 0) return 1;
    return tail[0] == '.' && upper(tail[1]) == 'K' && upper(tail[2]) == 'V' ? 1 : 0;
}

int archive_transfer(const char *name, const char *source_dir, const char *destination_dir,
                     uint8_t *mode, uint8_t overwrite) {
    if (!plain_member_name(name)) return -1;
    int source_kind = path_kind(source_dir);
    int destination_kind = path_kind(destination_dir);

    if ((source_kind > 0 && destination_kind != 0) || (source_kind < 0 && destination_kind > 0))
        return two_steps(name, source_dir, destination_dir, overwrite);

    char line[COMMAND_LINE_SIZE];
    if (source_kind > 0) {
        // Out of the archive into a local directory.
        StagedArchive staged;
        if (stage_archive(source_dir, &staged) != 0) return -1;
        if (!extract_line(line, source_kind, staged.path, name, overwrite)) {
            unstage_archive(staged, false);
            return -1;
        }
        Stamp before = stamp_of_member(destination_dir, name);
        fs_change_dir(destination_dir);
        int result = run_archiver(source_kind, *mode == TRANSFER_BATCH, STORE_ANY, line);
        unstage_archive(staged, false);
        if (result != 0) return result;
        // A move deletes the member next: it must have arrived.
        if (*mode & TRANSFER_MOVE) {
            Stamp after = stamp_of_member(destination_dir, name);
            if (!after.found || same(before, after)) return 1;
        }
        return 0;
    }

    // Into the archive from a local directory.
    uint8_t filter = uint8_t(store_class(name));
    StagedArchive staged;
    if (stage_archive(destination_dir, &staged) != 0 && !staged.remote) return -1;
    if (staged.remote && !stamp_of(staged.path).found) {
        // A remote archive that could not be fetched: unless it does not exist yet, adding
        // to an empty one and sending that back would replace it.
        if (stamp_of(destination_dir).found) return -1;
        fs_mkdir(work_dir);
    }
    uint8_t original_mode = *mode;
    if (staged.remote) *mode &= uint8_t(~(TRANSFER_MOVE | TRANSFER_MIRROR)); // sources stay
    if (!add_line(line, destination_kind, staged.path, name, mode, overwrite)) {
        *mode = original_mode;
        unstage_archive(staged, false);
        return -1;
    }
    // A batch leaves the marked list to the archiver, so a move the caller finishes takes
    // one entry at a time.
    bool batch = *mode == TRANSFER_BATCH && (!staged.remote || original_mode == TRANSFER_BATCH);
    Stamp before = stamp_of(staged.path);
    fs_change_dir(source_dir);
    int result = run_archiver(destination_kind, batch, filter, line);
    bool written = !same(before, stamp_of(staged.path));
    if (staged.remote) {
        // The sources of a move are removed by the caller once the archive is back home.
        *mode = original_mode;
        if (unstage_archive(staged, written) != 0) return -1;
    }
    if (result != 0) return result;
    // The caller removes the source of a move that the archiver did not make itself: only
    // when the archive was written.
    if ((*mode & (TRANSFER_MOVE | TRANSFER_MIRROR)) && !written) return 1;
    return 0;
}

int run_archiver(int type, int batch, uint8_t filter, char *line) {
    size_t line_length = std::strlen(line);
    size_t names_start = line_length; // where the names joined by the batch begin
    bool going_on = false;
    while (batch && marked_list.count > 1) {
        const char *next = marked_list.names[1];
        if (!plain_member_name(next)) break;
        if (line_length + 1 + std::strlen(next) >= size_t(COMMAND_LINE_MAX)) {
            going_on = type == ARCHIVE_LZH;
            break;
        }
        if (!(uint8_t(store_class(next)) == filter || filter == STORE_ANY ||
              type == ARCHIVE_LZH))
            break;
        drop_first_mark();
        append(line, " ");
        append(line, marked_list.names[0]);
        line_length = std::strlen(line);
        std::memcpy(list_settings.cursor_return_name, marked_list.names[0], NAME_SIZE);
    }
    if (!going_on) {
        run_command_line(line, 0);
        return 0;
    }

    // The names that follow go into the response file, the ones on the line first.
    acquire_copy_buffer();
    char *text = reinterpret_cast<char *>(copy_buffer);
    size_t room = copy_buffer_size;
    size_t length = std::strlen(line + names_start);
    if (length >= room) length = room - 1;
    std::memcpy(text, line + names_start, length);
    line[names_start] = 0;
    append(line, " @");
    append(line, RESPONSE_FILE);
    while (marked_list.count > 1) {
        const char *next = marked_list.names[1];
        if (!plain_member_name(next) || length + 1 + std::strlen(next) >= room) break;
        drop_first_mark();
        text[length++] = ' ';
        size_t name_length = std::strlen(marked_list.names[0]);
        std::memcpy(text + length, marked_list.names[0], name_length);
        length += name_length;
        std::memcpy(list_settings.cursor_return_name, marked_list.names[0], NAME_SIZE);
    }
    int result = run_with_response_file(line, text, uint16_t(length));
    release_copy_buffer();
    return result;
}

int archive_delete(const char *name, const char *archive, uint16_t attributes) {
    if (!plain_member_name(name)) return -1;
    char saved[OPTIONS_SIZE];
    std::memcpy(saved, command_request.options, OPTIONS_SIZE);
    char line[COMMAND_LINE_SIZE] = {};
    bool built = false;
    switch (archive_type(archive)) {
    case ARCHIVE_LZH:
        set_options(config.lzh_extract_options);
        built = append(line, "lha d -acm");
        break;
    case ARCHIVE_ZIP:
        set_options(config.zip_delete_options);
        built = config.zip_program[0] && append(line, config.zip_program) && append(line, " -d");
        break;
    case ARCHIVE_ARJ:
        set_options(ARJ_DELETE_OPTIONS);
        built = append(line, "arj d -e");
        break;
    default:
        break;
    }
    int result = -1;
    StagedArchive staged;
    if (built && stage_archive(archive, &staged) == 0) {
        Stamp before = stamp_of(staged.path);
        if (append_target(line, staged.path, name))
            result =
                run_archiver(archive_type(archive), (attributes & 0x8000) != 0, STORE_ANY, line);
        if (unstage_archive(staged, !same(before, stamp_of(staged.path))) != 0) result = -1;
    } else if (staged.remote) {
        unstage_archive(staged, false);
    }
    std::memcpy(command_request.options, saved, OPTIONS_SIZE);
    return result == 0 ? 0 : -1;
}

void fetch_work_copy(const char *directory, const char *name) {
    if (path_kind(directory) == 0) return;
    if (work_copy.name[0] && str_icmp(work_copy.name, name) == 0 &&
        str_icmp(work_copy.home, directory) == 0)
        return;
    release_work_copy();
    if (std::strlen(name) >= NAME_SIZE || std::strlen(directory) >= PATH_SIZE) return;
    std::strcpy(work_copy.name, name);
    std::strcpy(work_copy.home, directory);
    work_copy.write_back = str_has_char(command_request.options, 'r') ||
                                   str_has_char(command_request.options, 'R')
                               ? 1
                               : 0;
    char saved[OPTIONS_SIZE];
    std::memcpy(saved, command_request.options, OPTIONS_SIZE);
    if (work_dir[0]) {
        delete_entry(name, work_dir, ATTR_ARCHIVE);
        fs_mkdir(work_dir);
        transfer_entry(name, directory, 0, work_dir, 0, 1);
    }
    std::memcpy(command_request.options, saved, OPTIONS_SIZE);
}

void release_work_copy() {
    if (work_copy.name[0] == 0 || path_kind(work_copy.home) == 0) return;
    if (sm_focused_object() != &main_window || prompts.prompt_open) return;
    char saved[OPTIONS_SIZE];
    std::memcpy(saved, command_request.options, OPTIONS_SIZE);
    FindData record;
    if (!look_up(work_copy.name, work_dir, &record)) {
        // Nothing arrived or it is gone already: there is nothing to put back or remove.
    } else if (work_copy.write_back) {
        uint8_t mode = app.current_key == '|' ? 0 : TRANSFER_MOVE;
        transfer_entry(work_copy.name, work_dir, 0, work_copy.home, mode, 0);
    } else {
        delete_entry(work_copy.name, work_dir, 0);
    }
    std::memcpy(command_request.options, saved, OPTIONS_SIZE);
    reset_archive();
}
