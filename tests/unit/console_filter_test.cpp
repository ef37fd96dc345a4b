// SPDX-License-Identifier: MIT
// The terminal form's filter and the open line's memory over a stub sink:
// texts and names from their sources in, the terminal's text out, with no
// terminal. The stub converts as a UTF-8 terminal does: a Shift-JIS
// character to its UTF-8, one that does not convert (a lone lead byte, an
// unassigned pair) to U+FFFD, and 0x80 to U+0080, as Windows's code page
// 932 does, so that a C1 control reaches the filter from a text too.
#include "../../src/driver/console_filter.h"
#include "../../src/driver/line_memory.h"
#include "../../src/driver/state.h"
#include "../support/fixtures.h"

#include <cstring>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>
#include <vector>

static std::string shown;

// The code point of the first UTF-8 character in s, and its length; 0
// where the bytes are no character.
static size_t utf8_char(const char *s, size_t left, uint32_t *code)
{
    auto b = static_cast<unsigned char>(s[0]);
    size_t len = b < 0x80                 ? 1
                 : b >= 0xC2 && b <= 0xDF ? 2
                 : b >= 0xE0 && b <= 0xEF ? 3
                 : b >= 0xF0 && b <= 0xF4 ? 4
                                          : 0;
    if (len == 0 || len > left)
        return 0;
    uint32_t cp = len == 1 ? b : b & (0x7F >> len);
    for (size_t i = 1; i < len; i++) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (c & 0x3F);
    }
    *code = cp;
    return len;
}

static void hold(TtyChar *c, const std::string &utf8)
{
    c->len = utf8.size();
    memcpy(c->bytes, utf8.data(), c->len);
    uint32_t code = 0;
    (void)utf8_char(utf8.data(), utf8.size(), &code);
    c->code = code;
    c->columns = code < 0x1100 || (code >= 0xFF61 && code <= 0xFF9F) ? 1 : 2;
}

static void stub_text_char(const char *ch, size_t len, TtyChar *c)
{
    std::string bytes(ch, len);
    if (bytes == "\x80") {
        hold(c, "\xC2\x80");
        return;
    }
    try {
        hold(c, from_sjis(bytes));
    } catch (const std::runtime_error &) {
        hold(c, "\xEF\xBF\xBD");
    }
}

static size_t stub_name_char(const char *s, size_t left, TtyChar *c)
{
    uint32_t code = 0;
    size_t len = utf8_char(s, left, &code);
    if (len == 0) {
        hold(c, "?");
        c->code = PLAT_NO_CODE;
        return 1;
    }
    hold(c, std::string(s, len));
    return len;
}

static void stub_queue(const TtyChar *c)
{
    shown.append(c->bytes, c->len);
}

static const ConSink STUB = {stub_text_char, stub_name_char, stub_queue};

struct Piece {
    ConSource src;
    std::string bytes; // SRC_NAME: a whole name
};

static const Piece own(std::string s)
{
    return {SRC_OWN, std::move(s)};
}
static const Piece file(std::string s)
{
    return {SRC_FILE, std::move(s)};
}
static const Piece name(std::string s)
{
    return {SRC_NAME, std::move(s)};
}

static void feed(ConFilter *f, const std::vector<Piece> &pieces)
{
    for (const Piece &p : pieces) {
        if (p.src == SRC_NAME) {
            filter_name(f, p.bytes.c_str());
            continue;
        }
        for (char c : p.bytes)
            (void)filter_byte(f, c, p.src);
    }
}

// What a fresh filter shows for the pieces, and what it held back at
// their end shown, as the console's flush does.
static std::string filtered(const std::vector<Piece> &pieces)
{
    shown.clear();
    ConFilter f;
    filter_start(&f, &STUB);
    feed(&f, pieces);
    (void)filter_end(&f);
    return shown;
}

struct FilterRow {
    const char *name;
    std::vector<Piece> in;
    std::string shows;
};

static const FilterRow FILTER_ROWS[] = {
    {"own_text", {own("err: ")}, "err: "},
    {"pair_within_a_source", {file("\x82\xA0")}, "あ"},
    {"pair_across_two_writes_of_one_source", {file("\x82"), file("\xA0")}, "あ"},
    // A lead byte that ends a source's text never takes the next byte of
    // another source: the file's 0x82 before the tool's "err:" would read
    // "Ｆrr:".
    {"file_lead_then_own_text", {file("\x82"), own("err:")}, "\uFFFDerr:"},
    {"own_lead_then_file_text", {own("\x82"), file("e")}, "\uFFFDe"},
    {"file_lead_then_a_name", {file("\x82"), name("e.exe")}, "\uFFFDe.exe"},
    {"file_lead_around_a_name", {file("\x82"), name("x"), file("\xA0")}, "\uFFFDx\uFFFD"},
    {"lone_lead_at_the_end", {file("ab\x82")}, "ab\uFFFD"},
    {"lead_before_no_trail", {file("\x82 ")}, "\uFFFD "},
    {"lead_before_del", {file("\x82\x7F")}, "\uFFFD\\x7f"},
    {"lead_before_a_line_end", {file("\x82\n")}, "\uFFFD\r\n"},
    {"half_width_kana", {file("\xB1\xDD")}, "ｱﾝ"},
    {"unassigned_pair", {file("\x85\x40")}, "\uFFFD"},
    {"bytes_that_start_nothing", {file("\xA0\xFD\xFF")}, "\uFFFD\uFFFD\uFFFD"},
    // Only the file's CR LF, or an LF, ends a line; a CR alone is shown.
    {"file_cr_lf", {file("ab\r\ncd")}, "ab\r\ncd"},
    {"file_lf", {file("ab\ncd")}, "ab\r\ncd"},
    {"file_cr_lf_across_two_writes", {file("ab\r"), file("\n")}, "ab\r\n"},
    {"file_cr_alone", {file("a\rb")}, "a\\x0db"},
    {"file_cr_at_the_end", {file("a\r")}, "a\\x0d"},
    {"file_cr_then_own_line_end", {file("a\r"), own("\n")}, "a\\x0d\r\n"},
    {"file_cr_cr_lf", {file("a\r\r\n")}, "a\\x0d\r\n"},
    {"file_cr_before_a_name", {file("a\r"), name("b")}, "a\\x0db"},
    {"own_line_end", {own("OK!\n")}, "OK!\r\n"},
    {"own_cr", {own("\r")}, "\\x0d"},
    {"tab_is_shown", {file("a\tb")}, "a\tb"},
    {"c0_controls", {file("\x1B[2J\x07\x01")}, "\\x1b[2J\\x07\\x01"},
    {"del", {file("\x7F")}, "\\x7f"},
    {"c1_in_a_text", {file("\x80")}, "\\x80"},
    {"c1_in_a_name", {name("a\xC2\x9B!")}, "a\\xc2\\x9b!"},
    {"controls_in_a_name", {name("a\x1B\nb\x7F")}, "a\\x1b\\x0ab\\x7f"},
    {"name_keeps_its_characters", {name("日本.exe")}, "日本.exe"},
    {"invalid_bytes_in_a_name", {name("a\xFF\x82z")}, "a\\xff\\x82z"},
    {"name_cut_inside_a_character", {name("a\xE6\x97")}, "a\\xe6\\x97"},
};

static void PrintTo(const FilterRow &row, std::ostream *os)
{
    *os << row.name;
}

class Filter : public ::testing::TestWithParam<FilterRow>
{
};

TEST_P(Filter, ShowsWhatTheTerminalGets)
{
    EXPECT_EQ(filtered(GetParam().in), GetParam().shows);
}

INSTANTIATE_TEST_SUITE_P(, Filter, ::testing::ValuesIn(FILTER_ROWS),
                         [](const ::testing::TestParamInfo<FilterRow> &i) { return i.param.name; });

// The columns of the open line: the characters shown since the line end,
// an escape as its four.
TEST(FilterColumns, CountsTheOpenLine)
{
    ConFilter f;
    filter_start(&f, &STUB);
    feed(&f, {own("abc\n"), file("\x82\xA0\x1B"), name("x日")});
    EXPECT_EQ(f.columns, 0 + 2 + 4 + 1 + 2);
}

static void keep(const std::vector<Piece> &pieces)
{
    for (const Piece &p : pieces) {
        if (p.src == SRC_NAME) {
            line_keep_name(p.bytes.c_str());
            continue;
        }
        for (char c : p.bytes)
            line_keep_byte(c, p.src);
    }
}

// The open line shown again through a fresh filter: the same text and
// columns, and what the first filter held is held again.
TEST(LineMemory, ReplayShowsTheLineAgain)
{
    const std::vector<Piece> line = {name("日本.EXE"), own(" is "), file("a\x1B\x82"),
                                     name("X.LZH"), own(" ")};
    line_forget();
    keep(line);
    ASSERT_TRUE(line_whole());
    ConFilter f;
    filter_start(&f, &STUB);
    shown.clear();
    line_replay(&f);
    (void)filter_end(&f);
    EXPECT_EQ(shown, filtered(line));
    ConFilter first;
    filter_start(&first, &STUB);
    feed(&first, line);
    EXPECT_EQ(f.columns, first.columns);
}

TEST(LineMemory, ReplayHoldsWhatWasHeld)
{
    line_forget();
    keep({file("a\x82")});
    ConFilter f;
    filter_start(&f, &STUB);
    shown.clear();
    line_replay(&f);
    (void)filter_byte(&f, '\xA0', SRC_FILE);
    EXPECT_EQ(shown, "aあ");
    // Shown before the replay (a flush), the lead byte stays alone.
    line_forget();
    keep({file("a\x82")});
    line_keep_end();
    filter_start(&f, &STUB);
    shown.clear();
    line_replay(&f);
    (void)filter_byte(&f, '\xA0', SRC_FILE);
    (void)filter_end(&f);
    EXPECT_EQ(shown, "a\uFFFD\uFFFD");
}

TEST(LineMemory, ForgetsAtTheLineEndAndWhatDoesNotFit)
{
    line_forget();
    keep({file("old")});
    line_forget();
    keep({file("new")});
    ConFilter f;
    filter_start(&f, &STUB);
    shown.clear();
    line_replay(&f);
    EXPECT_EQ(shown, "new");
    // More than two of the longest names hold.
    keep({file(std::string(3 * NAME_SIZE, 'x'))});
    EXPECT_FALSE(line_whole());
    line_forget();
    EXPECT_TRUE(line_whole());
}
