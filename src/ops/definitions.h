// User definition files: the content of link and command files (.KVF, .KVD, KVE, .KVM) read
// as one ;-separated template, file links followed to the linked file, and the association
// lines of the configuration file that decide what Enter does with an entry.
#pragma once

#include <cstdint>

// Most bytes of a definition file that count.
constexpr int DEFINITION_MAX = 3067;

struct DefinitionState {
    char text[DEFINITION_MAX + 1] = {}; // the last content read, CR and LF turned into ";"
    uint16_t length = 0;
};
extern DefinitionState definition;

// Puts the definition reader back to its start state.
void reset_definitions();

// Reads the definition file `name` of `directory` into definition.text; returns its length,
// 0 when it cannot be opened.
int read_definition_file(const char *directory, const char *name);

// Runs `template_text` on the file that the link file just read (definition.text) names,
// choosing that file's association first when the command came from Enter. `directory` is
// the link file's own. Returns the template run's result.
int follow_file_link(const char *template_text, const char *directory);

// Fills the command request from the first association line of the configuration file that
// matches the entry and whose conditions hold; sets nothing when none does.
void match_association(const char *name, const char *directory, uint8_t attributes);

// With the configuration reader on a definition line whose key field ends at the current
// character: reads the options, command and title, and when the line's conditions hold for
// an entry of `directory` with `attributes`, puts them into the command request. Returns 1
// when they held.
int apply_definition_line(const char *directory, uint8_t attributes);

// The association key of a name: the up to three characters after its first ".", ending at a
// comma, padded with blanks, in lower case.
void association_key(const char *name, char key[4]);
