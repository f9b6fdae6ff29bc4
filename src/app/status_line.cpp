// The status line's message buffer.
#include "app/status_line.h"

char status_message[STATUS_MESSAGE_SIZE] = {};
