// Whole runs of the program through the headless runner: start-up, the close events, an
// event of an unknown kind, suspension and resumption, and the configured quit command.
// Each test is one run (the program's state lives in static records).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "lists/file_list.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"
#include "palmtop/system_manager.h"
#include "support/session.h"

namespace {

bool shows(const std::string &screen, const char *text) {
    return screen.find(text) != std::string::npos;
}

bool pointers_current() {
    for (int i = 0; i < FAR_POINTER_COUNT; ++i)
        if (far_pointer_table[i]->segment != cpu_data_segment()) return false;
    return true;
}

TEST(StartUp, ShowsTheFrameTitleAndTheMainLabels) {
    Session session;
    session.drive_dir('C');
    std::string screen;
    session.on("look", [&] { screen = Session::screen_now(); });
    ASSERT_EQ(session.run("@call:look"), 0) << session.message;
    EXPECT_TRUE(shows(screen, "|  Kelvar")) << screen;
    for (const char *label : {"|Help", "|Copy", "|Move", "|Filter", "|Goto", "|Rename", "|Custom",
                              "|View", "|Edit", "|Dos"})
        EXPECT_TRUE(shows(screen, label)) << label << "\n" << screen;
    EXPECT_EQ(application_log().app_name, "Kelvar");
    EXPECT_EQ(app.startup_pending, 0);
    EXPECT_STREQ(command_request.title, "Welcome");
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
}

// A close (kind 2) or an end of the application (kind 5) ends the run on that event.
void run_until(const char *event) {
    Session session;
    session.drive_dir('C');
    ASSERT_EQ(session.run(event), 0) << session.message;
    EXPECT_EQ(app.quit_requested, 1);
    EXPECT_EQ(application_log().final_call, 1);
    EXPECT_EQ(application_log().suspends, 0);
    EXPECT_STREQ(command_request.title, "Welcome"); // no quit command configured
}

TEST(Close, KindTwoEndsTheRun) {
    run_until("@close");
}

TEST(Close, KindFiveEndsTheRun) {
    run_until("@quit");
}

TEST(Events, AnUnknownKindChangesNothing) {
    Session session;
    session.drive_dir('C');
    std::string before, after;
    AppState app_before;
    CommandRequest request_before = {};
    uint16_t segment_before = 0;
    session.on("before", [&] {
        before = Session::screen_now();
        app_before = app;
        request_before = command_request;
        segment_before = cpu_data_segment();
    });
    session.on("after", [&] {
        after = Session::screen_now();
        EXPECT_EQ(std::memcmp(&app, &app_before, sizeof app), 0);
        EXPECT_EQ(std::memcmp(&command_request, &request_before, sizeof command_request), 0);
        EXPECT_EQ(cpu_data_segment(), segment_before);
    });
    ASSERT_EQ(session.run("@call:before @event:6 @call:after"), 0) << session.message;
    EXPECT_EQ(after, before);
    EXPECT_EQ(application_log().suspends, 0);
    EXPECT_EQ(application_log().resumes, 0);
}

// Does the active window list an entry of this name?
bool listed(const char *name) {
    for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
        if (std::strcmp(file_entries[slot].name, name) == 0) return true;
    return false;
}

TEST(Events, ResumptionReFixesThePointersAndReReadsTheWindow) {
    Session session;
    std::string c = session.drive_dir('C');
    std::filesystem::create_directories(c + "/KELVAR");
    std::filesystem::create_directories(c + "/PALM");
    write_file_text(c + "/KELVAR/KELVAR.ENV", "%Z C:\\PALM\r\n");
    uint16_t segment_running = 0;
    int checked = 0;
    session.on("running", [&] {
        segment_running = cpu_data_segment();
        app.reread_pending = 0;
        app.clipboard_scan_pending = 0;
    });
    // The directory changes while the application is suspended; nothing reads it yet.
    session.on("suspended", [&] {
        write_file_text(c + "/PALM/NEW.TXT", "new");
        EXPECT_FALSE(listed("NEW.TXT"));
    });
    session.on("resumed", [&] {
        checked = 1;
        EXPECT_NE(cpu_data_segment(), segment_running); // the segment moved while suspended
        EXPECT_TRUE(pointers_current());
        // The idle work after the resumption has re-read the active window, which clears
        // the re-read counter, and cleared the Paste guard again.
        EXPECT_TRUE(listed("NEW.TXT"));
        EXPECT_EQ(app.reread_pending, 0);
        EXPECT_EQ(app.just_resumed, 0);
        // The main window drawn again on resumption has scanned the clipboard.
        EXPECT_EQ(app.clipboard_scan_pending, 0);
        EXPECT_EQ(application_log().suspends, 1);
        EXPECT_EQ(application_log().resumes, 1);
    });
    // The Menu key then opens the menu bar and its first pull-down on the moved segment.
    std::string menu;
    session.on("menu", [&] { menu = Session::screen_now(); });
    ASSERT_EQ(session.run("@call:running @suspend @call:suspended @resume @call:resumed key:C800 "
                          "Down @call:menu Esc Esc"),
              0)
        << session.message;
    EXPECT_EQ(checked, 1);
    EXPECT_TRUE(shows(menu, "|Remote")) << menu;
    EXPECT_TRUE(shows(menu, "|Open        Enter")) << menu;
    EXPECT_EQ(palmtop_stale_pointer_count(), 0);
}

TEST(Quit, TheConfiguredQuitCommandIsTakenOnce) {
    Session session;
    std::string c = session.drive_dir('C');
    std::filesystem::create_directories(c + "/KELVAR");
    write_file_text(c + "/KELVAR/KELVAR.ENV", "%H,d,$c bye\r\n");
    ASSERT_EQ(session.run("@close @close"), 0) << session.message;
    EXPECT_STREQ(command_request.title, "Quit");
    EXPECT_STREQ(command_request.template_text, "$c bye");
    EXPECT_STREQ(command_request.options, "d");
    EXPECT_EQ(application_log().final_call, 1);
}

} // namespace
