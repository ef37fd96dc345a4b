// SPDX-License-Identifier: MIT
// Byte-pattern matcher that finds the first occurrence of a pattern in a
// stream fed to it in pieces. A pattern is a list of elements: a byte value
// 0..255, PAT_ANY for any byte, pat_range(lo, hi) for any byte from lo to
// hi, PAT_END after the last one; it holds 1 to MAX_PATTERN elements before
// PAT_END. A text pattern is a NUL-terminated string whose NUL ends it.
//
// The state is a bit set: bit k is set when the last k+1 bytes matched the
// first k+1 elements. Every byte may start a match, so no occurrence is
// passed over, also none that overlaps a partial match. The caller owns
// the state (0 before the first byte) and keeps it from piece to piece, so
// a match may straddle pieces.
#ifndef SFXTAIL_PATTERN_H
#define SFXTAIL_PATTERN_H

#include <cstdint>

enum { PAT_ANY = 256, PAT_END = 512, PAT_RANGE = 0x10000, MAX_PATTERN = 64 };

// The element that takes every byte from lo to hi (0 <= lo <= hi <= 255).
constexpr int pat_range(int lo, int hi) noexcept
{
    return PAT_RANGE | lo << 8 | hi;
}

// Steps one byte; true when the pattern is complete with it.
bool match_step(const int *pattern, uint64_t &state, uint8_t byte);
bool match_step(const char *pattern, uint64_t &state, uint8_t byte);

// Steps buf[0..len) in order, as match_step byte by byte would, and leaves
// the state as that would; the index of the first completing byte, or -1.
int match_scan(const int *pattern, uint64_t &state, const uint8_t *buf, int len);

// Whether the match that starts at buf[start] is the one wanted.
typedef bool (*MatchAccept)(int start, void *ctx);

// Where in buf[0..len) the first match that lies wholly inside it starts,
// or -1; no state. With accept, the first match that it takes: each one
// it refuses is passed over without starting the search afresh, which
// costs little even where matches are many.
int match_find(const int *pattern, const uint8_t *buf, int len, MatchAccept accept = nullptr,
               void *ctx = nullptr);

#endif
