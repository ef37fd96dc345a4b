// SPDX-License-Identifier: MIT
// The console's terminal form over more text than its buffers hold: no
// double-byte character is cut where a buffer is written out.
#include "../../src/driver/console.h"
#include "../support/fixtures.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

// Runs `body` in a child whose standard output is a raw pseudo-terminal
// in a UTF-8 locale; returns every byte the terminal got.
template <typename Body>
static std::string on_terminal(Body body)
{
    int master = -1;
    termios raw{};
    cfmakeraw(&raw);
    pid_t pid = forkpty(&master, nullptr, &raw, nullptr);
    if (pid == 0) {
        setenv("LC_ALL", "C.UTF-8", 1);
        body();
        con_flush();
        _exit(0);
    }
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t n = read(master, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // EIO: the child has gone
        got.append(buf, static_cast<size_t>(n));
    }
    close(master);
    int st = 0;
    waitpid(pid, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    return got;
}

// After `first`, `s` n times.
static std::string repeat(const std::string &first, const std::string &s, int n)
{
    std::string out = first;
    for (int i = 0; i < n; i++)
        out += s;
    return out;
}

// One ASCII byte first, so that the pairs straddle every power-of-two
// boundary; thousands of them, so that the buffers fill many times.
TEST(ConsoleTerminal, LongTextKeepsEveryCharacterWhole)
{
    const std::string text = repeat("a", "日本語の名前", 3000);
    const std::string bytes = sjis(text);
    std::string got = on_terminal([&bytes] {
        for (char c : bytes)
            con_char(c);
    });
    EXPECT_EQ(got, text);
}

// The same through formatted output, with the tool's own text around it.
TEST(ConsoleTerminal, LongArgumentKeepsEveryCharacterWhole)
{
    const std::string name = repeat("a", "書庫", 2500);
    const std::string bytes = sjis(name);
    std::string got = on_terminal([&bytes] { con_fmt("%s ", bytes.c_str()); });
    EXPECT_EQ(got, repeat(name, " ", 1));
}
