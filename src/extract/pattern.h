// Forward-only byte-pattern matcher. A pattern is a list of elements:
// a byte value 0..255, PAT_ANY for any byte, PAT_END after the last one.
// A text pattern is a NUL-terminated string whose NUL ends it.
// The caller owns the match count (0 before the first byte) and keeps it
// from piece to piece, so a match may straddle pieces.
#ifndef SFXTAIL_PATTERN_H
#define SFXTAIL_PATTERN_H

#include <cstdint>

enum { PAT_ANY = 256, PAT_END = 512 };

// Steps one byte; true when the pattern is complete with it. A mismatch
// resets the count, and the byte that broke the match does not start a
// new one.
bool match_step(const int *pattern, int &count, uint8_t byte);
bool match_step(const char *pattern, int &count, uint8_t byte);

// Steps buf[0..len) in order, as match_step byte by byte would; the index
// of the completing byte, or -1.
int match_scan(const int *pattern, int &count, const uint8_t *buf, int len);

#endif
