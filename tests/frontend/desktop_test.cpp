// The desktop window on a virtual X display: it opens, shows the palmtop's screen in its LCD
// colours, and ends cleanly on SIGTERM.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "support/session.h"

namespace {

// Colours of the paper and the ink in the window.
constexpr uint32_t PAPER = 0xC7CFB7;
constexpr uint32_t INK = 0x1E2620;

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    uint32_t at(int x, int y) const {
        size_t i = ((size_t)y * (size_t)width + (size_t)x) * 3;
        return (uint32_t)rgb[i] << 16 | (uint32_t)rgb[i + 1] << 8 | rgb[i + 2];
    }
};

// Reads a binary PPM (P6, maximum value 255).
bool read_ppm(const std::string &data, Image *image) {
    std::istringstream in(data);
    std::string magic;
    int max = 0;
    in >> magic >> image->width >> image->height >> max;
    if (magic != "P6" || max != 255 || image->width <= 0 || image->height <= 0) return false;
    in.get();
    size_t size = (size_t)image->width * (size_t)image->height * 3;
    image->rgb.resize(size);
    in.read((char *)image->rgb.data(), (std::streamsize)size);
    return (size_t)in.gcount() == size;
}

// The window's position and size from xwininfo's report.
bool window_geometry(const std::string &report, int *x, int *y, int *w, int *h) {
    auto value = [&](const char *label, int *out) {
        size_t at = report.find(label);
        if (at == std::string::npos) return false;
        *out = atoi(report.c_str() + at + strlen(label));
        return true;
    };
    return value("Absolute upper-left X:", x) && value("Absolute upper-left Y:", y) &&
           value("Width:", w) && value("Height:", h);
}

// A virtual X display for the length of one test.
struct VirtualDisplay {
    ChildProcess server;
    std::string name;
    ~VirtualDisplay() { stop_process(&server); }
    // Starts Xvfb on a display number it picks itself and reports on its output.
    bool start(const std::string &xvfb) {
        if (!start_process(
                &server,
                {xvfb, "-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"}, {},
                false))
            return false;
        if (!wait_for_output(&server, "\n", 20000)) return false;
        name = ":" + std::to_string(atoi(server.seen.c_str()));
        return true;
    }
};

TEST(DesktopWindow, ShowsTheScreenAndEndsOnSigterm) {
    std::string xvfb = find_program("Xvfb");
    std::string import = find_program("import");
    std::string xwininfo = find_program("xwininfo");
    if (xvfb.empty() || import.empty() || xwininfo.empty())
        GTEST_SKIP() << "needs Xvfb (xvfb), import (imagemagick) and xwininfo (x11-utils)";

    VirtualDisplay display;
    ASSERT_TRUE(display.start(xvfb)) << display.server.seen;
    TempDir dir;
    std::string home = dir.path + "/home";
    std::filesystem::create_directories(home);

    // The X11 and SDL video drivers are loaded at run time and unloaded before the leak check
    // at exit, so what they keep shows up as leaks of an unknown module that no suppression can
    // name. The leak check is therefore off for this program; the other checks stay as set.
    const char *asan = getenv("ASAN_OPTIONS");
    std::string asan_options = asan && *asan ? std::string(asan) + ":" : std::string();
    asan_options += "detect_leaks=0";

    ChildProcess kelvar;
    ASSERT_TRUE(start_process(&kelvar, {binary_path("kelvar"), "--home", home, "--scale", "2"},
                              {"DISPLAY=" + display.name, "KELVAR_REPORT_READY=1",
                               "ASAN_OPTIONS=" + asan_options}));
    bool ready = wait_for_output(&kelvar, "window ready", 60000);
    if (!ready) stop_process(&kelvar);
    ASSERT_TRUE(ready) << kelvar.seen;

    ProcessResult info = run_process({xwininfo, "-display", display.name, "-name", "Kelvar"}, 30);
    int x = 0, y = 0, w = 0, h = 0;
    EXPECT_TRUE(window_geometry(info.output, &x, &y, &w, &h)) << info.output;
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 400);

    std::string shot = dir.path + "/shot.ppm";
    ProcessResult grab = run_process(
        {import, "-display", display.name, "-window", "root", "-depth", "8", "ppm:" + shot}, 60);
    EXPECT_EQ(grab.exit_code, 0) << grab.output;
    Image image;
    ASSERT_TRUE(read_ppm(read_file_text(shot), &image));
    std::map<uint32_t, int> colours;
    for (int py = std::max(0, y); py < std::min(image.height, y + h); py++)
        for (int px = std::max(0, x); px < std::min(image.width, x + w); px++)
            colours[image.at(px, py)]++;
    // The frame's title bar and the F-key labels are ink on paper; most of the window is paper.
    EXPECT_GE(colours.size(), 2u);
    EXPECT_GT(colours[PAPER], w * h / 2);
    EXPECT_GT(colours[INK], 0);

    ASSERT_EQ(kill(kelvar.pid, SIGTERM), 0);
    int code = wait_for_exit(&kelvar, 30000);
    if (code == -1) stop_process(&kelvar);
    EXPECT_EQ(code, 0) << kelvar.seen;
}

TEST(DesktopWindow, RefusesBadOptions) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"--scale", "0"}, {"--scale", "x"}, {"--scale"}, {"--bogus"}}) {
        std::vector<std::string> argv = {binary_path("kelvar")};
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessResult r = run_process(argv, 30, {"DISPLAY="});
        EXPECT_EQ(r.exit_code, 2) << args[0] << ": " << r.output;
    }
    ProcessResult help = run_process({binary_path("kelvar"), "--help"}, 30, {"DISPLAY="});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("--scale"), std::string::npos) << help.output;
}

} // namespace
