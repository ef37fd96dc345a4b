// SPDX-License-Identifier: MIT
// The console's terminal form over more text than its buffers hold: no
// double-byte character is cut where a buffer is written out.
#include "../../src/driver/console.h"
#include "../../src/driver/console_filter.h"
#include "../../src/platform/terminal.h"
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

// The one rule of what a terminal is never handed, by code point: every
// platform's characters go through it.
TEST(ConsoleTerminal, EscapesControlsAndNonCharactersOnly)
{
    struct Row {
        uint32_t code;
        bool escaped;
    };
    const Row rows[] = {
        {0x00, true},     {0x09, false},        {0x0A, true},  {0x0D, true},    {0x1B, true},
        {0x1F, true},     {0x20, false},        {0x7E, false}, {0x7F, true},    {0x80, true},
        {0x9B, true},     {0x9F, true},         {0xA0, false}, {0x3042, false}, {0xFFFD, false},
        {0x1F600, false}, {PLAT_NO_CODE, true},
    };
    for (const Row &r : rows)
        EXPECT_EQ(con_escapes(r.code), r.escaped) << std::hex << r.code;
}
