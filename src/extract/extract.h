// SPDX-License-Identifier: MIT
// Finding the first archive header and copying the archive out.
#ifndef SFXTAIL_EXTRACT_H
#define SFXTAIL_EXTRACT_H

#include <cstdint>

// Both search from the current input position, write out_name and return
// 1 after a complete copy; every failure ends the run.
int extract_lzh();
int extract_arj();

// For the stubs whose archive its headers prove (header_check.h): the first
// proven header from the current input position (for ARJ, one that starts
// before `before`), or -1; the position is then anywhere. extract_at
// copies out from a header so found.
int64_t find_proven_lzh();
int64_t find_proven_arj(int64_t before = INT64_MAX);
int extract_at(int64_t header_start);

#endif
