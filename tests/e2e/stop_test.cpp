// SPDX-License-Identifier: MIT
// Runs that the system stops: the file-size limit of the shell, and the
// signals that end a run (Ctrl-C, kill, a terminal hung up) in the middle
// of a copy. Under Wine only Ctrl-C has a Windows form (Wine hands SIGINT to
// the console handlers); the file-size limit would end Wine itself.
#include "../support/fixtures.h"
#include "cases.h"
#include "terminal.h"

#include "../support/launch.h"

#include "../../src/driver/state.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

static std::string tool()
{
    const char *exe = getenv("SFXTAIL_EXE");
    return exe != nullptr ? exe : "";
}

// The limit as a user sets it, in a shell of its own: nothing of the test's
// signal handling reaches the tool.
TEST(FileSizeLimit, IsAFailedWrite)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    // The limit falls inside the copy's second piece: a whole piece is
    // written, then a short write and a refused one.
    const size_t limit_kib = COPY_SIZE / 1024 + 100;
    const std::string input = dos_stub() + lzh_body(2 * COPY_SIZE);
    box.write("X.EXE", input);
    Launch l;
    l.program = "/bin/bash";
    l.argv = {"bash", "-c", "ulimit -f " + std::to_string(limit_kib) + " && exec \"$0\" X.EXE",
              tool()};
    l.cwd = box.dir;
    l.unset = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"};
    l.env = {"LC_ALL=C.UTF-8"};
    l.err = Stream::PIPE;
    Launched r = launch(l);
    ASSERT_LT(r.status, 1000) << "ended by signal " << r.status - 1000;
    EXPECT_EQ(r.status, 22);
    size_t eol = r.out.find('\n');
    ASSERT_NE(eol, std::string::npos);
    Result said;
    said.out = r.out.substr(eol + 1);
    said.err = r.err;
    expect_said(said, T(DOS_LINE + "X.LZH ") + write_failed("X.LZH", because(EFBIG)));
    // bash counts the limit in KiB.
    EXPECT_TRUE(box.read("X.LZH") == input.substr(DOS_STUB_SIZE, limit_kib * 1024));
}

// An input of 64 GiB, nearly all of it a hole, so that the copy runs far
// longer than the test takes to see it under way.
static const long long HUGE_SIZE = 1LL << 36;

static void make_huge(const Sandbox &b)
{
    b.write("X.EXE", dos_stub() + lzh_body(5000));
    ASSERT_EQ(truncate(b.path("X.EXE").c_str(), HUGE_SIZE), 0);
}

static long long size_of(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

static bool has_ended(pid_t pid)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid;
}

// Waits until the copy has written `bytes`, or the run ended; the output
// held by pid, or by any process (0) when it is a child's.
static bool copy_under_way(const Sandbox &b, pid_t pid, pid_t holder, long long bytes = 1 << 20)
{
    while (!has_ended(pid)) {
        if (written_so_far(b, "X.LZH", holder) >= bytes)
            return true;
        usleep(1000);
    }
    return false;
}

struct Stop {
    const char *name;
    int sig;
    bool swap;            // a victim file put under the output's name first
    bool fallback;        // the output made under its name from the start, as
                          // where the file system has no files without a name
    bool several = false; // the first of two files, the signal sent to the run
};

class Interrupted : public ::testing::TestWithParam<Stop>
{
};

// However the run ends, nothing is left under the name but what another
// program put there. An output made without a name has nothing to remove;
// one made under its name is removed by the signal's handler, where the
// signal can be caught.
TEST_P(Interrupted, LeavesNothingButOthersFiles)
{
    const Stop stop = GetParam();
    if (under_wine() && (stop.sig != SIGINT || stop.fallback))
        GTEST_SKIP() << "only SIGINT is a console event under Wine";
    const char *faulty = getenv("SFXTAIL_FAULTY_EXE");
    if (stop.fallback && (faulty == nullptr || *faulty == '\0'))
        GTEST_SKIP() << "no fault-injecting build (SFXTAIL_FAULTY_EXE)";
    // Wine hands the signal to the run's own process only, where a console
    // gives Ctrl-C to every process on it.
    if (under_wine() && stop.several)
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    make_huge(box);
    if (stop.several)
        box.write("B.EXE", dos_stub() + lzh_body(100));
    RunOptions opt;
    // Should the signal come too late, the run ends with code 22 here
    // instead of filling the disk, and a time limit ends a run that hangs.
    opt.fsize_limit = 1LL << 30;
    opt.time_limit = 120;
    if (stop.fallback)
        opt.fault = "notmpfile@out";
    bool seen = false;
    bool moved = false;
    opt.meanwhile = [&](pid_t pid) {
        seen = copy_under_way(box, pid, stop.several ? 0 : pid);
        if (seen && stop.swap) {
            // The output, where it has its name already, moves aside, and
            // a victim takes the name just before the signal.
            moved = rename(box.path("X.LZH").c_str(), box.path("MOVED.LZH").c_str()) == 0;
            box.write("X.LZH", "not the run's");
        }
        kill(pid, stop.sig);
    };
    Result r = run_tool(box,
                        stop.several ? std::vector<std::string>{"X.EXE", "B.EXE"}
                                     : std::vector<std::string>{"X.EXE"},
                        opt);
    ASSERT_TRUE(seen) << "the copy was not seen under way";
    // Ended by the signal itself, so that a shell shows 128 + its number
    // (130, 143, 129) and a script stops as for any interrupted command;
    // on Windows with the status of an interrupted program, of which a
    // POSIX parent of Wine sees the low byte.
    if (under_wine()) {
        EXPECT_EQ(r.status, 0x3A) << "not STATUS_CONTROL_C_EXIT";
    } else {
        EXPECT_EQ(r.status, 1000 + stop.sig);
    }
    EXPECT_EQ(size_of(box.path("X.EXE")), HUGE_SIZE);
    // Standard error is no terminal: nothing is said there.
    EXPECT_EQ(r.err, "");
    std::set<std::string> left = {"X.EXE"};
    if (stop.swap) {
        left.insert("X.LZH");
        EXPECT_EQ(box.read("X.LZH"), "not the run's");
    } else if (stop.several) {
        // The file under way is removed, and the run ends there.
        left.insert("B.EXE");
    }
    if (moved)
        left.insert("MOVED.LZH");
    EXPECT_EQ(box.names(), left);
}

INSTANTIATE_TEST_SUITE_P(
    , Interrupted,
    ::testing::Values(
        Stop{"sigint", SIGINT, false, false}, Stop{"sigterm", SIGTERM, false, false},
        Stop{"sighup", SIGHUP, false, false}, Stop{"sigquit", SIGQUIT, false, false},
        Stop{"sigkill", SIGKILL, false, false}, Stop{"sigusr1", SIGUSR1, false, false},
        Stop{"sigterm_after_a_swap", SIGTERM, true, false},
        Stop{"sigint_after_a_swap", SIGINT, true, false},
        Stop{"sigterm_to_several", SIGTERM, false, false, true},
        Stop{"sigint_to_several", SIGINT, false, false, true},
        Stop{"named_sigint", SIGINT, false, true}, Stop{"named_sigquit", SIGQUIT, false, true},
        Stop{"named_sigusr2", SIGUSR2, false, true}, Stop{"named_sigxcpu", SIGXCPU, false, true},
        Stop{"named_sigalrm", SIGALRM, false, true},
        Stop{"named_sigterm_after_a_swap", SIGTERM, true, true},
        Stop{"named_sigterm_to_several", SIGTERM, false, true, true}),
    [](const ::testing::TestParamInfo<Stop> &i) { return i.param.name; });

// On a terminal the progress is erased and, after the output's name, one
// line says that the copy was interrupted and whether the output was
// removed: written by the handler, in the reader's language.
struct StopShown {
    const char *name;
    int sig;
    bool swap;
    const char *locale;
    const char *says; // after "X.LZH "
};

static void PrintTo(const StopShown &s, std::ostream *os)
{
    *os << s.name;
}

class InterruptedOnATerminal : public ::testing::TestWithParam<StopShown>
{
};

TEST_P(InterruptedOnATerminal, SaysSo)
{
    const StopShown stop = GetParam();
    if (under_wine())
        GTEST_SKIP() << "a signal to Wine is no console event of the Windows build's";
    Sandbox box;
    make_huge(box);
    TermOptions opt;
    opt.fake_clock = true; // the progress line shows before the signal
    opt.fsize_limit = 1LL << 30;
    opt.time_limit = 120;
    opt.locale = stop.locale;
    opt.locpath = env_or("SFXTAIL_LOCALES", "");
    bool seen = false;
    bool moved = false;
    opt.meanwhile = [&](pid_t pid) {
        // Past the pieces that the clock takes to a second and more.
        seen = copy_under_way(box, pid, pid, 64 << 20);
        if (seen && stop.swap) {
            // Where the output has no name until it is whole, there is none
            // to move, and it goes with the run all the same.
            moved = rename(box.path("X.LZH").c_str(), box.path("MOVED.LZH").c_str()) == 0;
            box.write("X.LZH", "not the run's");
        }
        kill(pid, stop.sig);
    };
    TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
    ASSERT_TRUE(seen) << "the copy was not seen under way";
    EXPECT_EQ(r.status, 1000 + stop.sig);
    EXPECT_NE(r.screen.find(" of 64.0 GiB"), std::string::npos)
        << "no progress was drawn: " << shown(r.screen.substr(0, 300));
    std::vector<std::string> lines = screen_lines(r.screen);
    ASSERT_EQ(lines.size(), 3U) << shown(r.screen.substr(r.screen.size() - 300));
    EXPECT_EQ(lines[1], "X.EXE is LHA's SFX 2.13L test stub");
    EXPECT_EQ(lines[2], std::string("X.LZH ") + (moved ? "interrupted: not removed." : stop.says));
    EXPECT_EQ(box.exists("X.LZH"), stop.swap);
    EXPECT_EQ(box.exists("MOVED.LZH"), moved);
}

INSTANTIATE_TEST_SUITE_P(
    , InterruptedOnATerminal,
    ::testing::Values(
        StopShown{"ctrl_c", SIGINT, false, "C.UTF-8", "interrupted: removed."},
        StopShown{"hang_up", SIGHUP, false, "C.UTF-8", "interrupted: removed."},
        StopShown{"ctrl_c_after_a_swap", SIGINT, true, "C.UTF-8", "interrupted: removed."},
        StopShown{"ctrl_c_in_japanese", SIGINT, false, "ja_JP.UTF-8",
                  "中断しました。削除しました。"}),
    [](const ::testing::TestParamInfo<StopShown> &i) { return i.param.name; });

// A signal ignored when the run starts (nohup, a background job without job
// control) stays ignored: the copy goes on to its end, here the file-size
// limit, and what was written stays.
TEST(IgnoredSignal, StaysIgnored)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    make_huge(box);
    RunOptions opt;
    opt.fsize_limit = 64 << 20;
    opt.time_limit = 120;
    opt.ignore_hup = true;
    opt.meanwhile = [&](pid_t pid) {
        if (copy_under_way(box, pid, pid))
            kill(pid, SIGHUP);
    };
    Result r = run_tool(box, {"X.EXE"}, opt);
    EXPECT_EQ(r.status, 22);
    EXPECT_EQ(size_of(box.path("X.LZH")), 64 << 20);
}
