// SPDX-License-Identifier: MIT
#include "header_check.h"

#include "../driver/messages.h"
#include "../driver/state.h"
#include "../platform/files.h"

#include <cstring>

enum {
    LZH_BASE = 22,        // a level-0/1 header up to its name
    LEVEL2_MIN = 26,      // a level-2 header with no extension
    ARJ_BASIC_MAX = 2600, // ARJ's largest basic header
    ARJ_MAIN_TYPE = 2,
    // The largest header read whole: a level-2 header's size is 16 bits.
    HEADER_MAX = 65536,
};

static const uint8_t *piece_buf;
static int64_t piece_pos;
static int piece_len;
static bool moved;
static uint8_t header[HEADER_MAX];

static int64_t file_end = -1;

void check_piece(const uint8_t *buf, int64_t pos, int len, int64_t file_size)
{
    file_end = file_size;
    piece_buf = buf;
    piece_pos = pos;
    piece_len = len;
    moved = false;
}

bool check_moved()
{
    return moved;
}

// Reads len bytes at pos into `into`; *got as view gives it.
static const uint8_t *read_at(int64_t pos, int len, uint8_t *into, int *got)
{
    moved = true;
    if (!plat_seek(in_fd, pos))
        fail(ERR_NOT_SFX);
    int n = 1;
    for (*got = 0; *got < len && n > 0; *got += n) {
        n = plat_read(in_fd, into + *got, len - *got);
        if (n < 0)
            fail(ERR_NOT_SFX);
    }
    return into;
}

// Up to len bytes at pos: where the piece holds them, there; else read
// into `into`. *got is the count, less than len only at the end of the
// file. A read that fails tells nothing of the file, and a guess could
// cut a wrong archive.
static inline const uint8_t *view(int64_t pos, int len, uint8_t *into, int *got)
{
    int64_t at = pos - piece_pos;
    if (at >= 0 && at + len <= piece_len) {
        *got = len;
        return piece_buf + at;
    }
    return read_at(pos, len, into, got);
}

// The same, always into out.
static int bytes_at(int64_t pos, uint8_t *out, int len)
{
    int got = 0;
    const uint8_t *p = view(pos, len, out, &got);
    if (p != out)
        memcpy(out, p, static_cast<size_t>(got));
    return got;
}

static uint32_t le16(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}

static uint32_t le32(const uint8_t *p)
{
    return le16(p) | le16(p + 2) << 16;
}

uint32_t crc32_of(uint32_t crc, const uint8_t *p, int len)
{
    crc = ~crc;
    for (int i = 0; i < len; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320U & (0U - (crc & 1U)));
    }
    return ~crc;
}

uint16_t crc16_of(uint16_t crc, const uint8_t *p, int len)
{
    unsigned c = crc;
    for (int i = 0; i < len; i++) {
        c ^= p[i];
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xA001U & (0U - (c & 1U)));
    }
    return static_cast<uint16_t>(c);
}

static bool known_method(const uint8_t *m)
{
    if (m[0] != '-' || m[4] != '-')
        return false;
    char a = static_cast<char>(m[1]);
    char b = static_cast<char>(m[2]);
    char c = static_cast<char>(m[3]);
    if (a == 'l' && b == 'h')
        return (c >= '0' && c <= '7') || c == 'd' || c == 'x';
    if (a == 'l' && b == 'z')
        return c == 's' || c == '4' || c == '5';
    return a == 'p' && b == 'm' && c >= '0' && c <= '2';
}

// The level-2 header held in header[0..size): its extension chain stays
// inside it, and its CRC-16, where an extension carries one, is right.
static bool level2_ok(int size)
{
    int at = LEVEL2_MIN;
    int next = static_cast<int>(le16(header + 24));
    int crc_at = -1;
    while (next != 0) {
        // An extension: its type, its data, the size of the next one.
        if (next < 3 || at + next > size)
            return false;
        if (header[at] == 0 && next >= 5)
            crc_at = at + 1;
        at += next;
        next = static_cast<int>(le16(header + at - 2));
    }
    if (crc_at < 0)
        return true;
    uint16_t want = static_cast<uint16_t>(le16(header + crc_at));
    header[crc_at] = 0;
    header[crc_at + 1] = 0;
    return crc16_of(0, header, size) == want;
}

// The level-0/1 header at h (size bytes, at most 257): the sum of its
// bytes from the method on is its checksum. Summed eight bytes at a time,
// the even and the odd ones in four 16-bit lanes, which 32 words cannot
// overflow: the search over a body of near-valid headers sums one for
// each of them.
static bool checksum_ok(const uint8_t *h, int size)
{
    const uint64_t EVEN = 0x00FF00FF00FF00FFULL;
    uint64_t lanes = 0;
    int i = 2;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        memcpy(&w, h + i, sizeof w);
        lanes += (w & EVEN) + (w >> 8 & EVEN);
    }
    // The four lanes' sum, in the top 16 bits: no partial sum reaches 2^16.
    unsigned sum = static_cast<unsigned>((lanes * 0x0001000100010001ULL) >> 48);
    for (; i < size; i++)
        sum += h[i];
    return (sum & 0xFF) == h[1];
}

// The header at pos, if it is one: where the next member starts (beyond
// the file's end for a member cut short), else -1.
static int64_t member_at(int64_t pos)
{
    int got = 0;
    const uint8_t *h = view(pos, LEVEL2_MIN, header, &got);
    if (got < LZH_BASE || !known_method(h + 2))
        return -1;
    int level = h[20];
    int64_t packed = le32(h + 7);
    if (level == 0 || level == 1) {
        int size = h[0] + 2;
        if (h[0] < 20 || LZH_BASE + h[21] > size)
            return -1;
        h = view(pos, size, header, &got);
        if (got < size || !checksum_ok(h, size))
            return -1;
        return pos + size + packed;
    }
    if (level == 2) {
        int size = static_cast<int>(le16(h));
        if (size < LEVEL2_MIN || bytes_at(pos, header, size) < size || !level2_ok(size))
            return -1;
        return pos + size + packed;
    }
    return -1;
}

// Whether only padding, 00 or 1A, follows pos to the end of the file.
static bool only_padding_from(int64_t pos, int64_t end)
{
    uint8_t buf[4096];
    while (pos < end) {
        int len = end - pos < static_cast<int64_t>(sizeof buf) ? static_cast<int>(end - pos)
                                                               : static_cast<int>(sizeof buf);
        int got = bytes_at(pos, buf, len);
        if (got <= 0)
            return true;
        for (int i = 0; i < got; i++) {
            if (buf[i] != 0x00 && buf[i] != 0x1A)
                return false;
        }
        pos += got;
    }
    return true;
}

Verdict check_lzh(int64_t start)
{
    int64_t end = file_end;
    if (start < 0 || end < 0)
        return CHECK_FAILS;
    // The first member must fit whole; a later one may be cut short by the
    // end of the file, which the archiver will then report.
    int64_t next = member_at(start);
    if (next < 0 || next > end)
        return CHECK_FAILS;
    for (;;) {
        if (next >= end)
            return CHECK_REACHES_END;
        uint8_t mark = 0;
        if (bytes_at(next, &mark, 1) < 1)
            return CHECK_REACHES_END;
        if (mark == 0)
            return only_padding_from(next + 1, end) ? CHECK_REACHES_END : CHECK_ENDS_AT_MARK;
        next = member_at(next);
        if (next < 0)
            return CHECK_FAILS;
    }
}

Verdict check_arj(int64_t start)
{
    uint8_t head[4];
    if (start < 0 || bytes_at(start, head, 4) < 4 || head[0] != 0x60 || head[1] != 0xEA)
        return CHECK_FAILS;
    int basic = static_cast<int>(le16(head + 2));
    if (basic < 30 || basic > ARJ_BASIC_MAX)
        return CHECK_FAILS;
    if (bytes_at(start + 4, header, basic + 4) < basic + 4)
        return CHECK_FAILS;
    if (crc32_of(0, header, basic) != le32(header + basic) || header[6] != ARJ_MAIN_TYPE)
        return CHECK_FAILS;
    return CHECK_REACHES_END;
}

bool arj_descriptor_before(int64_t header_pos)
{
    uint8_t d[8];
    if (header_pos < 8 || bytes_at(header_pos - 8, d, 8) < 8)
        return false;
    uint32_t type = le16(d);
    uint32_t same = le16(d + 2);
    if (type < 1 || type > 3 || (same != type && same != 0xABC0))
        return false;
    uint32_t crc = 0;
    for (int64_t pos = 0; pos < header_pos - 8;) {
        int64_t left = header_pos - 8 - pos;
        int len = left < HEADER_MAX ? static_cast<int>(left) : HEADER_MAX;
        int got = bytes_at(pos, header, len);
        if (got <= 0)
            return false;
        crc = crc32_of(crc, header, got);
        pos += got;
    }
    return crc == le32(d + 4);
}

const char *archive_extension(int64_t header_pos)
{
    uint8_t m[5] = {};
    bytes_at(header_pos, m, 5);
    if (m[0] == 0x60 && m[1] == 0xEA)
        return ".ARJ";
    if (m[3] == 'l' && m[4] == 'z')
        return ".LZS";
    if (m[3] == 'p' && m[4] == 'm')
        return ".PMA";
    return ".LZH";
}
