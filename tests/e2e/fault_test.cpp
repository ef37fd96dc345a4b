// SPDX-License-Identifier: MIT
// Faults around a run: a full disk, inputs that are no regular file, inputs
// cut short at each offset the tool reads at, an output folder that takes
// no new file, and a standard output that is closed or whose reader left.
#include "../support/fixtures.h"
#include "cases.h"

#include "../../src/driver/state.h"

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Compares sizes first: a whole archive shown byte by byte reads badly.
static void holds(const Sandbox &b, const std::string &name, const std::string &want)
{
    std::string got = b.read(name);
    EXPECT_EQ(got.size(), want.size()) << name;
    EXPECT_TRUE(got == want) << name << " differs";
}

// A full disk: the limit lets the file grow to exactly `limit` bytes. The
// copy moves pieces of COPY_SIZE, and the body spans three of them, so the
// rows fall inside, at the end of and after whole pieces.
static const std::string DOS_BIG = dos_stub() + lzh_body(2 * COPY_SIZE + 70000);

static Case disk_full(std::string name, size_t limit)
{
    return {.name = std::move(name),
            .input = DOS_BIG,
            .args = {"X.EXE"},
            .out = T(DOS_LINE + "X.LZH ") + write_failed("X.LZH"),
            .status = 22,
            .out_file = "X.LZH",
            .opt = {.fsize_limit = static_cast<long long>(limit)},
            .check = [limit](const Sandbox &b) {
                holds(b, "X.LZH", DOS_BIG.substr(DOS_STUB_SIZE, limit));
            }};
}

// Not a regular file: refused at once, and never waited on.
static Case refused(std::string name, std::string arg, std::function<void(const Sandbox &)> make)
{
    return {.name = std::move(name),
            .args = {arg},
            .out = cannot_open(arg),
            .status = 10,
            .no_input = true,
            .opt = {.time_limit = 20},
            .setup = std::move(make)};
}

// Whether user 65534 can enter the folder and read the input, as the run
// under that user must.
static bool nobody_reads(const Sandbox &b)
{
    pid_t pid = fork();
    if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(2);
        bool ok =
            access(b.dir.c_str(), R_OK | X_OK) == 0 && access(b.path("X.EXE").c_str(), R_OK) == 0;
        _exit(ok ? 0 : 1);
    }
    int st = 0;
    return pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// The folder lets the input be read but takes no new entry. Root may
// write anywhere, so a root run drops to user 65534 for the tool.
static Case unwritable_folder()
{
    bool as_root = geteuid() == 0;
    Case c{.name = "output_folder_not_writable",
           .input = dos_stub() + lzh_body(5000),
           .args = {"X.EXE"},
           .out = T(DOS_LINE) + cannot_open("X.LZH"),
           .status = 20,
           .posix_only = true}; // a Wine prefix serves only its owner
    c.opt.as_nobody = as_root;
    c.setup = [](const Sandbox &b) {
        chmod(b.path("X.EXE").c_str(), 0644);
        chmod(b.dir.c_str(), 0555);
    };
    c.skip_why = [as_root](const Sandbox &b) -> std::string {
        if (!as_root || nobody_reads(b))
            return "";
        return "user 65534 cannot be switched to, or cannot read " + b.path("X.EXE");
    };
    return c;
}

static const Case FAULTS[] = {
    // No room at all leaves an empty file; a short write keeps what it wrote.
    disk_full("disk_full_before_the_first_byte", 0),
    disk_full("disk_full_inside_the_first_piece", 3000),
    disk_full("disk_full_at_the_end_of_the_first_piece", COPY_SIZE),
    disk_full("disk_full_one_byte_into_the_second_piece", COPY_SIZE + 1),
    disk_full("disk_full_inside_the_third_piece", 2 * COPY_SIZE + 5000),
    // An archive that just fits is written whole, also one that ends with
    // a whole piece.
    {.name = "disk_full_just_when_the_archive_ends",
     .input = dos_stub() + lzh_body(COPY_SIZE + 20480),
     .args = {"X.EXE"},
     .out = T(DOS_LINE + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = DOS_STUB_SIZE,
     .opt = {.fsize_limit = COPY_SIZE + 20480}},
    {.name = "disk_full_just_when_the_last_whole_piece_ends",
     .input = dos_stub() + lzh_body(2 * COPY_SIZE),
     .args = {"X.EXE"},
     .out = T(DOS_LINE + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = DOS_STUB_SIZE,
     .opt = {.fsize_limit = 2 * COPY_SIZE}},

    refused("fifo_without_writer", "F.EXE",
            [](const Sandbox &b) { ASSERT_EQ(mkfifo(b.path("F.EXE").c_str(), 0644), 0); }),
    refused("link_to_a_device", "Z.EXE",
            [](const Sandbox &b) { ASSERT_EQ(symlink("/dev/zero", b.path("Z.EXE").c_str()), 0); }),
    // The '.' of a folder gives no extension: a device named without a '.'
    // of its own is never even looked at.
    {.name = "device_by_its_path",
     .args = {"/dev/./null"},
     .out = T("usage: sfxtail WinSFX.EXE\n"),
     .status = 1,
     .no_input = true},

    unwritable_folder(),
};

CASE_TABLE(Fault, FAULTS);

// Inputs cut short. For each cut: what the run shows before its last line
// and where the archive it copies starts (-1: none found, code 11).
enum : size_t { WHOLE = std::string::npos };

struct Cut {
    size_t at;
    std::string shown;
    long long tail_from = -1;
};

static std::vector<Case> cut_cases(const std::string &full, const std::string &out_file,
                                   const std::vector<Cut> &cuts)
{
    std::vector<Case> cases;
    for (const Cut &cut : cuts) {
        bool found = cut.tail_from >= 0;
        cases.push_back({.name = cut.at == WHOLE ? "whole" : "at_" + std::to_string(cut.at),
                         .input = full.substr(0, cut.at),
                         .args = {"X.EXE"},
                         .out = T(cut.shown) + (found ? T(out_file + " OK!\n") : not_sfx()),
                         .status = found ? 0 : 11,
                         .out_file = found ? out_file : "",
                         .tail_from = cut.tail_from});
    }
    return cases;
}

// The text at 36..60, a NUL, and the archive's header at 600.
static const std::vector<Cut> DOS_CUTS = {
    // The signature at 36..45 is incomplete: not a self-extractor.
    {16, ""},
    {26, ""},
    {36, ""},
    {45, ""},
    // Only the signature: a text no longer than it is the Windows style,
    // and the zeros at 16 are an unknown variant.
    {46, WIN_LINE + "(unknow type)\n"},
    // One byte more is the DOS style, the text cut by the end.
    {47, "X.EXE is LHA's SFX 2"},
    // The whole text; the search from 86 meets the end, and the header at
    // 600 needs its "-lh" at 602..604.
    {86, DOS_LINE},
    {96, DOS_LINE},
    {512, DOS_LINE},
    {514, DOS_LINE},
    {516, DOS_LINE},
    {604, DOS_LINE},
    // Then whatever follows the header is copied: nothing checks that the
    // archive is whole.
    {605, DOS_LINE, 600},
    {664, DOS_LINE, 600},
    {854, DOS_LINE, 600},
    {20480, DOS_LINE, 600},
    {WHOLE, DOS_LINE, 600},
};
static const std::vector<Case> CUT_DOS =
    cut_cases(dos_stub(600) + lzh_body(30000), "X.LZH", DOS_CUTS);

// Title and Run set, the version text "2.01" at 1041, the stored search
// start 20480 where the archive is, and a decoy mark at 100 that only a
// search from 0 would find.
static std::string win_input(int variant)
{
    WinStub w;
    w.variant = variant;
    w.title = "Setup of Tools";
    w.run = "setup.exe /s";
    return at(win_stub(w), 100, "-lh5-") + lzh_body(4000);
}

static const std::string TITLE = "   Title: Setup of Tools\n";
static const std::string RUN = "     Run: setup.exe /s\n";

// Variant 1 keeps Run at 664, variant 2 at 854.
static std::vector<Case> cut_win(int variant)
{
    std::string run_by_854 = variant == 1 ? RUN : "";
    std::string all = WIN_LINE + "2.01\n" + TITLE + RUN;
    return cut_cases(win_input(variant), "X.LZH",
                     {
                         // No signature yet.
                         {16, ""},
                         {26, ""},
                         {36, ""},
                         // The signature and its NUL: the Windows style, of
                         // a known variant. Nothing else is there yet, and
                         // with the search start at 512..513 missing the
                         // search starts at 0: no mark before 86 or 96...
                         {86, WIN_LINE + "\n"},
                         {96, WIN_LINE + "\n"},
                         // ... but the decoy at 100, a header at 98.
                         {512, WIN_LINE + "\n", 98},
                         // The stored start lies past the end from here on.
                         {514, WIN_LINE + "\n"},
                         {516, WIN_LINE + "\n"},
                         {664, WIN_LINE + "\n" + TITLE},
                         {854, WIN_LINE + "\n" + TITLE + run_by_854},
                         // The version text cut by the end.
                         {1043, WIN_LINE + "2.\n" + TITLE + RUN},
                         // Everything shown; the archive's header at 20480
                         // needs its "-lh" at 20482..20484.
                         {20480, all},
                         {20484, all},
                         {20485, all, 20480},
                         {WHOLE, all, 20480},
                     });
}

static const std::vector<Case> CUT_WIN1 = cut_win(1);
static const std::vector<Case> CUT_WIN2 = cut_win(2);

// "RJSX" at 28..31 and the header 60 EA 2A 00 1E at 700.
static const std::vector<Cut> ARJ_CUTS = {
    // The mark is incomplete.
    {16, ""},
    {26, ""},
    {31, ""},
    // The search starts at 32, the end of the mark's piece, and meets the
    // end; the header needs all of 700..704.
    {32, ARJ_LINE},
    {36, ARJ_LINE},
    {86, ARJ_LINE},
    {96, ARJ_LINE},
    {512, ARJ_LINE},
    {514, ARJ_LINE},
    {516, ARJ_LINE},
    {664, ARJ_LINE},
    {704, ARJ_LINE},
    {705, ARJ_LINE, 700},
    {854, ARJ_LINE, 700},
    {20480, ARJ_LINE, 700},
    {WHOLE, ARJ_LINE, 700},
};
static const std::vector<Case> CUT_ARJ =
    cut_cases(arj_stub(700) + arj_body(30000), "X.ARJ", ARJ_CUTS);

CASE_TABLE(CutDos, CUT_DOS);
CASE_TABLE(CutWin1, CUT_WIN1);
CASE_TABLE(CutWin2, CUT_WIN2);
CASE_TABLE(CutArj, CUT_ARJ);

// Nobody sees the output: standard output closed, or a pipe whose reader
// left before the run or after the first byte, as `| head -c 1` does. The
// run must end exactly as it does when seen, and by no signal.
//
// Settings of 100000 bytes make the output outgrow the console buffer and
// the pipe, so that writes go on after the reader left. Run at 664 lies
// inside the Title and shows its rest.
static const std::string LONG_TITLE(100000, 'T');
static const std::string LONG_INPUT =
    at(win_stub(WinStub{}), 516, LONG_TITLE + '\0') + lzh_body(3000);

static std::vector<Case> unseen_output()
{
    std::string dos = dos_stub() + lzh_body(5000);
    const Case seen[] = {
        {.name = "converted",
         .input = dos,
         .args = {"X.EXE"},
         .out = T(DOS_LINE + "X.LZH OK!\n"),
         .out_file = "X.LZH",
         .tail_from = DOS_STUB_SIZE},
        {.name = "long_settings_converted",
         .input = LONG_INPUT,
         .args = {"X.EXE"},
         .out = T(WIN_LINE + "\n   Title: " + LONG_TITLE +
                  "\n     Run: " + LONG_TITLE.substr(664 - 516) + "\nX.LZH OK!\n"),
         .out_file = "X.LZH",
         .tail_from = 516 + 100001},
        {.name = "no_header",
         .input = dos_stub(5000),
         .args = {"X.EXE"},
         .out = T(DOS_LINE) + not_sfx(),
         .status = 11},
        {.name = "disk_full",
         .input = dos,
         .args = {"X.EXE"},
         .out = T(DOS_LINE + "X.LZH ") + write_failed("X.LZH"),
         .status = 22,
         .out_file = "X.LZH",
         .opt = {.fsize_limit = 3000},
         .check = [dos](const Sandbox &b) { holds(b, "X.LZH", dos.substr(DOS_STUB_SIZE, 3000)); }},
    };
    struct Unseen {
        const char *name;
        bool closed;
        int takes;
        const char *got;
    };
    const Unseen ways[] = {
        {"stdout_closed", true, -1, ""},
        {"reader_gone_before_the_run", false, 0, ""},
        {"reader_gone_after_one_byte", false, 1, "s"},
    };
    // The long run seen whole is new here; the others are in their tables.
    std::vector<Case> cases = {seen[1]};
    for (const Case &run : seen) {
        for (const Unseen &way : ways) {
            Case c = run;
            c.name = run.name + "_" + way.name;
            c.out = way.got;
            c.opt.close_stdout = way.closed;
            c.opt.reader_takes = way.takes;
            cases.push_back(c);
        }
    }
    return cases;
}

// With descriptors 0 and 1 closed, the input and the archive would get
// their numbers, and console text would go into the archive if the
// console's buffer, written out every 4095 bytes, filled while the archive
// is open: during the 256 bytes of the line that names it. Run settings
// stepping by 200 bytes bring that moment to every point of the cycle.
static std::vector<Case> closed_stdio()
{
    std::string in = std::string(251, 'N') + ".EXE";
    std::string out = std::string(251, 'N') + ".LZH";
    std::vector<Case> cases;
    for (size_t len = 4000; len < 4000 + 21 * 200; len += 200) {
        WinStub w;
        w.variant = 2;
        w.run = std::string(len, 'R');
        w.version_at = 10000;
        w.size = w.search_start = 12288;
        Case c{.name = "stdin_and_stdout_closed_run_of_" + std::to_string(len),
               .input = win_stub(w) + lzh_body(1000),
               .args = {in},
               .out_file = out,
               .tail_from = 12288,
               .in_file = in,
               .posix_only = true}; // a name of 255 bytes
        c.opt.close_stdin = true;
        c.opt.close_stdout = true;
        cases.push_back(c);
    }
    return cases;
}

static const std::vector<Case> UNSEEN = unseen_output();
static const std::vector<Case> CLOSED_STDIO = closed_stdio();

CASE_TABLE(UnseenOutput, UNSEEN);
CASE_TABLE(ClosedStdio, CLOSED_STDIO);

// Another program cuts the input short while the tool copies it. The copy
// meets the new end early; what it wrote stays, and the run says the
// archive is not whole. The input is sparse, so its size costs no disk.
TEST(InputChanges, CutShortDuringTheCopy)
{
    Sandbox box;
    const std::string head = dos_stub() + lzh_body(1000);
    box.write("X.EXE", head);
    const off_t size = off_t{4} << 30;
    ASSERT_EQ(truncate(box.path("X.EXE").c_str(), size), 0);
    const off_t seen = 16 << 20;
    bool cut = false;
    RunOptions opt;
    opt.time_limit = 120;
    opt.meanwhile = [&](pid_t pid) {
        for (int waited = 0; waited < 60000; waited++) {
            if (written_so_far(box, "X.LZH", pid) >= seen) {
                cut = truncate(box.path("X.EXE").c_str(), DOS_STUB_SIZE + (8 << 20)) == 0;
                return;
            }
            usleep(1000);
        }
    };
    Result r = run_tool(box, {"X.EXE"}, opt);
    ASSERT_TRUE(cut) << "the copy never reached " << seen << " bytes";
    EXPECT_EQ(r.status, 22);
    EXPECT_EQ(shown(r.out), shown(T(DOS_LINE + "X.LZH ") + write_failed("X.LZH")));
    struct stat st;
    ASSERT_EQ(stat(box.path("X.LZH").c_str(), &st), 0) << "the partial archive is kept";
    EXPECT_GE(st.st_size, seen);
    EXPECT_LT(st.st_size, size - DOS_STUB_SIZE);
    std::ifstream f(box.path("X.LZH"), std::ios::binary);
    std::string start(head.size() - DOS_STUB_SIZE, '\0');
    f.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_TRUE(start == head.substr(DOS_STUB_SIZE)) << "not the archive's start";
}

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ASAN 1
#endif
#endif

// The system refuses the work buffer: the address space is limited to just
// below what the run needs. That much differs from system to system, so it
// is found first: the least limit (to 4 KiB) that lets the run through. A
// little less must then refuse the buffer, and the run end with code 30,
// the memory message and nothing made.
TEST(AddressSpaceLimit, RefusedMemoryIsCode30)
{
#if defined(UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit here allows";
#endif
    if (under_wine())
        GTEST_SKIP() << "Wine reserves more address space than any limit here allows";
    Sandbox box;
    const std::string archive = lzh_body(3000);
    box.write("X.EXE", dos_stub() + archive);
    auto run = [&](long long limit) {
        RunOptions opt;
        opt.as_limit = limit;
        Result r = run_tool(box, {"X.EXE"}, opt);
        if (r.status == 0) {
            holds(box, "X.LZH", archive);
            EXPECT_EQ(unlink(box.path("X.LZH").c_str()), 0);
        }
        return r;
    };
    long long low = 1 << 20;
    long long high = 64 << 20;
    ASSERT_EQ(run(high).status, 0);
    while (high - low > 4096) {
        long long mid = (low + high) / 2;
        (run(mid).status == 0 ? high : low) = mid;
    }
    // Well within the buffer's size below the least limit.
    Result r = run(high - (BUF_SIZE / 16));
    ASSERT_EQ(r.status, 30) << "at " << (high >> 10) << " KiB less " << (BUF_SIZE / 16 >> 10)
                            << ": " << shown(r.out);
    EXPECT_EQ(shown(r.out), shown(T("err: メモリーが確保できません。\n")));
    EXPECT_FALSE(box.exists("X.LZH"));
}
