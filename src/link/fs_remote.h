// The remote branches of the file-access layer: each call is one link request to the link
// server. Paths keep their leading "*"; results are 0 for success and 1 for failure.
#pragma once

#include <cstdint>

#include "palmtop/dos.h"

int remote_find_first(const char* path, uint8_t attributes, FindData* record);
int remote_find_next(FindData* record, const char* directory, uint16_t position);
int remote_open(uint16_t* handle, const char* path);
int remote_create(uint16_t* handle, const char* path);
int remote_close(uint16_t handle);
int remote_read(uint16_t handle, void* buffer, uint16_t count, uint16_t* count_read,
                uint8_t keep);
int remote_write(uint16_t handle, const void* buffer, uint16_t count, uint8_t keep);
int remote_rename(const char* old_path, const char* new_path);
int remote_set_attributes(const char* path, uint8_t attributes);
int remote_set_time(const char* path, uint16_t date, uint16_t time);
int remote_mkdir(const char* path);
int remote_seek(uint16_t handle, uint32_t position);
