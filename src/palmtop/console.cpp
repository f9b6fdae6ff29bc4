// The text console of a child program: the child runs on a pseudo-terminal of 80 x 25
// characters, libvterm keeps the terminal's cells, and every changed row is drawn in the
// 8 x 8 font into the screen (pixels and text runs). Keys typed while the child runs are
// taken from the keyboard buffer and sent to it as a terminal sends them; the front-end's pump
// runs meanwhile, and its quiet hook whenever the child has gone quiet for a moment.
#include "palmtop/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "palmtop/machine.h"
#include "palmtop/screen.h"
#include "palmtop/system_manager.h"

namespace {

constexpr int CELL = 8;                   // the 8 x 8 font fills the screen: 80 x 8 = 640
constexpr uint16_t CONSOLE_FONT = 0x0808;
constexpr uint8_t VIDEO_MODE_TEXT = 3;
constexpr uint8_t VIDEO_MODE_GRAPHICS = 6; // 640 x 200, one bit per pixel
constexpr int POLL_MS = 10;
// Without output for this long the child counts as waiting, and the front-end may type.
constexpr auto QUIET_AFTER = std::chrono::milliseconds(50);
// Output still read once the child has ended (what it wrote just before).
constexpr int DRAIN_LIMIT = 1 << 20;

struct ConsoleState {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int master = -1;
    pid_t child = -1;
    bool active = false;
    bool screen_lent = false; // a child had the screen; the application has not redrawn yet
    bool dirty[CONSOLE_ROWS] = {};
    int cursor_row = 0;
    int cursor_col = 0;
    bool cursor_visible = true;
    int drawn_cursor_row = -1;
    char rows[CONSOLE_ROWS][CONSOLE_COLUMNS + 1] = {};
};

ConsoleState console;

// Code page 437 characters the screen can show, by their Unicode values. Only A0h-DFh and
// F0h-FFh are used above 7Fh: the screen's text layer reads 81h-9Fh and E0h-EFh as the first
// byte of a double-byte character.
const uint16_t CP437_A0[64] = {
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC,
    0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561,
    0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553,
    0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
};
const uint16_t CP437_F0[16] = {
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// The character byte that shows a Unicode character: ASCII as itself, the code page's
// characters by their code, a few look-alikes, else "?".
uint8_t screen_char(uint32_t code) {
    if (code == 0 || code > 0x10FFFF) return ' ';
    if (code >= 0x20 && code < 0x7F) return uint8_t(code);
    if (code < 0x20 || code == 0x7F) return ' ';
    for (int i = 0; i < 64; i++)
        if (CP437_A0[i] == code) return uint8_t(0xA0 + i);
    for (int i = 0; i < 16; i++)
        if (CP437_F0[i] == code) return uint8_t(0xF0 + i);
    switch (code) {
    case 0x2501: return 0xC4; // heavy and rounded box lines as the light ones
    case 0x2503: return 0xB3;
    case 0x256D: case 0x250F: return 0xDA;
    case 0x256E: case 0x2513: return 0xBF;
    case 0x256F: case 0x251B: return 0xD9;
    case 0x2570: case 0x2517: return 0xC0;
    case 0x2018: case 0x2019: return '\'';
    case 0x201C: case 0x201D: return '"';
    case 0x2010: case 0x2013: case 0x2014: case 0x2212: return '-';
    case 0x2022: return 0xF9;
    default: return '?';
    }
}

int on_damage(VTermRect rect, void*) {
    for (int r = rect.start_row; r < rect.end_row; r++)
        if (r >= 0 && r < CONSOLE_ROWS) console.dirty[r] = true;
    return 1;
}

int on_move_cursor(VTermPos pos, VTermPos, int visible, void*) {
    console.cursor_row = pos.row;
    console.cursor_col = pos.col;
    console.cursor_visible = visible != 0;
    return 1;
}

int on_set_property(VTermProp prop, VTermValue* value, void*) {
    if (prop == VTERM_PROP_CURSORVISIBLE) console.cursor_visible = value->boolean != 0;
    return 1;
}

const VTermScreenCallbacks SCREEN_CALLBACKS = {
    on_damage, nullptr, on_move_cursor, on_set_property, nullptr, nullptr, nullptr, nullptr,
};

// Draws one console row: the screen's row of cells is cleared, then each stretch of one style
// is drawn as a text run (ordinary text without its outer blanks, inverse text whole).
void draw_row(int row) {
    char text[CONSOLE_COLUMNS];
    uint16_t style[CONSOLE_COLUMNS];
    for (int col = 0; col < CONSOLE_COLUMNS; col++) {
        VTermScreenCell cell;
        std::memset(&cell, 0, sizeof cell);
        vterm_screen_get_cell(console.screen, VTermPos{row, col}, &cell);
        text[col] = char(screen_char(cell.chars[0]));
        style[col] = cell.attrs.reverse ? STYLE_INVERSE : STYLE_NORMAL;
    }
    int length = CONSOLE_COLUMNS;
    while (length > 0 && text[length - 1] == ' ' && style[length - 1] == STYLE_NORMAL)
        length--;
    std::memcpy(console.rows[row], text, size_t(length));
    console.rows[row][length] = 0;

    int y = row * CELL;
    screen_fill(0, y, SCREEN_WIDTH, CELL, 0);
    for (int start = 0; start < CONSOLE_COLUMNS;) {
        int end = start;
        while (end < CONSOLE_COLUMNS && style[end] == style[start])
            end++;
        int first = start, last = end;
        if (style[start] == STYLE_NORMAL) {
            while (first < last && text[first] == ' ')
                first++;
            while (last > first && text[last - 1] == ' ')
                last--;
        }
        if (last > first)
            screen_draw_text(first * CELL, y, text + first, last - first, style[start], CONSOLE_FONT);
        start = end;
    }
}

// Draws the rows that changed and the cursor as an inverted cell.
void draw_changes() {
    if (console.drawn_cursor_row >= 0) console.dirty[console.drawn_cursor_row] = true;
    console.drawn_cursor_row = -1;
    bool cursor_shown = console.active && console.cursor_visible && console.cursor_row >= 0 &&
                        console.cursor_row < CONSOLE_ROWS && console.cursor_col >= 0 &&
                        console.cursor_col < CONSOLE_COLUMNS;
    if (cursor_shown) console.dirty[console.cursor_row] = true;
    for (int row = 0; row < CONSOLE_ROWS; row++)
        if (console.dirty[row]) {
            console.dirty[row] = false;
            draw_row(row);
        }
    if (cursor_shown) {
        screen_invert(console.cursor_col * CELL, console.cursor_row * CELL, CELL, CELL);
        console.drawn_cursor_row = console.cursor_row;
    }
}

// Sends what the terminal has to say (key sequences, answers to queries) to the child.
void send_terminal_output() {
    char buffer[256];
    size_t n;
    while ((n = vterm_output_read(console.vt, buffer, sizeof buffer)) > 0) {
        size_t done = 0;
        while (done < n) {
            ssize_t w = write(console.master, buffer + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return; // the child does not read: the bytes are dropped
            done += size_t(w);
        }
    }
}

// A key of the letter rows by its scan code, for Alt with a letter.
char letter_of_scan(uint8_t scan) {
    static const char ROW_Q[] = "qwertyuiop";  // 10h-19h
    static const char ROW_A[] = "asdfghjkl";   // 1Eh-26h
    static const char ROW_Z[] = "zxcvbnm";     // 2Ch-32h
    if (scan >= 0x10 && scan <= 0x19) return ROW_Q[scan - 0x10];
    if (scan >= 0x1E && scan <= 0x26) return ROW_A[scan - 0x1E];
    if (scan >= 0x2C && scan <= 0x32) return ROW_Z[scan - 0x2C];
    return 0;
}

// Hands one BIOS key word to the terminal, which turns it into the bytes for the child.
// Returns false for a key that has no terminal form.
bool feed_key(VTerm* vt, uint16_t key_word, char* raw) {
    uint8_t ch = uint8_t(key_word);
    uint8_t scan = uint8_t(key_word >> 8);
    *raw = 0;
    if (ch != 0 && !(ch == 0xE0 && scan != 0)) {
        switch (ch) {
        case 0x0D: vterm_keyboard_key(vt, VTERM_KEY_ENTER, VTERM_MOD_NONE); return true;
        case 0x08: vterm_keyboard_key(vt, VTERM_KEY_BACKSPACE, VTERM_MOD_NONE); return true;
        case 0x09: vterm_keyboard_key(vt, VTERM_KEY_TAB, VTERM_MOD_NONE); return true;
        case 0x1B: vterm_keyboard_key(vt, VTERM_KEY_ESCAPE, VTERM_MOD_NONE); return true;
        default: break;
        }
        if (ch < 0x20 || ch == 0x7F) {
            *raw = char(ch); // control characters go as they are (Ctrl+C interrupts)
            return true;
        }
        if (ch >= 0x80) {
            if (ch >= 0xA0 && ch < 0xE0) {
                vterm_keyboard_unichar(vt, CP437_A0[ch - 0xA0], VTERM_MOD_NONE);
                return true;
            }
            return false;
        }
        vterm_keyboard_unichar(vt, ch, VTERM_MOD_NONE);
        return true;
    }
    VTermKey key = VTERM_KEY_NONE;
    VTermModifier mod = VTERM_MOD_NONE;
    switch (scan) {
    case 0x48: key = VTERM_KEY_UP; break;
    case 0x50: key = VTERM_KEY_DOWN; break;
    case 0x4B: key = VTERM_KEY_LEFT; break;
    case 0x4D: key = VTERM_KEY_RIGHT; break;
    case 0x47: key = VTERM_KEY_HOME; break;
    case 0x4F: key = VTERM_KEY_END; break;
    case 0x49: key = VTERM_KEY_PAGEUP; break;
    case 0x51: key = VTERM_KEY_PAGEDOWN; break;
    case 0x52: key = VTERM_KEY_INS; break;
    case 0x53: key = VTERM_KEY_DEL; break;
    case 0x0F: key = VTERM_KEY_TAB; mod = VTERM_MOD_SHIFT; break;
    case 0x73: key = VTERM_KEY_LEFT; mod = VTERM_MOD_CTRL; break;
    case 0x74: key = VTERM_KEY_RIGHT; mod = VTERM_MOD_CTRL; break;
    case 0x8D: key = VTERM_KEY_UP; mod = VTERM_MOD_CTRL; break;
    case 0x91: key = VTERM_KEY_DOWN; mod = VTERM_MOD_CTRL; break;
    case 0x77: key = VTERM_KEY_HOME; mod = VTERM_MOD_CTRL; break;
    case 0x75: key = VTERM_KEY_END; mod = VTERM_MOD_CTRL; break;
    case 0x85: key = VTermKey(VTERM_KEY_FUNCTION(11)); break;
    case 0x86: key = VTermKey(VTERM_KEY_FUNCTION(12)); break;
    default:
        if (scan >= 0x3B && scan <= 0x44) {
            key = VTermKey(VTERM_KEY_FUNCTION(scan - 0x3A));
        } else if (scan >= 0x54 && scan <= 0x5D) {
            key = VTermKey(VTERM_KEY_FUNCTION(scan - 0x53));
            mod = VTERM_MOD_SHIFT;
        } else if (scan >= 0x5E && scan <= 0x67) {
            key = VTermKey(VTERM_KEY_FUNCTION(scan - 0x5D));
            mod = VTERM_MOD_CTRL;
        } else if (scan >= 0x68 && scan <= 0x71) {
            key = VTermKey(VTERM_KEY_FUNCTION(scan - 0x67));
            mod = VTERM_MOD_ALT;
        } else if (char letter = letter_of_scan(scan)) {
            vterm_keyboard_unichar(vt, uint8_t(letter), VTERM_MOD_ALT);
            return true;
        }
        break;
    }
    if (key == VTERM_KEY_NONE) return false;
    vterm_keyboard_key(vt, key, mod);
    return true;
}

// Sends the keys waiting in the keyboard buffer to the child. Returns true when there were any.
bool forward_keys() {
    bool any = false;
    for (;;) {
        int taken = 0;
        uint16_t word = keyboard_take_word(&taken);
        if (!taken) break;
        any = true;
        char raw = 0;
        if (!feed_key(console.vt, word, &raw)) continue;
        if (raw) {
            ssize_t ignored = write(console.master, &raw, 1);
            (void)ignored;
        }
        send_terminal_output();
    }
    return any;
}

// Reads what the child wrote and draws it. Returns the bytes read, 0 when nothing was there,
// -1 once the terminal is closed on the child's side.
int read_output() {
    char buffer[4096];
    ssize_t n = read(console.master, buffer, sizeof buffer);
    if (n < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
    if (n == 0) return -1;
    vterm_input_write(console.vt, buffer, size_t(n));
    send_terminal_output();
    draw_changes();
    return int(n);
}

// Ends the console however console_run is left (a front-end's hook may throw out of a
// wait): the child is ended and collected, the terminal freed, graphics mode set again.
struct ConsoleSession {
    bool reaped = false;
    ~ConsoleSession() {
        if (!reaped && console.child > 0) {
            kill(console.child, SIGHUP);
            kill(console.child, SIGKILL);
            while (waitpid(console.child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        if (console.master >= 0) close(console.master);
        if (console.vt) vterm_free(console.vt);
        console.vt = nullptr;
        console.screen = nullptr;
        console.master = -1;
        console.child = -1;
        console.active = false;
        bios_set_video_mode(VIDEO_MODE_GRAPHICS);
    }
};

int exit_status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return 1;
}

} // namespace

int console_active() {
    return console.active ? 1 : 0;
}

int console_take_screen_lent() {
    bool lent = console.screen_lent;
    console.screen_lent = false;
    return lent ? 1 : 0;
}

const char* console_row_text(int row) {
    if (row < 0 || row >= CONSOLE_ROWS) return "";
    return console.rows[row];
}

int console_key_bytes(uint16_t key_word, char* out, int size) {
    if (!out || size <= 0) return 0;
    VTerm* vt = console.vt ? console.vt : vterm_new(CONSOLE_ROWS, CONSOLE_COLUMNS);
    if (!vt) return 0;
    if (vt != console.vt) {
        vterm_set_utf8(vt, 1);
        vterm_state_reset(vterm_obtain_state(vt), 1); // the keyboard needs the terminal's modes
    }
    // Bytes already waiting for a live console's child are not this key's.
    char raw = 0;
    int length = 0;
    if (feed_key(vt, key_word, &raw)) {
        if (raw) {
            out[length++] = raw;
        } else {
            length = int(vterm_output_read(vt, out, size_t(size)));
        }
    }
    if (vt != console.vt) vterm_free(vt);
    return length;
}

int console_run(void (*child_main)(void* argument), void* argument, int* status) {
    *status = 0;
    if (console.active || !child_main) return 1; // one child at a time
    VTerm* vt = vterm_new(CONSOLE_ROWS, CONSOLE_COLUMNS);
    if (!vt) return 1;
    struct winsize size = {};
    size.ws_row = CONSOLE_ROWS;
    size.ws_col = CONSOLE_COLUMNS;
    size.ws_xpixel = SCREEN_WIDTH;
    size.ws_ypixel = SCREEN_HEIGHT;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, nullptr, &size);
    if (child < 0) {
        vterm_free(vt);
        return 1;
    }
    if (child == 0) {
        child_main(argument);
        _exit(127);
    }

    for (auto& row : console.rows)
        row[0] = 0;
    console.vt = vt;
    console.master = master;
    console.child = child;
    console.active = true;
    console.cursor_row = console.cursor_col = 0;
    console.cursor_visible = true;
    console.drawn_cursor_row = -1;
    ConsoleSession session;
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    vterm_set_utf8(vt, 1);
    console.screen = vterm_obtain_screen(vt);
    vterm_screen_set_callbacks(console.screen, &SCREEN_CALLBACKS, nullptr);
    vterm_screen_enable_altscreen(console.screen, 1);
    vterm_screen_reset(console.screen, 1);

    // The whole screen becomes the console.
    console.screen_lent = true;
    if (bios_video_mode() != VIDEO_MODE_TEXT) bios_set_video_mode(VIDEO_MODE_TEXT);
    screen_fill(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT, 0);
    for (bool& d : console.dirty)
        d = true;
    draw_changes();

    auto last_activity = std::chrono::steady_clock::now();
    bool hung_up = false;
    int wait_status = 0;
    for (;;) {
        palmtop_pump();
        if (forward_keys()) last_activity = std::chrono::steady_clock::now();
        if (!hung_up) {
            struct pollfd poll_fd = {master, POLLIN, 0};
            int ready = poll(&poll_fd, 1, POLL_MS);
            if (ready > 0) {
                int got = read_output();
                if (got < 0) hung_up = true;
                if (got > 0) last_activity = std::chrono::steady_clock::now();
            }
        } else {
            poll(nullptr, 0, POLL_MS);
        }
        pid_t done = waitpid(child, &wait_status, WNOHANG);
        if (done == child) {
            session.reaped = true;
            break;
        }
        if (std::chrono::steady_clock::now() - last_activity >= QUIET_AFTER)
            palmtop_wait_quietly();
    }
    // What the child wrote just before it ended.
    for (int drained = 0; !hung_up && drained < DRAIN_LIMIT;) {
        int got = read_output();
        if (got <= 0) break;
        drained += got;
    }
    console.active = false;
    draw_changes(); // without the cursor
    *status = exit_status_of(wait_status);
    return 0;
}
