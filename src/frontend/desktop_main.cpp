// kelvar: Kelvar in a desktop window. Shows the palmtop's 640 x 200 screen in LCD colours with
// crisp scaled pixels, turns the host keyboard into the palmtop's key words, shift state and
// port 60h, window focus into suspend and resume, and bridges the host clipboard.

#include <SDL.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/main.h"
#include "frontend/desktop_keymap.h"
#include "palmtop/palmtop.h"
#include "palmtop/screen.h"

namespace {

// LCD-like colours of the pixel values: paper, ink and the two style shades (ARGB).
constexpr uint32_t LCD_COLOURS[4] = {0xFFC7CFB7, 0xFF1E2620, 0xFF59635A, 0xFF8E9886};
// Least time between two frames presented while the program works (about 60 per second).
constexpr uint32_t FRAME_MS = 16;
// An Alt tapped alone becomes the Menu key this long after its release, unless the window
// loses the focus first (a window-manager shortcut such as Alt+Tab looks like Alt alone).
constexpr uint32_t ALT_MENU_DELAY_MS = 100;
// An Alt press reported this soon after the focus came back is the window system replaying a
// key already held, not a tap.
constexpr uint32_t FOCUS_SETTLE_MS = 100;

// Event kinds posted to the palmtop.
constexpr uint8_t EVENT_CLOSE = 2;
constexpr uint8_t EVENT_RESUME = 3;
constexpr uint8_t EVENT_SUSPEND = 4;
constexpr uint8_t EVENT_TERMINATE = 5;

struct DesktopOptions {
    PalmtopOptions palmtop;
    int scale = 0; // 0: chosen from the display size
    bool trust_clipboard = false;
};

struct DesktopState {
    SDL_Window *window = nullptr;
    SDL_Renderer *renderer = nullptr;
    SDL_Texture *texture = nullptr;
    uint64_t presented_generation = ~0ull;
    uint32_t last_present_ms = 0;
    bool report_ready = false;
    bool ready_reported = false;
    bool focused = false;
    bool suspended = false;
    uint32_t focus_gained_ms = 0;
    bool alt_alone = false;    // Alt is down and no other key was pressed since
    bool menu_pending = false; // the Menu key of an Alt tap, due at menu_due_ms
    uint32_t menu_due_ms = 0;
    bool suppress_text = false; // the last key press gave its own key word
    uint16_t shift_state = 0;
    uint8_t port60 = 0;
    SDL_Scancode port60_key = SDL_SCANCODE_UNKNOWN; // the host key port 60h shows
    std::string clipboard;                          // the text both clipboards agreed on last
    bool trust_clipboard = false;
    bool terminate_posted = false;
};

DesktopState desktop;
volatile sig_atomic_t terminate_signal = 0;

// SIGTERM and SIGINT ask the program to end; a second one ends the process at once.
void on_terminate_signal(int sig) {
    terminate_signal = 1;
    signal(sig, SIG_DFL);
}

// Copies the palmtop's screen into the texture and shows it.
void present() {
    const Pixel *pixels = screen_pixels();
    void *target = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(desktop.texture, nullptr, &target, &pitch) == 0) {
        for (int y = 0; y < SCREEN_HEIGHT; y++) {
            uint32_t *row = (uint32_t *)((uint8_t *)target + (size_t)y * (size_t)pitch);
            const Pixel *src = pixels + (size_t)y * SCREEN_WIDTH;
            for (int x = 0; x < SCREEN_WIDTH; x++)
                row[x] = LCD_COLOURS[src[x] & 3];
        }
        SDL_UnlockTexture(desktop.texture);
    }
    SDL_SetRenderDrawColor(desktop.renderer, 0x30, 0x34, 0x30, 0xFF);
    SDL_RenderClear(desktop.renderer);
    SDL_RenderCopy(desktop.renderer, desktop.texture, nullptr, nullptr);
    SDL_RenderPresent(desktop.renderer);
    desktop.presented_generation = screen_generation();
    desktop.last_present_ms = SDL_GetTicks();
}

// Presents the screen when it changed and a frame is due (or at once with `now`).
void present_if_changed(bool now) {
    if (screen_generation() == desktop.presented_generation) return;
    if (!now && SDL_GetTicks() - desktop.last_present_ms < FRAME_MS) return;
    present();
}

void type_key(uint16_t key_word) {
    palmtop_set_shift_state(desktop.shift_state);
    palmtop_type_key(key_word);
}

// Keeps text from the host clipboard from steering the program: the program runs lines that
// begin with a grave accent as commands and opens the file of a path line that begins with
// "!", which is how palmtop applications talk to it, but any program on the desktop can put
// text there. Those lines lose their command or open marker unless --trust-clipboard is given.
std::string tame_host_clipboard(const std::string &text) {
    if (desktop.trust_clipboard) return text;
    std::string out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = start;
        while (end < text.size() && (unsigned char)text[end] >= 0x20)
            end++;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line[0] == '`') line.clear();
        while (!line.empty() && line[0] == '!')
            line.erase(0, 1);
        out += line;
        if (end < text.size()) out += text[end];
        start = end + 1;
    }
    return out;
}

// Hands the palmtop's clipboard text to the host when the program put a new one there. An
// empty text (the program clears the clipboard when it ends) leaves the host's alone.
void clipboard_to_host() {
    std::string text = palmtop_clipboard_text();
    if (text == desktop.clipboard || text.empty()) return;
    desktop.clipboard = text;
    SDL_SetClipboardText(text.c_str());
}

// Takes a new host clipboard text into the palmtop.
void clipboard_from_host() {
    if (!SDL_HasClipboardText()) return;
    char *host = SDL_GetClipboardText();
    if (!host) return;
    std::string text = host;
    SDL_free(host);
    if (text == desktop.clipboard) return;
    desktop.clipboard = text;
    palmtop_set_clipboard_text(tame_host_clipboard(text));
}

// Sets the shift state and port 60h from the host's real key state, so that a key held or let
// go while the program works shows at once, not only when its event is read.
void sync_key_state() {
    uint16_t shift = desktop.focused ? desktop_shift_bits(SDL_GetModState()) : 0;
    if (shift != desktop.shift_state) {
        desktop.shift_state = shift;
        palmtop_set_shift_state(shift);
    }
    if (desktop.port60 && !(desktop.port60 & SCAN_BREAK) &&
        desktop.port60_key != SDL_SCANCODE_UNKNOWN) {
        const Uint8 *keys = SDL_GetKeyboardState(nullptr);
        if (!keys[desktop.port60_key]) {
            desktop.port60 |= SCAN_BREAK;
            palmtop_set_port60(desktop.port60);
        }
    }
}

void set_port60(uint8_t value, SDL_Scancode sc) {
    desktop.port60 = value;
    desktop.port60_key = sc;
    palmtop_set_port60(value);
}

void on_key_down(const SDL_KeyboardEvent &event) {
    SDL_Scancode sc = event.keysym.scancode;
    DesktopKey key = desktop_key(sc, event.keysym.mod);
    if (key.make_code) set_port60(key.make_code, sc);
    desktop.shift_state = desktop_shift_bits(event.keysym.mod);
    palmtop_set_shift_state(desktop.shift_state);
    if (sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT) {
        if (!event.repeat && SDL_GetTicks() - desktop.focus_gained_ms >= FOCUS_SETTLE_MS)
            desktop.alt_alone = true;
        return;
    }
    if (key.modifier) return;
    desktop.alt_alone = false;
    desktop.menu_pending = false;
    desktop.suppress_text = key.key_word != 0;
    if (key.key_word) type_key(key.key_word);
}

void on_key_up(const SDL_KeyboardEvent &event) {
    SDL_Scancode sc = event.keysym.scancode;
    uint8_t make = desktop_make_code(sc);
    if (make) set_port60((uint8_t)(make | SCAN_BREAK), sc);
    desktop.shift_state = desktop_shift_bits(SDL_GetModState());
    palmtop_set_shift_state(desktop.shift_state);
    if ((sc == SDL_SCANCODE_LALT || sc == SDL_SCANCODE_RALT) && desktop.alt_alone) {
        desktop.alt_alone = false;
        desktop.menu_pending = true;
        desktop.menu_due_ms = SDL_GetTicks() + ALT_MENU_DELAY_MS;
    }
}

// Characters of text input, each with the scan code of the key that types it; not while Ctrl
// or Alt is down (their key words came with the press) or after a press that gave its own.
void on_text(const SDL_TextInputEvent &event) {
    if (desktop.suppress_text) return;
    if (SDL_GetModState() & (KMOD_CTRL | KMOD_ALT)) return;
    for (const char *p = event.text; *p; p++) {
        uint16_t word = desktop_text_key_word((unsigned char)*p);
        if (word) type_key(word);
    }
}

void on_focus_lost() {
    desktop.focused = false;
    desktop.alt_alone = false;
    desktop.menu_pending = false;
    clipboard_to_host();
    if (!desktop.suspended) {
        desktop.suspended = true;
        palmtop_post_event(EVENT_SUSPEND);
    }
}

void on_focus_gained() {
    desktop.focused = true;
    desktop.focus_gained_ms = SDL_GetTicks();
    clipboard_from_host();
    if (desktop.suspended) {
        desktop.suspended = false;
        palmtop_post_event(EVENT_RESUME);
    }
}

void handle_event(const SDL_Event &event) {
    switch (event.type) {
    case SDL_QUIT:
        palmtop_post_event(EVENT_CLOSE);
        break;
    case SDL_KEYDOWN:
        on_key_down(event.key);
        break;
    case SDL_KEYUP:
        on_key_up(event.key);
        break;
    case SDL_TEXTINPUT:
        on_text(event.text);
        break;
    case SDL_CLIPBOARDUPDATE:
        if (desktop.focused) clipboard_from_host();
        break;
    case SDL_WINDOWEVENT:
        switch (event.window.event) {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            on_focus_lost();
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            on_focus_gained();
            break;
        case SDL_WINDOWEVENT_CLOSE:
            palmtop_post_event(EVENT_CLOSE);
            break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            present();
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// The work every hook does: signals, the due Menu key of an Alt tap, the real key state.
void housekeeping() {
    if (terminate_signal && !desktop.terminate_posted) {
        desktop.terminate_posted = true;
        palmtop_post_event(EVENT_TERMINATE);
    }
    if (desktop.menu_pending && (int32_t)(SDL_GetTicks() - desktop.menu_due_ms) >= 0) {
        desktop.menu_pending = false;
        if (desktop.focused) type_key(KEY_MENU);
    }
    sync_key_state();
}

void drain_events() {
    SDL_Event event;
    while (SDL_PollEvent(&event))
        handle_event(event);
}

// Called often while the program works: keeps the window alive and painted.
void desktop_pump() {
    drain_events();
    housekeeping();
    present_if_changed(false);
}

// Called when the program is idle: shows the latest screen, then sleeps until input arrives
// or the palmtop's wait is up (sooner when an Alt tap's Menu key falls due).
void desktop_quiet(int milliseconds) {
    clipboard_to_host();
    present_if_changed(true);
    if (desktop.report_ready && !desktop.ready_reported) {
        desktop.ready_reported = true;
        printf("window ready\n");
        fflush(stdout);
    }
    int wait = milliseconds;
    if (desktop.menu_pending)
        wait =
            std::min<int>(wait, std::max<int>(0, (int32_t)(desktop.menu_due_ms - SDL_GetTicks())));
    SDL_Event event;
    if (!terminate_signal && SDL_WaitEventTimeout(&event, wait)) handle_event(event);
    drain_events();
    housekeeping();
}

// The scale: 3 where the display has room for it, else 2.
int choose_scale() {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) == 0 && bounds.w >= SCREEN_WIDTH * 3 + 40 &&
        bounds.h >= SCREEN_HEIGHT * 3 + 80)
        return 3;
    return 2;
}

const char *USAGE =
    "Usage: kelvar [OPTIONS]\n"
    "Kelvar, a two-window file manager, on an emulated palmtop in a desktop window.\n"
    "\n"
    "  --scale N            pixels per palmtop pixel (default 2, or 3 on a large display)\n"
    "  --trust-clipboard    let command lines and open requests in the desktop clipboard\n"
    "                       through to the program\n"
    "  --help               this text\n"
    "\n"
    "Palmtop options:\n";

// Reads the command line; 0 to run, 1 after --help, 2 on a bad option.
int parse_args(int argc, char **argv, DesktopOptions *options, std::string *error) {
    int i = 1;
    while (i < argc) {
        int r = palmtop_parse_option(argc, argv, &i, &options->palmtop, error);
        if (r == 1) continue;
        if (r < 0) return 2;
        std::string option = argv[i];
        if (option == "--help" || option == "-h") return 1;
        if (option == "--trust-clipboard") {
            options->trust_clipboard = true;
            i++;
            continue;
        }
        if (option == "--scale") {
            char *end = nullptr;
            long scale = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : 0;
            if (i + 1 >= argc || *end || scale < 1 || scale > 8) {
                *error = "--scale needs a number from 1 to 8";
                return 2;
            }
            options->scale = (int)scale;
            i += 2;
            continue;
        }
        *error = "unknown option " + option + " (try --help)";
        return 2;
    }
    return 0;
}

} // namespace

// The window system's libraries keep a few allocations until the process ends; the leak check
// of sanitizer builds is told to leave them out.
extern "C" const char *__lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libX11.so\nleak:libSDL2\nleak:libubsan.so\n";
}

int main(int argc, char **argv) {
    DesktopOptions options;
    std::string error;
    int parsed = parse_args(argc, argv, &options, &error);
    if (parsed == 1) {
        fputs(USAGE, stdout);
        fputs(palmtop_options_help(), stdout);
        return 0;
    }
    if (parsed != 0) {
        fprintf(stderr, "kelvar: %s\n", error.c_str());
        return 2;
    }
    desktop.trust_clipboard = options.trust_clipboard;
    const char *ready = getenv("KELVAR_REPORT_READY");
    desktop.report_ready = ready && strcmp(ready, "1") == 0;

    // The window owns SIGTERM and SIGINT: they become the palmtop's terminate event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    signal(SIGTERM, on_terminate_signal);
    signal(SIGINT, on_terminate_signal);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        fprintf(stderr, "kelvar: cannot open the display: %s\n", SDL_GetError());
        return 1;
    }
    if (palmtop_start(options.palmtop, &error) != 0) {
        fprintf(stderr, "kelvar: cannot start the palmtop: %s\n", error.c_str());
        SDL_Quit();
        return 1;
    }
    int scale = options.scale ? options.scale : choose_scale();
    desktop.window =
        SDL_CreateWindow("Kelvar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                         SCREEN_WIDTH * scale, SCREEN_HEIGHT * scale, SDL_WINDOW_RESIZABLE);
    if (desktop.window) desktop.renderer = SDL_CreateRenderer(desktop.window, -1, 0);
    if (desktop.renderer)
        desktop.texture =
            SDL_CreateTexture(desktop.renderer, SDL_PIXELFORMAT_ARGB8888,
                              SDL_TEXTUREACCESS_STREAMING, SCREEN_WIDTH, SCREEN_HEIGHT);
    if (!desktop.texture) {
        fprintf(stderr, "kelvar: cannot create the window: %s\n", SDL_GetError());
        palmtop_stop();
        SDL_Quit();
        return 1;
    }
    // Whole multiples of the palmtop's pixels only, centred when the window is resized.
    SDL_RenderSetLogicalSize(desktop.renderer, SCREEN_WIDTH, SCREEN_HEIGHT);
    SDL_RenderSetIntegerScale(desktop.renderer, SDL_TRUE);
    desktop.focused = (SDL_GetWindowFlags(desktop.window) & SDL_WINDOW_INPUT_FOCUS) != 0;
    SDL_StartTextInput();
    present();

    PalmtopHost host;
    host.pump = desktop_pump;
    host.quiet = desktop_quiet;
    palmtop_set_host(host);
    int result = program_main();
    palmtop_set_host(PalmtopHost());
    clipboard_to_host();

    SDL_DestroyTexture(desktop.texture);
    SDL_DestroyRenderer(desktop.renderer);
    SDL_DestroyWindow(desktop.window);
    palmtop_stop();
    SDL_Quit();
    if (result != 0) {
        fprintf(stderr, "kelvar: the program ended with result %d\n", result);
        return 1;
    }
    return 0;
}
