// Archives through the external archivers: copying and moving entries into and out of LZH,
// ZIP and ARJ archives, deleting members, and the working copies that let commands, viewers
// and editors work on an entry of an archive or of the linked machine as a local file in the
// work directory.
#pragma once

#include <cstdint>

#include "lists/file_list.h"

// The archiver runs with no store filter: every marked name may join its line.
constexpr uint8_t STORE_ANY = 0xFF;

// The further names of an LZH batch that do not fit the command line.
constexpr const char *RESPONSE_FILE = "C:\\_DAT\\KV.$";

// The one registered working copy: the entry's name, the remote directory or archive it came
// from, and whether it goes back there when it is released.
struct WorkCopy {
    char name[NAME_SIZE] = {};
    char home[PATH_SIZE] = {};
    uint8_t write_back = 0;
};
extern WorkCopy work_copy;

// Forgets the registration (the working copy itself stays where it is).
void reset_archive();

// 1 for the program's own files (an icon, or a name whose last four characters begin with
// ".KV"), which archives keep uncompressed so that they can be read in place; else 0.
int store_class(const char *name);

// Copies or moves one entry when either directory is an archive. *mode loses its move and
// mirror bits when the archiver removes the added files itself. 0 on success.
int archive_transfer(const char *name, const char *source_dir, const char *destination_dir,
                     uint8_t *mode, uint8_t overwrite);

// Runs an archiver command line (at most 117 characters, changed in place). With batch set
// the further marked entries join the line (those of store class `filter`, any for
// STORE_ANY or LZH) and leave the marked list; an LZH batch that outgrows the line goes on
// in the response file. 0 on success.
int run_archiver(int type, int batch, uint8_t filter, char *line);

// Deletes a member of an archive; bit 15 of attributes lets the archiver take the whole
// marked list. 0 when the archiver ran.
int archive_delete(const char *name, const char *archive, uint16_t attributes);

// Registers the entry of a remote directory or an archive as the working copy and makes it
// in the work directory (the copy registered before is released first).
void fetch_work_copy(const char *directory, const char *name);

// Writes the registered working copy back to its home (when it is newer there) or deletes
// it, and forgets the registration; only while the main window has the focus and no prompt
// is being opened.
void release_work_copy();
