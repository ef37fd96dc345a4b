// SPDX-License-Identifier: MIT
// Finding the first archive header and copying the archive out.
#ifndef SFXTAIL_EXTRACT_H
#define SFXTAIL_EXTRACT_H

#include <cstdint>

// A run starts with nothing known of the input's holes.
void extract_start();
// Both search from the current input position and write out_name; they
// return after a complete copy, and every failure ends the run.
void extract_lzh();
void extract_arj();

// For the stubs whose archive its headers prove (header_check.h): the first
// proven header from the current input position (for ARJ, one that starts
// before `before`), or -1; the position is then anywhere. extract_at
// copies out from a header so found.
int64_t find_proven_lzh();
int64_t find_proven_arj(int64_t before = INT64_MAX);
// The first proven LZH header, as find_proven_lzh; and in the same pass
// over the file, *arj: the first proven ARJ header among the bytes that
// pass read (all those before the LZH header it returns), or -1.
int64_t find_proven_lzh_and_arj(int64_t *arj);
void extract_at(int64_t header_start);

#endif
