// SPDX-License-Identifier: MIT
// Writes the seed corpus into a folder: small inputs of each kind the tool
// knows, made by the test fixtures, in the fuzz target's framing (see
// fuzz_target.cpp): a mode byte, the call to fail, the name, a NUL and the
// file.  Usage: fuzz_seeds DIR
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

enum { TERMINAL = 1, JAPANESE = 2, NO_FILE = 4 };

static std::string framed(int mode, int fail_at, const std::string &name, const std::string &file)
{
    std::string s;
    s += static_cast<char>(mode);
    s += static_cast<char>(fail_at & 0xFF);
    s += static_cast<char>(fail_at >> 8);
    return s + name + '\0' + file;
}

// A Windows stub of about 1.5 KB, its archive right behind it.
static std::string win(int variant)
{
    WinStub w;
    w.variant = variant;
    w.title = "Setup of Tools";
    w.run = "setup.exe /s";
    w.size = w.search_start = 0x600;
    return win_stub(w) + lzh_body(300);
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
    std::string dos = dos_stub() + lzh_body(400);
    std::string arj = arj_stub() + arj_body(400);
    // Texts from the stub with control bytes in them, for the terminal.
    WinStub loud;
    loud.title = "\x1b[2J\x07 title\r";
    loud.run = "run\x9b\x85\x1b";
    loud.size = loud.search_start = 0x600;
    std::string arj34 = arj;
    put(arj34, ARJ_STUB_SIZE + 4, std::string(1, 34)); // the main header of current arj
    const struct {
        const char *name;
        std::string bytes;
    } seeds[] = {
        {"dos", framed(0, 0, "X.EXE", dos)},
        {"win1", framed(0, 0, "X.EXE", win(1))},
        {"win2", framed(0, 0, "X.EXE", win(2))},
        {"win_unknown", framed(0, 0, "X.EXE", unknown)},
        {"arj", framed(0, 0, "X.EXE", arj)},
        {"arj34", framed(0, 0, "X.EXE", arj34)},
        {"folders", framed(0, 0, "d.1/e\\f/./g.h.EXE", dos)},
        {"hidden", framed(0, 0, "../.x.y.EXE", arj)},
        {"missing", framed(NO_FILE, 0, "NOFILE.EXE", "")},
        {"terminal", framed(TERMINAL, 0, "\x1b]0;n\x07\x9b.EXE", win_stub(loud) + lzh_body(100))},
        {"terminal_ja", framed(TERMINAL | JAPANESE, 0, "\xe5\x90\x8d\r.EXE", dos)},
        // The output's own name one byte past the system's limit.
        {"long_output", framed(0, 0, std::string(252, 'n') + ".x", dos)},
        {"open_fails", framed(0, 1, "X.EXE", dos)},
        {"copy_fails", framed(0, 14, "X.EXE", dos)},
        {"search_fails", framed(0, 6, "X.EXE", arj)},
        // The kinds whose archive its headers prove, each with a small one.
        {"lharc_com", framed(0, 0, "X.COM", lharc_com_stub().substr(0, 200) + lzh_archive())},
        {"lharc_exe", framed(0, 0, "X.EXE", lharc_exe_stub().substr(0, 600) + lzh_archive())},
        {"larc", framed(0, 0, "X.COM", larc_stub() + lzh_archive("-lz5-"))},
        {"pmarc", framed(0, 0, "X.COM", pmarc_stub(100) + lzh_archive("-pm0-") + "\x1a\x1a")},
        {"declha", framed(0, 0, "X.EXE", declha_stub(false) + lzh_archive("-lh5-", 1))},
        {"lh2", framed(0, 0, "X.EXE", lh2_stub() + lzh_archive())},
        {"earlier_text", framed(0, 0, "X.EXE", dos_stub(200, "LHa's SFX 2.13S\r\n") + lzh_archive())},
        {"pe", framed(0, 0, "X.EXE", pe_stub(0x400) + lzh_archive("-lh5-", 2))},
        {"elf_arj", framed(0, 0, "X.EXE", elf_stub(256) + arj_descriptor(elf_stub(256)) + arj_archive())},
        {"plain", framed(0, 0, "X.EXE", "text" + lzh_archive() + "more" + lzh_archive("-lh5-", 2))},
    };
    for (const auto &s : seeds) {
        if (!spit(dir + "/" + s.name, s.bytes)) {
            fprintf(stderr, "fuzz_seeds: cannot write %s/%s\n", dir.c_str(), s.name);
            return 1;
        }
    }
    return 0;
}
