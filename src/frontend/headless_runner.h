// The headless runner: reads a key script, starts the palmtop and the program without a window,
// and feeds the script's keys and events one at a time, each once the program has gone quiet.
// kelvar-headless and the tests' session helper both run the program through it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "palmtop/palmtop.h"

// What one step of a script does.
enum StepKind {
    STEP_KEY,     // type key_word with `shift` held and port 60h at `make_code` (0: unchanged)
    STEP_HOLD,    // hold a key: `shift` bits join the shift state, port 60h := make_code
    STEP_RELEASE, // release a held key: its `shift` bits leave, port 60h := its break code
    STEP_EVENT,   // post an event of kind event_kind
    STEP_SNAP,    // write `text`.txt and `text`.png into the output directory
    STEP_CLIP,    // put `text` into the clipboard
    STEP_CALL,    // run the host callback named `text`
};

struct ScriptStep {
    StepKind kind = STEP_KEY;
    uint16_t key_word = 0;
    uint16_t shift = 0;
    uint8_t make_code = 0;
    uint8_t event_kind = 0;
    std::string text;
    int token = 0;  // 1-based number of the token the step came from
    int offset = 0; // offset of that token in the script text
};

// Splits a script into steps; a quoted text gives one step per character. Returns 0, or 2 with
// a message naming the bad token and its position in *error. `call_names` lists the names that
// @call:NAME may use (the session helper's callbacks).
int parse_script(const std::string &script, std::vector<ScriptStep> *steps, std::string *error,
                 const std::vector<std::string> &call_names = {});

struct HeadlessConfig {
    PalmtopOptions palmtop;
    std::string script;
    std::string out_dir = ".";                          // --out: where @snap writes
    std::string screen_text_path;                       // --screen-text
    std::string png_path;                               // --png
    std::map<std::string, std::function<void()>> calls; // @call:NAME
    // Quiet periods the program may take to end after the runner's closing event.
    int close_quiet_limit = 40;
    // When the program does not end: true leaves the process at once with exit code 3 (the
    // program's own stack is never unwound); false unwinds back to headless_run, which returns 3.
    bool exit_on_stuck = false;
};

struct HeadlessResult {
    int exit_code = 0;
    std::string message;     // why the run failed, or warnings
    std::string screen_text; // screen text once the script was done (or the program ended)
    int steps_done = 0;
    int steps_total = 0;
    bool program_ended = false;
};

// Reads kelvar-headless's command line into *config. Returns 0 to run, 1 after --help (usage
// in *error), 2 on a bad option (message in *error).
int headless_parse_args(int argc, char **argv, HeadlessConfig *config, std::string *error);
const char *headless_usage();

// Runs the program with the script; the result's exit code is the one kelvar-headless gives:
// 0 the program ended normally, 1 start-up or output failure, 2 a bad token, 3 the program did
// not end after the close.
int headless_run(const HeadlessConfig &config, HeadlessResult *result);
