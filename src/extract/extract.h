// SPDX-License-Identifier: MIT
// Finding the first archive header and copying the archive out.
#ifndef SFXTAIL_EXTRACT_H
#define SFXTAIL_EXTRACT_H

// A run starts with nothing known of the input's holes.
void extract_start();
// Both search from the current input position, write out_name and return
// 1 after a complete copy; every failure ends the run.
int extract_lzh();
int extract_arj();

#endif
