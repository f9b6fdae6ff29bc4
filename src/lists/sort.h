// The order of a list, kept while it is read: where each new entry goes by the current sort
// key and reverse flag, and the life of the filter pattern, which narrows one listing.
#pragma once

#include <cstdint>

#include "lists/file_list.h"

// The slot at which a new entry belongs among the entries from first_slot up to read_end - 1,
// by list_settings.sort_key and list_settings.reverse. Directories come first (any key but
// Off), Off appends, entries equal by the key keep the order they were found in (reversed
// with the reverse flag). With protected_slots 1 the first slot (the parent entry) never
// moves.
int insertion_slot(const FileEntry &entry, int first_slot, int read_end, int protected_slots);

// Sets the filter pattern from a typed text: "*" goes in front of a text that begins with
// ".", so ".TXT" selects "*.TXT"; a longer text is cut to the 13 characters the pattern holds.
void set_filter_pattern(const char *text);

// After the active window's listing: a pattern other than "*.*" becomes the window's caption
// and the pattern goes back to "*.*", so that it narrows this one listing only. Returns 1
// when a pattern was in use, else 0.
int take_filter_pattern();

// Sets a pattern other than "*.*" back to "*.*"; returns 1 when it changed, else 0.
int clear_filter_pattern();
