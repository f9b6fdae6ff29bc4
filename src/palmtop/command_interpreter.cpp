// The palmtop's command interpreter. A DOS command line is taken apart here, never by a host
// shell: blanks separate words, double quotes group them (and keep them literal), and "|",
// "<", ">" and ">>" outside quotes join programs and redirect their streams. Every other word
// that names something on a mapped drive becomes its host path (an 8.3 alias becomes the long
// host name), a word with "*" or "?" becomes the host names of its DOS matches, and the first
// word of each program is looked up on the host's PATH. Programs get their arguments as they
// are, so a file name such as "A&B.TXT" or "$(ID).TXT" is one argument and nothing else.
#include "palmtop/command_interpreter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "palmtop/console.h"
#include "palmtop/dos.h"
#include "palmtop/dos_host.h"
#include "palmtop/dos_internal.h"

extern char** environ;

namespace {

// Programs joined by pipes in one line; more is refused rather than handled without bound.
constexpr size_t MAX_STAGES = 16;
constexpr const char* SYNTAX_ERROR_TEXT = "Syntax error";
constexpr const char* NO_DIRECTORY_TEXT = "Invalid drive or directory";
constexpr const char* DEFAULT_PATH = "/usr/local/bin:/usr/bin:/bin";

struct InterpreterState {
    int exit_code = 0;
};
InterpreterState interpreter;

// One word of a line, or an operator between words.
enum WordKind { WORD_TEXT, WORD_PIPE, WORD_INPUT, WORD_OUTPUT, WORD_APPEND };
struct Word {
    std::string text;
    bool quoted = false;
    WordKind kind = WORD_TEXT;
};

// One program of a line with its arguments and redirections (host paths).
struct Stage {
    std::vector<std::string> args; // args[0]: the host path of the program
    std::string input;
    std::string output;
    bool append = false;
};

// Everything the child process needs, built before the fork: after it only calls that are
// safe in a forked process are made, so nothing may be allocated there.
struct Plan {
    std::vector<Stage> stages;
    std::string host_dir;
    bool keep_shell = false;
    std::string shell;
    std::string message; // printed before the programs run
    bool failed = false; // the line cannot run as given
    std::vector<std::string> environment;
    // Views for the child.
    std::vector<std::vector<char*>> argvs;
    std::vector<char*> shell_argv;
    std::vector<char*> envp;
    int out_fd = -1; // detached runs: output descriptor, -1 for none
    bool detached = false;
};

char upper_char(char c) {
    return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

std::string upper(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        c = upper_char(c);
    return out;
}

std::string lower(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

bool ends_with(const std::string& text, const char* tail) {
    size_t n = std::strlen(tail);
    return text.size() >= n && text.compare(text.size() - n, n, tail) == 0;
}

// Splits a line into words and operators. Quotes group and are removed; operators count only
// outside quotes and need no blanks around them ("dir>OUT.TXT").
std::vector<Word> split_line(const char* line, bool operators) {
    std::vector<Word> words;
    Word word;
    bool in_word = false, in_quotes = false;
    auto finish = [&]() {
        if (in_word) words.push_back(word);
        word = Word{};
        in_word = false;
    };
    for (const char* p = line; *p; ++p) {
        char c = *p;
        if (in_quotes) {
            if (c == '"')
                in_quotes = false;
            else
                word.text += c;
            continue;
        }
        if (c == '"') {
            in_quotes = true;
            in_word = true;
            word.quoted = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            finish();
        } else if (operators && (c == '|' || c == '<' || c == '>')) {
            finish();
            Word op;
            op.text = c;
            op.kind = c == '|' ? WORD_PIPE : c == '<' ? WORD_INPUT : WORD_OUTPUT;
            if (c == '>' && p[1] == '>') {
                op.kind = WORD_APPEND;
                op.text = ">>";
                ++p;
            }
            words.push_back(op);
        } else {
            word.text += c;
            in_word = true;
        }
    }
    finish();
    return words;
}

bool is_switch(const Word& word) {
    return !word.quoted && !word.text.empty() && word.text[0] == dos_switch_char();
}

// A word that names the interpreter itself: COMMAND, COMMAND.COM or the COMSPEC path.
bool names_interpreter(const Word& word) {
    if (word.quoted || word.kind != WORD_TEXT) return false;
    std::string text = upper(word.text);
    char comspec[128];
    if (dos_environment("COMSPEC", comspec, sizeof comspec) && text == upper(comspec)) return true;
    size_t cut = text.find_last_of("\\:");
    std::string name = cut == std::string::npos ? text : text.substr(cut + 1);
    return name == "COMMAND" || name == "COMMAND.COM";
}

bool names_maxdos(const Word& word) {
    if (word.quoted || word.kind != WORD_TEXT) return false;
    std::string text = upper(word.text);
    return text == "MAXDOS" || text == "MAXDOS.EXE" || text == "MAXDOS.COM";
}

// Takes the interpreter's own words off the front of a line: "MAXDOS" (which only asks for
// more memory, so the rest runs as it is) and "COMMAND" with its switches ("/C" runs the rest,
// "/K" runs it and keeps a shell open). A lone COMMAND is the shell alone.
void take_front_words(std::vector<Word>* words, Plan* plan) {
    for (;;) {
        if (words->empty()) return;
        if (names_maxdos(words->front())) {
            words->erase(words->begin());
            continue;
        }
        if (!names_interpreter(words->front())) return;
        words->erase(words->begin());
        bool run_switch = false;
        while (!words->empty() && is_switch(words->front())) {
            std::string sw = upper(words->front().text);
            words->erase(words->begin());
            if (sw.size() == 2 && (sw[1] == 'C' || sw[1] == 'K')) {
                run_switch = true;
                if (sw[1] == 'K') plan->keep_shell = true;
                break;
            }
        }
        if (!run_switch && words->empty()) plan->keep_shell = true;
    }
}

// True for one component of a name as DOS writes it: at most eight characters, a dot and at
// most three, only characters DOS allows. Longer words are not taken as names, so that DOS's
// cutting of long names cannot turn an unrelated word into a file.
bool plain_component(const std::string& part) {
    if (part == "." || part == "..") return true;
    size_t dot = part.find('.');
    std::string base = part.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
    if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
    if (ext.find('.') != std::string::npos) return false;
    for (char c : base + ext)
        if (!dos_name_char(static_cast<unsigned char>(c))) return false;
    return true;
}

bool has_drive(const std::string& text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

// The host path of a path relative to the directory the programs run in: a name inside it
// stays relative (an archiver stores what it is given), anything else is absolute. A name
// that begins with "-" gets "./" so that no program reads it as an option.
std::string relative_to(const std::string& host, const std::string& host_dir) {
    std::string out = host;
    if (host == host_dir) {
        out = ".";
    } else if (!host_dir.empty() && host.compare(0, host_dir.size(), host_dir) == 0 &&
               host.size() > host_dir.size() &&
               (host_dir == "/" || host[host_dir.size()] == '/')) {
        out = host.substr(host_dir == "/" ? 1 : host_dir.size() + 1);
    }
    if (!out.empty() && out[0] == '-') out = "./" + out;
    return out;
}

// Translates a word that names a DOS path: one with a drive letter of a mapped drive (its
// last part may be new), or a name or relative path in the current DOS directory. Returns
// false when the word is no such path; it then stays as it is.
bool translate_path(const std::string& text, const std::string& host_dir, std::string* host) {
    if (text.empty()) return false;
    bool drive = has_drive(text);
    if (drive && dos_drive_root(text[0]).empty()) return false;
    std::string rest = drive ? text.substr(2) : text;
    bool rooted = !rest.empty() && rest[0] == '\\';
    bool nested = rest.find('\\') != std::string::npos;
    if (!drive) {
        // Relative words are names only when every part is a plain DOS name.
        size_t start = rooted ? 1 : 0;
        while (start <= rest.size()) {
            size_t end = rest.find('\\', start);
            if (end == std::string::npos) end = rest.size();
            std::string part = rest.substr(start, end - start);
            if (!(part.empty() && end == rest.size() && rooted) && !plain_component(part))
                return false;
            start = end + 1;
        }
    }
    DosPath path;
    // A path with a drive or a directory part may name a file still to be made (an archive an
    // archiver creates); a bare word only counts when such an entry exists.
    unsigned flags = (drive || nested) ? unsigned(RESOLVE_MAY_BE_MISSING) : 0u;
    if (dos_resolve(text.c_str(), flags, &path) != DOS_OK) return false;
    if (drive || rooted) {
        *host = path.host;
        if (!host->empty() && (*host)[0] == '-') *host = "./" + *host;
    } else {
        *host = relative_to(path.host, host_dir);
    }
    return true;
}

// Expands a word with "*" or "?" into the host paths of the entries DOS finds for it (files
// and directories, not hidden ones), in the order of the listing. Returns false when nothing
// matches or the word is no pattern DOS takes; the word then stays as it is.
bool expand_wildcards(const std::string& text, const std::string& host_dir,
                      std::vector<std::string>* out) {
    size_t cut = text.find_last_of('\\');
    if (cut == std::string::npos && has_drive(text)) cut = 1;
    std::string dir = cut == std::string::npos ? "" : text.substr(0, cut + 1);
    std::string pattern = cut == std::string::npos ? text : text.substr(cut + 1);
    if (dir.find_first_of("*?") != std::string::npos || pattern.empty()) return false;
    if (has_drive(dir) && dos_drive_root(dir[0]).empty()) return false;
    char normal[13];
    if (dos_normalize_name(pattern.c_str(), pattern.size(), true, normal) != 0) return false;
    FindData found;
    std::string search = dir + pattern;
    std::vector<std::string> matches;
    for (uint16_t err = dos_find_first(search.c_str(), ATTR_DIRECTORY, &found); err == DOS_OK;
         err = dos_find_next(&found)) {
        if (!std::strcmp(found.name, ".") || !std::strcmp(found.name, "..")) continue;
        std::string host;
        if (translate_path(dir + found.name, host_dir, &host)) matches.push_back(host);
    }
    if (matches.empty()) return false;
    out->insert(out->end(), matches.begin(), matches.end());
    return true;
}

// Adds the arguments one word stands for.
void translate_word(const Word& word, const std::string& host_dir, std::vector<std::string>* out) {
    const std::string& text = word.text;
    std::string host;
    if (word.quoted || text.empty() || text[0] == dos_switch_char() || text[0] == '-') {
        out->push_back(text);
    } else if (text[0] == '@' && text.size() > 1 && translate_path(text.substr(1), host_dir, &host)) {
        out->push_back("@" + host); // a response file
    } else if (text.find_first_of("*?") != std::string::npos) {
        if (!expand_wildcards(text, host_dir, out)) out->push_back(text);
    } else if (translate_path(text, host_dir, &host)) {
        out->push_back(host);
    } else {
        out->push_back(text);
    }
}

bool executable_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// Finds the program a command word names: a DOS path, a host path with "/", or a name on the
// host's PATH, tried as written, in lower case, and without a DOS program extension. The
// current directory is not searched: a file in a directory being browsed never runs in place
// of a program.
bool find_program(const Word& word, const std::string& host_dir, std::string* path) {
    const std::string& text = word.text;
    if (text.empty()) return false;
    if (has_drive(text) || text.find('\\') != std::string::npos) {
        std::string host;
        if (dos_host_path(text.c_str(), &host) != DOS_OK) return false;
        *path = host;
        return executable_file(host);
    }
    if (text.find('/') != std::string::npos) {
        *path = text[0] == '/' ? text : host_dir + "/" + text;
        return executable_file(*path);
    }
    std::vector<std::string> names = {text, lower(text)};
    std::string up = upper(text);
    if (ends_with(up, ".EXE") || ends_with(up, ".COM") || ends_with(up, ".BAT")) {
        names.push_back(text.substr(0, text.size() - 4));
        names.push_back(lower(text.substr(0, text.size() - 4)));
    }
    const char* env_path = std::getenv("PATH");
    std::string search = env_path && *env_path ? env_path : DEFAULT_PATH;
    size_t start = 0;
    while (start <= search.size()) {
        size_t end = search.find(':', start);
        if (end == std::string::npos) end = search.size();
        std::string dir = search.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue; // relative entries would search the cwd
        for (const std::string& name : names) {
            std::string candidate = dir + "/" + name;
            if (executable_file(candidate)) {
                *path = candidate;
                return true;
            }
        }
    }
    return false;
}

// The host file a redirection names: NUL is the null device, any other target a DOS path
// (a new file gets its name in lower case, as DOS gives it).
bool redirect_target(const Word& word, bool must_exist, std::string* host) {
    if (word.kind != WORD_TEXT || word.text.empty()) return false;
    std::string up = upper(word.text);
    if (up == "NUL" || up == "NUL:") {
        *host = "/dev/null";
        return true;
    }
    if (word.text.find_first_of("*?") != std::string::npos) return false;
    DosPath path;
    if (dos_resolve(word.text.c_str(), must_exist ? 0u : unsigned(RESOLVE_MAY_BE_MISSING), &path) != DOS_OK)
        return false;
    if (path.exists && S_ISDIR(path.st.st_mode)) return false;
    *host = path.host;
    return true;
}

std::string interactive_shell() {
    const char* shell = std::getenv("SHELL");
    if (shell && *shell == '/' && executable_file(shell)) return shell;
    return "/bin/sh";
}

// Builds the programs of a line. Failures leave a message and mark the plan failed; with
// "/K" the shell still follows the message.
void build_plan(const char* line, bool operators, Plan* plan) {
    std::vector<Word> words = split_line(line, operators);
    take_front_words(&words, plan);
    if (plan->keep_shell) plan->shell = interactive_shell();
    std::string error;
    std::vector<Word> command;
    auto finish_stage = [&]() -> bool {
        if (command.empty()) {
            error = SYNTAX_ERROR_TEXT;
            return false;
        }
        Stage stage;
        std::string program;
        if (!find_program(command[0], plan->host_dir, &program)) {
            error = std::string(BAD_COMMAND_TEXT) + " - " + command[0].text;
            return false;
        }
        stage.args.push_back(program);
        for (size_t i = 1; i < command.size(); i++)
            translate_word(command[i], plan->host_dir, &stage.args);
        plan->stages.push_back(stage);
        command.clear();
        return true;
    };
    Stage redirections;
    for (size_t i = 0; i < words.size() && error.empty(); i++) {
        const Word& word = words[i];
        switch (word.kind) {
        case WORD_TEXT:
            command.push_back(word);
            break;
        case WORD_PIPE:
            if (finish_stage()) {
                plan->stages.back().input = redirections.input;
                plan->stages.back().output = redirections.output;
                plan->stages.back().append = redirections.append;
                redirections = Stage{};
            }
            break;
        case WORD_INPUT:
        case WORD_OUTPUT:
        case WORD_APPEND: {
            if (i + 1 >= words.size() || words[i + 1].kind != WORD_TEXT) {
                error = SYNTAX_ERROR_TEXT;
                break;
            }
            std::string host;
            if (!redirect_target(words[i + 1], word.kind == WORD_INPUT, &host)) {
                error = word.kind == WORD_INPUT ? "File not found - " + words[i + 1].text
                                                : "File creation error - " + words[i + 1].text;
                break;
            }
            if (word.kind == WORD_INPUT) {
                redirections.input = host;
            } else {
                redirections.output = host;
                redirections.append = word.kind == WORD_APPEND;
            }
            i++;
            break;
        }
        }
    }
    if (error.empty() && (!command.empty() || !plan->stages.empty() || !redirections.input.empty() ||
                          !redirections.output.empty())) {
        if (finish_stage()) {
            plan->stages.back().input = redirections.input;
            plan->stages.back().output = redirections.output;
            plan->stages.back().append = redirections.append;
        }
    }
    if (error.empty() && plan->stages.size() > MAX_STAGES) error = SYNTAX_ERROR_TEXT;
    if (!error.empty()) {
        plan->stages.clear();
        plan->message = error + "\r\n";
        plan->failed = true;
    }
}

// Fills the views the child uses: argument vectors and the environment (on the console the
// terminal type is the console's).
void prepare(Plan* plan) {
    plan->argvs.clear();
    for (Stage& stage : plan->stages) {
        std::vector<char*> argv;
        for (std::string& arg : stage.args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        plan->argvs.push_back(argv);
    }
    plan->shell_argv.clear();
    if (plan->keep_shell) {
        static char interactive[] = "-i";
        plan->shell_argv = {plan->shell.data(), interactive, nullptr};
    }
    plan->environment.clear();
    for (char** e = environ; e && *e; ++e) {
        if (!plan->detached && (!std::strncmp(*e, "TERM=", 5) || !std::strncmp(*e, "COLUMNS=", 8) ||
                                !std::strncmp(*e, "LINES=", 6)))
            continue;
        plan->environment.push_back(*e);
    }
    if (!plan->detached) plan->environment.push_back("TERM=xterm");
    plan->envp.clear();
    for (std::string& e : plan->environment)
        plan->envp.push_back(e.data());
    plan->envp.push_back(nullptr);
}

// --- The child process: only calls that are safe after fork from here on -----------------------

void child_write(const char* text) {
    size_t n = std::strlen(text);
    while (n > 0) {
        ssize_t w = write(2, text, n);
        if (w <= 0) return;
        text += w;
        n -= size_t(w);
    }
}

// Opens the stage's redirections onto its standard streams; false (with a message) on failure.
bool child_redirect(const Stage& stage) {
    if (!stage.input.empty()) {
        int fd = open(stage.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || dup2(fd, 0) < 0) {
            child_write("File not found\r\n");
            return false;
        }
        close(fd);
    }
    if (!stage.output.empty()) {
        int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (stage.append ? O_APPEND : O_TRUNC);
        int fd = open(stage.output.c_str(), flags, 0666);
        if (fd < 0 || dup2(fd, 1) < 0) {
            child_write("File creation error\r\n");
            return false;
        }
        close(fd);
    }
    return true;
}

[[noreturn]] void child_exec(Plan* plan, size_t index) {
    Stage& stage = plan->stages[index];
    if (!child_redirect(stage)) _exit(1);
    execve(stage.args[0].c_str(), plan->argvs[index].data(), plan->envp.data());
    child_write(BAD_COMMAND_TEXT);
    child_write("\r\n");
    _exit(127);
}

// Runs the plan in the forked process: the programs, joined by pipes, then the shell for "/K".
void child_main(void* argument) {
    Plan* plan = static_cast<Plan*>(argument);
    if (!plan->host_dir.empty() && chdir(plan->host_dir.c_str()) != 0) {
        child_write(NO_DIRECTORY_TEXT);
        child_write("\r\n");
        _exit(1);
    }
    if (!plan->message.empty()) child_write(plan->message.c_str());
    size_t count = plan->stages.size();
    if (count == 1 && !plan->keep_shell) child_exec(plan, 0);
    pid_t pids[MAX_STAGES];
    int previous = -1;
    size_t started = 0;
    for (size_t i = 0; i < count && i < MAX_STAGES; i++) {
        int pipe_fds[2] = {-1, -1};
        if (i + 1 < count && pipe(pipe_fds) != 0) break;
        pid_t pid = fork();
        if (pid == 0) {
            if (previous >= 0) {
                dup2(previous, 0);
                close(previous);
            }
            if (pipe_fds[1] >= 0) {
                dup2(pipe_fds[1], 1);
                close(pipe_fds[0]);
                close(pipe_fds[1]);
            }
            child_exec(plan, i);
        }
        if (previous >= 0) close(previous);
        if (pipe_fds[1] >= 0) close(pipe_fds[1]);
        previous = pipe_fds[0];
        if (pid < 0) break;
        pids[started++] = pid;
    }
    if (previous >= 0) close(previous);
    int status = plan->failed ? 1 : 0;
    for (size_t i = 0; i < started; i++) {
        int wait_status = 0;
        while (waitpid(pids[i], &wait_status, 0) < 0 && errno == EINTR) {
        }
        if (i + 1 == started)
            status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    }
    if (plan->keep_shell) {
        execve(plan->shell.c_str(), plan->shell_argv.data(), plan->envp.data());
        child_write(BAD_COMMAND_TEXT);
        child_write("\r\n");
    }
    _exit(status);
}

// Runs the plan without the console: input from /dev/null, output to plan->out_fd or nowhere.
int run_detached(Plan* plan, int* status) {
    pid_t pid = fork();
    if (pid < 0) return 1;
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDWR);
        if (null_fd >= 0) dup2(null_fd, 0);
        int out = plan->out_fd >= 0 ? plan->out_fd : null_fd;
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        setsid(); // away from the terminal of whoever started the palmtop
        child_main(plan);
        _exit(127);
    }
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0) {
        if (errno != EINTR) return 1;
    }
    *status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return 0;
}

// Runs a built plan on the console or detached; returns the interpreter's result.
int run_plan(Plan* plan, int streams) {
    plan->detached = streams != CHILD_ON_CONSOLE;
    plan->out_fd = streams >= 0 ? streams : -1;
    prepare(plan);
    int status = 1;
    int started = plan->detached ? run_detached(plan, &status)
                                 : console_run(child_main, plan, &status);
    // A program may have changed any directory: DOS reads the names again.
    dos_forget_listings();
    interpreter.exit_code = (started != 0 || plan->failed) ? 1 : status;
    return (started != 0 || plan->failed) ? 1 : 0;
}

// The host directory the programs run in: the current DOS directory.
bool current_host_dir(Plan* plan) {
    if (dos_host_current_dir(&plan->host_dir) == DOS_OK) return true;
    plan->host_dir.clear();
    plan->message = std::string(NO_DIRECTORY_TEXT) + "\r\n";
    plan->failed = true;
    return false;
}

} // namespace

void interpreter_reset() {
    interpreter = InterpreterState{};
    dos_exec_reset();
}

int interpreter_exit_code() {
    return interpreter.exit_code;
}

int interpreter_run(const char* command_tail) {
    Plan plan;
    std::string line = std::string("COMMAND ") + (command_tail ? command_tail : "");
    if (current_host_dir(&plan)) build_plan(line.c_str(), true, &plan);
    return run_plan(&plan, CHILD_ON_CONSOLE);
}

int interpreter_run_line(const char* dos_line, const char* dos_cwd, int streams) {
    if (!dos_line) return -1;
    bool blank = true;
    for (const char* p = dos_line; *p; ++p)
        if (*p != ' ' && *p != '\t') blank = false;
    if (blank) return -1;
    Plan plan;
    if (dos_cwd && *dos_cwd) {
        if (has_drive(dos_cwd)) dos_select_drive(uint8_t(upper_char(dos_cwd[0]) - 'A'));
        if (dos_change_dir(dos_cwd) != DOS_OK) {
            interpreter.exit_code = 1;
            return 1;
        }
    }
    if (current_host_dir(&plan)) build_plan(dos_line, true, &plan);
    if (plan.failed && streams != CHILD_ON_CONSOLE && !plan.keep_shell) {
        if (streams >= 0) {
            ssize_t ignored = write(streams, plan.message.data(), plan.message.size());
            (void)ignored;
        }
        interpreter.exit_code = 1;
        return 1;
    }
    return run_plan(&plan, streams);
}

int interpreter_run_program(const std::string& host_program, const char* command_tail) {
    Plan plan;
    if (current_host_dir(&plan)) {
        Stage stage;
        stage.args.push_back(host_program);
        for (const Word& word : split_line(command_tail ? command_tail : "", false))
            translate_word(word, plan.host_dir, &stage.args);
        plan.stages.push_back(stage);
    }
    return run_plan(&plan, CHILD_ON_CONSOLE);
}
