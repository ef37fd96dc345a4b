// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <iconv.h>
#include <stdexcept>

// Converts the whole text in one iconv call and throws rather than return a partial result, both
// when iconv lacks the charset pair and when the input is not valid in the source charset.
static std::string convert(const char *to, const char *from, const std::string &text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv: no ") + from + " to " + to);
    std::string in = text;
    // Three output bytes per input byte cover the worst growth here: a half-width katakana is one
    // byte in CP932 and three in UTF-8.
    std::string out(in.size() * 3 + 16, '\0');
    char *ip = in.data();
    char *op = out.data();
    size_t il = in.size();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    // Closed before the result is checked, so the throw below does not leak the descriptor.
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        throw std::runtime_error(std::string("iconv: not valid ") + from + ": " + text);
    // iconv has counted ol down to the space left over; taking it off drops the unused tail.
    out.resize(out.size() - ol);
    return out;
}

std::string sjis(const std::string &utf8)
{
    return convert("CP932", "UTF-8", utf8);
}

std::string from_sjis(const std::string &bytes)
{
    return convert("UTF-8", "CP932", bytes);
}

// Puts a CR before each LF without looking at what precedes it, so text that already has CRLF
// would come out as CR CR LF.
std::string crlf(const std::string &text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

std::string T(const std::string &utf8)
{
    return sjis(crlf(utf8));
}

// A folder that cannot be opened gives an empty list, just like an empty one. The names come in
// readdir's order, unsorted.
std::vector<std::string> dir_entries(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Overwrites bytes in place and never shrinks the image. Where the write ends past the image, the
// gap is filled with zeros: two bytes put at 12 in a 10-byte image give 14 bytes, with 10 and 11
// zero.
void put(std::string &image, size_t off, const std::string &bytes)
{
    if (image.size() < off + bytes.size())
        image.resize(off + bytes.size(), '\0');
    image.replace(off, bytes.size(), bytes);
}

std::string zeros(size_t n)
{
    return std::string(n, '\0');
}

// A xorshift generator: the same n and seed give the same bytes on each run, so images built from
// it are repeatable.
std::string noise(size_t n, uint32_t seed)
{
    std::string out(n, '\0');
    // The + 1 keeps seed 0 from starting the state at zero, where xorshift would stay for good.
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        char c = static_cast<char>(x >> 24);
        // Without '-' and 0x60 the noise can hold neither a "-lh5-" style method mark nor the
        // first byte of an ARJ header, so a search finds just the marks placed on purpose.
        if (c == '-' || c == '\x60')
            c = '+';
        out[i] = c;
    }
    return out;
}

const char DOS_ID_TEXT[] = "LHA's SFX 2.13L test stub";

std::string dos_stub(size_t size, const std::string &id)
{
    std::string s = zeros(size);
    put(s, 0, "MZ");
    put(s, 36, id);
    return s;
}

std::string arj_stub(size_t size)
{
    std::string s = zeros(size);
    put(s, 0, "MZ");
    put(s, 28, "RJSX");
    return s;
}

std::string version_mark()
{
    return std::string("LZH SFX 2.xx") + "\x8f\x91\x8c\xc9" + " ";
}

// The fields are written in rising order for the title and command, and the version last, so a
// later one overwrites the tail of an overlong earlier one. In variant 1 the title has 664 - 516 =
// 148 bytes, its NUL included.
std::string win_stub(const WinStub &w)
{
    std::string s = zeros(w.size);
    put(s, 0, "MZ");
    put(s, 16, w.variant == 1 ? std::string("\x1a\x01", 2) : std::string("\x5c\x02", 2));
    put(s, 36, std::string("LHA's SFX \0", 11));
    // Low byte first: a search_start of 0x600 is stored as 00 06.
    put(s, 512,
        std::string{static_cast<char>(w.search_start & 0xff),
                    static_cast<char>(w.search_start >> 8)});
    put(s, 516, w.title + '\0');
    put(s, w.variant == 1 ? 664 : 854, w.run + '\0');
    put(s, w.version_at, version_mark() + w.version + '\0');
    return s;
}

// Only the start of a member header, then noise. The result is exactly n bytes: for 300, 7 + 300
// are built and cut back, so an n below 7 cuts into the mark itself.
std::string lzh_body(size_t n, uint32_t seed)
{
    std::string s = std::string("\x2a\x11-lh5-", 7) + noise(n, seed);
    s.resize(n);
    return s;
}

std::string arj_body(size_t n, uint32_t seed)
{
    std::string s = std::string("\x60\xea\x2a\x00\x1e", 5) + noise(n, seed);
    s.resize(n);
    return s;
}

// ---- The kinds told by their own marks.

uint16_t lha_crc16(const std::string &bytes)
{
    // CRC-16 starting from zero with no final inversion. The 0u - (c & 1u) below is all ones when
    // the low bit is set and zero otherwise, which applies the polynomial without a branch.
    unsigned c = 0;
    for (unsigned char b : bytes) {
        c ^= b;
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xA001u & (0u - (c & 1u)));
    }
    return static_cast<uint16_t>(c);
}

// The common CRC-32: it starts from all ones and is inverted at the end, so empty input gives 0.
uint32_t arj_crc32(const std::string &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// The low n bytes of v, least significant first; higher bytes are dropped silently. le(0x1234, 2)
// gives 34 12. n must not pass 8, the width of v.
static std::string le(uint64_t v, int n)
{
    std::string s;
    for (int i = 0; i < n; i++)
        s += static_cast<char>(v >> (8 * i) & 0xFF);
    return s;
}

// A flag byte of eight set bits marks the next eight items as literals, so nothing is ever a copy.
// The last group may be short: five bytes of data pack into six.
std::string lz5_literals(const std::string &data)
{
    std::string out;
    for (size_t i = 0; i < data.size(); i += 8)
        out += '\xff' + data.substr(i, 8);
    return out;
}

// Bits written from the most significant down, as PMarc's reader takes
// them.
struct Bits {
    std::string out;
    // Bits taken in the last byte of out. Starting at 8, "full", makes the first put open a byte.
    int used = 8;
    void put(unsigned value, int n)
    {
        for (int i = n - 1; i >= 0; i--) {
            if (used == 8) {
                out += '\0';
                used = 0;
            }
            if ((value >> i & 1) != 0)
                out.back() = static_cast<char>(out.back() | 0x80 >> used);
            used++;
        }
    }
};

std::string pm2_literals(const std::string &data)
{
    // The history list: each byte is coded as how far back along it the
    // byte lies, and then moves to its head. It starts with ' '..0x7F,
    // then 0x00..0x1F, 0xA0..0xDF, 0x80..0x9F, 0xE0..0xFF.
    std::vector<int> list;
    // The five ranges hold 96 + 32 + 64 + 32 + 32 = 256 values, each byte once, so the find below
    // always succeeds.
    for (int lo : {0x20, 0x00, 0xA0, 0x80, 0xE0}) {
        int hi = lo == 0x20 ? 0x7F : (lo == 0x00 ? 0x1F : (lo == 0xA0 ? 0xDF : (lo == 0x80 ? 0x9F : 0xFF)));
        for (int b = lo; b <= hi; b++)
            list.push_back(b);
    }
    // The eight codes that pick how many bits of distance follow: the
    // first distance each one codes, and its bits.
    static const int BASE[] = {0, 8, 16, 32, 64, 96, 128, 192};
    static const int WIDTH[] = {3, 3, 4, 5, 5, 5, 6, 6};
    Bits bits;
    bits.put(0, 1); // a bit the reader passes over
    // The code tree: eight codes, the shortest 3 bits long, each length
    // in 1 bit, all of them 3: codes 0..7 are their own 3 bits. Fewer
    // than ten codes need no tree of copy distances.
    bits.put(8, 5);
    bits.put(3, 3);
    bits.put(1, 3);
    for (int i = 0; i < 8; i++)
        bits.put(1, 1);
    for (size_t i = 0; i < data.size(); i++) {
        int b = static_cast<unsigned char>(data[i]);
        int far = static_cast<int>(std::find(list.begin(), list.end(), b) - list.begin());
        // Takes the last code whose base is not past the distance; BASE[0] being 0 ends the loop.
        // A first 'o' (0x6F) lies at 79, which gives code 4 (base 64) and then 15 in 5 bits.
        int code = 7;
        while (BASE[code] > far)
            code--;
        bits.put(static_cast<unsigned>(code), 3);
        bits.put(static_cast<unsigned>(far - BASE[code]), WIDTH[code]);
        // The reader makes the same move after each byte, so the lists stay in step only if this
        // comes after the distance is taken.
        list.erase(list.begin() + far);
        list.insert(list.begin(), b);
        // Past 4 KiB, and every 4 KiB on, a bit tells whether a new code
        // tree follows: none does.
        size_t done = i + 1;
        if (done >= 4096 && done % 4096 == 0)
            bits.put(0, 1);
    }
    return bits.out;
}

// Only "-lz5-" and "-pm2-" data are coded; under another method name the bytes go in as they are.
// The CRC and the second size describe the unpacked data.
std::string lzh_member(const std::string &method, const std::string &name,
                       const std::string &data, int level)
{
    std::string packed = method == "-lz5-"   ? lz5_literals(data)
                         : method == "-pm2-" ? pm2_literals(data)
                                             : data;
    std::string sizes = le(packed.size(), 4) + le(data.size(), 4);
    if (level == 2) {
        // The 5 is the size of the common extension: its type byte, two CRC bytes and the two-byte
        // size of the next one. The name's extension likewise counts 3 bytes beyond the name.
        std::string h = method + sizes + le(1000000000, 4) + '\x20' + '\x02' +
                        le(lha_crc16(data), 2) + 'U' + le(5, 2);
        h += std::string("\x00\x00\x00", 3) + le(3 + name.size(), 2); // common: header CRC
        h += '\x01' + name + le(0, 2);                                  // the name
        // The header size counts its own two bytes: 41 for "ONE.TXT".
        std::string whole = le(h.size() + 2, 2) + h;
        // Taken while the CRC field at 27 is still zero, and only then stored there; the other
        // order would change the sum.
        std::string crc = le(lha_crc16(whole), 2);
        whole.replace(27, 2, crc);
        return whole + packed;
    }
    // The size byte counts h alone, not itself or the checksum. h is 22 bytes plus the name, so a
    // name over 233 bytes would not fit the count.
    std::string h = method + sizes + le(0x2A3B4C5D, 4) + '\x20' + static_cast<char>(level) +
                    static_cast<char>(name.size()) + name + le(lha_crc16(data), 2);
    uint8_t sum = 0;
    for (unsigned char c : h)
        sum = static_cast<uint8_t>(sum + c);
    return std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum) + h + packed;
}

std::string lzh_archive(const std::string &method, int level)
{
    return lzh_member(method, "ONE.TXT", "one\r\n", level) +
           lzh_member(method, "TWO.TXT", "two, with more words in it\r\n", level) + '\0';
}

std::string arj_archive()
{
    // The leading 0x22 is the length of the fixed part before the name: 8 + 4 + 4 + 18 = 34. The
    // name and an empty comment follow, each ended by a NUL.
    std::string basic = std::string("\x22\x0b\x01\x00\x00\x00\x02\x00", 8) + le(0x2A3B4C5D, 4) +
                        le(0x2A3B4C5D, 4) + zeros(4 + 4 + 2 + 2 + 1 + 1 + 4) + "TEST.ARJ" +
                        '\0' + '\0';
    // Size and CRC cover basic alone. The zero word says no extended header follows, and a header
    // of size zero ends the archive, which has no members.
    return "\x60\xea" + le(basic.size(), 2) + basic + le(arj_crc32(basic), 4) + le(0, 2) +
           std::string("\x60\xea\x00\x00", 4);
}

// The size is stored as bytes in the last 512-byte page and pages rounded up: 2048 gives 0 and 4,
// 256 gives 256 and 1.
static std::string mz_image(size_t size)
{
    std::string s = zeros(size);
    put(s, 0, "MZ");
    put(s, 2, le(size % 512, 2) + le((size + 511) / 512, 2));
    return s;
}

std::string lharc_com_stub()
{
    std::string s = noise(1263, 3);
    put(s, 0, std::string("\xe9\x10\x04\x00\x00\x00", 6));
    put(s, 6, "LHarc's SFX 1.13S (c) test stub, 1989\r\n\n$");
    return s;
}

std::string lharc_exe_stub(size_t text_at)
{
    std::string s = mz_image(2048);
    put(s, text_at, "LHarc's SFX 1.13S (c) test stub, 1989\r\n\n$");
    return s;
}

// "PE", three sections, the largest end last in the table.
static std::string pe_image(size_t end)
{
    // The MZ fields claim only these 256 bytes; the rest of the image is known from the section
    // table alone.
    std::string s = mz_image(0x100);
    s.resize(end, '\0');
    put(s, 0x3C, le(0x80, 4));
    put(s, 0x80, std::string("PE\0\0\x4c\x01\x03\x00", 8));
    put(s, 0x80 + 20, le(0xE0, 2));
    const size_t table = 0x80 + 24 + 0xE0;
    // File offset, then size, the reverse of their order in the table. With end 0x6000 the last
    // section takes 0x4800 bytes.
    const size_t sections[3][2] = {{0x400, 0x1000}, {0x1400, 0x400}, {0x1800, end - 0x1800}};
    for (int i = 0; i < 3; i++) {
        put(s, table + 40 * i, ".sec" + std::to_string(i));
        put(s, table + 40 * i + 16, le(sections[i][1], 4) + le(sections[i][0], 4));
    }
    return s;
}

std::string pe_stub(size_t end)
{
    return pe_image(end);
}

std::string declha_stub(bool unicode)
{
    std::string s = pe_image(0x6000);
    // A false header and the text behind it, inside the image.
    put(s, 0x5E00, "xx-lhd-Bad table (case b)");
    // Starts exactly where the last section ends, so this block is data appended to the image.
    put(s, 0x6000, unicode ? std::string("DECLHA3U") : std::string("DECLHA3\0", 8));
    s.resize(0x6000 + (unicode ? 996 : 512), '\0');
    return s;
}

std::string lh2_stub()
{
    std::string s = mz_image(0x1800);
    put(s, 0x3C, le(0x80, 4));
    put(s, 0x80, "NE");
    put(s, 0x80 + 0x1C, le(1, 2));
    // These three table offsets count from the NE header at 0x80, giving 0xC0, 0xC8 and 0xCC,
    // whereas the 0xE6 below counts from the start of the file.
    put(s, 0x80 + 0x22, le(0x40, 2) + le(0x48, 2) + le(0x4C, 2));
    put(s, 0x80 + 0x2C, le(0xE6, 4));
    // A shift of 4 makes segment offsets count in 16 bytes: 0x100 becomes 0x1000, and 0x800 bytes
    // more reach 0x1800, the image's size.
    put(s, 0x80 + 0x32, le(4, 2));
    put(s, 0x80 + 0x36, "\x01");
    put(s, 0xC0, le(0x100, 2) + le(0x800, 2)); // the one segment, to 0x1800
    put(s, 0xC8, le(4, 2) + le(0, 2));         // no resources
    const std::string desc = "LH/2 Self-Extract (C) 1989-1993 test stub";
    put(s, 0xE6, static_cast<char>(desc.size()) + desc);
    return s;
}

std::string larc_stub()
{
    std::string s = noise(594, 5);
    put(s, 0, std::string("\xeb\x3c", 2));
    put(s, 0x20E, "SFX by LARC V3.33\r\n$");
    return s;
}

// The extractor code is itself the data of a nameless "-pms-" member, so the stub begins with a
// valid member header.
std::string pmarc_stub(size_t extractor)
{
    std::string code = noise(extractor, 9);
    put(code, 0, std::string("\xc3", 1));
    return lzh_member("-pms-", "", code);
}

// The section table is the last 128 bytes, two entries of 64, so its end is the end of the image.
// size must be at least 192 to hold the header and the table.
std::string elf_stub(size_t size)
{
    std::string s = noise(size, 13);
    // The literal is split because 'E' is a hex digit and would be read as part of the \x7f
    // escape.
    put(s, 0, std::string("\x7f" "ELF\x02\x01\x01", 7) + zeros(9));
    put(s, 0x28, le(size - 128, 8));
    put(s, 0x3A, le(64, 2) + le(2, 2));
    // Clears the noise from both entries, so it must come before the second one is filled in.
    put(s, size - 128, zeros(128));
    put(s, size - 64 + 4, le(1, 4));
    put(s, size - 64 + 0x18, le(0x40, 8) + le(size - 128 - 0x40, 8));
    return s;
}

// The CRC covers the stub alone, so the descriptor fits only behind the very same bytes.
std::string arj_descriptor(const std::string &stub, int type)
{
    return le(static_cast<uint64_t>(type), 2) + le(static_cast<uint64_t>(type), 2) +
           le(arj_crc32(stub), 4);
}
