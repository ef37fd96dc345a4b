// SPDX-License-Identifier: MIT
// Failures of single system calls, made by the fault-injecting build of
// the platform layer: each row fails the Nth call of one kind. The counts
// follow the run's calls on these inputs: detection reads 16-byte pieces
// at 0, 16 and 32 (where the signature completes) and the text at 36; the
// DOS stub's search then reads once and the copy follows. That build also
// ends a run that leaves a file open with status 99, which no row expects.
#include "../support/fixtures.h"
#include "cases.h"

#include <string>

static const std::string DOS_LINE = "X.EXE is " + std::string(DOS_ID_TEXT);
static const std::string WIN_LINE = "X.EXE is\n LHA's SFX ";
static const std::string ARJ_LINE = "X.EXE is ARJ's SFX\n";

// Longer than two pieces of the copy, so that it reads and writes more
// than once.
static const std::string DOS = dos_stub() + lzh_body(2500000);
static const std::string ARJ = arj_stub() + arj_body(30000);

// Title and Run set, the archive at the stored search start.
static std::string win_input()
{
    WinStub w;
    w.title = "Setup of Tools";
    w.run = "setup.exe /s";
    return win_stub(w) + lzh_body(4000);
}
static const std::string WIN = win_input();
static const size_t WIN_ARCHIVE = WinStub{}.search_start;
static const std::string FIELDS = "   Title: Setup of Tools\n     Run: setup.exe /s\n";

// The output holds the start of the archive, and less than all of it: what
// the writes got done before the failure.
static std::function<void(const Sandbox &)> cut_short(const std::string &input, size_t from,
                                                      bool empty)
{
    return [input, from, empty](const Sandbox &b) {
        std::string got = b.read("X.LZH");
        std::string tail = input.substr(from);
        EXPECT_LT(got.size(), tail.size());
        EXPECT_EQ(got.empty(), empty) << got.size() << " bytes";
        EXPECT_TRUE(tail.compare(0, got.size(), got) == 0) << "not the archive's start";
    };
}

static Case injected(std::string name, std::string fault, std::string input, std::string out,
                     int status, std::string out_file = "", long long tail_from = -1,
                     std::function<void(const Sandbox &)> check = nullptr)
{
    Case c{.name = std::move(name),
           .input = std::move(input),
           .args = {"X.EXE"},
           .out = std::move(out),
           .status = status,
           .out_file = std::move(out_file),
           .tail_from = tail_from,
           .check = std::move(check)};
    c.opt.fault = std::move(fault);
    c.skip_why = [](const Sandbox &) -> std::string {
        const char *exe = getenv("SFXTAIL_FAULTY_EXE");
        return exe != nullptr && *exe != '\0' ? "" : "no fault-injecting build (SFXTAIL_FAULTY_EXE)";
    };
    return c;
}

static std::vector<Case> injected_cases()
{
    const std::string yikes = T(DOS_LINE + "X.LZH ") + write_failed("X.LZH");
    const auto empty = cut_short(DOS, DOS_STUB_SIZE, true);
    const auto partial = cut_short(DOS, DOS_STUB_SIZE, false);
    return {
        // A read error counts as the end of the input: no "MZ", no
        // signature, no header.
        injected("read_error_at_the_start", "read=1", DOS, not_sfx(), 11),
        injected("read_error_in_the_signature_piece", "read=3", DOS, not_sfx(), 11),
        injected("read_error_in_the_search", "read=5", DOS, T(DOS_LINE) + not_sfx(), 11),
        // In the Windows report the piece reads as zeros: an unknown variant
        // whose search goes on from where the read was tried (16), or an
        // empty version text.
        injected("read_error_at_the_variant_mark", "read=5", WIN,
                 T(WIN_LINE + "(unknow type)\nX.LZH OK!\n"), 0, "X.LZH",
                 static_cast<long long>(WIN_ARCHIVE)),
        injected("read_error_in_the_version_window", "read=7", WIN,
                 T(WIN_LINE + "\n" + FIELDS + "X.LZH OK!\n"), 0, "X.LZH",
                 static_cast<long long>(WIN_ARCHIVE)),
        injected("read_error_in_the_windows_search", "read=10", WIN,
                 T(WIN_LINE + "2.01\n" + FIELDS) + not_sfx(), 11),
        // In the copy a read error never passes for the end.
        injected("read_error_at_the_first_copy_read", "read=6", DOS, yikes, 22, "X.LZH", -1, empty),
        injected("read_error_later_in_the_copy", "read=7", DOS, yikes, 22, "X.LZH", -1, partial),
        // Detection's seeks are 1 and 2; the third puts the input at the
        // header, and copying from elsewhere would make a wrong archive.
        injected("seek_error_before_the_copy", "seek=3", DOS, yikes, 22, "X.LZH", -1, empty),
        injected("write_error_at_the_first_write", "write=1", DOS, yikes, 22, "X.LZH", -1, empty),
        injected("write_error_at_a_later_write", "write=2", DOS, yikes, 22, "X.LZH", -1, partial),
        // The input is open and must be closed (the build checks it).
        injected("no_memory", "alloc=1", DOS, T("err: メモリーが確保できません。\n"), 30),
        // The output is closed first: a failing close is a write that did
        // not complete, and the run says so instead of "OK!". The file
        // stays, as after any failed write.
        injected("output_close_fails", "close=1", DOS, yikes, 22, "X.LZH", DOS_STUB_SIZE),
        // The input's close, after the archive is whole, changes nothing.
        injected("input_close_fails", "close=2", DOS, T(DOS_LINE + "X.LZH OK!\n"), 0, "X.LZH",
                 DOS_STUB_SIZE),
        // ARJ: detection seeks once, the copy's seek is the second.
        injected("arj_seek_error_before_the_copy", "seek=2", ARJ,
                 T(ARJ_LINE + "X.ARJ ") + write_failed("X.ARJ"), 22, "X.ARJ", -1,
                 [](const Sandbox &b) { EXPECT_EQ(b.read("X.ARJ"), ""); }),
    };
}

static const std::vector<Case> INJECTED = injected_cases();

CASE_TABLE(Injected, INJECTED);
