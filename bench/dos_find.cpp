// Listing a host directory of 10,000 files through find first / find next, timed against a
// plain readdir and a readdir with a stat of every entry of the same directory.
// Usage: bench_dos_find [FILES] (default 10000). Goal: at most 3 times readdir + stat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "palmtop/dos.h"
#include "palmtop/dos_host.h"

using Clock = std::chrono::steady_clock;

// Best of several runs, in milliseconds.
template <typename F> static double best_ms(int runs, F &&work, long *count) {
    double best = 1e18;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        *count = work();
        double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        best = std::min(best, ms);
    }
    return best;
}

int main(int argc, char **argv) {
    int files = argc > 1 ? std::atoi(argv[1]) : 10000;
    if (files <= 0) files = 10000;
    char templ[] = "/tmp/kelvar-bench-XXXXXX";
    if (!mkdtemp(templ)) return 1;
    std::string dir = templ;
    // Half short names, half long ones that need aliases.
    for (int i = 0; i < files; ++i) {
        char name[64];
        if (i % 2)
            std::snprintf(name, sizeof name, "f%06d.txt", i);
        else
            std::snprintf(name, sizeof name, "A long file name number %06d.text", i);
        int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) close(fd);
    }
    dos_reset();
    dos_map_drive('C', dir);

    const int runs = 5;
    long n_dos = 0, n_readdir = 0, n_stat = 0;
    double t_dos = best_ms(
        runs,
        [] {
            FindData r;
            long n = 0;
            for (uint16_t rc = dos_find_first("C:\\*.*", 0x37, &r); rc == DOS_OK;
                 rc = dos_find_next(&r))
                ++n;
            return n;
        },
        &n_dos);
    double t_readdir = best_ms(
        runs,
        [&] {
            long n = 0;
            DIR *d = opendir(dir.c_str());
            while (struct dirent *e = readdir(d))
                n += e->d_name[0] != '.';
            closedir(d);
            return n;
        },
        &n_readdir);
    double t_stat = best_ms(
        runs,
        [&] {
            long n = 0;
            DIR *d = opendir(dir.c_str());
            struct stat st;
            while (struct dirent *e = readdir(d))
                if (e->d_name[0] != '.' && fstatat(dirfd(d), e->d_name, &st, 0) == 0) ++n;
            closedir(d);
            return n;
        },
        &n_stat);

    // Opening files one by one in a directory that other programs changed just now: its names
    // are read again until the clock has moved past the directory's times; shown per open.
    const int opens = 200;
    // Opens every other file by name; returns how many opened.
    auto open_odd_files = [&] {
        long n = 0;
        for (int i = 1; i < 2 * opens; i += 2) {
            char path[32];
            std::snprintf(path, sizeof path, "C:\\F%06d.TXT", i);
            uint16_t h;
            if (dos_open(path, 0, &h) == DOS_OK) {
                dos_close(h);
                ++n;
            }
        }
        return n;
    };
    long n_open = 0;
    double t_open = best_ms(1, open_odd_files, &n_open);

    // A directory left alone for a few seconds keeps its names on any file system.
    sleep(4);
    long n_settled = 0;
    double t_settled = best_ms(1, open_odd_files, &n_settled);

    std::printf("entries: find %ld, readdir %ld, readdir+stat %ld\n", n_dos, n_readdir, n_stat);
    std::printf("find first/next   %8.2f ms\n", t_dos);
    std::printf("readdir           %8.2f ms   ratio %.2f\n", t_readdir, t_dos / t_readdir);
    std::printf("readdir + stat    %8.2f ms   ratio %.2f (goal at most 3)\n", t_stat,
                t_dos / t_stat);
    std::printf("open by name      %8.3f ms each (%ld opens, directory just changed)\n",
                t_open / opens, n_open);
    std::printf("open by name      %8.3f ms each (%ld opens, directory settled)\n",
                t_settled / opens, n_settled);
    dos_reset();
    std::system(("rm -rf '" + dir + "'").c_str());
    return n_dos == n_readdir ? 0 : 1;
}
