// SPDX-License-Identifier: MIT
// Finding the first archive header and copying the tail out: piece
// boundaries, decoys, names, existing outputs and failed writes.
#include "../support/fixtures.h"
#include "cases.h"

#include "../../src/driver/state.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

static const std::string ARJ_HDR("\x60\xea\x2a\x00\x1e", 5);
// The search reads pieces of SEARCH_SIZE that start at multiples of 4096,
// the first from the search start (86 for the DOS stub) to SEARCH_SIZE:
// marks cut by a piece end must be found all the same.
static const size_t PIECE = SEARCH_SIZE;
static const size_t PIECE2 = PIECE;

static Case lzh_ok(std::string name, std::string input, long long from, std::string in = "X.EXE",
                   std::string out = "X.LZH")
{
    std::string line = in + " is " + DOS_ID_TEXT + out + " OK!\n";
    return {.name = std::move(name),
            .input = std::move(input),
            .args = {in},
            .out = T(line),
            .out_file = out,
            .tail_from = from,
            .in_file = in};
}

static Case arj_ok(std::string name, std::string input, long long from)
{
    return {.name = std::move(name),
            .input = std::move(input),
            .args = {"X.EXE"},
            .out = T(ARJ_LINE + "X.ARJ OK!\n"),
            .out_file = "X.ARJ",
            .tail_from = from};
}

// An ARJ body whose main header gives this first header size.
static std::string arj_sized(int first_size, size_t n = 100)
{
    std::string s = arj_body(n);
    s[4] = static_cast<char>(first_size);
    return s;
}

static const std::string DOS = dos_stub() + lzh_body(5000);
static const std::string PRESENT = "already here";

// The output name is taken before the run; the run must leave it alone.
static Case taken(std::string name, std::function<void(const Sandbox &)> make,
                  std::function<void(const Sandbox &)> check)
{
    return {.name = std::move(name),
            .input = DOS,
            .args = {"X.EXE"},
            .out = T(DOS_LINE) + exists_msg("X.LZH"),
            .status = 21,
            .setup = std::move(make),
            .check = std::move(check)};
}

static void file_untouched(const Sandbox &b)
{
    EXPECT_EQ(b.read("X.LZH"), PRESENT);
}

static const long long BIG_AT = (1LL << 31) + 12345;
// Far enough that reading the hole as zeros would take minutes.
static const long long HUGE_AT = 1LL << 40;
static const long long HOLE_END = 8192 + (1LL << 20);
static const std::string BIG_BODY = lzh_body(30000);

// Writes head at 0 and tail at `at`, leaving a hole between.
static void make_sparse(const std::string &path, const std::string &head, long long at,
                        const std::string &tail)
{
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
    EXPECT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
    close(fd);
}

// The case on the fault-injecting build, failing the calls in `fault`.
static Case with_fault(Case c, std::string fault)
{
    c.opt.fault = std::move(fault);
    c.skip_why = [](const Sandbox &) -> std::string {
        const char *exe = getenv("SFXTAIL_FAULTY_EXE");
        return exe != nullptr && *exe != '\0' ? ""
                                              : "no fault-injecting build (SFXTAIL_FAULTY_EXE)";
    };
    return c;
}

// A header at a multiple of the block size, where the copy may share the
// input's blocks or move them inside the system: the same bytes and the
// same failures as any other copy.
static const std::string ALIGNED = dos_stub(8192) + lzh_body(3000000);

static Case aligned_copy(std::string name, long long limit)
{
    bool fits = limit < 0 || limit >= static_cast<long long>(ALIGNED.size() - 8192);
    Case c{.name = std::move(name),
           .input = ALIGNED,
           .args = {"X.EXE"},
           .out = T(DOS_LINE + "X.LZH ") + (fits ? T("OK!\n") : write_failed("X.LZH")),
           .status = fits ? 0 : 22,
           .out_file = "X.LZH",
           .opt = {.fsize_limit = limit}};
    c.check = [limit](const Sandbox &b) {
        std::string want = ALIGNED.substr(8192);
        if (limit >= 0 && static_cast<size_t>(limit) < want.size())
            want.resize(static_cast<size_t>(limit));
        EXPECT_TRUE(b.read("X.LZH") == want) << "not the archive's first bytes";
    };
    return c;
}

static Case server_side(Case c)
{
    c = with_fault(std::move(c), "server@out");
    c.posix_only = true;
    return c;
}

static const Case EXTRACT[] = {
    // Where the header stands relative to the pieces.
    lzh_ok("lzh_header_in_first_piece", DOS, DOS_STUB_SIZE),
    lzh_ok("lzh_header_in_a_later_piece", dos_stub(30000) + lzh_body(70000), 30000),
    lzh_ok("lzh_mark_split_across_pieces", at(dos_stub(PIECE2 + 100), PIECE2 - 3, "x-lh5-"),
           PIECE2 - 4),
    lzh_ok("lzh_mark_right_after_a_piece", at(dos_stub(PIECE2 + 100), PIECE2, "-lh5-"), PIECE2 - 2),
    lzh_ok("lzh_mark_at_search_start", at(dos_stub(200), 86, "-lh5-"), 84),
    lzh_ok("lzh_input_ends_after_h", at(dos_stub(300), 300, "-lh"), 298),
    lzh_ok("lzh_mark_inside_the_stub_is_taken", at(DOS, 500, "-lh"), 498),
    // 'A' '-' '-' 'l' 'h': a level-0/1 header whose checksum byte is '-'.
    // The second '-' starts the mark, so this header is the one taken.
    lzh_ok("lzh_header_after_A_dash_found",
           at(at(dos_stub(4000), 1000, "A--lh5-"), 3000, "xx-lh5-"), 1000),
    // "-l-lh": a start inside a partial match.
    lzh_ok("lzh_mark_inside_a_partial_match", at(dos_stub(4000), 1000, "-l-lh5-"), 1000),
    lzh_ok("lzh_output_named_at_first_dot", DOS, DOS_STUB_SIZE, "A.B.EXE", "A.LZH"),
    // One file name here; under Wine a drive and folders (tested there).
    [] {
        Case c = lzh_ok("lzh_whole_path_cut_at_first_dot", DOS, DOS_STUB_SIZE, "C:\\A.B\\X.EXE",
                        "C:\\A.LZH");
        c.posix_only = true;
        return c;
    }(),
    [] {
        // A backslash is a byte of the name here: the file's own name is
        // all of it, and its leading '.' does not count.
        Case c = lzh_ok("lzh_name_dot_first", DOS, DOS_STUB_SIZE, "..\\X.EXE", "..LZH");
        c.posix_only = true;
        return c;
    }(),

    arj_ok("arj_header_after_zeros", arj_stub() + arj_body(3000), ARJ_STUB_SIZE),
    arj_ok("arj_header_in_a_later_piece", arj_stub(50000) + arj_body(3000), 50000),
    // A stub whose last byte is 0x60: the header's own 0x60 starts the match.
    arj_ok("arj_stub_ending_in_60", at(arj_stub(2000), 1999, "\x60") + arj_body(100), 2000),
    // Basic header sizes up to 2600 (a long archive comment's), high byte
    // 0x00 to 0x0A; one with 0x0B is passed over.
    arj_ok("arj_basic_header_of_298",
           at(arj_stub(2000), 500, std::string("\x60\xea\x2a\x01\x1e", 5)), 500),
    arj_ok("arj_basic_header_of_2600",
           at(arj_stub(2000), 500, std::string("\x60\xea\x28\x0a\x22", 5)), 500),
    arj_ok("arj_basic_header_high_byte_0b_passed_over",
           at(arj_stub(2000), 500, std::string("\x60\xea\x00\x0b\x1e", 5)) + arj_body(100), 2000),
    arj_ok("arj_mark_split_across_pieces", at(arj_stub(PIECE + 50), PIECE - 2, ARJ_HDR), PIECE - 2),
    // A search start one byte before a multiple of 4096: a first piece of
    // one byte, the mark's '-', and the rest in the next.
    [] {
        WinStub w;
        w.search_start = 4095;
        w.size = 4095;
        return Case{.name = "mark_across_a_first_piece_of_one_byte",
                    .input = win_stub(w) + "-lh5-" + lzh_body(500).substr(7),
                    .args = {"X.EXE"},
                    .out = T("X.EXE is\n LHA's SFX 2.01\nX.LZH OK!\n"),
                    .out_file = "X.LZH",
                    .tail_from = 4093};
    }(),
    // First header sizes: 30 in the early versions, 32 and 34 (current arj)
    // since; one size outside on either side is passed over.
    arj_ok("arj_first_header_size_32", arj_stub() + arj_sized(32), ARJ_STUB_SIZE),
    arj_ok("arj_first_header_size_34", arj_stub() + arj_sized(34), ARJ_STUB_SIZE),
    arj_ok("arj_first_header_size_29_passed_over",
           at(arj_stub(2000), 500, arj_sized(29, 5)) + arj_sized(34), 2000),
    arj_ok("arj_first_header_size_35_passed_over",
           at(arj_stub(2000), 500, arj_sized(35, 5)) + arj_sized(30), 2000),
    arj_ok("arj_34_after_a_stub_ending_in_60", at(arj_stub(2000), 1999, "\x60") + arj_sized(34),
           2000),

    aligned_copy("aligned_header_copied", -1),
    aligned_copy("aligned_header_disk_full_before_the_first_byte", 0),
    aligned_copy("aligned_header_disk_full_inside_the_copy", 1234567),
    aligned_copy("aligned_header_archive_just_fits", 3000000),
    // The same where the output's file system copies on the server's side:
    // copy_file_range, never asked past the input's end (Linux only).
    server_side(aligned_copy("server_side_copy", -1)),
    server_side(aligned_copy("server_side_copy_disk_full_inside_the_copy", 1234567)),
    server_side(aligned_copy("server_side_copy_archive_just_fits", 3000000)),

    // Positions past 2 GiB: a sparse input whose header lies beyond them.
    {.name = "header_beyond_2_gib",
     .args = {"X.EXE"},
     .out = T(DOS_LINE + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .no_input = true,
     .setup = [](const Sandbox &b) { make_sparse(b.path("X.EXE"), dos_stub(), BIG_AT, BIG_BODY); },
     .check = [](const Sandbox &b) { EXPECT_TRUE(b.read("X.LZH") == BIG_BODY); }},

    // Holes are passed over: a partial match before one is carried through
    // its zeros, which break it, and does not join the bytes after it.
    {.name = "lzh_partial_mark_before_a_hole_broken_by_it",
     .args = {"X.EXE"},
     .out = T(DOS_LINE + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .no_input = true,
     .setup =
         [](const Sandbox &b) {
             make_sparse(b.path("X.EXE"), at(dos_stub(8192), 8190, "-l"), HOLE_END,
                         "h5-" + lzh_body(300));
         },
     .check = [](const Sandbox &b) { EXPECT_TRUE(b.read("X.LZH") == lzh_body(300)); }},
    {.name = "arj_partial_header_before_a_hole_broken_by_it",
     .args = {"X.EXE"},
     .out = T(ARJ_LINE + "X.ARJ OK!\n"),
     .out_file = "X.ARJ",
     .no_input = true,
     .setup =
         [](const Sandbox &b) {
             make_sparse(b.path("X.EXE"), at(arj_stub(8192), 8189, "\x60\xea\x2a"), HOLE_END,
                         std::string("\x00\x22", 2) + arj_sized(34, 300));
         },
     .check = [](const Sandbox &b) { EXPECT_TRUE(b.read("X.ARJ") == arj_sized(34, 300)); }},
    {.name = "header_right_after_a_hole",
     .args = {"X.EXE"},
     .out = T(DOS_LINE + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .no_input = true,
     .setup =
         [](const Sandbox &b) { make_sparse(b.path("X.EXE"), dos_stub(), HOLE_END, BIG_BODY); },
     .check = [](const Sandbox &b) { EXPECT_TRUE(b.read("X.LZH") == BIG_BODY); }},
    // A terabyte of hole before the header: read as zeros it would take
    // minutes; passed over, it takes no time.
    {.name = "header_after_a_terabyte_hole",
     .args = {"X.EXE"},
     .out = T(DOS_LINE + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .no_input = true,
     .posix_only = true,
     .opt = {.time_limit = 10},
     .setup = [](const Sandbox &b) { make_sparse(b.path("X.EXE"), dos_stub(), HUGE_AT, BIG_BODY); },
     .check = [](const Sandbox &b) { EXPECT_TRUE(b.read("X.LZH") == BIG_BODY); }},
    {.name = "no_header_after_a_hole_to_the_end",
     .args = {"X.EXE"},
     .out = T(DOS_LINE) + not_sfx(),
     .status = 11,
     .no_input = true,
     .posix_only = true,
     .opt = {.time_limit = 10},
     .setup =
         [](const Sandbox &b) {
             make_sparse(b.path("X.EXE"), at(dos_stub(8192), 8190, "-l"), HUGE_AT, "");
             EXPECT_EQ(truncate(b.path("X.EXE").c_str(), HUGE_AT), 0);
         }},

    // A hole lookup that lost the file position, and a failed seek past a
    // hole, end the search as a read error does: no output.
    with_fault({.name = "hole_lookup_fails",
                .input = dos_stub() + lzh_body(PIECE),
                .args = {"X.EXE"},
                .out = T(DOS_LINE) + not_sfx(),
                .status = 11},
               "hole@search"),
    with_fault({.name = "seek_past_a_hole_fails",
                .args = {"X.EXE"},
                .out = T(DOS_LINE) + not_sfx(),
                .status = 11,
                .no_input = true,
                .posix_only = true,
                .setup =
                    [](const Sandbox &b) {
                        make_sparse(b.path("X.EXE"), dos_stub(), HOLE_END, BIG_BODY);
                    }},
               "seek@search"),

    // No header: code 11, and nothing created, even when the name is taken.
    {.name = "no_lzh_header",
     .input = dos_stub(50000),
     .args = {"X.EXE"},
     .out = T(DOS_LINE) + not_sfx(),
     .status = 11},
    {.name = "no_arj_header_too_big_basic_header_only",
     .input = at(arj_stub(2000), 500, std::string("\x60\xea\x2a\x0b\x1e", 5)),
     .args = {"X.EXE"},
     .out = T(ARJ_LINE) + not_sfx(),
     .status = 11},
    {.name = "search_start_at_end_of_input",
     .input = dos_stub(86),
     .args = {"X.EXE"},
     .out = T(DOS_LINE) + not_sfx(),
     .status = 11},
    {.name = "no_header_reported_before_taken_name",
     .input = dos_stub(5000),
     .args = {"X.EXE"},
     .out = T(DOS_LINE) + not_sfx(),
     .status = 11,
     .setup = [](const Sandbox &b) { b.write("X.LZH", PRESENT); },
     .check = file_untouched},

    // The output name is taken: nothing is written over, whatever it is.
    taken(
        "output_is_a_file", [](const Sandbox &b) { b.write("X.LZH", PRESENT); }, file_untouched),
    taken(
        "output_is_a_directory", [](const Sandbox &b) { mkdir(b.path("X.LZH").c_str(), 0755); },
        [](const Sandbox &b) { EXPECT_TRUE(b.names().count("X.LZH")); }),
    {.name = "output_is_a_dangling_symlink",
     .input = DOS,
     .args = {"X.EXE"},
     .out = T(DOS_LINE) + exists_msg("X.LZH"),
     .status = 21,
     .posix_only = true,
     .setup = [](const Sandbox &b) { EXPECT_EQ(symlink("gone", b.path("X.LZH").c_str()), 0); },
     .check = [](const Sandbox &b) { EXPECT_FALSE(b.names().count("gone")); }},
    {.name = "input_is_its_own_output",
     .input = DOS,
     .args = {"X.LZH"},
     .out = T("X.LZH is " + std::string(DOS_LINE.substr(9))) + exists_msg("X.LZH"),
     .status = 21,
     .in_file = "X.LZH",
     .check = [](const Sandbox &b) { EXPECT_EQ(b.read("X.LZH"), DOS); }},

};

CASE_TABLE(Extract, EXTRACT);
