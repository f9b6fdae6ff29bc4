// Filling a new directory with small files through the emulated DOS, as a tree copy does
// (create new, write 100 bytes, set the time, close), then opening each file by name; timed
// against the same work with plain open, write, close and utimensat in the same run.
// Usage: bench_dos_create [FILES] (default 2000). Goal: DOS at most 3 times plain.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "palmtop/dos.h"
#include "palmtop/dos_host.h"

using Clock = std::chrono::steady_clock;

static double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The counts travel with the times because files that fail are skipped, which would make a run
// look faster than it was.
struct Timing {
    double fill_ms = 0, open_ms = 0;
    long filled = 0, opened = 0;
};

// The text has 30 characters and the rest of the array is zero, so sizeof TEXT gives the 100 bytes
// that both sides write.
static const char TEXT[100] = "one hundred bytes of file text";

// Fills C:\<dir> with `files` files through DOS calls, then opens each one by name.
static Timing through_dos(const char *dir, int files) {
    Timing t;
    char path[64];
    std::snprintf(path, sizeof path, "C:\\%s", dir);
    // The directory is made before the clock starts. If that fails, the zero times win main's
    // minimum and the zero counts make it return 1.
    if (dos_make_dir(path) != DOS_OK) return t;
    auto start = Clock::now();
    for (int i = 0; i < files; ++i) {
        std::snprintf(path, sizeof path, "C:\\%s\\F%05d.TXT", dir, i);
        uint16_t h, written = 0;
        if (dos_create_new(path, ATTR_ARCHIVE, &h) != DOS_OK) continue;
        dos_write(h, TEXT, sizeof TEXT, &written);
        // Packs 12:30:00 and 15 June 2020 in DOS form: hours from bit 11 and minutes from bit 5,
        // then years since 1980 from bit 9, months from bit 5 and the day. The call takes the
        // handle, so it comes before the close.
        dos_set_file_time(h, (12 << 11) | (30 << 5), ((2020 - 1980) << 9) | (6 << 5) | 15);
        dos_close(h);
        // Adds 1 only for a complete write; `written` starts at 0 in each round, so an earlier
        // file's count cannot carry over.
        t.filled += written == sizeof TEXT;
    }
    t.fill_ms = ms_since(start);
    start = Clock::now();
    for (int i = 0; i < files; ++i) {
        std::snprintf(path, sizeof path, "C:\\%s\\F%05d.TXT", dir, i);
        uint16_t h;
        if (dos_open(path, 0, &h) != DOS_OK) continue;
        dos_close(h);
        ++t.opened;
    }
    t.open_ms = ms_since(start);
    return t;
}

// The same with plain host calls in <root>/<dir>.
static Timing plain(const std::string &root, const char *dir, int files) {
    Timing t;
    std::string base = root + "/" + dir;
    if (mkdir(base.c_str(), 0777) != 0) return t;
    // UTIME_OMIT leaves the access time alone. 1592224200 is 15 June 2020, 12:30:00 UTC, the same
    // clock reading as the DOS side packs.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1592224200, 0}};
    char name[32];
    auto start = Clock::now();
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "/f%05d.txt", i);
        std::string path = base + name;
        // O_EXCL makes the open fail on an existing file, matching the create-new call of the DOS
        // side.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) continue;
        bool whole = write(fd, TEXT, sizeof TEXT) == sizeof TEXT;
        close(fd);
        // The time is set by path after the close, and a file counts only when both its write and
        // its time succeeded.
        t.filled += whole && utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
    }
    t.fill_ms = ms_since(start);
    start = Clock::now();
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, "/f%05d.txt", i);
        int fd = open((base + name).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        close(fd);
        ++t.opened;
    }
    t.open_ms = ms_since(start);
    return t;
}

int main(int argc, char **argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 2000;
    // Text that is not a number reads as 0 and falls back to 2000. The upper limit keeps the index
    // within the five digits of the file names.
    if (files <= 0 || files > 99999) files = 2000;
    char templ[] = "/tmp/kelvar-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    std::string root = templ;
    dos_reset();
    dos_map_drive('C', root);

    // Alternate runs, each into a directory of its own; the best of each is shown.
    const int runs = 3;
    Timing best_dos, best_plain;
    // The start values lie above any real time, so the first run replaces all four.
    best_dos.fill_ms = best_dos.open_ms = best_plain.fill_ms = best_plain.open_ms = 1e18;
    for (int r = 0; r < runs; ++r) {
        char dos_dir[16], plain_dir[16];
        // Each run needs new directory names, since making a directory or creating a file that
        // already exists fails.
        std::snprintf(dos_dir, sizeof dos_dir, "DOS%d", r);
        std::snprintf(plain_dir, sizeof plain_dir, "plain%d", r);
        Timing d = through_dos(dos_dir, files);
        Timing p = plain(root, plain_dir, files);
        // Fill and open times are minimised separately and may come from different runs. The comma
        // keeps the count under the same `if`, so it belongs to the time shown.
        if (d.fill_ms < best_dos.fill_ms) best_dos.fill_ms = d.fill_ms, best_dos.filled = d.filled;
        if (d.open_ms < best_dos.open_ms) best_dos.open_ms = d.open_ms, best_dos.opened = d.opened;
        if (p.fill_ms < best_plain.fill_ms)
            best_plain.fill_ms = p.fill_ms, best_plain.filled = p.filled;
        if (p.open_ms < best_plain.open_ms)
            best_plain.open_ms = p.open_ms, best_plain.opened = p.opened;
    }

    double dos_total = best_dos.fill_ms + best_dos.open_ms;
    double plain_total = best_plain.fill_ms + best_plain.open_ms;
    std::printf("files: DOS created %ld opened %ld, plain created %ld opened %ld\n",
                best_dos.filled, best_dos.opened, best_plain.filled, best_plain.opened);
    std::printf("create+write+time  DOS %8.2f ms   plain %8.2f ms   ratio %.2f\n", best_dos.fill_ms,
                best_plain.fill_ms, best_dos.fill_ms / best_plain.fill_ms);
    std::printf("open by name       DOS %8.2f ms   plain %8.2f ms   ratio %.2f\n", best_dos.open_ms,
                best_plain.open_ms, best_dos.open_ms / best_plain.open_ms);
    std::printf("both               DOS %8.2f ms   plain %8.2f ms   ratio %.2f (goal at most 3)\n",
                dos_total, plain_total, dos_total / plain_total);
    dos_reset();
    std::system(("rm -rf '" + root + "'").c_str());
    // The exit status tells whether every file was created and opened in the runs shown; the ratio
    // is printed but does not affect it.
    bool complete = best_dos.filled == files && best_dos.opened == files &&
                    best_plain.filled == files && best_plain.opened == files;
    return complete ? 0 : 1;
}
