// SPDX-License-Identifier: MIT
// Finding the first archive header and copying the archive out.
#ifndef SFXTAIL_EXTRACT_H
#define SFXTAIL_EXTRACT_H

// A run starts with nothing known of the input's holes.
void extract_start();
// Both search from the current input position and write out_name; they
// return after a complete copy, and every failure ends the run.
void extract_lzh();
void extract_arj();

#endif
