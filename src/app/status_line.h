// The status line's message: its first byte tells the row's state (0 out of date, 1 drawn,
// anything else the first character of a message that stays until the next key).
#pragma once

constexpr int STATUS_MESSAGE_SIZE = 80;
extern char status_message[STATUS_MESSAGE_SIZE];
