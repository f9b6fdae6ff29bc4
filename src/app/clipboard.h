// Clipboard exchange with the other palmtop applications through the System Manager's
// clipboard, in its "TEXT" representation: the program writes paths and texts there, and
// follows the path lines and queues the command lines that others leave in it.
#pragma once

// Replaces the clipboard's contents by the text (its NUL not included). Nothing changes when
// the clipboard cannot be opened, for instance while another application holds it.
void write_clipboard_text(const char *text);

// Reads the clipboard's text and acts on its lines, from the first, until one of them queues
// a command:
//   [!][*]d:\path\name  goes to the directory, the cursor returning to the name; with "!" the
//                       named file is opened by the next idle event. Without "!" the line is
//                       ignored when it names the directory already shown, the response file
//                       RES_TXT.$$$, or while paths are not followed (follow_clipboard_paths).
//   `template           queues the template as the command for the next idle event.
// Any other line is ignored. Clears clipboard_scan_pending.
void scan_clipboard();
