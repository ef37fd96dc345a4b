// SPDX-License-Identifier: MIT
// A name that is not a regular file is refused before it is opened:
// opening a device acts on it (a terminal allocated, a tape rewound). A
// FIFO shows it: a writer blocked in its open is woken by any reader's
// open, so the writer still waiting after the run proves that the tool
// never opened it.
#include "../support/fixtures.h"
#include "cases.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The process state letter from /proc: 'S' while blocked in the open.
static char state_of(pid_t pid)
{
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t paren = stat.rfind(')');
    return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : '?';
}

class NeverOpened : public ::testing::TestWithParam<const char *>
{
};

TEST_P(NeverOpened, FifoWriterStillWaits)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    const std::string arg = GetParam();
    Sandbox box;
    ASSERT_EQ(mkfifo(box.path("FIFO.EXE").c_str(), 0644), 0);
    ASSERT_EQ(symlink("FIFO.EXE", box.path("LINK.EXE").c_str()), 0);
    const std::string fifo = box.path("FIFO.EXE");

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t writer = fork();
    if (writer == 0) {
        close(ready[0]);
        close(ready[1]); // the test sees the end of the pipe: the open is next
        int fd = open(fifo.c_str(), O_WRONLY);
        _exit(fd >= 0 ? 0 : 1);
    }
    close(ready[1]);
    char c;
    while (read(ready[0], &c, 1) > 0) {
    }
    close(ready[0]);
    while (state_of(writer) != 'S')
        usleep(1000);

    RunOptions opt;
    opt.time_limit = 20;
    Result r = run_tool(box, {arg}, opt);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(shown(r.out), shown(cannot_open(arg)));
    EXPECT_EQ(state_of(writer), 'S') << "the writer was woken: the tool opened the FIFO";

    kill(writer, SIGKILL);
    int st = 0;
    waitpid(writer, &st, 0);
    EXPECT_TRUE(WIFSIGNALED(st)) << "the writer's open returned";
}

INSTANTIATE_TEST_SUITE_P(, NeverOpened, ::testing::Values("FIFO.EXE", "LINK.EXE"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             return std::string(i.param).substr(0, 4) == "LINK" ? "through_a_link"
                                                                                : "by_its_name";
                         });

// The name swapped between a FIFO with a writer waiting and a regular file,
// over and over while the tool is run on it: whatever the tool found under
// the name, the FIFO must never be opened for reading.
TEST(NameSwapped, FifoNeverOpened)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    const std::string input = box.path("X.EXE");
    const std::string other = box.path("OTHER.EXE");
    box.write("X.EXE", dos_stub() + lzh_body(2000));
    ASSERT_EQ(mkfifo(other.c_str(), 0644), 0);
    if (renameat2(AT_FDCWD, input.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE) != 0)
        GTEST_SKIP() << "no RENAME_EXCHANGE here: " << strerror(errno);

    // The writer holds the FIFO by its inode: its open, blocked until a
    // reader comes, follows the FIFO under either name.
    pid_t writer = fork();
    if (writer == 0) {
        int fd = open(input.c_str(), O_WRONLY);
        _exit(fd >= 0 ? 0 : 1);
    }
    while (state_of(writer) != 'S')
        usleep(1000);

    pid_t swapper = fork();
    if (swapper == 0) {
        for (;;)
            (void)renameat2(AT_FDCWD, input.c_str(), AT_FDCWD, other.c_str(), RENAME_EXCHANGE);
    }
    int runs = 0;
    int found_the_file = 0;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (std::chrono::steady_clock::now() < until && state_of(writer) == 'S') {
        RunOptions opt;
        opt.time_limit = 20;
        Result r = run_tool(box, {"X.EXE"}, opt);
        // Found, refused, or found and then renamed during the copy: a
        // rename moves the input's change time, which the copy cannot tell
        // from a rewrite.
        bool known = r.status == 0 || r.status == 10 || r.status == 22;
        EXPECT_TRUE(known) << r.status << "\n" << shown(r.out);
        if (!known)
            break;
        found_the_file += r.status != 10 ? 1 : 0;
        unlink(box.path("X.LZH").c_str());
        runs++;
    }
    kill(swapper, SIGKILL);
    waitpid(swapper, nullptr, 0);
    EXPECT_EQ(state_of(writer), 'S')
        << "the writer was woken: the tool opened the FIFO, in " << runs << " runs";
    EXPECT_GT(found_the_file, 0) << "no run found the regular file under the name";
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
}
