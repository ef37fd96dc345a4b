// SPDX-License-Identifier: MIT
// The system's reason that an error gives where the others' tables have
// none of their own (a permission denied), and the text redirected in a
// Shift-JIS locale, which gets the tool's texts and the stub's as they
// are.
#include "../support/fixtures.h"
#include "cases.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Whether user 65534 can read the file, as a run under that user would.
static bool nobody_can_read(const std::string &path)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        _exit(access(path.c_str(), R_OK) == 0 ? 0 : 1);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The input may not be read. Root reads anything, so a root run drops to
// user 65534 for the tool, in a folder that user may enter.
static Case unreadable_input()
{
    bool as_root = geteuid() == 0;
    Case c{.name = "input_not_readable",
           .input = dos_stub() + lzh_body(3000),
           .args = {"X.EXE"},
           .out = cannot_open("X.EXE", because(EACCES)),
           .status = 10,
           .posix_only = true}; // a Wine prefix serves only its owner
    c.opt.as_nobody = as_root;
    c.setup = [](const Sandbox &b) {
        chmod(b.dir.c_str(), 0777);
        chmod(b.path("X.EXE").c_str(), 0);
    };
    c.skip_why = [as_root](const Sandbox &b) -> std::string {
        if (as_root && nobody_can_read(b.path("X.EXE")))
            return "user 65534 reads a file of mode 000 here";
        return "";
    };
    return c;
}

static const Case REASONS[] = {unreadable_input()};

CASE_TABLE(Reasons, REASONS);

static const Case IN_SHIFT_JIS[] = {
    {.name = "note", .args = {"!"}, .out = note_text(), .status = 289 & 0xff, .no_input = true},
    {.name = "missing_input",
     .args = {"NOFILE.EXE"},
     .out = cannot_open("NOFILE.EXE", because(ENOENT)),
     .status = 10,
     .no_input = true},
    // The stub's Shift-JIS title as it is, the tool's text around it.
    {.name = "title_in_shift_jis",
     .input = win_stub(WinStub{.title = sjis("表題")}) + lzh_body(3000),
     .args = {"X.EXE"},
     .out = T(WIN_LINE + "2.01\n   Title: 表題\nX.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = 0x5000},
};

class ShiftJisLocale : public ::testing::TestWithParam<Case>
{
};
TEST_P(ShiftJisLocale, Runs)
{
    run_case_in(GetParam(), SHIFT_JIS_FORM);
}
INSTANTIATE_TEST_SUITE_P(, ShiftJisLocale, ::testing::ValuesIn(IN_SHIFT_JIS),
                         [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; });
