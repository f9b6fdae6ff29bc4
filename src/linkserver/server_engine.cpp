// The request catalogue as the link server answers it. Every request first takes all the
// blocks the catalogue lists for it and then replies, also when its arguments are bad, so that
// the line stays in step with the palmtop.
#include "linkserver/server_engine.h"
#include "palmtop/command_interpreter.h"

#include <cstring>
#include <string>

#include "palmtop/cable.h"
#include "palmtop/dos_host.h"

namespace {

// Owner of the emulated DOS handles that the server opens for its peers.
constexpr int SERVER_HANDLE_OWNER = 1;

uint16_t get_word(const uint8_t *at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void put_word(uint8_t *at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

// The status byte for a DOS result: 00h, or a nonzero failure code.
uint8_t status_of(uint16_t dos_result) {
    if (dos_result == 0) return 0x00;
    uint8_t code = static_cast<uint8_t>(dos_result);
    return code ? code : 0xFF;
}

// The path in buffer[offset..length): nonempty, ending at the block's last byte with its NUL
// and holding no other NUL. Null when the block is not such a path.
const char *path_in_block(const uint8_t *buffer, uint16_t length, uint16_t offset) {
    if (length < offset + 2 || buffer[length - 1] != 0) return nullptr;
    const char *path = reinterpret_cast<const char *>(buffer + offset);
    if (std::strlen(path) != size_t(length - offset - 1)) return nullptr;
    return path;
}

int find_handle(LinkServer *server, uint16_t handle) {
    for (int i = 0; i < server->handle_count; i++)
        if (server->handles[i] == handle) return i;
    return -1;
}

void forget_handle(LinkServer *server, int index) {
    server->handles[index] = server->handles[--server->handle_count];
}

void log_line(LinkServer *server, uint8_t command, const std::string &what,
              const std::string &result, uint64_t units_in, uint64_t units_out) {
    if (!server->log) return;
    std::fprintf(server->log, "%02Xh %s -> %s units %llu/%llu\n", command, what.c_str(),
                 result.c_str(), static_cast<unsigned long long>(server->line.units_in - units_in),
                 static_cast<unsigned long long>(server->line.units_out - units_out));
    std::fflush(server->log);
}

std::string result_text(uint8_t status) {
    if (status == 0) return "ok";
    char text[24];
    std::snprintf(text, sizeof text, "failed %02Xh", status);
    return text;
}

std::string handle_text(uint16_t handle) {
    char text[24];
    std::snprintf(text, sizeof text, "handle %u", handle);
    return text;
}

// Fills a find reply: the record found, or an empty one (empty name) when nothing was.
void send_find_reply(LinkServer *server, uint16_t result, const FindData &found) {
    FindData reply = {};
    if (result == 0) {
        reply = found;
    } else {
        server->search_active = 0;
    }
    line_send_block(&server->line, reinterpret_cast<const uint8_t *>(&reply), sizeof reply);
}

// Opens a file for the peer (3Dh open, 5Bh create new) and answers the handle or FFFFh.
std::string open_file(LinkServer *server, uint8_t command, const char *path) {
    uint16_t handle = 0xFFFF;
    uint16_t result = DOS_FILE_NOT_FOUND;
    if (!path) {
        result = DOS_FILE_NOT_FOUND;
    } else if (server->handle_count >= SERVER_HANDLE_LIMIT) {
        result = DOS_TOO_MANY_OPEN;
    } else {
        uint16_t opened = 0;
        result = command == 0x3D ? dos_open(path, 0, &opened)
                                 : dos_create_new(path, ATTR_ARCHIVE, &opened);
        // Bit 15 marks a failure in the reply, and handle 0 is never sent to the server.
        if (result == 0 && (opened == 0 || (opened & 0x8000))) {
            dos_close(opened);
            result = DOS_TOO_MANY_OPEN;
        }
        if (result == 0) {
            server->handles[server->handle_count++] = opened;
            handle = opened;
        }
    }
    uint8_t reply[2];
    put_word(reply, handle);
    line_send_block(&server->line, reply, 2);
    return result == 0 ? handle_text(handle) : result_text(status_of(result));
}

} // namespace

void server_new_peer(LinkServer *server) {
    for (int i = 0; i < server->handle_count; i++)
        dos_close(server->handles[i]);
    server->handle_count = 0;
    server->keep_valid = 0;
    server->keep_length = 0;
    server->search_active = 0;
    dos_set_handle_owner(SERVER_HANDLE_OWNER);
    line_start(&server->line);
}

int server_handle_request(LinkServer *server) {
    ServerLine *line = &server->line;
    uint64_t units_in = line->units_in, units_out = line->units_out;
    uint8_t header[2];
    line_receive_block(line, header, 2);
    if (line->failed) return 1;
    uint8_t command = header[0], parameter = header[1];
    uint8_t *data = server->data;
    std::string what, result;
    uint8_t status = 0xFF;
    // Requests whose reply is a status byte set reply_status; the others send their own reply.
    int reply_status = 1;

    switch (command) {
    case 0x36: { // free space of a drive, in KB
        uint64_t free_bytes = 0, total_bytes = 0;
        char letter = static_cast<char>(parameter);
        uint8_t drive = 0;
        if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 32);
        if (letter >= 'A' && letter <= 'Z') drive = static_cast<uint8_t>(letter - 'A' + 1);
        uint16_t r =
            drive ? dos_free_bytes(drive, &free_bytes, &total_bytes) : uint16_t(DOS_INVALID_DRIVE);
        uint64_t kb = r == 0 ? free_bytes / 1024 : 0;
        if (kb > 0xFFFFFFFFull) kb = 0xFFFFFFFFull;
        uint8_t reply[4] = {uint8_t(kb), uint8_t(kb >> 8), uint8_t(kb >> 16), uint8_t(kb >> 24)};
        line_send_block(line, reply, 4);
        char drive_text[8];
        std::snprintf(drive_text, sizeof drive_text, drive ? "%c:" : "%02Xh",
                      drive ? letter : parameter);
        what = drive_text;
        result = r == 0 ? std::to_string(kb) + " KB" : result_text(status_of(r));
        reply_status = 0;
        break;
    }
    case 0x39:   // make directory
    case 0x3B: { // change directory
        line_receive_block(line, data, parameter);
        if (line->failed) return 1;
        const char *path = path_in_block(data, parameter, 0);
        uint16_t r = DOS_PATH_NOT_FOUND;
        if (path && command == 0x39) r = dos_make_dir(path);
        if (path && command == 0x3B) {
            r = dos_change_dir(path);
            // The directory named also becomes the drive a following command runs on.
            if (r == 0 && path[0] && path[1] == ':') {
                char letter = path[0] >= 'a' && path[0] <= 'z' ? char(path[0] - 32) : path[0];
                dos_select_drive(static_cast<uint8_t>(letter - 'A'));
            }
        }
        status = status_of(r);
        what = path ? path : "(bad path)";
        break;
    }
    case 0x3D:   // open for reading
    case 0x5B: { // create a new file
        line_receive_block(line, data, parameter);
        if (line->failed) return 1;
        const char *path = path_in_block(data, parameter, 0);
        what = path ? path : "(bad path)";
        result = open_file(server, command, path);
        reply_status = 0;
        break;
    }
    case 0x3E: { // close
        uint8_t block[2];
        line_receive_block(line, block, 2);
        if (line->failed) return 1;
        uint16_t handle = get_word(block);
        int index = find_handle(server, handle);
        uint16_t r = DOS_INVALID_HANDLE;
        if (index >= 0) {
            r = dos_close(handle);
            forget_handle(server, index);
        }
        status = status_of(r);
        what = handle_text(handle);
        break;
    }
    case 0x3F: { // read
        uint8_t block[2];
        line_receive_block(line, block, 2);
        uint16_t handle = get_word(block);
        line_receive_block(line, block, 2);
        uint16_t count = get_word(block);
        if (line->failed) return 1;
        if (count > SERVER_READ_LIMIT) count = SERVER_READ_LIMIT;
        int keep = parameter != 0;
        uint8_t *into = keep ? server->keep : data;
        uint16_t got = 0;
        uint16_t r = find_handle(server, handle) >= 0 ? dos_read(handle, into, count, &got)
                                                      : uint16_t(DOS_INVALID_HANDLE);
        put_word(block, r == 0 ? got : 0xFFFF);
        line_send_block(line, block, 2);
        if (r == 0 && keep) {
            server->keep_length = got;
            server->keep_valid = 1;
        } else if (r == 0 && got > 0) {
            line_send_long(line, data, got);
            server->data_bytes += got;
        }
        what = handle_text(handle) + " count " + std::to_string(count) + (keep ? " keep" : "");
        result = r == 0 ? std::to_string(got) + " read" : result_text(status_of(r));
        reply_status = 0;
        break;
    }
    case 0x40: { // write
        uint8_t block[2];
        line_receive_block(line, block, 2);
        uint16_t handle = get_word(block);
        line_receive_block(line, block, 2);
        uint16_t count = get_word(block);
        int keep = parameter != 0;
        if (!keep) {
            line_receive_long(line, data, count);
            server->data_bytes += count;
        }
        uint16_t r = DOS_INVALID_HANDLE;
        if (line->failed) return 1;
        if (find_handle(server, handle) >= 0) {
            if (keep && (!server->keep_valid || count > server->keep_length)) {
                // Nothing (or less than asked) was kept by a read: there is nothing to write.
                r = DOS_INVALID_FUNCTION;
            } else {
                uint16_t written = 0;
                r = dos_write(handle, keep ? server->keep : data, count, &written);
                if (r == 0 && written != count) r = DOS_WRITE_FAULT;
            }
        }
        status = status_of(r);
        what = handle_text(handle) + " count " + std::to_string(count) + (keep ? " keep" : "");
        break;
    }
    case 0x41:   // delete a file, or remove a directory when A holds 10h
    case 0x43: { // set attributes
        line_receive_block(line, data, parameter);
        if (line->failed) return 1;
        const char *path = path_in_block(data, parameter, 1);
        uint16_t r = DOS_PATH_NOT_FOUND;
        uint8_t attributes = parameter ? data[0] : 0;
        if (path && command == 0x41)
            r = (attributes & ATTR_DIRECTORY) ? dos_remove_dir(path) : dos_delete(path);
        if (path && command == 0x43) r = dos_set_attributes(path, attributes);
        status = status_of(r);
        char attr_text[8];
        std::snprintf(attr_text, sizeof attr_text, "%02Xh ", attributes);
        what = attr_text + std::string(path ? path : "(bad path)");
        break;
    }
    case 0x42: { // set the file position
        uint8_t block[4];
        line_receive_block(line, block, 2);
        uint16_t handle = get_word(block);
        line_receive_block(line, block, 4);
        if (line->failed) return 1;
        uint32_t position = get_word(block) | (uint32_t(get_word(block + 2)) << 16);
        uint16_t r = DOS_INVALID_HANDLE;
        uint32_t at = 0;
        if (find_handle(server, handle) >= 0)
            r = dos_seek(handle, 0, static_cast<int32_t>(position), &at);
        status = status_of(r);
        what = handle_text(handle) + " to " + std::to_string(position);
        break;
    }
    case 0x4B: { // execute a command line
        line_receive_block(line, data, parameter);
        if (line->failed) return 1;
        const char *text = path_in_block(data, parameter, 0);
        what = text ? text : "(bad line)";
        status = 0xFF;
        if (text && server->allow_exec) {
            // The palmtop's own command interpreter runs the line in the DOS current directory
            // that 3Bh chose: words become literal arguments, and no host shell reads it.
            if (interpreter_run_line(text, nullptr, CHILD_NO_OUTPUT) == 0) status = 0;
        } else if (text) {
            what += " (not allowed)";
        }
        break;
    }
    case 0x4E: { // find first
        line_receive_block(line, data, parameter);
        if (line->failed) return 1;
        const char *path = path_in_block(data, parameter, 1);
        FindData found = {};
        uint16_t r = path ? dos_find_first(path, data[0], &found) : uint16_t(DOS_PATH_NOT_FOUND);
        if (r == 0) {
            server->search = found;
            server->search_active = 1;
        }
        send_find_reply(server, r, found);
        what = path ? path : "(bad path)";
        result = r == 0 ? std::string(found.name) : "no entry";
        reply_status = 0;
        break;
    }
    case 0x4F: { // find next, or the entry at a position of a search made afresh
        uint16_t r = DOS_NO_MORE_FILES;
        FindData found = {};
        if (parameter == 0) {
            if (server->search_active) {
                r = dos_find_next(&server->search);
                found = server->search;
            }
            what = "next";
        } else {
            line_receive_block(line, data, parameter);
            const char *path = path_in_block(data, parameter, 1);
            uint8_t block[2] = {0, 0};
            line_receive_block(line, block, 2);
            uint16_t position = get_word(block);
            if (line->failed) return 1;
            if (path) {
                r = dos_find_first(path, data[0], &found);
                if (r == 0 && position > 0) r = dos_find_seek(&found, position);
                if (r == 0) {
                    server->search = found;
                    server->search_active = 1;
                }
            }
            what = std::string(path ? path : "(bad path)") + " at " + std::to_string(position);
        }
        if (line->failed) return 1;
        send_find_reply(server, r, found);
        result = r == 0 ? std::string(found.name) : "no entry";
        reply_status = 0;
        break;
    }
    case 0x56: { // rename or move: two paths in one block
        line_receive_block(line, data, parameter);
        if (line->failed) return 1;
        uint16_t r = DOS_PATH_NOT_FOUND;
        const char *old_path = nullptr;
        const char *new_path = nullptr;
        if (parameter >= 4 && data[parameter - 1] == 0) {
            old_path = reinterpret_cast<const char *>(data);
            size_t p = std::strlen(old_path) + 1;
            if (p >= 2 && p < parameter) {
                new_path = path_in_block(data, parameter, static_cast<uint16_t>(p));
            }
        }
        if (old_path && new_path) r = dos_rename(old_path, new_path);
        status = status_of(r);
        what = old_path && new_path ? std::string(old_path) + " " + new_path : "(bad paths)";
        break;
    }
    case 0x57: { // set date and time
        line_receive_block(line, data, parameter);
        const char *path = path_in_block(data, parameter, 0);
        uint8_t block[4] = {};
        line_receive_block(line, block, 4);
        if (line->failed) return 1;
        uint16_t time = get_word(block), date = get_word(block + 2);
        uint16_t r = DOS_PATH_NOT_FOUND;
        if (path) {
            uint16_t handle = 0;
            r = dos_open(path, 2, &handle);
            if (r == 0) {
                r = dos_set_file_time(handle, time, date);
                dos_close(handle);
            }
        }
        status = status_of(r);
        what = path ? path : "(bad path)";
        break;
    }
    default:
        // An unknown command: its payload cannot be known, so only a failure status goes.
        status = 0xFF;
        what = "(unknown command)";
        break;
    }

    if (line->failed) return 1;
    // A status reply is logged before it goes, so that the line is there once the palmtop
    // has its answer.
    if (reply_status) {
        result = result_text(status);
        log_line(server, command, what, result, units_in, units_out);
        line_send_byte(line, status);
    } else {
        log_line(server, command, what, result, units_in, units_out);
    }
    if (line->failed) return 1;
    server->requests++;
    return 0;
}

int server_run(LinkServer *server) {
    ServerLine *line = &server->line;
    int had_peer = 0;
    for (;;) {
        if (line->stop && line->stop->load()) break;
        if (!cable_end_connected(line->end)) {
            // The peer left: its files are closed now, not when the next one comes.
            if (had_peer) server_new_peer(server);
            had_peer = 0;
            cable_end_service(line->end, 20);
            continue;
        }
        if (!had_peer || line->session != line->end->session) {
            server_new_peer(server);
            had_peer = 1;
        }
        int started = line_wait_request(line);
        if (started == 0) break;
        if (started < 0) continue;
        if (server_handle_request(server) != 0) {
            if (server->log) {
                std::fprintf(server->log, "request given up: the peer fell silent or left\n");
                std::fflush(server->log);
            }
            line_flush(line);
            line->failed = 0;
        }
    }
    server_new_peer(server);
    return 0;
}
