// kelvar-headless: runs Kelvar without a window from a key script and writes what the screen
// shows; used by scripted runs and the scenario tests.

#include <cstdio>
#include <string>

#include "frontend/headless_runner.h"

int main(int argc, char **argv) {
    HeadlessConfig config;
    std::string message;
    int r = headless_parse_args(argc, argv, &config, &message);
    if (r == 1) {
        fputs(message.c_str(), stdout);
        return 0;
    }
    if (r != 0) {
        fprintf(stderr, "kelvar-headless: %s\n", message.c_str());
        return 2;
    }
    // A program that does not end is left where it hangs rather than unwound.
    config.exit_on_stuck = true;
    HeadlessResult result;
    int code = headless_run(config, &result);
    if (!result.message.empty()) fprintf(stderr, "kelvar-headless: %s", result.message.c_str());
    return code;
}
