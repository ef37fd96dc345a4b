// SPDX-License-Identifier: MIT
// Test inputs assembled byte by byte: stubs of each kind, archive-like
// bodies, and the text conversions the expected output needs.
#ifndef SFXTAIL_TEST_FIXTURES_H
#define SFXTAIL_TEST_FIXTURES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// UTF-8 to Shift-JIS (CP932), for writing expectations readably.
std::string sjis(const std::string &utf8);
// And back, for reading the tool's own bytes.
std::string from_sjis(const std::string &bytes);
// Every LF as CR LF, as the tool's console writes it.
std::string crlf(const std::string &text);
// Both: the bytes the tool prints for a text.
std::string T(const std::string &utf8);

// The names in a folder, "." and ".." left out.
std::vector<std::string> dir_entries(const std::string &dir);

// Copies bytes into image at off, growing it with zeros as needed.
void put(std::string &image, size_t off, const std::string &bytes);
std::string zeros(size_t n);
// Deterministic pseudo-random bytes that never hold '-' or 0x60, so no
// archive header pattern can appear in them by chance.
std::string noise(size_t n, uint32_t seed);

enum { DOS_STUB_SIZE = 1024, ARJ_STUB_SIZE = 1024 };
extern const char DOS_ID_TEXT[]; // the DOS stub's identification text

// "MZ", the identification text (the LHA signature and more) at 36, zeros
// up to size. The one place a DOS-style stub is assembled: scripts get it
// through `sfxkit dos-stub`.
std::string dos_stub(size_t size = DOS_STUB_SIZE, const std::string &id = DOS_ID_TEXT);
// "MZ" and "RJSX" at 28, zeros up to size.
std::string arj_stub(size_t size = ARJ_STUB_SIZE);

struct WinStub {
    int variant = 1; // 1: mark 1A 01, Run at 664; 2: 5C 02, Run at 854
    uint16_t search_start = 0x5000;
    std::string title; // empty: unset
    std::string run;   // empty: unset
    std::string version = "2.01";
    size_t version_at = 0x400; // where "LZH " of the version pattern stands
    size_t size = 0x5000;      // the stub's length (the archive follows)
};
// "MZ", the variant mark, "LHA's SFX " with a NUL at 36, the search start
// at 512, Title at 516, Run, and the version pattern and text.
std::string win_stub(const WinStub &w);
// The version pattern with any-byte positions filled, without the text.
std::string version_mark();

// An LZH-like body: a level-0 style header start "xx-lh5-" and noise.
std::string lzh_body(size_t n, uint32_t seed = 1);
// An ARJ-like body: 60 EA, size 0x2A 00, first header size 30, noise.
std::string arj_body(size_t n, uint32_t seed = 1);

#endif
