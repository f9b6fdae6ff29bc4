// Clipboard exchange with the other palmtop applications through the System Manager's
// clipboard, in its "TEXT" representation.
#pragma once

// Replaces the clipboard's contents by the text (its NUL not included). Nothing changes when
// the clipboard cannot be opened, for instance while another application holds it.
void write_clipboard_text(const char *text);
