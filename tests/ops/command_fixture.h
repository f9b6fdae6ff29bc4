// A prepared model for the command layer's tests: drives C and D, the active window on
// C:\DOC (REPORT.TXT, NOEXT, SUB and a few more) and the other window on D:\, the command
// layer's state at its start values, and look-ups of what a command left behind: the
// clipboard's text and the keys it queued.
#pragma once

#include <strings.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/objects.h"
#include "app/prompts.h"
#include "lists/window_fixture.h"
#include "ops/command_line.h"
#include "ops/definitions.h"
#include "ops/report.h"
#include "ops/runner.h"
#include "ops/templates.h"
#include "palmtop/machine.h"
#include "palmtop/palmtop.h"

class CommandFixture : public WindowFixture {
  protected:
    void SetUp() override {
        WindowFixture::SetUp();
        reset_runner();
        reset_command_line();
        reset_templates();
        reset_definitions();
        reset_prompts();
        reset_object_state();
        make_dir("c/DOC/SUB");
        write_file("c/DOC/REPORT.TXT", "report");
        write_file("c/DOC/NOEXT", "n");
        write_file("c/DOC/LETTER.DOC", "letter");
        make_dir("d/X");
        std::strcpy(config_path, "C:\\_DAT\\KELVAR.ENV");
        open_pair("C:\\DOC", "D:\\", 1);
        ASSERT_STREQ(current_path, "C:\\DOC");
        // Drawing the cursor put its path on the clipboard; the tests read what commands
        // put there.
        clip_reset();
    }

    // The clipboard's "TEXT", or "<none>".
    static std::string clipboard() {
        uint16_t index = 0, size = 0;
        if (clip_open() != 0) return "<none>";
        std::string text = "<none>";
        if (clip_find("TEXT", &index, &size) == 0) {
            text.assign(size, 0);
            clip_read(index, text.data(), size);
        }
        clip_close();
        return text;
    }
    // The key words queued in the keyboard buffer, oldest first; the buffer is emptied.
    static std::vector<uint16_t> queued_keys() {
        std::vector<uint16_t> keys;
        int taken = 1;
        while (true) {
            uint16_t key = keyboard_take_word(&taken);
            if (!taken) break;
            keys.push_back(key);
        }
        app.key_stuffed = 0;
        return keys;
    }
    // Is there an entry at this place below the root, in any letter case (the palmtop
    // creates host names in lower case)?
    bool present(const std::string &relative) const {
        std::filesystem::path path = host(relative);
        if (!std::filesystem::exists(path.parent_path())) return false;
        for (const auto &entry : std::filesystem::directory_iterator(path.parent_path()))
            if (strcasecmp(entry.path().filename().c_str(), path.filename().c_str()) == 0)
                return true;
        return false;
    }
    static int slot_named(const char *name) {
        for (int slot = active_window.first_slot; slot < active_window.end_slot; ++slot)
            if (std::strcmp(file_entries[slot].name, name) == 0) return slot;
        return -1;
    }
    // Puts the cursor on the entry with this name.
    static void cursor_on(const char *name) {
        int slot = slot_named(name);
        ASSERT_GE(slot, 0) << name;
        active_window.cursor = int16_t(slot);
        // A re-read puts the cursor back where the history remembers it.
        navigation.history[0].cursor_offset = uint16_t(slot - active_window.first_slot);
    }
    // Runs a template for an entry of the active window.
    static int run_for(const char *template_text, const char *name) {
        int slot = slot_named(name);
        uint8_t attributes = slot >= 0 ? file_entries[slot].attributes : 0;
        return run_template(template_text, name, resolved_path, attributes, "");
    }
    // Runs one command line with the given options.
    static int run_line(const char *line, const char *options = "") {
        std::strcpy(command_request.options, options);
        char buffer[COMMAND_LINE_SIZE] = {};
        std::strncpy(buffer, line, COMMAND_LINE_SIZE - 1);
        return run_command_line(buffer, 0);
    }
    // Marks entries of the active window and takes them into the marked list.
    void mark(const std::vector<const char *> &names) {
        marked_list.count = 0;
        std::strcpy(marked_list.marks_dir, resolved_path);
        for (const char *name : names) {
            int slot = slot_named(name);
            ASSERT_GE(slot, 0) << name;
            file_entries[slot].attributes |= ATTR_MARK;
            int i = marked_list.count++;
            std::strcpy(marked_list.names[i], name);
            marked_list.attributes[i] = file_entries[slot].attributes;
            marked_list.extra_refs[i] = 0;
        }
    }
    static std::vector<std::string> marked_names() {
        std::vector<std::string> names;
        for (int i = 0; i < marked_list.count; ++i)
            names.push_back(marked_list.names[i]);
        return names;
    }
};
