// SPDX-License-Identifier: MIT
// Names that the system's code page cannot hold, on the Windows build under
// a locale that is not Japanese (LANG=C.UTF-8 in tests/wine.sh). The input
// named is the input opened, whatever characters its name holds, never a
// look-alike; redirected, names are Shift-JIS where it holds them, with
// '?' for each character it cannot. (The POSIX build takes names as bytes,
// nothing to convert.)
#include "../support/fixtures.h"
#include "cases.h"

#include <string>
#include <utility>

static const std::string DOS = dos_stub() + lzh_body(5000);

// A name Shift-JIS holds only in part: shown as `redirected`.
static Case carried(std::string name, std::string base, const std::string &redirected)
{
    return {.name = std::move(name),
            .input = DOS,
            .args = {base + ".EXE"},
            .out = T(redirected + ".EXE is " + DOS_ID_TEXT + redirected + ".LZH OK!\n"),
            .out_file = base + ".LZH",
            .tail_from = DOS_STUB_SIZE,
            .in_file = base + ".EXE",
            .wine_only = true};
}

// A name Shift-JIS holds whole: shown as it is.
static Case converted(std::string name, const std::string &base)
{
    return carried(std::move(name), base, base);
}

// Beside the file opened, one whose name a best fit would make of it.
static Case beside(Case c, std::string other)
{
    c.setup = [other](const Sandbox &b) { b.write(other, arj_stub() + arj_body(3000)); };
    return c;
}

static std::vector<Case> names()
{
    std::vector<Case> cases = {
        converted("japanese", "日本語"),
        converted("japanese_with_0x5c_trail_byte", "表示"),
        // Best fit would make it SETUP.EXE, another file that is there too
        // (an ARJ stub, whose archive would become SETUP.ARJ).
        beside(converted("full_width_next_to_ascii", "ＳＥＴＵＰ"), "SETUP.EXE"),
        // Every name Windows allows is opened and its output created; what
        // goes out redirected is Shift-JIS, '?' for each character it cannot
        // hold: é, ά, and 😀 (beyond the first plane). Cafe.EXE is there too
        // and is not the file opened.
        beside(carried("not_in_shift_jis", "Café", "Caf?"), "Cafe.EXE"),
        beside(carried("greek_with_an_accent", "Ελλάδα", "Ελλ?δα"), "Cafe.EXE"),
        beside(carried("beyond_the_first_plane", "😀", "?"), "Cafe.EXE"),
    };
    // Names the system turns into devices: refused, whatever it would read.
    const std::pair<const char *, const char *> devices[] = {
        {"nul_with_an_extension", "NUL.EXE"},
        {"con_with_an_extension", "CON.EXE"},
        {"a_device_path_with_an_extension", "\\\\.\\NUL.EXE"},
    };
    for (const auto &[what, device] : devices) {
        std::string name = device;
        cases.push_back({.name = what,
                         .args = {name},
                         .out = T("err: " + name + " が、開けません。\n"),
                         .status = 10,
                         .no_input = true,
                         .wine_only = true,
                         .opt = {.time_limit = 20}});
    }
    // Device paths whose own name has no '.': the usage line, before
    // anything is looked at.
    for (const char *device : {"\\\\.\\NUL", "\\\\.\\C:"}) {
        cases.push_back(
            {.name = device[4] == 'N' ? "nul_by_its_device_path" : "a_drive_by_its_device_path",
             .args = {device},
             .out = T("usage: sfxtail WinSFX.EXE\n"),
             .status = 1,
             .no_input = true,
             .wine_only = true});
    }
    return cases;
}

static const std::vector<Case> NAMES = names();

CASE_TABLE(WindowsNames, NAMES);
