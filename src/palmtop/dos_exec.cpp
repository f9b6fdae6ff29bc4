// DOS function 4Bh and what goes with it: the palmtop's environment (COMSPEC names the built-in
// command interpreter), the switch character, the exit code of the last program, and the move
// of the data segment that a child program causes.
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>

#include "palmtop/command_interpreter.h"
#include "palmtop/dos.h"
#include "palmtop/dos_host.h"
#include "palmtop/system_manager.h"

namespace {

struct ExecState {
    std::map<std::string, std::string> environment = {{"COMSPEC", PALMTOP_COMSPEC}};
    uint16_t exit_code = 0;
    ExecLog log;
};
ExecState exec_state;

std::string upper(const char* text) {
    std::string out = text ? text : "";
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return out;
}

// The program is the interpreter when it is what COMSPEC names or any COMMAND.COM: the
// interpreter has no file of its own on the drives.
bool is_interpreter(const char* program) {
    std::string name = upper(program);
    auto comspec = exec_state.environment.find("COMSPEC");
    if (comspec != exec_state.environment.end() && name == upper(comspec->second.c_str()))
        return true;
    size_t cut = name.find_last_of("\\:");
    std::string last = cut == std::string::npos ? name : name.substr(cut + 1);
    return last == "COMMAND.COM" || last == "COMMAND";
}

} // namespace

void dos_set_environment(const char* name, const char* value) {
    std::string key = upper(name);
    if (key.empty()) return;
    if (!value || !*value)
        exec_state.environment.erase(key);
    else
        exec_state.environment[key] = value;
}

uint16_t dos_environment(const char* name, char* buffer, uint16_t size) {
    auto found = exec_state.environment.find(upper(name));
    if (found == exec_state.environment.end() || !buffer || size == 0) return 0;
    size_t length = found->second.size();
    if (length > size_t(size - 1)) length = size - 1;
    found->second.copy(buffer, length);
    buffer[length] = 0;
    return uint16_t(length);
}

char dos_switch_char() {
    return '/';
}

uint16_t dos_exit_code() {
    return exec_state.exit_code;
}

const ExecLog& dos_exec_log() {
    return exec_state.log;
}

uint16_t dos_exec(const char* program, const char* command_tail) {
    if (!program) return DOS_FILE_NOT_FOUND;
    if (!command_tail) command_tail = "";
    exec_state.log.program = program;
    exec_state.log.tail = command_tail;
    exec_state.log.runs++;
    uint16_t result = DOS_OK;
    if (is_interpreter(program)) {
        // The interpreter always starts; what it could not run it says on the console.
        interpreter_run(command_tail);
        exec_state.exit_code = uint16_t(interpreter_exit_code() & 0xFF);
    } else {
        std::string host;
        result = dos_host_path(program, &host);
        struct stat st;
        if (result == DOS_OK &&
            (stat(host.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(host.c_str(), X_OK) != 0))
            result = DOS_FILE_NOT_FOUND;
        if (result == DOS_OK) {
            if (interpreter_run_program(host, command_tail) != 0) result = DOS_INSUFFICIENT_MEMORY;
            exec_state.exit_code = uint16_t(interpreter_exit_code() & 0xFF);
        }
    }
    // The program's memory block was given up for the child and taken back.
    palmtop_move_data_segment();
    return result;
}

void dos_exec_reset() {
    exec_state = ExecState{};
}
