// The built-in operations of the command templates (%! and a letter): copy, move, delete,
// link and order.
#include "ops/builtin.h"

#include "ops/delete.h"
#include "ops/links_order.h"
#include "ops/transfer.h"

int run_builtin(char letter, const char *name, const char *source_dir, uint8_t attributes,
                const char *extra_name, int drive_prefix_length) {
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
    case 'l':
    case 'L':
        return link_builtin(name, source_dir, attributes, extra_name, drive_prefix_length);
    case 'o':
    case 'O':
        return order_builtin();
    default:
        return -1;
    }
}
