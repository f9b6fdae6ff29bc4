// Command templates: the expansion of a template's %-codes for one entry into command lines,
// with options given before a comma, lines separated by ";", prompts (%K), built-in
// operations (%!) and definition files (%@).
#pragma once

#include <cstdint>

#include "lists/file_list.h"

struct TemplateState {
    // The directory of the item the last template ran for: relative names of "$v " lines
    // are taken from it.
    char item_directory[PATH_SIZE] = {};
    // Templates running inside templates (re-expansion, definition files, file links); a
    // definition file or link that leads back to itself ends at the limit.
    uint8_t depth = 0;
};
extern TemplateState template_state;

// Puts the template state back to its start values.
void reset_templates();

// Expands `template_text` for one item and runs the lines it gives. Returns 0 on success, -1
// for the expansion's own failures (Alt held, no entry for %C, a failing ";" line), else the
// result of the last line or of the built-in operation.
int run_template(const char *template_text, const char *name, const char *directory,
                 uint8_t attributes, const char *extra_name);
