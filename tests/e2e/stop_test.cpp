// SPDX-License-Identifier: MIT
// Runs that the system stops: the file-size limit of the shell, and the
// signals that end a run (Ctrl-C, kill, a terminal hung up) in the middle
// of a copy. Under Wine only Ctrl-C has a Windows form (Wine hands SIGINT to
// the console handlers); the file-size limit would end Wine itself.
#include "../support/fixtures.h"
#include "cases.h"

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
    Launched r = launch(l);
    ASSERT_LT(r.status, 1000) << "ended by signal " << r.status - 1000;
    const std::string &shown_out = r.out;
    EXPECT_EQ(r.status, 22);
    size_t eol = shown_out.find("\r\n");
    ASSERT_NE(eol, std::string::npos);
    EXPECT_EQ(shown(shown_out.substr(eol + 2)),
              shown(T(DOS_LINE + "X.LZH ") + write_failed("X.LZH")));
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

// Waits until the copy has written its first megabyte, or the run ended;
// the output held by pid, or by any process (0) when it is a child's.
static bool copy_under_way(const Sandbox &b, pid_t pid, pid_t holder)
{
    while (!has_ended(pid)) {
        if (written_so_far(b, "X.LZH", holder) >= (1 << 20))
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
