// SPDX-License-Identifier: MIT
// libFuzzer target: one run of the tool per input, over the real POSIX
// layer with the fuzz seam in front of it (fuzz_platform.h). An input is
//   byte 0      bit 0: the text for a reader (a terminal, and every POSIX
//               destination), else the exact bytes; bit 1: the reader
//               reads Japanese; bit 2: nothing is made under the name;
//               bits 3..7: reads of the input cut short, each at most 4
//               times that many bytes long (0: whole reads); the lengths
//               drawn from the byte and the input's size
//   bytes 1, 2  the file call to fail, little-endian, from 1; 0 for none
//   the name    up to the first NUL: the tool's one argument
//   the rest    the file's bytes, written under that name
// The name is taken relative to a working folder one level down in a
// scratch tree; the folders it names are made first. A name that starts
// at the root, or climbs out of the tree, is not run.
//
// Every outcome is predicted from the input alone: a plain search for the
// first archive header from where the stub says the search starts, the
// name's rules, and where the failed call fell. The run must end with that
// status, that one new file or none, under that name, holding those bytes,
// and that last message; on a terminal no control byte from the file or
// the name may reach the screen. plat_exit jumps back here instead of
// ending the process; the core holds nothing that would need unwinding,
// and finish() has released the files and the buffer by then.
#include "../../src/driver/run.h"
#include "../support/fixtures.h"
#include "fuzz_platform.h"

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

static jmp_buf back;
static int exit_code;

[[noreturn]] void fuzz_exit(int code) __asm__("__wrap__Z9plat_exiti");
void fuzz_exit(int code)
{
    exit_code = code;
    longjmp(back, 1);
}

enum { RUN_DEPTH = 1 };     // how far below the tree's top the tool works
static std::string root;    // the scratch folder, removed at exit
static std::string tree;    // what the names can reach
static std::string run_dir; // the tool's working folder in it
static int console_fd;      // what the tool's standard output goes to
static int home_fd;         // the folder the fuzzer was started in
static ino_t run_dir_ino;

[[noreturn]] static void wrong(const char *what)
{
    fprintf(stderr, "sfxtail_fuzz: %s (status %d)\n", what, exit_code);
    abort();
}

// ---- The reference: where the archive starts, by the plainest search.

// The first header sizes an ARJ main header may give: a set of its own,
// so that a change to the tool's pattern is one change here.
static const uint8_t ARJ_FIRST_SIZES[] = {0x1E, 0x1F, 0x20, 0x21, 0x22};
// And the high byte of its basic header size, up to 2600 bytes.
static const uint8_t ARJ_BASIC_HIGH_MAX = 0x0A;

static uint8_t at(const std::string &d, size_t i)
{
    return i < d.size() ? static_cast<uint8_t>(d[i]) : 0;
}

static bool lzh_header(const std::string &d, size_t p)
{
    return p + 3 <= d.size() && d.compare(p, 3, "-lh") == 0;
}

static bool arj_header(const std::string &d, size_t p)
{
    const uint8_t *end = std::end(ARJ_FIRST_SIZES);
    return p + 5 <= d.size() && at(d, p) == 0x60 && at(d, p + 1) == 0xEA &&
           at(d, p + 3) <= ARJ_BASIC_HIGH_MAX &&
           std::find(std::begin(ARJ_FIRST_SIZES), end, at(d, p + 4)) != end;
}

struct Stub {
    bool found = false;
    bool arj = false;
    int64_t start = 0;    // where the search for the header starts
    bool proven = false;  // a kind whose archive its headers prove
    bool unknown = false; // and either LZH or ARJ, behind an unknown stub
};

// The stub's kind from its signatures in bytes 16..95, and where it
// leaves the search: the end of the identification text for a DOS stub;
// the stored start for a Windows stub of a known variant, the end of the
// variant mark's 32-byte read for an unknown one; the end of the 16-byte
// piece in which "RJSX" completed. A file ends where its bytes do.
static Stub other_kind(const std::string &d, bool mz);

static Stub stub_of(const std::string &d)
{
    Stub s;
    if (d.size() < 2 || d[0] != 'M' || d[1] != 'Z')
        return other_kind(d, false);
    const int64_t size = static_cast<int64_t>(d.size());
    for (size_t i = 16; i < std::min<size_t>(d.size(), 96); i++) {
        if (i >= 25 && d.compare(i - 9, 10, "LHA's SFX ") == 0) {
            size_t text = 0;
            while (36 + text < std::min<size_t>(d.size(), 86) && d[36 + text] != '\0')
                text++;
            s.found = true;
            if (text > 10) {
                s.start = std::max<int64_t>(36, std::min<int64_t>(size, 86));
                return s;
            }
            int mark = at(d, 16) << 8 | at(d, 17);
            if (mark == 0x1A01 || mark == 0x5C02)
                s.start = at(d, 512) | at(d, 513) << 8;
            else
                s.start = std::min<int64_t>(size, 48);
            return s;
        }
        if (i >= 19 && d.compare(i - 3, 4, "RJSX") == 0) {
            s.found = true;
            s.arj = true;
            s.start = std::min<int64_t>(size, static_cast<int64_t>(i / 16 * 16 + 16));
            return s;
        }
    }
    return other_kind(d, true);
}

enum : int64_t { NO_HEADER = INT64_MIN };

// ---- The kinds told by their own marks, and any other stub: the start
// of the search, from the layouts of the executables.

static uint64_t le(const std::string &d, uint64_t i, int n)
{
    uint64_t v = 0;
    for (int k = n - 1; k >= 0; k--)
        v = v << 8 | (i + k < d.size() ? at(d, static_cast<size_t>(i + k)) : 0);
    return v;
}

static bool has(const std::string &d, uint64_t i, const std::string &text)
{
    return i <= d.size() && d.compare(static_cast<size_t>(i), text.size(), text) == 0;
}

// The stub's text: printable up to '$' or DEL, at most 80 bytes.
static int64_t text_length(const std::string &d, size_t i)
{
    int64_t n = 0;
    while (n < 80 && at(d, i + n) >= 0x20 && at(d, i + n) != '$' && at(d, i + n) != 0x7F)
        n++;
    return n;
}

static bool lharc_text(const std::string &d, size_t i)
{
    return has(d, i, "LHarc's SFX ") || has(d, i, "SFX of LHarc") || has(d, i, "LHARC SFX");
}

static int64_t mz_image_size(const std::string &d)
{
    int64_t pages = static_cast<int64_t>(le(d, 4, 2));
    int64_t last = static_cast<int64_t>(le(d, 2, 2));
    if (pages == 0)
        return 0;
    return last == 0 ? pages * 512 : (pages - 1) * 512 + last;
}

static int64_t pe_end(const std::string &d, uint64_t pe)
{
    uint64_t sections = std::min<uint64_t>(le(d, pe + 6, 2), 96);
    uint64_t table = pe + 24 + le(d, pe + 20, 2);
    uint64_t end = 0;
    for (uint64_t k = 0; k < sections; k++)
        end = std::max(end, le(d, table + 40 * k + 20, 4) + le(d, table + 40 * k + 16, 4));
    return static_cast<int64_t>(end);
}

static int64_t ne_image_end(const std::string &d, uint64_t ne)
{
    int shift = static_cast<int>(le(d, ne + 0x32, 2) & 15);
    uint64_t segments = std::min<uint64_t>(le(d, ne + 0x1C, 2), 254);
    uint64_t end = 0;
    for (uint64_t k = 0; k < segments; k++) {
        uint64_t e = ne + le(d, ne + 0x22, 2) + 8 * k;
        uint64_t len = le(d, e + 2, 2) == 0 ? 65536 : le(d, e + 2, 2);
        if (le(d, e, 2) != 0)
            end = std::max(end, (le(d, e, 2) << shift) + len);
    }
    uint64_t r = ne + le(d, ne + 0x24, 2);
    uint64_t limit = ne + le(d, ne + 0x26, 2);
    int rshift = static_cast<int>(le(d, r, 2) & 31);
    r += 2;
    while (r + 8 <= limit && le(d, r, 2) != 0) {
        uint64_t count = le(d, r + 2, 2);
        r += 8;
        for (uint64_t k = 0; k < count && r + 12 <= limit; k++, r += 12)
            end = std::max(end, (le(d, r, 2) + le(d, r + 2, 2)) << rshift);
    }
    return static_cast<int64_t>(end);
}

static int64_t elf_image_end(const std::string &d)
{
    bool wide = at(d, 4) == 2;
    uint64_t size = d.size();
    uint64_t table = wide ? le(d, 0x28, 8) : le(d, 0x20, 4);
    uint64_t entry = le(d, wide ? 0x3A : 0x2E, 2);
    uint64_t count = le(d, wide ? 0x3C : 0x30, 2);
    if (entry < (wide ? 64u : 40u) || table > size || count * entry > size - table)
        return 0;
    uint64_t end = table + count * entry;
    for (uint64_t k = 0; k < count; k++) {
        uint64_t e = table + k * entry;
        uint64_t off = wide ? le(d, e + 0x18, 8) : le(d, e + 0x10, 4);
        uint64_t len = wide ? le(d, e + 0x20, 8) : le(d, e + 0x14, 4);
        if (le(d, e + 4, 4) != 8 && off <= size && len <= size - off)
            end = std::max(end, off + len);
    }
    return static_cast<int64_t>(end);
}

static Stub other_kind(const std::string &d, bool mz)
{
    Stub s;
    s.found = s.proven = true;
    const int64_t size = static_cast<int64_t>(d.size());
    auto behind = [&](int64_t end) {
        s.unknown = true;
        s.start = end <= size ? end : 0;
        return s;
    };
    if (!mz) {
        if ((at(d, 0) == 0xE9 || at(d, 0) == 0xEB) && lharc_text(d, 6)) {
            s.start = 6 + text_length(d, 6);
            return s;
        }
        if (has(d, 0x20E, "SFX by LARC")) {
            s.start = 0x20E + text_length(d, 0x20E);
            return s;
        }
        if (d.size() >= 22 && has(d, 2, "-pms-") && at(d, 0) >= 20) {
            uint8_t sum = 0;
            for (size_t k = 2; k < at(d, 0) + 2u; k++)
                sum = static_cast<uint8_t>(sum + at(d, k));
            if (sum == at(d, 1)) {
                s.start = at(d, 0) + 2 + static_cast<int64_t>(le(d, 7, 4));
                return s;
            }
        }
        return behind(has(d, 0, "\x7f" "ELF") ? elf_image_end(d) : 0);
    }
    for (size_t k = 16; k < 96; k++) {
        if ((k + 10 <= 96 && has(d, k, "LHa's SFX ")) || (k + 9 <= 96 && has(d, k, "LH's SFX "))) {
            s.start = 86;
            return s;
        }
    }
    if (lharc_text(d, 37) || lharc_text(d, 38)) {
        s.start = mz_image_size(d);
        return s;
    }
    int64_t image = mz_image_size(d);
    uint64_t next = le(d, 0x3C, 4);
    if (next >= 0x40 && has(d, next, std::string("PE\0\0", 4))) {
        image = pe_end(d, next);
        if (has(d, static_cast<uint64_t>(image), std::string("DECLHA3\0", 8)) ||
            has(d, static_cast<uint64_t>(image), "DECLHA3U")) {
            s.start = image + 8;
            return s;
        }
    } else if (next >= 0x40 && has(d, next, "NE")) {
        int64_t end = ne_image_end(d, next);
        if (at(d, next + 0x36) == 1 && at(d, 0xE6) >= 5 && has(d, 0xE7, "LH/2 ")) {
            s.start = end > 0 ? end : image;
            return s;
        }
        if (end > 0)
            image = end;
    }
    return behind(image);
}

// ---- The first header that proves an archive, by the plainest walk.

static uint32_t crc16(const std::string &b)
{
    uint32_t c = 0;
    for (unsigned char x : b) {
        c ^= x;
        for (int k = 0; k < 8; k++)
            c = c & 1 ? (c >> 1) ^ 0xA001 : c >> 1;
    }
    return c;
}

static uint32_t crc32(const std::string &b)
{
    uint32_t c = 0xFFFFFFFF;
    for (unsigned char x : b) {
        c ^= x;
        for (int k = 0; k < 8; k++)
            c = c & 1 ? (c >> 1) ^ 0xEDB88320 : c >> 1;
    }
    return ~c;
}

static const char *const METHODS[] = {"-lh0-", "-lh1-", "-lh2-", "-lh3-", "-lh4-", "-lh5-",
                                      "-lh6-", "-lh7-", "-lhd-", "-lhx-", "-lzs-", "-lz4-",
                                      "-lz5-", "-pm0-", "-pm1-", "-pm2-"};

// Where the member whose header is at p ends, or -1 if it is none.
static int64_t member_end(const std::string &d, uint64_t p)
{
    uint64_t n = d.size();
    if (p + 22 > n || std::none_of(std::begin(METHODS), std::end(METHODS),
                                   [&](const char *m) { return has(d, p + 2, m); }))
        return -1;
    uint64_t packed = le(d, p + 7, 4);
    uint64_t size;
    if (at(d, p + 20) <= 1) {
        size = at(d, p) + 2u;
        if (at(d, p) < 20 || 22u + at(d, p + 21) > size || p + size > n)
            return -1;
        uint8_t sum = 0;
        for (uint64_t k = 2; k < size; k++)
            sum = static_cast<uint8_t>(sum + at(d, p + k));
        if (sum != at(d, p + 1))
            return -1;
    } else if (at(d, p + 20) == 2) {
        size = le(d, p, 2);
        if (size < 26 || p + size > n)
            return -1;
        std::string h = d.substr(p, size);
        uint64_t off = 26;
        uint64_t next = le(h, 24, 2);
        int64_t crc_at = -1;
        while (next != 0) {
            if (next < 3 || off + next > size)
                return -1;
            if (at(h, off) == 0 && next >= 5)
                crc_at = static_cast<int64_t>(off + 1);
            off += next;
            next = le(h, off - 2, 2);
        }
        if (crc_at >= 0) {
            uint32_t want = static_cast<uint32_t>(le(h, static_cast<uint64_t>(crc_at), 2));
            h[crc_at] = h[crc_at + 1] = 0;
            if (crc16(h) != want)
                return -1;
        }
    } else {
        return -1;
    }
    return static_cast<int64_t>(p + size + packed);
}

enum Walk { FAILS, AT_MARK, TO_END };

static Walk walk(const std::string &d, uint64_t p)
{
    int64_t n = static_cast<int64_t>(d.size());
    int64_t next = member_end(d, p);
    if (next < 0 || next > n)
        return FAILS;
    for (; next < n; next = member_end(d, static_cast<uint64_t>(next))) {
        if (at(d, static_cast<size_t>(next)) == 0) {
            for (size_t k = static_cast<size_t>(next) + 1; k < d.size(); k++) {
                if (at(d, k) != 0 && at(d, k) != 0x1A)
                    return AT_MARK;
            }
            return TO_END;
        }
        if (member_end(d, static_cast<uint64_t>(next)) < 0)
            return FAILS;
    }
    return TO_END;
}

// The first header whose walk reaches the end, else the first that ends
// at an end mark; its method mark from the start on.
static int64_t proven_lzh(const std::string &d, int64_t start)
{
    int64_t first_at_mark = NO_HEADER;
    for (int64_t p = std::max<int64_t>(0, start - 2); p + 7 <= static_cast<int64_t>(d.size()); p++) {
        auto q = static_cast<size_t>(p);
        if (at(d, q + 2) != '-' || at(d, q + 3) < 'l' || at(d, q + 3) > 'p' || at(d, q + 4) < 'h' ||
            at(d, q + 4) > 'z' || at(d, q + 6) != '-')
            continue;
        Walk w = walk(d, q);
        if (w == TO_END)
            return p;
        if (w == AT_MARK && first_at_mark == NO_HEADER)
            first_at_mark = p;
    }
    return first_at_mark;
}

static int64_t proven_arj(const std::string &d, int64_t start)
{
    for (auto p = static_cast<size_t>(std::max<int64_t>(0, start)); p < d.size(); p++) {
        if (!arj_header(d, p))
            continue;
        uint64_t basic = le(d, p + 2, 2);
        if (basic < 30 || basic > 2600 || p + 8 + basic > d.size())
            continue;
        if (crc32(d.substr(p + 4, basic)) == le(d, p + 4 + basic, 4) && at(d, p + 10) == 2)
            return static_cast<int64_t>(p);
    }
    return NO_HEADER;
}

static std::string extension_of(const std::string &d, int64_t h)
{
    auto p = static_cast<size_t>(h);
    if (at(d, p) == 0x60 && at(d, p + 1) == 0xEA)
        return ".ARJ";
    if (has(d, p + 3, "lz"))
        return ".LZS";
    if (has(d, p + 3, "pm"))
        return ".PMA";
    return ".LZH";
}

// The first header whose pattern lies wholly at or after the search start;
// an LZH header begins two bytes before its method mark.
static int64_t first_header(const std::string &d, const Stub &s)
{
    // The file begins "MZ", so no header starts before it.
    for (auto p = static_cast<size_t>(s.start); p < d.size(); p++) {
        if (s.arj ? arj_header(d, p) : lzh_header(d, p))
            return static_cast<int64_t>(p) - (s.arj ? 0 : 2);
    }
    return NO_HEADER;
}

// ---- Names.

// Where the file's own name starts: after the last '/'.
static size_t own_start(const std::string &n)
{
    size_t slash = n.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The first '.' of the file's own name but a leading one.
static size_t ext_point(const std::string &n)
{
    size_t own = own_start(n);
    return n.find('.', own < n.size() && n[own] == '.' ? own + 1 : own);
}

// Makes the folders the name passes through, relative to the working
// folder, noting those it made and their inodes; false for a name that starts at the root
// or climbs out of the tree.
static bool make_folders(const std::string &name, std::vector<std::string> &made,
                         std::vector<ino_t> &inos)
{
    if (!name.empty() && name[0] == '/')
        return false;
    int depth = 0;
    for (size_t from = 0;;) {
        size_t slash = name.find('/', from);
        std::string part = name.substr(from, slash == std::string::npos ? slash : slash - from);
        bool down = !part.empty() && part != "." && part != "..";
        if (part == ".." && --depth < -RUN_DEPTH)
            return false;
        if (down)
            depth++;
        if (slash == std::string::npos)
            return true;
        std::string dir = name.substr(0, slash);
        struct stat st;
        if (down && mkdir(dir.c_str(), 0700) == 0) {
            made.push_back(dir);
            if (stat(dir.c_str(), &st) != 0)
                wrong("cannot look at a folder made");
            inos.push_back(st.st_ino);
        }
        from = slash + 1;
    }
}

// ---- What a run did.

struct Entry {
    ino_t ino;
    unsigned char type;
};
using Tree = std::map<std::string, Entry>;

static void list_tree(const std::string &dir, const std::string &rel, Tree &out)
{
    DIR *d = opendir(dir.c_str());
    if (d == nullptr)
        wrong("cannot list the tree");
    while (dirent *e = readdir(d)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0)
            continue;
        std::string r = rel + "/" + e->d_name;
        out[r] = {e->d_ino, e->d_type};
        if (e->d_type == DT_DIR)
            list_tree(dir + "/" + e->d_name, r, out);
    }
    closedir(d);
}

static Tree tree_now()
{
    Tree t;
    list_tree(tree, "", t);
    return t;
}

static std::string slurp_fd(int fd)
{
    std::string bytes;
    char buf[65536];
    off_t pos = 0;
    for (;;) {
        ssize_t n = pread(fd, buf, sizeof buf, pos);
        if (n <= 0)
            return bytes;
        bytes.append(buf, static_cast<size_t>(n));
        pos += n;
    }
}

static std::string slurp(const std::string &path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        wrong("cannot read a file the run left");
    std::string bytes = slurp_fd(fd);
    close(fd);
    return bytes;
}

static bool ends_with(const std::string &s, const std::string &end)
{
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// ---- What the console must show.

// A message as it goes out redirected: every LF as CR LF, in a name too.
static std::string message(const std::string &fmt, const std::string &name)
{
    std::string text = fmt;
    text.replace(text.find("%s"), 2, name);
    return crlf(text);
}

// What may not reach a terminal: a control byte but TAB and the CR LF of
// a line end, DEL, or a C1 control, whether UTF-8 (the terminal's encoding
// here, in any form a lenient decoder takes) or a lone byte 0x80..0x9F.
static const char *unsafe_on_terminal(const std::string &s)
{
    for (size_t i = 0; i < s.size();) {
        auto b = static_cast<uint8_t>(s[i]);
        if (b == 0x1B)
            return "an ESC reached the terminal";
        if (b == 0x07)
            return "a BEL reached the terminal";
        if (b == '\r' && (i + 1 == s.size() || s[i + 1] != '\n'))
            return "a lone CR reached the terminal";
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r') || b == 0x7F)
            return "a control byte reached the terminal";
        size_t len = b >= 0xFC   ? 6
                     : b >= 0xF8 ? 5
                     : b >= 0xF0 ? 4
                     : b >= 0xE0 ? 3
                     : b >= 0xC0 ? 2
                                 : 1;
        uint32_t cp = len == 1 ? b : b & (0x7F >> len);
        for (size_t k = 1; k < len; k++) {
            auto c = static_cast<uint8_t>(i + k < s.size() ? s[i + k] : 0);
            if ((c & 0xC0) != 0x80) {
                len = 1; // a lead byte without its sequence: no C1
                cp = 0;
                break;
            }
            cp = cp << 6 | (c & 0x3F);
        }
        if (cp >= 0x80 && cp <= 0x9F)
            return "a C1 control reached the terminal";
        i += len;
    }
    return nullptr;
}

// ---- What the tool ends with and says, as its users know it: the
// oracle's own copies, so that a wrong status or text in the tool shows.

enum Status {
    ST_USAGE = 1,
    ST_IN_OPEN = 10,
    ST_NOT_SFX = 11,
    ST_OUT_OPEN = 20,
    ST_OUT_EXISTS = 21,
    ST_OUT_WRITE = 22,
    ST_NOTE = 289,
};

// The redirected form's texts, Shift-JIS.
static const std::string TXT_OPEN = sjis("err: %s が、開けません。\n");
static const std::string TXT_NOT_SFX = sjis("err: %s は、LHA's SFX ではありません。\n");
static const std::string TXT_EXISTS = sjis("err: %s が、すでに存在します。\n");
static const std::string TXT_WRITE = sjis("err: %s へ出力中に問題が発生しました。\n");
static const std::string TXT_USAGE = "usage: %s WinSFX.EXE\n";
static const std::string TXT_YIKES = sjis("やばいっ！");
// How the note ends: its last line and the rule under it.
static const std::string NOTE_END =
    crlf(sjis("   作成されたファイルは必ず各アーカイバーでテストして下さい。\n") +
         std::string(79, '-') + "\n");
// A name the tool cannot hold whole: as long as the system's longest path.
enum : size_t { NAME_REFUSED = PATH_MAX };

// ---- The prediction.

struct Outcome {
    int code = 0;
    bool file = false;    // an output is left
    std::string bytes;    // what it holds
    bool partial = false; // or a prefix of it (a failed copy)
    std::string last;     // how the redirected console ends
};

static Outcome predict(const std::string &name, bool input_made, const std::string &data,
                       std::string &out_name_expected)
{
    Outcome o;
    size_t ext = ext_point(name);
    if (name == "!") {
        o.code = ST_NOTE;
        o.last = NOTE_END;
        return o;
    }
    // Asked about the tool, not a file: the help ends with its last line,
    // the version is the banner.
    if (name == "--help" || name == "-h") {
        o.last = "that failed.\r\n";
        return o;
    }
    if (name == "--version") {
        o.last = "]\r\n";
        return o;
    }
    // Refused whole, whether or not a file of that name exists.
    if (name.size() >= NAME_REFUSED || (ext != std::string::npos && !input_made)) {
        o.code = ST_IN_OPEN;
        o.last = message(TXT_OPEN, name);
        return o;
    }
    if (ext == std::string::npos) {
        o.code = ST_USAGE;
        o.last = message(TXT_USAGE, "sfxtail");
        return o;
    }
    Stub s = stub_of(data);
    int64_t h = !s.found ? NO_HEADER : !s.proven ? first_header(data, s) : proven_lzh(data, s.start);
    if (s.unknown) {
        int64_t arj = proven_arj(data, s.start);
        if (arj != NO_HEADER && (h == NO_HEADER || arj < h))
            h = arj;
    }
    if (h == NO_HEADER) {
        o.code = ST_NOT_SFX;
        o.last = message(TXT_NOT_SFX, name);
        return o;
    }
    std::string out =
        name.substr(0, ext) + (s.proven ? extension_of(data, h) : s.arj ? ".ARJ" : ".LZH");
    out_name_expected = out;
    struct stat st;
    if (lstat(out.c_str(), &st) == 0) {
        o.code = ST_OUT_EXISTS;
        o.last = message(TXT_EXISTS, out);
    } else if (out.size() - own_start(out) > NAME_MAX) {
        o.code = ST_OUT_OPEN;
        o.last = message(TXT_OPEN, out);
    } else {
        o.file = true;
        o.bytes = data.substr(static_cast<size_t>(h));
        o.last = crlf(out) + " OK!\r\n";
    }
    return o;
}

// A failed call changes the outcome by where it fell: before the output
// exists, the stub or the search cannot be read (11); once it does, the
// copy failed (22) and the output keeps what came. A failed close of the
// input, at the end, changes nothing.
static void predict_failure(Outcome &o, const std::string &name, const std::string &out)
{
    FuzzOp op = fuzz_run.failed;
    if (op == FOP_NONE)
        return;
    if (op == FOP_OPEN) {
        o = Outcome{ST_IN_OPEN, false, "", false, message(TXT_OPEN, name)};
    } else if (op == FOP_CREATE) {
        o = Outcome{ST_OUT_OPEN, false, "", false, message(TXT_OPEN, out)};
    } else if (op == FOP_CLOSE) {
        if (fuzz_run.failed_fd == fuzz_run.out_fd && o.code == 0) {
            o.code = ST_OUT_WRITE;
            o.last = crlf(out) + " " + TXT_YIKES + "\r\n" + message(TXT_WRITE, out);
        }
    } else if (op == FOP_STAMP && !fuzz_run.created_before) {
        // The input's stamp at its open: without it the copy cannot be
        // vouched for, which the run says once the output is made.
        if (o.code == 0) {
            o.code = ST_OUT_WRITE;
            o.partial = true;
            o.last = crlf(out) + " " + TXT_YIKES + "\r\n" + message(TXT_WRITE, out);
        }
    } else if (!fuzz_run.created_before) {
        o = Outcome{ST_NOT_SFX, false, "", false, message(TXT_NOT_SFX, name)};
    } else {
        o.code = ST_OUT_WRITE;
        o.partial = true;
        o.last = crlf(out) + " " + TXT_YIKES + "\r\n" + message(TXT_WRITE, out);
    }
}

static void remove_root()
{
    rmdir(run_dir.c_str());
    rmdir(tree.c_str());
    unlink((root + "/console").c_str());
    rmdir(root.c_str());
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (!fuzz_platform_init())
        wrong("no converter for the text for a reader");
    const char *tmp = getenv("TMPDIR");
    std::string tmpl =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/sfxtail-fuzz-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr)
        wrong("mkdtemp failed");
    root = tmpl;
    tree = root + "/tree";
    run_dir = tree + "/c";
    home_fd = open(".", O_RDONLY | O_DIRECTORY);
    if (home_fd < 0 || mkdir(tree.c_str(), 0700) != 0 || mkdir(run_dir.c_str(), 0700) != 0)
        wrong("cannot make the working folder");
    atexit(remove_root);
    struct stat st;
    if (stat(run_dir.c_str(), &st) != 0)
        wrong("cannot look at the working folder");
    run_dir_ino = st.st_ino;
    // The tool's console goes to a file; libFuzzer reports on stderr.
    console_fd = open((root + "/console").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (console_fd < 0 || dup2(console_fd, 1) < 0)
        wrong("cannot redirect standard output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    if (size < 3)
        return -1;
    const std::string input(reinterpret_cast<const char *>(bytes), size);
    const bool terminal = (bytes[0] & 1) != 0;
    const bool japanese = (bytes[0] & 2) != 0;
    const bool no_file = (bytes[0] & 4) != 0;
    const int cut_most = (bytes[0] >> 3) * 4;
    const long fail_at = bytes[1] | bytes[2] << 8;
    size_t nul = input.find('\0', 3);
    const std::string name = input.substr(3, nul == std::string::npos ? nul : nul - 3);
    const std::string data = nul == std::string::npos ? "" : input.substr(nul + 1);

    if (chdir(run_dir.c_str()) != 0)
        wrong("cannot enter the working folder");
    std::vector<std::string> made;
    std::vector<ino_t> inos = {run_dir_ino};
    if (!make_folders(name, made, inos)) {
        for (auto d = made.rbegin(); d != made.rend(); ++d)
            rmdir(d->c_str());
        if (fchdir(home_fd) != 0)
            wrong("cannot return from the working folder");
        return -1;
    }
    bool input_made = false;
    if (!no_file) {
        int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        struct stat st;
        if (fd >= 0) {
            if (fstat(fd, &st) != 0)
                wrong("cannot look at the input");
            inos.push_back(st.st_ino);
            if (write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size()))
                wrong("cannot write the input");
            close(fd);
            input_made = true;
        }
    }
    std::string out_name_expected;
    Outcome o = predict(name, input_made, data, out_name_expected);

    if (ftruncate(1, 0) != 0)
        wrong("cannot empty the console");
    lseek(1, 0, SEEK_SET);
    // The tool's own state is the run's to reset (run_start), as a fresh
    // process has it.
    exit_code = -1;
    fuzz_run = FuzzRun{terminal,
                       japanese,
                       fail_at,
                       0,
                       FOP_NONE,
                       -1,
                       false,
                       -1,
                       0,
                       cut_most,
                       (static_cast<uint32_t>(size) * 2654435761U ^ bytes[0]) | 1U};

    static char arg0[] = "sfxtail";
    std::vector<char> arg1(name.begin(), name.end());
    arg1.push_back('\0');
    char *argv[] = {arg0, arg1.data(), nullptr};
    if (setjmp(back) == 0)
        run_main(2, argv);

    predict_failure(o, name, out_name_expected);
    if (exit_code != o.code)
        wrong("the status is not the one predicted");
    if (fuzz_run.open_files != 0)
        wrong("the run left a file open");
    if (input_made && slurp(name) != data)
        wrong("the input changed");

    // The tree as the target made it, and what the run added.
    Tree after = tree_now();
    std::vector<std::string> added;
    size_t kept = 0;
    for (const auto &[path, e] : after) {
        if (std::find(inos.begin(), inos.end(), e.ino) != inos.end())
            kept++;
        else
            added.push_back(path);
    }
    if (kept != inos.size())
        wrong("the run removed something");
    if (!o.file && !added.empty())
        wrong("a run that made no archive left a file");
    if (o.file) {
        struct stat st;
        if (added.size() != 1 || lstat(out_name_expected.c_str(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_ino != after[added[0]].ino)
            wrong("the run did not make exactly the one file predicted");
        std::string got = slurp(out_name_expected);
        if (o.partial ? o.bytes.compare(0, got.size(), got) != 0 || got.size() > o.bytes.size()
                      : got != o.bytes)
            wrong("the archive holds other bytes than the input's from its first header on");
    }

    std::string console = slurp_fd(1);
    if (terminal) {
        if (const char *bad = unsafe_on_terminal(console))
            wrong(bad);
        bool copied = o.code == 0 && o.last.find(" OK!") != std::string::npos;
        if (!ends_with(console, copied ? "OK!\n" : "\n"))
            wrong("the terminal's last line is not the one predicted");
    } else if (!ends_with(console, o.last)) {
        wrong("the last message is not the one predicted");
    }

    for (const std::string &path : added)
        unlink((tree + path).c_str());
    if (input_made)
        unlink(name.c_str());
    for (auto d = made.rbegin(); d != made.rend(); ++d)
        rmdir(d->c_str());
    if (fchdir(home_fd) != 0)
        wrong("cannot return from the working folder");
    return 0;
}
