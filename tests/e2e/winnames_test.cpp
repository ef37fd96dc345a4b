// Names that the system's code page cannot hold, on the Windows build under
// a locale that is not Japanese (LANG=C.UTF-8 in tests/wine.sh). The input
// named is the input opened: a name that Shift-JIS holds is converted to it
// exactly, and one it cannot hold is refused, never replaced by a
// look-alike. (The POSIX build takes names as bytes, nothing to convert.)
#include "../support/fixtures.h"
#include "cases.h"

#include <string>

static const std::string DOS = dos_stub() + lzh_body(5000);

static Case converted(std::string name, std::string base)
{
    return {.name = std::move(name),
            .input = DOS,
            .args = {base + ".EXE"},
            .out = T(base + ".EXE is " + DOS_ID_TEXT + base + ".LZH OK!\n"),
            .out_file = base + ".LZH",
            .tail_from = DOS_STUB_SIZE,
            .in_file = base + ".EXE",
            .wine_only = true};
}

static std::vector<Case> names()
{
    std::vector<Case> cases = {
        converted("japanese", "日本語"),
        converted("japanese_with_0x5c_trail_byte", "表示"),
        // Best fit would make it SETUP.EXE, another file that is there too
        // (an ARJ stub, whose archive would become SETUP.ARJ).
        converted("full_width_next_to_ascii", "ＳＥＴＵＰ"),
        // é has no Shift-JIS form: refused with '?' where it stood, rather
        // than opened as Cafe.EXE, which is there too.
        {.name = "not_in_shift_jis",
         .input = DOS,
         .args = {"Café.EXE"},
         .out = T("err: Caf?.EXE が、開けません。\n"),
         .status = 10,
         .in_file = "Café.EXE",
         .wine_only = true,
         .setup = [](const Sandbox &b) { b.write("Cafe.EXE", DOS); }},
    };
    cases[2].setup = [](const Sandbox &b) { b.write("SETUP.EXE", arj_stub() + arj_body(3000)); };
    return cases;
}

static const std::vector<Case> NAMES = names();

CASE_TABLE(WindowsNames, NAMES);
