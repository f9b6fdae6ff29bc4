// Links and anchors of the viewer: the checks the page scan makes on every anchor line,
// following a link, going back through the link history, and the anchor searches that the
// next page draw resolves.
#pragma once

#include <cstdint>

// Checks an anchor line that starts at text[p] against the search in progress. r is the
// row's index from the start of the scan's current page, a its absolute row, and
// no_row_shown tells whether the scan has yet to show a row.
void anchor_checks(const char *text, uint16_t p, uint16_t r, bool no_row_shown, uint16_t a);

// Takes the target of a link line (text after the link tag up to the next quotation mark)
// as the page's current link, unless the page already has one.
void take_link_target(const char *line);

// Enter: follows the page's current link, keeping the place left in the link history.
void follow_link();

// Space, Backspace: returns to the file and row of the newest link history entry.
void go_back();

// F9: shows the nearest anchor line above the first row shown.
void previous_anchor();

// F10: shows the first anchor line below the first row shown.
void next_anchor();

// A typed character: shows the first name line of the file named by it.
void jump_to_anchor(char name);
