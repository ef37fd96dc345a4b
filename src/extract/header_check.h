// SPDX-License-Identifier: MIT
// Whether a place where a header pattern matched begins a real archive.
// Used for the stubs whose archive is found by its headers, never for the
// LHA and RJSX stubs, whose search takes the first place the pattern fits.
//
// An LZH header passes when its method is one this tool knows, its own
// check holds (level 0 and 1: the size, the checksum, a name inside the
// header; level 2: the CRC-16 where it carries one, an extension chain
// inside the header), it and its packed data fit in the file, and the walk
// from member to member ends at an end mark (00) or at the end of the
// file. An ARJ main header passes when its CRC-32 is right and its file
// type is 2.
#ifndef SFXTAIL_HEADER_CHECK_H
#define SFXTAIL_HEADER_CHECK_H

#include <cstdint>

enum Verdict {
    CHECK_FAILS,
    // The walk ends at an end mark that more than padding (00, 1A) follows:
    // an archive of the stub's own, such as a help text, may come first.
    CHECK_ENDS_AT_MARK,
    // The walk reaches the end of the file, or an end mark that only
    // padding follows.
    CHECK_REACHES_END,
};

// The search's current piece: buf[0..len) holds the file's bytes from
// pos, so that most checks need no read; and the file's size, asked once
// per search. A check that reads moves the input position; check_moved()
// tells the search so.
void check_piece(const uint8_t *buf, int64_t pos, int len, int64_t file_size);
bool check_moved();

Verdict check_lzh(int64_t start);
Verdict check_arj(int64_t start);

// Whether the 8 bytes before an ARJ main header at `header` are the
// descriptor that ARJ 3.x stubs carry: a type word 1..3, a word equal to it
// (or 0xABC0), and the CRC-32 of everything before them.
bool arj_descriptor_before(int64_t header);

// The output's extension for the archive whose first header is at
// `header`: ".ARJ", ".LZS" for -lz, ".PMA" for -pm, else ".LZH".
const char *archive_extension(int64_t header);

// The CRC-32 (ARJ's, the zlib one) and the CRC-16 (LHA's) of a block,
// each continuing from crc.
uint32_t crc32_of(uint32_t crc, const uint8_t *p, int len);
uint16_t crc16_of(uint16_t crc, const uint8_t *p, int len);

#endif
