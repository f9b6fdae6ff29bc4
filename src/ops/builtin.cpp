// The built-in operations of the command templates (%! and a letter): copy, move and delete.
#include "ops/builtin.h"

#include "ops/delete.h"
#include "ops/transfer.h"

int run_builtin(char letter, const char *name, const char *source_dir, uint8_t attributes,
                const char *extra_name, int drive_prefix_length) {
    // The drive prefix length serves the link files.
    (void)drive_prefix_length;
    if (!name || !source_dir) return -1;
    switch (letter) {
    case 'c':
    case 'C':
    case 'm':
    case 'M':
        return copy_move_builtin(letter, name, source_dir, attributes, extra_name);
    case 'd':
    case 'D':
        return delete_builtin(name, source_dir, attributes, extra_name);
    default:
        return -1;
    }
}
