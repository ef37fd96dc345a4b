// SPDX-License-Identifier: MIT
// Writes the seed corpus into a folder: one small input of each kind the
// tool knows, made by the test fixtures.  Usage: fuzz_seeds DIR
#include "../support/fixtures.h"

#include <cstdio>
#include <fstream>
#include <string>

static bool spit(const std::string &path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

// A Windows stub of about 1.5 KB, its archive right behind it.
static std::string win(int variant)
{
    WinStub w;
    w.variant = variant;
    w.title = "Setup of Tools";
    w.run = "setup.exe /s";
    w.size = w.search_start = 0x600;
    return win_stub(w) + lzh_body(1000);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    std::string unknown = win(1);
    put(unknown, 16, std::string(2, '\0')); // a variant mark nobody knows
    std::string arj34 = arj_stub() + arj_body(2000);
    put(arj34, ARJ_STUB_SIZE + 4, std::string(1, 34)); // the main header of current arj
    const struct {
        const char *name;
        std::string bytes;
    } seeds[] = {
        {"dos", dos_stub() + lzh_body(2000)},
        {"win1", win(1)},
        {"win2", win(2)},
        {"win_unknown", unknown},
        {"arj", arj_stub() + arj_body(2000)},
        {"arj34", arj34},
    };
    for (const auto &s : seeds) {
        if (!spit(dir + "/" + s.name, s.bytes)) {
            fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
