// The headless runner: parses key scripts into steps and runs the program on the palmtop,
// performing one step each time the palmtop reports the program quiet, then closing it.

#include "frontend/headless_runner.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/main.h"
#include "frontend/pc_keyboard.h"
#include "palmtop/screen.h"

namespace {

// ---- Script parsing ----------------------------------------------------------------------------

// One whitespace-separated token with its quoted part decoded.
struct Token {
    std::string head;   // the text before the opening quote (all of it when there is none)
    std::string quoted; // the decoded text between the quotes
    bool has_quote = false;
    std::string raw; // the token as written, for messages
    // The token's place in the script counted from 1, and below it the byte offset of its first
    // character counted from 0. Both are copied into the steps made from it, so a later message
    // can point back at the script.
    int number = 0;
    int offset = 0;
};

// Builds the message for a bad token: its number, its offset and what is wrong.
std::string token_error(const Token &token, const std::string &why) {
    return "bad token " + std::to_string(token.number) + " at offset " +
           std::to_string(token.offset) + " (" + token.raw + "): " + why;
}

// Reads the next token from script[*pos]; returns 0, 1 at the end, 2 on a quoting error.
int next_token(const std::string &script, size_t *pos, Token *token, std::string *error) {
    // Scanning runs on the local index and *pos moves only when a token is complete, so after an
    // error it still stands before the bad token. For Shift+"a b" the head becomes Shift+, the
    // quoted text a b, and raw the whole token.
    size_t i = *pos;
    while (i < script.size() && isspace((unsigned char)script[i]))
        i++;
    // Trailing white space ends the script here instead of yielding an empty token.
    if (i >= script.size()) return 1;
    token->offset = (int)i;
    size_t start = i;
    // parse_script passes the same Token to every call and the text below is appended character by
    // character, so leftovers of the previous token have to go first.
    token->head.clear();
    token->quoted.clear();
    token->has_quote = false;
    bool after_quote = false;
    while (i < script.size() && !isspace((unsigned char)script[i])) {
        char c = script[i];
        if (c == '"' && !token->has_quote) {
            token->has_quote = true;
            i++;
            bool closed = false;
            // White space does not end this inner loop, which is how a quoted text can hold spaces
            // and line breaks. Only an unescaped quote closes it.
            while (i < script.size()) {
                char q = script[i++];
                if (q == '"') {
                    closed = true;
                    break;
                }
                if (q == '\\') {
                    // A backslash as the last character of the script fails here too. The raw text
                    // for the message runs up to and including the character after the backslash,
                    // and substr cuts the length short at the end of the script.
                    if (i >= script.size() || (script[i] != '"' && script[i] != '\\')) {
                        token->raw = script.substr(start, i - start + 1);
                        *error = token_error(*token, "only \\\" and \\\\ may follow a backslash");
                        return 2;
                    }
                    q = script[i++];
                }
                token->quoted += q;
            }
            if (!closed) {
                token->raw = script.substr(start);
                *error = token_error(*token, "the quoted text has no closing quote");
                return 2;
            }
            after_quote = true;
            // Back to the loop condition: white space or the end of the script completes the
            // token, and any other character, a second quote included, lands in the after_quote
            // branch.
            continue;
        }
        if (after_quote) {
            // Run on to the end of the word so that the message shows the token whole.
            while (i < script.size() && !isspace((unsigned char)script[i]))
                i++;
            token->raw = script.substr(start, i - start);
            *error = token_error(*token, "nothing may follow the closing quote");
            return 2;
        }
        token->head += c;
        i++;
    }
    token->raw = script.substr(start, i - start);
    *pos = i;
    return 0;
}

// Strips "Shift+", "Ctrl+" and "Alt+" prefixes from *text; returns the shift-state bits.
uint16_t take_modifiers(std::string *text) {
    static const struct {
        const char *prefix;
        uint16_t bits;
    } MODIFIERS[] = {{"shift+", SHIFT_LEFT}, {"ctrl+", SHIFT_CTRL}, {"alt+", SHIFT_ALT}};
    uint16_t bits = 0;
    // Passes repeat until one finds nothing, so prefixes may come in any order and more than once.
    // Ctrl+Shift+F1 loses Ctrl+ in the first pass and Shift+ in the second, leaving F1 with
    // SHIFT_CTRL and SHIFT_LEFT set.
    for (bool found = true; found;) {
        found = false;
        for (const auto &m : MODIFIERS) {
            size_t n = strlen(m.prefix);
            if (text->size() >= n && strncasecmp(text->c_str(), m.prefix, n) == 0) {
                bits |= m.bits;
                text->erase(0, n);
                found = true;
            }
        }
    }
    return bits;
}

bool starts_with_nocase(const std::string &text, const char *prefix) {
    size_t n = strlen(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// A held key of @hold and @release: shift-state bits and make code.
bool held_key(const std::string &name, uint16_t *bits, uint8_t *make) {
    // Esc has no shift-state bit, so holding it shows only at port 60h. The make code is also what
    // perform matches to find the key to release. The outputs are written only when the name is
    // found.
    static const struct {
        const char *name;
        uint16_t bits;
        uint8_t make;
    } HELD[] = {{"Alt", SHIFT_ALT, SCAN_ALT},
                {"Ctrl", SHIFT_CTRL, SCAN_CTRL},
                {"Shift", SHIFT_LEFT, SCAN_LEFT_SHIFT},
                {"Esc", 0, SCAN_ESC}};
    for (const auto &h : HELD)
        if (strcasecmp(h.name, name.c_str()) == 0) {
            *bits = h.bits;
            *make = h.make;
            return true;
        }
    return false;
}

// A snapshot name stays inside the output directory: letters, digits, "-", "_" and ".", not
// starting with ".".
bool safe_snap_name(const std::string &name) {
    // The name is joined to the output directory in perform, which then adds .txt and .png.
    // Refusing a leading dot rules out "..", and the loop below refuses path separators.
    if (name.empty() || name[0] == '.' || name.size() > 100) return false;
    for (char c : name)
        if (!isalnum((unsigned char)c) && c != '-' && c != '_' && c != '.') return false;
    return true;
}

// Appends the key steps of a quoted text typed with the modifiers `mods`.
int text_steps(const Token &token, uint16_t mods, std::vector<ScriptStep> *steps,
               std::string *error) {
    // One step per byte, not per character: a two-byte UTF-8 character gives two steps. All steps
    // of the text carry the same token number and offset.
    for (unsigned char c : token.quoted) {
        ScriptStep step;
        step.kind = STEP_KEY;
        step.token = token.number;
        step.offset = token.offset;
        uint8_t scan = 0;
        bool shifted = false;
        if (char_key(c, &scan, &shifted)) {
            // The Shift that the character itself needs is added to the modifiers written in the
            // script, so the program sees the same shift state as with a real keyboard.
            step.shift = (uint16_t)(mods | (shifted ? SHIFT_LEFT : 0));
            step.make_code = scan;
            // Without modifiers the word is the scan code in the high byte and the character in
            // the low one: "a" with scan code 1Eh gives 1E61h. With modifiers char_key_word
            // decides, and its 0 makes the script fail before the program is started.
            step.key_word = mods ? char_key_word(scan, step.shift) : (uint16_t)(scan << 8 | c);
            if (!step.key_word) {
                *error = token_error(token, std::string("a PC keyboard gives no key word for ") +
                                                "this modifier with '" + (char)c + "'");
                return 2;
            }
        } else if (c >= 0x80 && !mods) {
            // Characters beyond ASCII arrive as typed on the keypad with Alt: no scan code.
            step.key_word = c;
        } else {
            // Reached by a byte below 80h that has no key, and by a byte from 80h up combined with
            // a modifier. It is shown in hex because it may not be printable.
            char hex[8];
            snprintf(hex, sizeof hex, "%02Xh", c);
            *error = token_error(token, std::string("character ") + hex + " cannot be typed" +
                                            (mods ? " with a modifier" : ""));
            return 2;
        }
        steps->push_back(step);
    }
    return 0;
}

// Turns one token into its steps.
int token_steps(const Token &token, std::vector<ScriptStep> *steps, std::string *error,
                const std::vector<std::string> &call_names) {
    std::string head = token.head;
    uint16_t mods = take_modifiers(&head);
    ScriptStep step;
    step.token = token.number;
    step.offset = token.offset;

    if (token.has_quote) {
        // Nothing but modifiers stood before the quote, so this is text to type. Any other head is
        // accepted only as @clip: without modifiers.
        if (head.empty()) return text_steps(token, mods, steps, error);
        if (!mods && strcasecmp(head.c_str(), "@clip:") == 0) {
            step.kind = STEP_CLIP;
            step.text = token.quoted;
            steps->push_back(step);
            return 0;
        }
        *error = token_error(token, "a quoted text may follow only modifiers or @clip:");
        return 2;
    }
    if (!head.empty() && head[0] == '@') {
        if (mods) {
            *error = token_error(token, "modifiers apply to keys, not to @ commands");
            return 2;
        }
        static const struct {
            const char *name;
            uint8_t kind;
        } EVENTS[] = {{"@suspend", 4}, {"@resume", 3}, {"@close", 2}, {"@quit", 5}};
        // The whole head has to match, so @close: with a colon is not taken here and ends as an
        // unknown command.
        for (const auto &e : EVENTS)
            if (strcasecmp(head.c_str(), e.name) == 0) {
                step.kind = STEP_EVENT;
                step.event_kind = e.kind;
                steps->push_back(step);
                return 0;
            }
        size_t colon = head.find(':');
        // The verb keeps its colon and the first colon splits: @hold:Alt gives the verb @hold: and
        // the argument Alt. Without a colon the verb is the entire head, so a bare @snap matches
        // none of the verbs below.
        std::string verb = head.substr(0, colon == std::string::npos ? head.size() : colon + 1);
        std::string arg = colon == std::string::npos ? "" : head.substr(colon + 1);
        if (strcasecmp(verb.c_str(), "@hold:") == 0 || strcasecmp(verb.c_str(), "@release:") == 0) {
            if (!held_key(arg, &step.shift, &step.make_code)) {
                *error = token_error(token, "only Alt, Ctrl, Shift and Esc can be held");
                return 2;
            }
            // Only two verbs get here, so the length tells them apart whatever their letter case:
            // @hold: has 6 characters, @release: has 9.
            step.kind = verb.size() == 6 ? STEP_HOLD : STEP_RELEASE;
            steps->push_back(step);
            return 0;
        }
        if (strcasecmp(verb.c_str(), "@event:") == 0) {
            // At most three digits are let through, so atoi sees no more than 999 and cannot
            // overflow; the range check then refuses 256 and up. Leading zeros are fine: 007 is
            // kind 7.
            bool digits = !arg.empty() && arg.size() <= 3;
            for (char c : arg)
                digits = digits && isdigit((unsigned char)c);
            if (!digits || atoi(arg.c_str()) > 255) {
                *error = token_error(token, "the event kind is a number from 0 to 255");
                return 2;
            }
            step.kind = STEP_EVENT;
            step.event_kind = (uint8_t)atoi(arg.c_str());
            steps->push_back(step);
            return 0;
        }
        if (strcasecmp(verb.c_str(), "@snap:") == 0) {
            if (!safe_snap_name(arg)) {
                *error = token_error(token, "a snapshot name is letters, digits, '-', '_' and "
                                            "'.', not starting with '.'");
                return 2;
            }
            step.kind = STEP_SNAP;
            step.text = arg;
            steps->push_back(step);
            return 0;
        }
        if (strcasecmp(verb.c_str(), "@call:") == 0) {
            // Callback names are compared with their letter case, unlike the @ verbs. Checking
            // them here is what lets perform look the name up without handling a missing one.
            bool known = false;
            for (const std::string &name : call_names)
                known = known || name == arg;
            if (!known) {
                *error = token_error(token, "no callback of that name");
                return 2;
            }
            step.kind = STEP_CALL;
            step.text = arg;
            steps->push_back(step);
            return 0;
        }
        *error = token_error(token, "unknown @ command");
        return 2;
    }
    step.kind = STEP_KEY;
    // For key: tokens the modifiers set only the shift state; the key word stays exactly as
    // written.
    step.shift = mods;
    if (starts_with_nocase(head, "key:")) {
        std::string hex = head.substr(4);
        // Four digits at most, so the value fits the 16-bit key word. key:3B00 gives make code
        // 3Bh, while key:41 is 0041h with a zero high byte and leaves port 60h alone.
        bool ok = !hex.empty() && hex.size() <= 4;
        for (char c : hex)
            ok = ok && isxdigit((unsigned char)c);
        if (!ok) {
            *error = token_error(token, "key: takes one to four hexadecimal digits");
            return 2;
        }
        step.key_word = (uint16_t)strtoul(hex.c_str(), nullptr, 16);
        uint8_t scan = (uint8_t)(step.key_word >> 8);
        // Port 60h shows the key's make code when the high byte is one.
        step.make_code = scan >= 0x01 && scan <= 0x58 ? scan : 0;
        steps->push_back(step);
        return 0;
    }
    // A token without quotes or @ has to be a key name, so a plain word to be typed needs quotes.
    // The head is empty when the token was modifiers only, such as Shift+.
    const NamedKey *key = find_named_key(head.c_str(), head.size());
    if (!key) {
        *error = token_error(token, head.empty() ? "a modifier needs a key"
                                                 : "unknown key name \"" + head + "\"");
        return 2;
    }
    // The modifiers change the key word but not the make code, since the same physical key is
    // pressed.
    step.key_word = named_key_word(*key, mods);
    step.make_code = key->scan;
    steps->push_back(step);
    return 0;
}

// ---- Running -----------------------------------------------------------------------------------

// Thrown out of the quiet hook when the program does not end after the close.
struct ProgramStuck {};

// The runner's state during one run; reset at the start of every run.
struct RunnerState {
    // Both pointers are borrowed from the caller of headless_run and are good only while that call
    // lasts.
    const HeadlessConfig *config = nullptr;
    HeadlessResult *result = nullptr;
    std::vector<ScriptStep> steps;
    // Index of the step to perform next, and so also the number of steps already taken.
    size_t next = 0;
    std::vector<ScriptStep> held; // held keys, oldest first
    bool key_down = false;        // a typed key that the program has not had a quiet after
    uint8_t key_make = 0;
    bool outputs_written = false;
    bool close_sent = false;
    int quiets_after_close = 0;
    bool output_failed = false;
};
// The palmtop's hooks carry no context argument, so the state sits here and only one run can be
// active at a time.
RunnerState runner;

uint16_t held_shift() {
    uint16_t bits = 0;
    // Combining the bits of all held keys keeps Ctrl set when Alt is released while both were
    // held.
    for (const ScriptStep &h : runner.held)
        bits |= h.shift;
    return bits;
}

// Records a failure to write an output file; the run then ends with exit code 1.
void output_failure(const std::string &what) {
    // Only the flag and the message are set; the script goes on, so later snapshots are still
    // attempted.
    runner.output_failed = true;
    runner.result->message += "cannot write " + what + "\n";
}

int write_text_file(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing comes before the test because buffered text may reach the disk only now. The stream
    // also tests false if it could not be opened, so one check covers every failure. Returns 0 on
    // success, as the callers expect.
    out.close();
    return out ? 0 : 1;
}

// Lets go of the key typed at the last step: the modifiers it was typed with leave the shift
// state and port 60h shows its break code, or the make code of a key still held (a held key
// repeats its make code).
void release_typed_key() {
    // Nothing to let go of on the first quiet, or when the last step was not a key.
    if (!runner.key_down) return;
    runner.key_down = false;
    palmtop_set_shift_state(held_shift());
    if (!runner.held.empty())
        palmtop_set_port60(runner.held.back().make_code);
    else if (runner.key_make)
        palmtop_set_port60((uint8_t)(runner.key_make | SCAN_BREAK));
}

void perform(const ScriptStep &step) {
    switch (step.kind) {
    case STEP_KEY:
        // Shift state and port 60h are set before the key is typed, so they already match when the
        // program takes the key. Held keys add to the step's own modifiers.
        palmtop_set_shift_state((uint16_t)(held_shift() | step.shift));
        if (step.make_code) palmtop_set_port60(step.make_code);
        runner.key_down = true;
        runner.key_make = step.make_code;
        palmtop_type_key(step.key_word);
        break;
    case STEP_HOLD:
        // Holding the same key twice makes two entries, and it then takes two releases to clear
        // its shift bits.
        runner.held.push_back(step);
        palmtop_set_shift_state(held_shift());
        palmtop_set_port60(step.make_code);
        break;
    case STEP_RELEASE:
        // Searches from the newest entry down; testing before decrementing lets the unsigned index
        // stop at 0 without wrapping. With two entries it visits 1, then 0. Releasing a key that
        // is not held removes nothing but still shows its break code.
        for (size_t i = runner.held.size(); i-- > 0;)
            if (runner.held[i].make_code == step.make_code) {
                runner.held.erase(runner.held.begin() + (long)i);
                break;
            }
        palmtop_set_shift_state(held_shift());
        palmtop_set_port60((uint8_t)(step.make_code | SCAN_BREAK));
        break;
    case STEP_EVENT:
        palmtop_post_event(step.event_kind);
        break;
    case STEP_SNAP: {
        std::filesystem::path base = std::filesystem::path(runner.config->out_dir) / step.text;
        // The text and the picture are written independently, so a failure of one does not stop
        // the other. Both writers return nonzero on failure.
        if (write_text_file(base.string() + ".txt", screen_text_dump()))
            output_failure(base.string() + ".txt");
        if (screen_write_png(base.string() + ".png")) output_failure(base.string() + ".png");
        break;
    }
    case STEP_CLIP:
        palmtop_set_clipboard_text(step.text);
        break;
    case STEP_CALL:
        runner.config->calls.at(step.text)();
        break;
    }
}

// Writes --screen-text and --png once, and keeps the screen text for the result.
void write_outputs() {
    // Called when the script is done and again by headless_run after the program has ended. The
    // first call wins, so the files normally show the screen before the close; the second matters
    // when the program ended before the script did.
    if (runner.outputs_written) return;
    runner.outputs_written = true;
    runner.result->screen_text = screen_text_dump();
    const HeadlessConfig &config = *runner.config;
    if (!config.screen_text_path.empty() &&
        write_text_file(config.screen_text_path, runner.result->screen_text))
        output_failure(config.screen_text_path);
    if (!config.png_path.empty() && screen_write_png(config.png_path))
        output_failure(config.png_path);
}

// There is no window or input to serve while the program works, so all stepping happens in
// runner_quiet.
void runner_pump() {}

// The program has gone quiet: the key of the last step has been taken, so release it and
// perform the next step; after the last, write the outputs and close the program.
void runner_quiet(int) {
    // Must come before the next step, which would otherwise start with the previous key's
    // modifiers still in the shift state.
    release_typed_key();
    if (runner.close_sent) {
        // With a limit of 3, the first three quiets after the close return to the program and the
        // fourth counts as stuck.
        if (++runner.quiets_after_close <= runner.config->close_quiet_limit) return;
        HeadlessResult *result = runner.result;
        result->exit_code = 3;
        result->message += "the program did not end within " +
                           std::to_string(runner.config->close_quiet_limit) +
                           " quiet periods after the close event\n";
        if (runner.config->exit_on_stuck) {
            // _Exit runs no destructors and flushes no streams, and control never gets back to a
            // caller that could print the message, so it is printed and flushed here.
            fputs(result->message.c_str(), stderr);
            fflush(stdout);
            fflush(stderr);
            std::_Exit(3);
        }
        // Unwinds through the program's own frames to the catch in headless_run.
        throw ProgramStuck{};
    }
    if (runner.next < runner.steps.size()) {
        // One step per quiet, so the program has dealt with each step before the next arrives.
        // steps_done is updated only after the step returns, so a callback that throws is not
        // counted.
        perform(runner.steps[runner.next++]);
        runner.result->steps_done = (int)runner.next;
        return;
    }
    write_outputs();
    // The outputs are taken first because the program may change the screen while closing. Kind 2
    // is the event that @close posts.
    palmtop_post_event(2);
    runner.close_sent = true;
}

} // namespace

int parse_script(const std::string &script, std::vector<ScriptStep> *steps, std::string *error,
                 const std::vector<std::string> &call_names) {
    // An empty script is valid and gives no steps; the run then closes the program at its first
    // quiet. After an error the steps of the earlier tokens remain in the list.
    steps->clear();
    size_t pos = 0;
    Token token;
    for (int number = 1;; number++) {
        token.number = number;
        int r = next_token(script, &pos, &token, error);
        if (r == 1) return 0;
        if (r != 0 || token_steps(token, steps, error, call_names) != 0) return 2;
    }
}

const char *headless_usage() {
    // The text stops at the heading for the palmtop options because headless_parse_args appends
    // their help right after it. New options and tokens have to be added here by hand.
    return "Usage: kelvar-headless [OPTIONS]\n"
           "Runs Kelvar without a window, typing the keys of a script.\n"
           "\n"
           "  --script TEXT         the key script (tokens separated by spaces)\n"
           "  --script-file FILE    read the key script from FILE\n"
           "  --out DIR             directory for @snap:NAME files (default: .)\n"
           "  --screen-text FILE    write the screen's text runs after the script\n"
           "  --png FILE            write the screen as a PNG after the script\n"
           "  --help                this text\n"
           "\n"
           "Script tokens, each performed once the program has gone quiet:\n"
           "  Enter Esc Tab Backspace Space Up Down Left Right Home End PgUp PgDn Ins Del\n"
           "  F1..F12 Menu Zoom Cut Copy Paste, optionally prefixed by Shift+ Ctrl+ Alt+\n"
           "  \"TEXT\"                types the text (\\\" and \\\\ escape); Shift+\"x\" "
           "Ctrl+\"x\" Alt+\"x\"\n"
           "  key:XXXX              a raw BIOS key word in hex\n"
           "  @hold:KEY @release:KEY  hold or release Alt, Ctrl, Shift or Esc\n"
           "  @suspend @resume @close @quit @event:N   events of kinds 4, 3, 2, 5, N\n"
           "  @snap:NAME            writes NAME.txt and NAME.png into --out\n"
           "  @clip:\"TEXT\"          puts TEXT into the clipboard\n"
           "\n"
           "Exit codes: 0 the program ended, 1 start-up or output failure, 2 bad option or\n"
           "token, 3 the program did not end after the close.\n"
           "\n"
           "Palmtop options:\n";
}

// Returns 0 to run, 1 for help and 2 for a bad option. With 1, *error holds the help text, not an
// error, and the caller prints it to standard output.
int headless_parse_args(int argc, char **argv, HeadlessConfig *config, std::string *error) {
    int i = 1;
    while (i < argc) {
        // The palmtop's own options are tried first: 1 means it took the option and moved i on, a
        // negative value means it was bad, and otherwise the option is left for the code below.
        int r = palmtop_parse_option(argc, argv, &i, &config->palmtop, error);
        if (r == 1) continue;
        if (r < 0) return 2;
        std::string option = argv[i];
        if (option == "--help" || option == "-h") {
            *error = std::string(headless_usage()) + palmtop_options_help();
            return 1;
        }
        static const char *const VALUED[] = {"--script", "--script-file", "--out", "--screen-text",
                                             "--png"};
        bool valued = false;
        for (const char *v : VALUED)
            valued = valued || option == v;
        if (!valued) {
            *error = "unknown option " + option + " (try --help)";
            return 2;
        }
        // Whatever follows is taken as the value, even if it looks like an option: --out --png
        // names a directory called --png.
        if (i + 1 >= argc) {
            *error = option + " needs a value";
            return 2;
        }
        std::string value = argv[i + 1];
        i += 2;
        if (option == "--script") {
            // Scripts from several --script and --script-file options are joined in command-line
            // order. The newline keeps the last token of one from merging with the first of the
            // next, and offsets in messages count through the joined text.
            config->script += value + "\n";
        } else if (option == "--script-file") {
            std::ifstream in(value, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            // Tests the file stream, not the string stream: an empty file sets the failure flag
            // only on the latter, so it passes as an empty script.
            if (!in) {
                *error = "cannot read the script file " + value;
                return 2;
            }
            config->script += text.str() + "\n";
        } else if (option == "--out") {
            config->out_dir = value;
        } else if (option == "--screen-text") {
            config->screen_text_path = value;
        } else {
            config->png_path = value;
        }
    }
    return 0;
}

int headless_run(const HeadlessConfig &config, HeadlessResult *result) {
    *result = HeadlessResult();
    // A fresh state drops held keys, the step index and the close flag of an earlier run in the
    // same process.
    runner = RunnerState();
    runner.config = &config;
    runner.result = result;
    std::vector<std::string> call_names;
    for (const auto &call : config.calls)
        call_names.push_back(call.first);
    std::string error;
    // The whole script is checked before the palmtop starts, so a bad token ends the run with code
    // 2 before any key is typed.
    if (parse_script(config.script, &runner.steps, &error, call_names) != 0) {
        result->message = error + "\n";
        return result->exit_code = 2;
    }
    result->steps_total = (int)runner.steps.size();
    std::error_code ec;
    // The error_code form keeps a failure from throwing. A directory that cannot be used shows up
    // later, when a snapshot is written there.
    std::filesystem::create_directories(config.out_dir, ec);

    if (palmtop_start(config.palmtop, &error) != 0) {
        result->message = "cannot start the palmtop: " + error + "\n";
        return result->exit_code = 1;
    }
    PalmtopHost host;
    host.pump = runner_pump;
    host.quiet = runner_quiet;
    palmtop_set_host(host);

    int program_result = 0;
    try {
        // The entire script is performed inside this call, through the quiet hook.
        program_result = program_main();
    } catch (const ProgramStuck &) {
        // The hooks are taken away before the palmtop stops. The message for this case was already
        // added by runner_quiet.
        palmtop_set_host(PalmtopHost());
        palmtop_stop();
        return result->exit_code = 3;
    }
    palmtop_set_host(PalmtopHost());
    result->program_ended = true;
    // Comes before palmtop_stop because it still reads the palmtop's screen.
    write_outputs();
    palmtop_stop();
    // Ending early, for example through a key that quits the program, adds a message but does not
    // by itself change the exit code.
    if (runner.next < runner.steps.size()) {
        const ScriptStep &left = runner.steps[runner.next];
        result->message += "the program ended before token " + std::to_string(left.token) +
                           " at offset " + std::to_string(left.offset) + " was performed\n";
    }
    if (program_result != 0) {
        result->message += "the program ended with result " + std::to_string(program_result) + "\n";
        return result->exit_code = 1;
    }
    // A nonzero program result has already returned 1 above, so only a failed output file can
    // still turn success into 1.
    return result->exit_code = runner.output_failed ? 1 : 0;
}
