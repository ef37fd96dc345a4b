// SPDX-License-Identifier: MIT
// Failures of single system calls, made by the fault-injecting build of
// the platform layer: each row names the call it fails by where it is
// made (tests/faulty/faults.h): a read of the input by its offset, the
// search's and the copy's by their order there, the output's calls by
// their order on it. Detection reads 16-byte pieces at 0, 16 and 32 (where
// the signature completes) and the text at 36. That build ends a run that
// leaves a file open with status 99, and one that never reached the call
// named with 97, which no row expects.
#include "../support/fixtures.h"
#include "cases.h"

#include <cstring>
#include <string>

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
        return exe != nullptr && *exe != '\0' ? ""
                                              : "no fault-injecting build (SFXTAIL_FAULTY_EXE)";
    };
    return c;
}

// Stubs that hold a method mark of their own, "-lh5-", where only a search
// from the wrong place would take it for the archive: in the DOS stub's
// text, and in the Windows stub's Title, which runs on into a second piece.
static const std::string DECOY_ID = "LHA's SFX 2.13S -lh5- (c) NAME, 1991\r\n";
static const std::string DOS_DECOY = dos_stub(DOS_STUB_SIZE, DECOY_ID) + lzh_body(5000);
static const std::string DECOY_TITLE = "Setup -lh5- of the Tools, v2.0";
static std::string win_decoy()
{
    WinStub w;
    w.title = DECOY_TITLE;
    w.run = "setup.exe /s";
    return win_stub(w) + lzh_body(4000);
}
static const std::string WIN_DECOY = win_decoy();

static Case splice_free(std::string name, std::string fault)
{
    Case c = injected(std::move(name), std::move(fault), DOS, T(DOS_LINE + "X.LZH OK!\n"), 0,
                      "X.LZH", DOS_STUB_SIZE);
    c.posix_only = true;
    return c;
}

static Case rewritten(std::string name, std::string fault)
{
    const std::string yikes = T(DOS_LINE + "X.LZH ") + write_failed("X.LZH");
    Case c = injected(std::move(name), std::move(fault), DOS, yikes, 22, "X.LZH");
    c.setup = [](const Sandbox &b) {
        b.write("X.EXE.NEW", dos_stub() + lzh_body(DOS.size() - DOS_STUB_SIZE, 2));
    };
    return c;
}

// The header at a multiple of the block size, where the copy clones the
// input's blocks first.
static const std::string ALIGNED = dos_stub(8192) + lzh_body(2500000);

static Case aligned(std::string name, std::string fault, int status = 0,
                    std::function<void(const Sandbox &)> check = nullptr)
{
    std::string out =
        status == 0 ? T(DOS_LINE + "X.LZH OK!\n") : T(DOS_LINE + "X.LZH ") + write_failed("X.LZH");
    Case c = injected(std::move(name), std::move(fault), ALIGNED, out, status, "X.LZH",
                      status == 0 ? 8192 : -1, std::move(check));
    c.posix_only = true;
    return c;
}

static std::vector<Case> injected_cases()
{
    const std::string yikes = T(DOS_LINE + "X.LZH ") + write_failed("X.LZH");
    const auto empty = cut_short(DOS, DOS_STUB_SIZE, true);
    const auto partial = cut_short(DOS, DOS_STUB_SIZE, false);
    const std::string decoy_line = "X.EXE is " + DECOY_ID;
    const std::string title_line = "   Title: " + DECOY_TITLE + "\n";
    const std::string decoy_fields = WIN_LINE + "2.01\n" + title_line + "     Run: setup.exe /s\n";
    std::vector<Case> cases = {
        // A failed read tells nothing of the stub: code 11, never a search
        // from a place the failure made up (the DOS stub's rows follow the
        // table). The Windows stub reads the variant mark at 16 (the second
        // read there), the search start at 512, the version window from 0
        // (the second read there), the Title's two pieces from 512 (the
        // second read there) and 544, and Run at 664; then it seeks to the
        // search start.
        injected("read_error_at_the_variant_mark", "read@16:2", WIN_DECOY, T(WIN_LINE) + not_sfx(),
                 11),
        injected("read_error_at_the_search_start", "read@512", WIN_DECOY, T(WIN_LINE) + not_sfx(),
                 11),
        injected("read_error_in_the_version_window", "read@0:2", WIN_DECOY, T(WIN_LINE) + not_sfx(),
                 11),
        injected("read_error_in_the_title", "read@512:2", WIN_DECOY,
                 T(WIN_LINE + "2.01\n") + not_sfx(), 11),
        injected("read_error_in_the_title_s_second_piece", "read@544", WIN_DECOY,
                 T(WIN_LINE + "2.01\n   Title: " + DECOY_TITLE.substr(0, 28)) + not_sfx(), 11),
        injected("read_error_in_run", "read@664", WIN_DECOY,
                 T(WIN_LINE + "2.01\n" + title_line) + not_sfx(), 11),
        injected("read_error_in_the_windows_search", "read@search", WIN_DECOY,
                 T(decoy_fields) + not_sfx(), 11),
        injected("seek_error_at_the_search_start", "seek@" + std::to_string(WIN_ARCHIVE), WIN_DECOY,
                 T(decoy_fields) + not_sfx(), 11),
        // An unknown variant: the search starts behind the mark's piece.
        injected("seek_error_at_the_unknown_variant_s_search_start", "seek@48",
                 at(WIN_DECOY, 16, "\x01\x1a"), T(WIN_LINE + "(unknow type)\n") + not_sfx(), 11),
        // In the copy a read error never passes for the end.
        injected("read_error_at_the_first_copy_read", "read@copy", DOS, yikes, 22, "X.LZH", -1,
                 empty),
        injected("read_error_later_in_the_copy", "read@copy:2", DOS, yikes, 22, "X.LZH", -1,
                 partial),
        // Where a file system takes no splice (the input's or the output's),
        // or no pipe can be made, the copy goes through the buffer, and the
        // archive is the same. (Linux only: elsewhere the copy always goes
        // through the buffer.)
        splice_free("output_refuses_splice", "nosplice@out"),
        splice_free("output_refuses_splice_later", "nosplice@out:2"),
        splice_free("input_refuses_splice", "nosplice@in"),
        splice_free("no_pipe_for_the_copy", "pipe@copy"),
        // A clone refused, or stopped part way, leaves the copy to start
        // from nothing: every byte written once, and a failure then leaves
        // no cloned bytes behind. A file system that copies on the server's
        // side is asked to copy the range. (Linux only.)
        aligned("clone_refused", "noclone@out"),
        aligned("clone_stopped_part_way", "clone_cut@out"),
        aligned("clone_stopped_part_way_then_the_first_write_fails", "clone_cut@out,write@out", 22,
                cut_short(ALIGNED, 8192, true)),
        aligned("clone_stopped_part_way_and_its_part_stays", "clone_cut@out,truncate@out", 22,
                cut_short(ALIGNED, 8192, false)),
        aligned("copied_on_the_server_s_side", "server@out"),
        // An input that ends before the size it had when the copy began, or
        // has grown by its end: the archive would be short or cut off.
        injected("input_ends_early_in_the_copy", "eof@copy:2", DOS, yikes, 22, "X.LZH", -1,
                 partial),
        injected("input_grows_during_the_copy", "grown@copy", DOS, yikes, 22, "X.LZH",
                 DOS_STUB_SIZE),
        // Another version of the same size copied over the input once the
        // header is found, or while it is copied, its modification time
        // set back: the archive would come from two files, or from the
        // middle of another.
        rewritten("input_rewritten_after_the_search", "rewrite@search"),
        rewritten("input_rewritten_during_the_copy", "rewrite@copy"),
        // Without the input's stamp at its open or after the copy, nothing
        // shows that the archive is whole.
        injected("size_unknown_before_the_copy", "stamp@in", DOS, yikes, 22, "X.LZH", -1, empty),
        injected("size_unknown_after_the_copy", "stamp@copy", DOS, yikes, 22, "X.LZH",
                 DOS_STUB_SIZE),
        // The seek that puts the input at the header: copying from
        // elsewhere would make a wrong archive.
        injected("seek_error_before_the_copy", "seek@copy", DOS, yikes, 22, "X.LZH", -1, empty),
        injected("write_error_at_the_first_write", "write@out", DOS, yikes, 22, "X.LZH", -1, empty),
        injected("write_error_at_a_later_write", "write@out:2", DOS, yikes, 22, "X.LZH", -1,
                 partial),
        // The input is open and must be closed (the build checks it).
        injected("no_memory", "alloc@buffer", DOS, T("err: メモリーが確保できません。\n"), 30),
        // The output is closed first: a failing close is a write that did
        // not complete, and the run says so instead of "OK!". The file
        // stays, as after any failed write.
        injected("output_close_fails", "close@out", DOS, yikes, 22, "X.LZH", DOS_STUB_SIZE),
        // The input's close, after the archive is whole, changes nothing.
        injected("input_close_fails", "close@in", DOS, T(DOS_LINE + "X.LZH OK!\n"), 0, "X.LZH",
                 DOS_STUB_SIZE),
        // ARJ: the search starts at the end of the piece in which the mark
        // completed (28..31); a search from elsewhere would cut elsewhere.
        injected("arj_seek_error_at_the_search_start", "seek@32", ARJ, T(ARJ_LINE) + not_sfx(), 11),
        injected("arj_seek_error_before_the_copy", "seek@copy", ARJ,
                 T(ARJ_LINE + "X.ARJ ") + write_failed("X.ARJ"), 22, "X.ARJ", -1,
                 [](const Sandbox &b) { EXPECT_EQ(b.read("X.ARJ"), ""); }),
    };
    // Every read and seek before the copy of the DOS stub whose text holds
    // the decoy.
    struct Read {
        const char *name;
        const char *at;
    };
    const Read dos_reads[] = {{"mz_piece", "read@0"},
                              {"first_signature_piece", "read@16"},
                              {"signature_piece", "read@32"},
                              {"identification_text", "read@36"},
                              {"search", "read@search"}};
    for (const Read &r : dos_reads) {
        bool search = strcmp(r.at, "read@search") == 0;
        cases.push_back(injected(std::string("dos_read_error_in_the_") + r.name, r.at, DOS_DECOY,
                                 search ? T(decoy_line) + not_sfx() : not_sfx(), 11));
    }
    cases.push_back(injected("dos_seek_error_at_the_start", "seek@0", DOS_DECOY, not_sfx(), 11));
    cases.push_back(
        injected("dos_seek_error_at_the_identification_text", "seek@36", DOS_DECOY, not_sfx(), 11));
    cases.push_back(injected("dos_seek_error_at_the_search_start", "seek@86", DOS_DECOY,
                             T(decoy_line) + not_sfx(), 11));
    // Ctrl-C just before the output is made: the handler, which found
    // nothing to remove, must be able to count on no file being made.
    Case stop = injected("ctrl_c_just_before_the_output_is_made", "stop@out", DOS,
                         T(DOS_LINE) + cannot_open("X.LZH"), 20);
    stop.wine_only = true;
    cases.push_back(stop);
    // The search asks where it starts, and the archive's start follows.
    cases.push_back(injected("dos_tell_error_at_the_search_start", "tell@search", DOS_DECOY,
                             T(decoy_line) + not_sfx(), 11));
    return cases;
}

static const std::vector<Case> INJECTED = injected_cases();

CASE_TABLE(Injected, INJECTED);
