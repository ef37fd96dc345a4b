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

// ---- The kinds told by their own marks, and archives that prove
// themselves by their headers (src/extract/header_check.h).

uint16_t lha_crc16(const std::string &bytes);
uint32_t arj_crc32(const std::string &bytes);
// One LZH member, data stored as given: a level-0 header (size, checksum,
// method, sizes, time, name, the data's CRC-16) or a level-2 one (its
// header CRC and the name in extensions).
std::string lzh_member(const std::string &method, const std::string &name,
                       const std::string &data, int level = 0);
// Members of a few bytes each and the end mark.
std::string lzh_archive(const std::string &method = "-lh0-", int level = 0);
// An ARJ main header (file type 2, a right CRC-32) and the end header.
std::string arj_archive();
// Data in LArc's -lz5- form with every byte a literal.
std::string lz5_literals(const std::string &data);
// Data in PMarc's -pm2- form with every byte a literal.
std::string pm2_literals(const std::string &data);

// Stubs of each kind; the archive is appended at the stub's end.
std::string lharc_com_stub();                     // 1263 bytes, text at 6
std::string lharc_exe_stub(size_t text_at = 37);  // MZ size 2048
std::string declha_stub(bool unicode);            // PE, overlay at 0x6000
std::string lh2_stub();                           // NE for OS/2, ends at 0x1800
std::string larc_stub();                          // 594 bytes, text at 0x20E
std::string pmarc_stub(size_t extractor = 1500);  // the pseudo-header and code
// An ELF stub of arj a -je's layout: its sections end at its end; the ARJ
// descriptor (type, type, CRC-32 of the stub) is appended by arj_sfx.
std::string elf_stub(size_t size = 4096);
std::string arj_descriptor(const std::string &stub, int type = 2);
// A PE image whose last section ends at `end`, sections in any order.
std::string pe_stub(size_t end = 0x3000);

#endif
