// SPDX-License-Identifier: MIT
#include "fixtures.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <iconv.h>
#include <stdexcept>

static std::string convert(const char *to, const char *from, const std::string &text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error(std::string("iconv: no ") + from + " to " + to);
    std::string in = text;
    std::string out(in.size() * 3 + 16, '\0');
    char *ip = in.data();
    char *op = out.data();
    size_t il = in.size();
    size_t ol = out.size();
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1))
        throw std::runtime_error(std::string("iconv: not valid ") + from + ": " + text);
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

std::string noise(size_t n, uint32_t seed)
{
    std::string out(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; i++) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        char c = static_cast<char>(x >> 24);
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

std::string win_stub(const WinStub &w)
{
    std::string s = zeros(w.size);
    put(s, 0, "MZ");
    put(s, 16, w.variant == 1 ? std::string("\x1a\x01", 2) : std::string("\x5c\x02", 2));
    put(s, 36, std::string("LHA's SFX \0", 11));
    put(s, 512,
        std::string{static_cast<char>(w.search_start & 0xff),
                    static_cast<char>(w.search_start >> 8)});
    put(s, 516, w.title + '\0');
    put(s, w.variant == 1 ? 664 : 854, w.run + '\0');
    put(s, w.version_at, version_mark() + w.version + '\0');
    return s;
}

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
