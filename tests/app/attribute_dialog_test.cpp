// The Attribute dialog: reading the Date and Time fields in each date format, refusing what is
// unreadable or out of range, and ending the dialog on F10 or Enter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "app/event_loop.h"
#include "app/menus.h"
#include "app/objects.h"
#include "link/fs.h"
#include "lists/file_list.h"
#include "palmtop/dos.h"
#include "palmtop/dos_host.h"
#include "palmtop/system_manager.h"

namespace {

uint16_t dos_date(int year, int month, int day) {
    return uint16_t((year - 1980) * 512 + month * 32 + day);
}
uint16_t dos_time(int hour, int minute, int second) {
    return uint16_t(hour * 2048 + minute * 32 + second / 2);
}

struct StampCase {
    const char *date;
    const char *time;
    uint8_t format;
    int valid;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

const StampCase STAMP_CASES[] = {
    {"05-07-31", "12:30:59", 0, 1, 2005, 7, 31, 12, 30, 59},
    {"99-12-31", "00:00:00", 0, 1, 1999, 12, 31, 0, 0, 0},
    {"80-01-01", "23:59:58", 0, 1, 1980, 1, 1, 23, 59, 58},
    {"79-06-15", "08:05:01", 0, 1, 2079, 6, 15, 8, 5, 0},
    {"07/31/05", "12:30:59", 1, 1, 2005, 7, 31, 12, 30, 59},
    {"31/07/05", "12:30:59", 2, 1, 2005, 7, 31, 12, 30, 59},
    {"31.07.05", "12:30:59", 3, 1, 2005, 7, 31, 12, 30, 59},
    {" 5- 7- 9", " 1: 2: 3", 0, 1, 2005, 7, 9, 1, 2, 3}, // leading spaces skipped
    {"", "12:30:59", 0, 0},                              // an emptied Date field
    {"05-07-31", "", 0, 0},                              // an emptied Time field
    {"05-13-31", "12:30:59", 0, 0},                      // month 13
    {"05-00-31", "12:30:59", 0, 0},                      // month 0
    {"05-07-32", "12:30:59", 0, 0},                      // day 32
    {"05-07-00", "12:30:59", 0, 0},                      // day 0
    {"05-07-31", "24:00:00", 0, 0},                      // hour 24
    {"05-07-31", "12:60:00", 0, 0},                      // minute 60
    {"05-07-31", "12:30:60", 0, 0},                      // 60 seconds would be 30 two-second steps
    {"05-07-31", "12:30", 0, 0},                         // no seconds
    {"xx-07-31", "12:30:59", 0, 0},                      // unreadable year
    {"07/31/05", "12:30:59", 0, 0}, // written in another format than the one read
};

TEST(AttributeStamp, ReadsEachDateFormatAndRefusesWhatIsOutOfRange) {
    for (const StampCase &c : STAMP_CASES) {
        SCOPED_TRACE(std::string(c.date) + " " + c.time + " format " + std::to_string(c.format));
        AttributeStamp stamp = {0xAAAA, 0xBBBB};
        int result = read_attribute_stamp(c.date, c.time, c.format, &stamp);
        if (!c.valid) {
            EXPECT_EQ(result, -1);
            continue;
        }
        ASSERT_EQ(result, 0);
        EXPECT_EQ(stamp.date, dos_date(c.year, c.month, c.day));
        EXPECT_EQ(stamp.time, dos_time(c.hour, c.minute, c.second));
    }
}

TEST(AttributeStamp, TwelveThirtyFiftyNineKeepsTwentyNineTwoSecondSteps) {
    AttributeStamp stamp = {};
    ASSERT_EQ(read_attribute_stamp("05-07-31", "12:30:59", 0, &stamp), 0);
    EXPECT_EQ(stamp.time & 0x1F, 29);
    EXPECT_EQ(stamp.date >> 9, 2005 - 1980);
}

TEST(AttributeStamp, TextLeftBehindAnEmptiedFieldDoesNotCount) {
    // The edit line ends an emptied field with a NUL at its start; the old digits stay behind
    // it in the buffer and would read as a valid month and day.
    char date[9] = "05-07-31";
    date[0] = 0;
    AttributeStamp stamp = {};
    EXPECT_EQ(read_attribute_stamp(date, "12:30:59", 0, &stamp), -1);
    char shortened[9] = "05-07-31";
    shortened[5] = 0; // "05-07": the day's position lies past the end
    EXPECT_EQ(read_attribute_stamp(shortened, "12:30:59", 0, &stamp), -1);
}

class AttributeDialog : public ::testing::Test {
  protected:
    void SetUp() override {
        system_manager_reset();
        reset_app_state();
        reset_menu_state();
        reset_object_state();
        reset_event_loop();
        refix_far_pointers();
        std::memcpy(attribute_detail,
                    "    1234\0"
                    "05-07-31\0"
                    "12:30:59",
                    26);
        attribute_bits = 0x21;
        sm_set_focus(&main_window);
        sm_send(&attribute_dialog, MSG_OPEN, 1, 0);
        ASSERT_EQ(toolkit_top_dialog(), &attribute_dialog);
    }
};

TEST_F(AttributeDialog, F10ReadsTheFieldsAndEndsTheDialog) {
    attribute_bits = 0x01; // as if "&Archive" had been cleared
    EXPECT_EQ(sm_send(&attribute_dialog, MSG_KEY, 0x4400, 0), 1);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(toolkit_last_end_value(), 1); // ended by the handler, not as the dialog's OK
    EXPECT_EQ(attribute_result.stamp_valid, 1);
    EXPECT_EQ(attribute_result.stamp.date, dos_date(2005, 7, 31));
    EXPECT_EQ(attribute_result.stamp.time, dos_time(12, 30, 59));
    EXPECT_EQ(attribute_result.attributes, 0x01);
    EXPECT_EQ(sm_focused_object(), &main_window);
}

TEST_F(AttributeDialog, F10WithAnInvalidDateStillTakesTheAttributes) {
    std::memcpy(&attribute_detail[ATTRIBUTE_DATE_FIELD], "05-13-31", 8);
    sm_send(&attribute_dialog, MSG_KEY, 0x4400, 0);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(attribute_result.stamp_valid, 0);
    EXPECT_EQ(attribute_result.attributes, 0x21);
}

TEST_F(AttributeDialog, OtherKeysGoToTheBuiltInDialogHandling) {
    // Esc cancels through the built-in handling; the handler reads nothing.
    sm_send(&attribute_dialog, MSG_KEY, 0x1B, 0);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(toolkit_last_end_value(), 1);
    EXPECT_EQ(attribute_result.stamp_valid, 0);
    EXPECT_EQ(attribute_result.attributes, 0);
}

// The dialog on a file of a real drive: the result lands on the file.
class AttributeDialogOnDrive : public AttributeDialog {
  protected:
    void SetUp() override {
        AttributeDialog::SetUp();
        char pattern[] = "/tmp/kelvar-attr-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        dos_reset();
        reset_file_list();
        ASSERT_EQ(dos_map_drive('C', root), 0);
        std::ofstream(root + "/README.TXT") << "text";
        std::strcpy(resolved_path, "C:\\");
        std::strcpy(command_request.title, "README.TXT");
        ASSERT_EQ(fs_set_attributes("C:\\README.TXT", 0x01), 0);
        before = find("C:\\README.TXT");
        ASSERT_EQ(before.attributes & 0x01, 0x01);
    }
    void TearDown() override {
        dos_reset();
        std::filesystem::remove_all(root);
    }
    static FindData find(const char *path) {
        FindData record = {};
        EXPECT_EQ(dos_find_first(path, 0x37, &record), 0);
        return record;
    }
    std::string root;
    FindData before = {};
};

TEST_F(AttributeDialogOnDrive, ClearingReadOnlyAndChangingTheDateBothTakeEffect) {
    attribute_bits = 0x20;
    sm_send(&attribute_dialog, MSG_KEY, 0x4400, 0);
    FindData after = find("C:\\README.TXT");
    EXPECT_EQ(after.attributes & 0x27, 0x20);
    EXPECT_EQ(after.date, dos_date(2005, 7, 31));
    EXPECT_EQ(after.time, dos_time(12, 30, 59));
}

// Enter and line feed accept the dialog as F10 does: the entry takes the result, instead of the
// dialog closing with the entry unchanged.
TEST_F(AttributeDialogOnDrive, EnterAndLineFeedApplyTheResultLikeF10) {
    for (uint16_t key : {uint16_t(0x0D), uint16_t(0x0A)}) {
        SCOPED_TRACE(key);
        ASSERT_EQ(fs_set_attributes("C:\\README.TXT", 0), 0);
        ASSERT_EQ(fs_set_time("C:\\README.TXT", before.date, before.time), 0);
        ASSERT_EQ(fs_set_attributes("C:\\README.TXT", 0x01), 0);
        // The re-read after the first key may have moved the window's state on.
        std::strcpy(resolved_path, "C:\\");
        std::strcpy(command_request.title, "README.TXT");
        if (toolkit_top_dialog() != &attribute_dialog) sm_send(&attribute_dialog, MSG_OPEN, 1, 0);
        ASSERT_EQ(toolkit_top_dialog(), &attribute_dialog);
        attribute_bits = 0x22;
        EXPECT_EQ(sm_send(&attribute_dialog, MSG_KEY, key, 0), 1);
        EXPECT_EQ(toolkit_open_dialogs(), 0);
        FindData after = find("C:\\README.TXT");
        EXPECT_EQ(after.attributes & 0x27, 0x22);
        EXPECT_EQ(after.date, dos_date(2005, 7, 31));
        EXPECT_EQ(after.time, dos_time(12, 30, 59));
    }
}

TEST_F(AttributeDialogOnDrive, AnEmptiedDateLeavesDateAndTimeButSetsTheAttributes) {
    attribute_detail[ATTRIBUTE_DATE_FIELD] = 0;
    attribute_bits = 0x03;
    sm_send(&attribute_dialog, MSG_KEY, 0x4400, 0);
    FindData after = find("C:\\README.TXT");
    EXPECT_EQ(after.attributes & 0x27, 0x03);
    EXPECT_EQ(after.date, before.date);
    EXPECT_EQ(after.time, before.time);
}

TEST_F(AttributeDialogOnDrive, EntriesOfAnArchiveListingAreNotTouchedInPlace) {
    std::strcpy(resolved_path, "C:\\BOOKS.ZIP");
    attribute_bits = 0x20;
    sm_send(&attribute_dialog, MSG_KEY, 0x4400, 0);
    EXPECT_EQ(toolkit_open_dialogs(), 0);
    EXPECT_EQ(find("C:\\README.TXT").attributes & 0x27, 0x01);
}

TEST(AttributeResult, APathTooLongForDosIsRefused) {
    attribute_result = AttributeResult{};
    std::string directory = "C:\\" + std::string(55, 'D');
    EXPECT_EQ(apply_attribute_result(directory.c_str(), "README.TXT"), -1);
}

} // namespace
