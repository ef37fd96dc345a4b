// SPDX-License-Identifier: MIT
// Reads of the stub by position. A read that fails tells nothing about the
// stub, so it ends the run as an input that is no self-extractor does, with
// code 11, rather than pass for the end of the input or for zeros in a
// field: either would move the search start and cut a wrong archive.
#ifndef SFXTAIL_STUB_READ_H
#define SFXTAIL_STUB_READ_H

#include <cstdint>

// Sets the input position; a failure ends the run.
void stub_seek(int64_t pos);
// Reads len bytes from the current position, however few each read of the
// system returns: the count read, less than len only at the end of the
// input; a failure ends the run.
int stub_read(uint8_t *buf, int len);
// Both: len bytes at pos.
int stub_read_at(int64_t pos, uint8_t *buf, int len);

#endif
