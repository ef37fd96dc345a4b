// SPDX-License-Identifier: MIT
// Makes test inputs from real archives: wraps an archive in a stub of each
// kind, writes a DOS-style stub alone, rewrites an ARJ main header to the
// older 30-byte form, and writes deterministic binary content. The shell
// tests, examples/make-examples.sh and the benchmark get their stubs and
// the ARJ rewrite from here, so that each is written once.
//
//   sfxkit dos ARCHIVE OUT
//   sfxkit arj ARCHIVE OUT
//   sfxkit win VARIANT TITLE RUN ARCHIVE OUT   (archive past the first 20480 bytes)
//   sfxkit dos-stub SIZE ID_TEXT OUT           (SIZE bytes, ID_TEXT at 36)
//   sfxkit win-stub SIZE VARIANT SEARCH_START VERSION_AT VERSION TITLE RUN OUT
//   sfxkit arj-stub SIZE OUT
//   sfxkit arj30 IN OUT
//   sfxkit noise BYTES SEED OUT
//   sfxkit kind KIND ARCHIVE OUT               (KIND: lharc-com, lharc-exe,
//       declha, declha-u, lh2, larc, pmarc, pe, elf; pmarc pads with 1A)
//   sfxkit members METHOD OUT FILE...          (a level-0 archive, data
//       stored, or as literals for -lz5- and -pm2-)
#include "../support/fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

static std::string slurp(const char *path)
{
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        std::cerr << "sfxkit: cannot read " << path << "\n";
        exit(2);
    }
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

static void spit(const char *path, const std::string &bytes)
{
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        std::cerr << "sfxkit: cannot write " << path << "\n";
        exit(2);
    }
}

// The main header: 60 EA, basic size (LE16), then the basic header of that
// size starting with its first header size, then its CRC-32 (LE32).
// Newer arj writes 34 bytes of fixed fields; the 30-byte form drops the
// four extension bytes behind the first 30.
static std::string arj_to_30(std::string a)
{
    if (a.size() < 8 || static_cast<uint8_t>(a[0]) != 0x60 || static_cast<uint8_t>(a[1]) != 0xEA) {
        std::cerr << "sfxkit: not an ARJ archive\n";
        exit(2);
    }
    size_t basic = static_cast<uint8_t>(a[2]) | static_cast<uint8_t>(a[3]) << 8;
    size_t first = static_cast<uint8_t>(a[4]);
    if (first == 30)
        return a;
    if (first != 34 || basic < 34 + 2) {
        std::cerr << "sfxkit: unexpected main header size " << first << "\n";
        exit(2);
    }
    a.erase(4 + 30, 4);
    basic -= 4;
    a[2] = static_cast<char>(basic & 0xFF);
    a[3] = static_cast<char>(basic >> 8);
    a[4] = 30;
    uint32_t crc = arj_crc32(a.substr(4, basic));
    for (int i = 0; i < 4; i++)
        a[4 + basic + static_cast<size_t>(i)] = static_cast<char>(crc >> (8 * i));
    return a;
}

int main(int argc, char **argv)
{
    std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "dos" && argc == 4) {
        spit(argv[3], dos_stub() + slurp(argv[2]));
    } else if (cmd == "arj" && argc == 4) {
        spit(argv[3], arj_stub() + slurp(argv[2]));
    } else if (cmd == "win" && argc == 7) {
        WinStub w;
        w.variant = atoi(argv[2]);
        w.title = argv[3];
        w.run = argv[4];
        w.search_start = 0x5000;
        w.size = 0x5400;
        spit(argv[6], win_stub(w) + slurp(argv[5]));
    } else if (cmd == "dos-stub" && argc == 5) {
        spit(argv[4], dos_stub(strtoul(argv[2], nullptr, 10), argv[3]));
    } else if (cmd == "win-stub" && argc == 10) {
        WinStub w;
        w.size = strtoul(argv[2], nullptr, 10);
        w.variant = atoi(argv[3]);
        w.search_start = static_cast<uint16_t>(strtoul(argv[4], nullptr, 10));
        w.version_at = strtoul(argv[5], nullptr, 10);
        w.version = argv[6];
        w.title = argv[7];
        w.run = argv[8];
        spit(argv[9], win_stub(w));
    } else if (cmd == "arj-stub" && argc == 4) {
        spit(argv[3], arj_stub(strtoul(argv[2], nullptr, 10)));
    } else if (cmd == "arj30" && argc == 4) {
        spit(argv[3], arj_to_30(slurp(argv[2])));
    } else if (cmd == "noise" && argc == 5) {
        spit(argv[4], noise(strtoul(argv[2], nullptr, 10), static_cast<uint32_t>(atoi(argv[3]))));
    } else if (cmd == "kind" && argc == 5) {
        std::string kind = argv[2];
        std::string archive = slurp(argv[3]);
        std::string stub;
        if (kind == "lharc-com")
            stub = lharc_com_stub();
        else if (kind == "lharc-exe")
            stub = lharc_exe_stub();
        else if (kind == "declha" || kind == "declha-u")
            stub = declha_stub(kind == "declha-u");
        else if (kind == "lh2")
            stub = lh2_stub();
        else if (kind == "larc")
            stub = larc_stub();
        else if (kind == "pmarc")
            stub = pmarc_stub();
        else if (kind == "pe")
            stub = pe_stub();
        else if (kind == "elf")
            stub = elf_stub();
        else {
            std::cerr << "sfxkit: no kind " << kind << "\n";
            return 2;
        }
        if (kind == "pmarc") {
            while ((stub.size() + archive.size()) % 128 != 0)
                archive += '\x1a';
        }
        spit(argv[4], stub + archive);
    } else if (cmd == "members" && argc >= 5) {
        std::string a;
        for (int i = 4; i < argc; i++) {
            std::string name = argv[i];
            a += lzh_member(argv[2], name.substr(name.rfind('/') + 1), slurp(argv[i]));
        }
        spit(argv[3], a + '\0');
    } else {
        std::cerr << "usage: sfxkit dos|arj ARCHIVE OUT | win VARIANT TITLE RUN ARCHIVE OUT |"
                     " dos-stub SIZE ID_TEXT OUT |"
                     " win-stub SIZE VARIANT SEARCH_START VERSION_AT VERSION TITLE RUN OUT |"
                     " arj-stub SIZE OUT | arj30 IN OUT | noise BYTES SEED OUT |"
                     " kind KIND ARCHIVE OUT | members METHOD OUT FILE...\n";
        return 2;
    }
    return 0;
}
