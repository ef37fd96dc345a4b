// SPDX-License-Identifier: MIT
// The self-extractors told by marks of their own, and the archive behind
// any other stub. Each kind leaves the input position where the proven
// search for its archive starts (extract.h).
#include "../driver/console.h"
#include "../driver/messages.h"
#include "../driver/state.h"
#include "../extract/extract.h"
#include "../extract/header_check.h"
#include "../platform/files.h"
#include "inspect.h"
#include "stub_read.h"

#include <cstring>

enum {
    HEAD_SIZE = 96,   // the first bytes, where most marks stand
    TEXT_MAX = 80,    // the longest identification text shown
    LHARC_COM_AT = 6, // LHarc's text in a .COM, behind its jump
    LARC_AT = 0x20E,
    LH2_DESC_AT = 0xE6, // LH/2's module description: a length, the text
    NE_TARGET_OS = 0x36,
    OS2 = 1,
    PE_SECTION_SIZE = 40,
    MAX_SECTIONS = 96, // more than any real image holds
};

static uint8_t head[HEAD_SIZE];
static int head_len;

static uint32_t le16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

// A field of the first bytes, which read as 0 past the file's end.
static uint32_t h16(int at)
{
    return le16(head + at);
}

static uint32_t le32(const uint8_t *p)
{
    return le16(p) | le16(p + 2) << 16;
}

static uint64_t le64(const uint8_t *p)
{
    return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32;
}

// len bytes at pos, zeros for any the file does not hold; the count held.
static int read_at(int64_t pos, uint8_t *buf, int len)
{
    memset(buf, 0, static_cast<size_t>(len));
    stub_seek(pos);
    int got = 0;
    for (int n = 1; got < len && n > 0; got += n)
        n = stub_read(buf + got, len - got);
    return got;
}

static bool starts(const uint8_t *p, const char *text)
{
    return memcmp(p, text, strlen(text)) == 0;
}

// The stub's own text at pos: up to a control byte or the '$' that ends a
// DOS text, at most TEXT_MAX bytes; empty unless it begins with `mark`.
static bool text_at(int64_t pos, const char *const *marks, char *text)
{
    uint8_t buf[TEXT_MAX];
    read_at(pos, buf, TEXT_MAX);
    text[0] = '\0';
    for (const char *const *m = marks; *m != nullptr; m++) {
        if (!starts(buf, *m))
            continue;
        int len = 0;
        while (len < TEXT_MAX && buf[len] >= 0x20 && buf[len] != '$' && buf[len] != 0x7F) {
            text[len] = static_cast<char>(buf[len]);
            len++;
        }
        text[len] = '\0';
        return true;
    }
    return false;
}

static const char *const LHARC_TEXTS[] = {"LHarc's SFX ", "SFX of LHarc", "LHARC SFX", nullptr};
static const char *const LARC_TEXTS[] = {"SFX by LARC", nullptr};

// The identification line of a kind with a text of its own, and the start.
static SfxType identified(const char *text, int64_t start)
{
    con_name("%s is %s\n", in_name, text);
    stub_seek(start);
    return SFX_PROVEN_LZH;
}

static SfxType named(const char *what, int64_t start)
{
    con_name("%s is %s\n", in_name, what);
    stub_seek(start);
    return SFX_PROVEN_LZH;
}

// The MZ image's size: pages of 512 bytes, the last one e_cblp long (a
// full page where that is 0).
static int64_t mz_size()
{
    int64_t pages = h16(4);
    int64_t last = h16(2);
    if (pages == 0)
        return 0;
    return last == 0 ? pages * 512 : (pages - 1) * 512 + last;
}

// The end of a PE image's sections: where an overlay begins.
static int64_t pe_overlay(int64_t pe)
{
    uint8_t coff[24];
    read_at(pe, coff, 24);
    int sections = static_cast<int>(le16(coff + 6));
    if (sections > MAX_SECTIONS)
        sections = MAX_SECTIONS;
    int64_t table = pe + 24 + le16(coff + 20);
    int64_t end = 0;
    for (int i = 0; i < sections; i++) {
        uint8_t s[PE_SECTION_SIZE];
        read_at(table + static_cast<int64_t>(i) * PE_SECTION_SIZE, s, PE_SECTION_SIZE);
        int64_t at = static_cast<int64_t>(le32(s + 20)) + le32(s + 16);
        if (at > end)
            end = at;
    }
    return end;
}

// The end of an NE image's segments and resources.
static int64_t ne_end(int64_t ne)
{
    uint8_t h[64];
    read_at(ne, h, 64);
    int shift = static_cast<int>(le16(h + 0x32) & 15);
    int segments = static_cast<int>(le16(h + 0x1C));
    if (segments > 254)
        segments = 254;
    int64_t end = 0;
    for (int i = 0; i < segments; i++) {
        uint8_t s[8];
        read_at(ne + le16(h + 0x22) + static_cast<int64_t>(i) * 8, s, 8);
        int64_t length = le16(s + 2) == 0 ? 65536 : le16(s + 2);
        int64_t at = (static_cast<int64_t>(le16(s)) << shift) + length;
        if (le16(s) != 0 && at > end)
            end = at;
    }
    // Resources: a shift, then per type an id (0 ends), a count, four
    // bytes, and per resource an offset and a length in shifted units.
    int64_t pos = ne + le16(h + 0x24);
    int64_t limit = ne + le16(h + 0x26);
    uint8_t r[12];
    read_at(pos, r, 2);
    int rshift = static_cast<int>(le16(r) & 31);
    pos += 2;
    while (pos + 8 <= limit) {
        read_at(pos, r, 8);
        if (le16(r) == 0)
            break;
        int count = static_cast<int>(le16(r + 2));
        pos += 8;
        for (int i = 0; i < count && pos + 12 <= limit; i++, pos += 12) {
            read_at(pos, r, 12);
            int64_t at = static_cast<int64_t>(le16(r) + le16(r + 2)) << rshift;
            if (at > end)
                end = at;
        }
    }
    return end;
}

// The end of an ELF file's sections and of its table of them; 0 where
// the table is not inside the file.
static int64_t elf_end(int64_t file_size)
{
    bool wide = head[4] == 2;
    auto size = static_cast<uint64_t>(file_size);
    uint64_t table = wide ? le64(head + 0x28) : le32(head + 0x20);
    uint64_t entry = h16(wide ? 0x3A : 0x2E);
    uint64_t count = h16(wide ? 0x3C : 0x30);
    if (entry < (wide ? 0x40U : 0x28U) || table > size || count * entry > size - table)
        return 0;
    uint64_t end = table + count * entry;
    for (uint64_t i = 0; i < count; i++) {
        uint8_t s[0x28];
        read_at(static_cast<int64_t>(table + i * entry), s, wide ? 0x28 : 0x18);
        const uint32_t NOBITS = 8;
        uint64_t at = wide ? le64(s + 0x18) : le32(s + 0x10);
        uint64_t len = wide ? le64(s + 0x20) : le32(s + 0x14);
        if (le32(s + 4) != NOBITS && at <= size && len <= size - at && at + len > end)
            end = at + len;
    }
    return static_cast<int64_t>(end);
}

// PMarc's pseudo-header: its size, a checksum, "-pms-" and a packed size
// that covers the extractor; the archive follows it.
static bool pmarc(int64_t *start)
{
    // Its size must cover the fields it gives, the packed size among them,
    // as a level-0 header's does.
    if (head_len < 22 || !starts(head + 2, "-pms-") || head[0] < 20)
        return false;
    uint8_t h[257];
    int size = head[0] + 2;
    read_at(0, h, size);
    uint8_t sum = 0;
    for (int i = 2; i < size; i++)
        sum = static_cast<uint8_t>(sum + h[i]);
    if (sum != h[1])
        return false;
    *start = size + static_cast<int64_t>(le32(h + 7));
    return true;
}

// Where the search behind an image starts: its end, or 0 where the end
// the headers give lies beyond the file (a damaged or a foreign header).
static SfxType from_image_end(int64_t end)
{
    int64_t size = plat_file_size(in_fd);
    stub_seek(end <= size ? end : 0);
    return SFX_UNKNOWN_STUB;
}

// The .COM kinds, told by their text or their pseudo-header, an ELF, and
// anything else, whose search starts at 0.
static SfxType detect_not_mz()
{
    char text[TEXT_MAX + 1];
    int64_t start = 0;
    if ((head[0] == 0xE9 || head[0] == 0xEB) && text_at(LHARC_COM_AT, LHARC_TEXTS, text))
        return identified(text, LHARC_COM_AT + static_cast<int64_t>(strlen(text)));
    if (text_at(LARC_AT, LARC_TEXTS, text))
        return identified(text, LARC_AT + static_cast<int64_t>(strlen(text)));
    if (pmarc(&start))
        return named("PMarc's SFX", start);
    if (starts(head, "\x7f"
                     "ELF"))
        return from_image_end(elf_end(plat_file_size(in_fd)));
    return from_image_end(0);
}

// A PE image: ExpLZH's stub by the mark its overlay begins with.
static SfxType detect_pe(int64_t pe)
{
    int64_t image = pe_overlay(pe);
    uint8_t mark[8];
    read_at(image, mark, 8);
    if (memcmp(mark, "DECLHA3", 8) == 0 || starts(mark, "DECLHA3U"))
        return named("ExpLZH's SFX", image + 8);
    return from_image_end(image);
}

// An NE image: LH/2's stub by its target system and its description.
static SfxType detect_ne(int64_t ne)
{
    uint8_t os = 0;
    read_at(ne + NE_TARGET_OS, &os, 1);
    uint8_t desc[6];
    read_at(LH2_DESC_AT, desc, 6);
    int64_t end = ne_end(ne);
    if (os == OS2 && desc[0] >= 5 && starts(desc + 1, "LH/2 "))
        return named("LH/2's SFX", end > 0 ? end : mz_size());
    return from_image_end(end > 0 ? end : mz_size());
}

SfxType detect_other_kind(bool mz)
{
    head_len = read_at(0, head, HEAD_SIZE);
    if (!mz)
        return detect_not_mz();

    // The earlier LHA texts, where the LHA stub's signature stands, with
    // the identification text at 36 as there.
    for (int at = 16; at < HEAD_SIZE; at++) {
        bool lha = at + 10 <= HEAD_SIZE && starts(head + at, "LHa's SFX ");
        bool lh = at + 9 <= HEAD_SIZE && starts(head + at, "LH's SFX ");
        if (lha || lh)
            return identify_earlier_lha();
    }
    char text[TEXT_MAX + 1];
    for (int at = 37; at <= 38; at++) {
        if (text_at(at, LHARC_TEXTS, text))
            return identified(text, mz_size());
    }

    int64_t next = le32(head + 0x3C);
    uint8_t sig[4];
    read_at(next, sig, 4);
    if (next >= 0x40 && memcmp(sig, "PE\0\0", 4) == 0)
        return detect_pe(next);
    if (next >= 0x40 && starts(sig, "NE"))
        return detect_ne(next);
    return from_image_end(mz_size());
}

int64_t find_behind_unknown_stub()
{
    int64_t arj = -1;
    int64_t lzh = find_proven_lzh_and_arj(&arj);
    // Only an ARJ archive before the LZH one is taken.
    if (lzh >= 0 && arj >= lzh)
        arj = -1;
    if (lzh < 0 && arj < 0)
        return -1;
    bool is_arj = arj >= 0 && (lzh < 0 || arj < lzh);
    int64_t header = is_arj ? arj : lzh;
    if (is_arj && arj_descriptor_before(header))
        con_name("%s is ARJ's SFX\n", in_name);
    else
        con_name(is_arj ? "%s holds an ARJ archive behind an unknown stub\n"
                        : "%s holds an LZH archive behind an unknown stub\n",
                 in_name);
    return header;
}
