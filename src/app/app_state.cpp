// The shell's shared state records.
#include "app/app_state.h"

CommandRequest command_request = {};
AppState app;

void reset_app_state() {
    command_request = CommandRequest{};
    app = AppState{};
}
