// The palmtop's command-line options, its settings file <home>/palmtop.ini, and start-up:
// the home directory, the drives (with the first-run contents of drive C), the heap and the
// serial cable.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>

#include "palmtop/dos_host.h"
#include "palmtop/palmtop.h"
#include "palmtop/uart.h"

// The starter configuration: work directory C:\_DAT\TMP (trash off), the Palmtop directory
// C:\_DAT, dates YY-MM-DD with free space shown, parent entries, sorted by name, two windows
// with names and details, also side by side on the Palmtop location, and F8 viewing with
// the built-in viewer, and the archivers lha, zip and unzip.
static const char STARTER_CONFIGURATION[] = "%T,0,C:\\_DAT\\TMP\r\n"
                                            "%Z C:\\_DAT\r\n"
                                            "%Y 1\r\n"
                                            "%P 1\r\n"
                                            "%S 1\r\n"
                                            "%W 11222\r\n"
                                            "%V,,$v \r\n"
                                            "%U,,#lha e\r\n"
                                            "%C,,#lha u\r\n"
                                            "%Q,,zip\r\n"
                                            "%R,,unzip\r\n";

// Parses a whole decimal number within [low, high]; -1 when it is not one.
static int parse_unsigned(const std::string &text, unsigned long long low, unsigned long long high,
                          unsigned long long *value) {
    if (text.empty() || text.size() > 19) return -1;
    unsigned long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return -1;
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    if (v < low || v > high) return -1;
    *value = v;
    return 0;
}

// Splits "X=VALUE" into the drive letter (upper case) and the value; -1 when malformed.
static int drive_assignment(const std::string &text, char *letter, std::string *value) {
    if (text.size() < 2 || text[1] != '=') return -1;
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') return -1;
    *letter = c;
    *value = text.substr(2);
    return 0;
}

// True for a label DOS can hold (checked as the label is set at start).
static bool valid_label(const std::string &label) {
    if (label.size() > 11) return false;
    for (char ch : label) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || std::strchr("*?/\\|.,;:+=<>[]\"", c)) return false;
    }
    return true;
}

static int valid_cable(const std::string &cable) {
    if (cable.rfind("unix:", 0) == 0) return cable.size() > 5;
    if (cable.rfind("tcp:", 0) == 0) {
        size_t colon = cable.rfind(':');
        if (colon <= 4) return 0;
        unsigned long long port;
        return parse_unsigned(cable.substr(colon + 1), 1, 65535, &port) == 0;
    }
    return 0;
}

int palmtop_parse_option(int argc, char **argv, int *index, PalmtopOptions *options,
                         std::string *error) {
    if (*index >= argc || !argv[*index]) return 0;
    std::string arg = argv[*index];
    if (arg.rfind("--", 0) != 0) return 0;
    std::string name = arg.substr(2), value;
    bool inline_value = false;
    size_t eq = name.find('=');
    if (eq != std::string::npos) {
        value = name.substr(eq + 1);
        name = name.substr(0, eq);
        inline_value = true;
    }
    static const char *const NAMES[] = {"drive",  "label", "heap",      "home",
                                        "serial", "cable", "cable-baud"};
    bool ours = false;
    for (const char *n : NAMES)
        ours = ours || name == n;
    if (!ours) return 0;
    int used = 1;
    if (!inline_value) {
        if (*index + 1 >= argc || !argv[*index + 1]) {
            *error = "--" + name + " needs a value";
            return -1;
        }
        value = argv[*index + 1];
        used = 2;
    }
    if (value.empty()) {
        *error = "--" + name + " needs a value";
        return -1;
    }
    char letter;
    std::string rest;
    unsigned long long number;
    if (name == "drive") {
        if (drive_assignment(value, &letter, &rest) != 0 || rest.empty()) {
            *error = "--drive wants X=DIR with a drive letter A-Z, not \"" + value + "\"";
            return -1;
        }
        options->drives.emplace_back(letter, rest);
    } else if (name == "label") {
        if (drive_assignment(value, &letter, &rest) != 0 || !valid_label(rest)) {
            *error = "--label wants X=NAME, a name of at most 11 characters without "
                     "*?/\\|.,;:+=<>[]\", not \"" +
                     value + "\"";
            return -1;
        }
        options->labels.emplace_back(letter, rest);
    } else if (name == "heap") {
        if (parse_unsigned(value, 0, 1ull << 32, &number) != 0) {
            *error = "--heap wants a number of bytes, not \"" + value + "\"";
            return -1;
        }
        options->heap_bytes = static_cast<size_t>(number);
    } else if (name == "home") {
        options->home = value;
    } else if (name == "serial") {
        options->serial_device = value;
    } else if (name == "cable") {
        if (!valid_cable(value)) {
            *error = "--cable wants unix:PATH or tcp:HOST:PORT, not \"" + value + "\"";
            return -1;
        }
        options->cable = value;
    } else {
        if (parse_unsigned(value, 0, 4000000, &number) != 0) {
            *error = "--cable-baud wants a number of bits per second, not \"" + value + "\"";
            return -1;
        }
        options->cable_baud = static_cast<unsigned>(number);
    }
    *index += used;
    return 1;
}

const char *palmtop_options_help() {
    return "  --drive X=DIR         drive X is the host directory DIR (repeatable)\n"
           "  --label X=NAME        volume label of drive X (up to 11 characters)\n"
           "  --heap BYTES          size of the application heap\n"
           "  --home DIR            the palmtop's home (default $XDG_DATA_HOME/kelvar or\n"
           "                        ~/.local/share/kelvar), holding palmtop.ini and drive C\n"
           "  --serial DEV          COM1 is the host serial device DEV\n"
           "  --cable unix:PATH|tcp:HOST:PORT   COM1 is a cable to the link server\n"
           "  --cable-baud N        pace the cable at N bits per second (0: unpaced)\n"
           "Options take their value as the next argument or after \"=\".\n";
}

// The user's host home directory, "" when unknown.
static std::string user_home() {
    const char *home = std::getenv("HOME");
    if (home && *home) return home;
    if (struct passwd *pw = getpwuid(getuid()))
        if (pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

// Creates a directory and its missing parents; 0 on success.
static int make_dirs(const std::string &dir) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty()) continue;
        if (mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return -1;
    }
    struct stat st;
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 0 : -1;
}

struct IniSettings {
    std::map<char, std::string> drives;
    std::map<char, std::string> labels;
    size_t heap_bytes = 0;
};

// Reads <home>/palmtop.ini: lines "drive C=/dir", "label C=NAME", "heap 300000"; blank lines
// and lines beginning with "#" or ";" are comments. A missing file is no error.
static int read_ini(const std::string &path, IniSettings *ini, std::string *error) {
    std::ifstream in(path);
    if (!in) return 0;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#' || line[start] == ';') continue;
        line = line.substr(start);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        size_t space = line.find_first_of(" \t");
        std::string key = line.substr(0, space);
        std::string value =
            space == std::string::npos ? "" : line.substr(line.find_first_not_of(" \t", space));
        char letter;
        std::string rest;
        unsigned long long bytes;
        bool ok = false;
        if (key == "drive" && drive_assignment(value, &letter, &rest) == 0 && !rest.empty()) {
            if (rest == "~" || rest.rfind("~/", 0) == 0) rest = user_home() + rest.substr(1);
            ini->drives[letter] = rest;
            ok = true;
        } else if (key == "label" && drive_assignment(value, &letter, &rest) == 0 &&
                   valid_label(rest)) {
            ini->labels[letter] = rest;
            ok = true;
        } else if (key == "heap" && parse_unsigned(value, 0, 1ull << 32, &bytes) == 0) {
            ini->heap_bytes = static_cast<size_t>(bytes);
            ok = true;
        }
        if (!ok) {
            *error = path + ":" + std::to_string(number) + ": not understood: " + line;
            return -1;
        }
    }
    return 0;
}

// The most characters an editor template holds.
constexpr size_t EDITOR_TEMPLATE_MAX = 63;

// True for an editor command that fits a setting line as its command field: no character that
// would end the field or that the template expansion would act on.
static bool usable_editor(const char *command) {
    if (!command || !*command || std::strlen(command) > EDITOR_TEMPLATE_MAX - 20) return false;
    for (const char *p = command; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x20 || std::strchr("#%;,|*$", *p)) return false;
    return true;
}

// The host's editor for the starter editor template: $VISUAL, $EDITOR, else the first common
// editor on PATH. It runs on the text console with the file's path after it.
static std::string host_editor() {
    for (const char *variable : {"VISUAL", "EDITOR"})
        if (usable_editor(std::getenv(variable))) return std::getenv(variable);
    const char *path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (const char *name : {"nano", "vim", "vi", "mcedit", "jed"}) {
        size_t start = 0;
        while (start <= dirs.size()) {
            size_t end = dirs.find(':', start);
            if (end == std::string::npos) end = dirs.size();
            std::string candidate = dirs.substr(start, end - start) + "/" + name;
            start = end + 1;
            if (candidate[0] == '/' && access(candidate.c_str(), X_OK) == 0) return name;
        }
    }
    return "vi";
}

// First run on drive C: the _DAT directory with the work directory and a starter KELVAR.ENV.
// Made through DOS, so an existing entry of any letter case is found and never replaced.
// Besides the settings it names the host's editor for F9 and puts the command prompt (an
// interactive shell in the window's directory) on the tenth Special item, Shift+F10.
static void provision_drive_c() {
    dos_make_dir("C:\\_DAT");
    dos_make_dir("C:\\_DAT\\TMP");
    uint16_t handle;
    if (dos_create_new("C:\\_DAT\\KELVAR.ENV", ATTR_ARCHIVE, &handle) != DOS_OK) return;
    std::string text = STARTER_CONFIGURATION;
    text += "%E,," + host_editor() + "\r\n";
    text += "%0,,COMMAND#&Dos prompt\r\n";
    uint16_t written;
    dos_write(handle, text.data(), static_cast<uint16_t>(text.size()), &written);
    dos_close(handle);
}

int palmtop_start(const PalmtopOptions &options, std::string *error) {
    dos_reset();
    std::string home = options.home;
    if (home.empty()) {
        const char *xdg = std::getenv("XDG_DATA_HOME");
        if (xdg && *xdg == '/') {
            home = std::string(xdg) + "/kelvar";
        } else {
            std::string user = user_home();
            if (user.empty()) {
                *error = "no home directory: give --home DIR";
                return 1;
            }
            home = user + "/.local/share/kelvar";
        }
    }
    if (home[0] != '/') {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd)) home = std::string(cwd) + "/" + home;
    }
    if (make_dirs(home) != 0) {
        *error = "cannot create the palmtop's home " + home + ": " + std::strerror(errno);
        return 1;
    }

    IniSettings ini;
    if (read_ini(home + "/palmtop.ini", &ini, error) != 0) return 1;

    // Drives: the settings file first, the command line over it, letter by letter; with no
    // drive named anywhere C is the palmtop's own disk under the home and D the user's home.
    std::map<char, std::string> drives = ini.drives;
    for (const auto &[letter, dir] : options.drives)
        drives[letter] = dir;
    bool provision_c = false;
    if (drives.empty()) {
        std::string c = home + "/C";
        if (make_dirs(c) != 0) {
            *error = "cannot create drive C at " + c + ": " + std::strerror(errno);
            return 1;
        }
        drives['C'] = c;
        std::string user = user_home();
        if (!user.empty()) drives['D'] = user;
        provision_c = true;
    }
    for (const auto &[letter, dir] : drives)
        dos_map_drive(letter, dir);
    std::map<char, std::string> labels = ini.labels;
    for (const auto &[letter, name] : options.labels)
        labels[letter] = name;
    for (const auto &[letter, name] : labels)
        dos_set_label(letter, name);

    // Current drive: C when it is mapped, else the first mapped drive.
    uint8_t current = 2;
    if (!drives.count('C') && !drives.empty())
        current = static_cast<uint8_t>(drives.begin()->first - 'A');
    dos_select_drive(current);
    if (provision_c) provision_drive_c();

    size_t heap = options.heap_bytes ? options.heap_bytes : ini.heap_bytes;
    palmtop_set_heap_limit(heap); // 0: the default

    return uart_configure(options, error) == 0 ? 0 : 1;
}

void palmtop_stop() {
    uart_shutdown();
    dos_close_handles(-1);
}
