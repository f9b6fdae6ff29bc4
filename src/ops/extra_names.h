// The writer of the extra-name file "_.KVN" that every directory may hold: one line per entry
// (its upper-case name, a blank, the text, CR LF) and the directory's own title under the key ".".
#pragma once

// Gives the entry `name` of `directory` the extra name `text` (an empty text removes it); with
// the option "." in the pending command the text is the directory's title instead. The lines
// of other entries are kept as they are. 0 on success, -1 when the file cannot be changed
// (too large for the work buffer, unreadable, no room, or a directory inside an archive).
int set_extra_name(const char *text, const char *name, const char *directory);
