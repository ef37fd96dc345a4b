// SPDX-License-Identifier: MIT
// The console's terminal form over more text than its buffers hold: no
// double-byte character is cut where a buffer is written out.
#include "../../src/driver/console.h"
#include "../support/fixtures.h"
#include "../support/launch.h"

#include <gtest/gtest.h>

// Runs `body` in a child whose standard output is a raw pseudo-terminal
// in a UTF-8 locale; returns every byte the terminal got.
template <typename Body>
static std::string on_terminal(Body body)
{
    Launch l;
    l.child = [&body] {
        body();
        con_flush();
    };
    l.in = l.out = l.err = Stream::TERMINAL;
    l.env = {"LC_ALL=C.UTF-8"};
    Launched r = launch(l);
    EXPECT_EQ(r.status, 0);
    return r.terminal;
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
