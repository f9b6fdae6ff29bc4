// The Attribute dialog's behaviour: reading its Date and Time fields into a DOS date and time,
// checking them, and ending the dialog on F10 or Enter.
#include <cstring>

#include "app/app_state.h"
#include "app/objects.h"
#include "link/fs.h"
#include "lists/file_list.h"
#include "lists/util.h"
#include "lists/window_pair.h"

namespace {

constexpr uint16_t KEY_F10 = 0x4400;
constexpr uint16_t KEY_ENTER = 0x0D;
constexpr uint16_t KEY_LINE_FEED = 0x0A;

// 1 for the keys that accept the dialog. Enter and line feed accept every dialog of the
// program; left to the built-in handling they would end this one without changing the entry.
bool accepts_dialog(uint16_t key) {
    return key == KEY_F10 || key == KEY_ENTER || key == KEY_LINE_FEED;
}

// Positions of year, month and day in the Date field for each date format.
struct DateLayout {
    uint8_t year, month, day;
};
constexpr DateLayout DATE_LAYOUTS[4] = {
    {0, 3, 6}, // YY-MM-DD
    {6, 0, 3}, // MM/DD/YY
    {6, 3, 0}, // DD/MM/YY
    {6, 3, 0}, // DD.MM.YY
};

// The decimal number at `position` of a field (leading spaces skipped), or -1 when the field
// ends before that position or holds no digit there. Bytes after a field's NUL are left over
// from its earlier text and must not count.
int field_number(const char *field, int position) {
    if (int(strnlen(field, ATTRIBUTE_FIELD_SIZE)) <= position) return -1;
    uint16_t value = parse_number(field + position, 10);
    return value == 0xFFFF ? -1 : value;
}

} // namespace

int read_attribute_stamp(const char *date_field, const char *time_field, uint8_t date_format,
                         AttributeStamp *stamp) {
    const DateLayout &layout = DATE_LAYOUTS[date_format & 3];
    int year = field_number(date_field, layout.year);
    int month = field_number(date_field, layout.month);
    int day = field_number(date_field, layout.day);
    int hour = field_number(time_field, 0);
    int minute = field_number(time_field, 3);
    int second = field_number(time_field, 6);

    // Two-digit years: 80-99 are 1980-1999, 00-79 are 2000-2079. DOS keeps 7 bits of
    // years since 1980, so a year field that reads beyond them is refused too.
    int dos_year = year - 80;
    if (dos_year < 0) dos_year += 100;
    int seconds = second < 0 ? -1 : second / 2;
    if (year < 0 || dos_year > 127 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || seconds < 0 || seconds > 29)
        return -1;
    stamp->date = uint16_t(dos_year * 512 + month * 32 + day);
    stamp->time = uint16_t(hour * 2048 + minute * 32 + seconds);
    return 0;
}

int apply_attribute_result(const char *directory, const char *name) {
    // The directory and the name must make a DOS path (63 characters at most).
    if (std::strlen(directory) + 1 + strnlen(name, NAME_SIZE) >= PATH_SIZE) return -1;
    char path[PATH_SIZE + NAME_SIZE + 1];
    std::strcpy(path, directory);
    path_join(path, name);
    // The attributes are cleared first so that a read-only file takes its new date.
    if (attribute_result.stamp_valid) {
        fs_set_attributes(path, 0);
        fs_set_time(path, attribute_result.stamp.date, attribute_result.stamp.time);
    }
    fs_set_attributes(path, uint8_t(attribute_result.attributes));
    return 0;
}

int attribute_dialog_handler(ObjectRecord *object, uint16_t message, uint16_t p1, uint16_t p2) {
    if (message != MSG_KEY || !accepts_dialog(p1))
        return sm_default_handling(CLASS_DIALOG, object, message, p1, p2);
    // The entry is named before the dialog ends: ending it redraws the main window, whose
    // re-read may change the current directory and the request's title.
    char directory[sizeof resolved_path];
    char name[sizeof command_request.title];
    std::memcpy(directory, resolved_path, sizeof directory);
    std::memcpy(name, command_request.title, sizeof name);
    AttributeStamp stamp = {0, 0};
    int valid = read_attribute_stamp(&attribute_detail[ATTRIBUTE_DATE_FIELD],
                                     &attribute_detail[ATTRIBUTE_TIME_FIELD], attribute_date_format,
                                     &stamp) == 0;
    sm_send(object, MSG_END_DIALOG, 1, 0);
    attribute_result.stamp_valid = uint8_t(valid);
    attribute_result.stamp = valid ? stamp : AttributeStamp{0, 0};
    attribute_result.attributes = attribute_bits;
    // Entries of an archive listing are changed through a copy in the work directory, which
    // the tree walk brings in and takes back; only entries of plain directories are changed
    // in place.
    if (directory[0] && path_kind(directory) <= 0) {
        apply_attribute_result(directory, name);
        // The window shows the entry's new attributes and date.
        refresh_windows(0);
    }
    return 1;
}
