// The link's settings record.
#include "link/link_settings.h"

LinkSettings link_settings;

uint32_t progress_count = 0;
