// SPDX-License-Identifier: MIT
// Standard output on a terminal: the text in the terminal's encoding
// (UTF-8 here), bytes from the input or the command line shown escaped so
// that they cannot drive the terminal, the same statuses, and the progress
// line on standard error during a long copy.
#include "../support/fixtures.h"
#include "terminal.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

// Everything after the banner line as the terminal got it, Wine's own
// cursor sequences taken out.
static std::string after_banner(const TermResult &r)
{
    std::string s = under_wine() ? without_wine_cursor(r.screen) : r.screen;
    size_t eol = s.find("\r\n");
    EXPECT_NE(eol, std::string::npos) << s;
    EXPECT_TRUE(banner_ok(s.substr(0, eol + 2))) << s;
    return eol == std::string::npos ? s : s.substr(eol + 2);
}

// The tool's own line ends on the terminal: CR LF, as everywhere.
static std::string screen_text(const std::string &utf8)
{
    return crlf(utf8);
}

// No byte that starts a control sequence, rings, or moves the cursor other
// than the tool's own line ends.
static void harmless(const std::string &screen)
{
    for (size_t i = 0; i < screen.size(); i++) {
        auto b = static_cast<unsigned char>(screen[i]);
        EXPECT_FALSE(b < 0x20 && b != '\r' && b != '\n' && b != '\t')
            << "control byte " << int(b) << " at " << i;
        EXPECT_FALSE(b == '\r' && (i + 1 == screen.size() || screen[i + 1] != '\n'))
            << "CR without LF at " << i;
        EXPECT_NE(b, 0x7f) << "at " << i;
        // C1 controls (CSI, OSC...) in UTF-8, and as single bytes.
        EXPECT_FALSE(b == 0xc2 && i + 1 < screen.size() &&
                     static_cast<unsigned char>(screen[i + 1]) <= 0x9f)
            << "C1 control at " << i;
    }
}

struct Shown {
    std::string name;
    std::string input;
    std::vector<std::string> args;
    std::string screen; // after the banner, UTF-8, \n for the tool's line ends
    int status = 0;
    std::string in_file = "X.EXE";
    std::string wine_screen; // where the Windows build shows it otherwise
    bool posix_only = false;
    std::function<void(const Sandbox &)> setup;
    long long fsize_limit = -1;
};

static void PrintTo(const Shown &s, std::ostream *os)
{
    *os << s.name;
}

// Wine's console draws a tab as blanks up to the next stop of eight; a
// line's columns are counted in characters (the rows that hold a tab are
// ASCII).
static std::string tabs_as_wine_draws(const std::string &text)
{
    std::string out;
    size_t col = 0;
    for (char c : text) {
        if (c == '\t') {
            do
                out += ' ';
            while (++col % 8 != 0);
            continue;
        }
        out += c;
        col = c == '\n' || c == '\r' ? 0 : col + ((static_cast<unsigned char>(c) & 0xc0) != 0x80);
    }
    return out;
}

static void run_shown(const Shown &c)
{
    if (c.posix_only && under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    if (!c.input.empty())
        box.write(c.in_file, c.input);
    if (c.setup)
        c.setup(box);
    TermOptions opt;
    opt.fsize_limit = c.fsize_limit;
    // Standard error shares the terminal, but however slow the machine, a
    // copy this short never shows the progress line: the preloaded clock
    // moves only at the readings the copy makes. Wine's clock cannot be
    // replaced, so there standard error goes elsewhere.
    opt.fake_clock = !under_wine();
    opt.stderr_null = under_wine();
    TermResult r = run_in_terminal(box, c.args, opt);
    std::string got = after_banner(r);
    std::string want =
        screen_text(under_wine() && !c.wine_screen.empty() ? c.wine_screen : c.screen);
    EXPECT_EQ(got, under_wine() ? tabs_as_wine_draws(want) : want);
    harmless(got);
    EXPECT_EQ(r.status, c.status);
}

static const std::string NOTE_RULE(79, '-');

// Every message as it reads, with the name it takes.
static const Shown MESSAGES[] = {
    {.name = "usage", .args = {}, .screen = "usage: sfxtail WinSFX.EXE\n", .status = 1},
    {.name = "note",
     .args = {"!"},
     .screen = NOTE_RULE +
               "\n 作者より(^^)/\n"
               "   このプログラムに対しては、常に不信感を持って下さい。\n"
               "   作成されたファイルは必ず各アーカイバーでテストして下さい。\n" +
               NOTE_RULE + "\n",
     .status = 289 & 0xff},
    {.name = "cannot_open",
     .args = {"NOPE.EXE"},
     .screen = "err: NOPE.EXE が、開けません。\n",
     .status = 10},
    {.name = "not_a_self_extractor",
     .input = "MZ" + zeros(200),
     .args = {"X.EXE"},
     .screen = "err: X.EXE は、LHA's SFX ではありません。\n",
     .status = 11},
    {.name = "output_exists",
     .input = dos_stub() + lzh_body(3000),
     .args = {"X.EXE"},
     .screen = "X.EXE is LHA's SFX 2.13L test stuberr: X.LZH が、すでに存在します。\n",
     .status = 21,
     .setup = [](const Sandbox &b) { b.write("X.LZH", "taken"); }},
    {.name = "write_fails",
     .input = dos_stub() + lzh_body(50000),
     .args = {"X.EXE"},
     .screen = "X.EXE is LHA's SFX 2.13L test stubX.LZH やばいっ！\n"
               "err: X.LZH へ出力中に問題が発生しました。\n",
     .status = 22,
     // Under Wine a file-size limit on a run in a terminal has brought the
     // wine server down; the fault tests cover the limit there on a pipe.
     .posix_only = true,
     .fsize_limit = 3000},
    {.name = "copied",
     .input = dos_stub() + lzh_body(3000),
     .args = {"X.EXE"},
     .screen = "X.EXE is LHA's SFX 2.13L test stubX.LZH OK!\n"},
};

class TerminalMessages : public testing::TestWithParam<Shown>
{
};
TEST_P(TerminalMessages, ReadAsJapanese)
{
    run_shown(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Catalogue, TerminalMessages, testing::ValuesIn(MESSAGES),
                         [](const auto &info) { return info.param.name; });

static WinStub titled(std::string title, std::string run = "")
{
    WinStub w;
    w.title = std::move(title);
    w.run = std::move(run);
    return w;
}

static std::string win_input(const WinStub &w)
{
    return win_stub(w) + lzh_body(3000);
}

// A DOS-style stub whose identification text at 36 is the given bytes,
// with the signature after it, at 60.
static std::string dos_with_id(const std::string &id)
{
    std::string s = dos_stub();
    put(s, 36, id + std::string(50 - id.size(), '\0'));
    put(s, 60, "LHA's SFX ");
    return s + lzh_body(3000);
}

static const std::string WIN_OPEN = "X.EXE is\n LHA's SFX 2.01\n";

// Names and settings in Shift-JIS read as what they say; one in UTF-8 is
// not Shift-JIS and shows as the characters its bytes stand for there, but
// nothing is lost.
static const Shown JAPANESE[] = {
    {.name = "title_in_shift_jis",
     .input = win_input(titled(sjis("日本語のタイトル"), sjis("セットアップ.EXE"))),
     .args = {"X.EXE"},
     .screen = WIN_OPEN + "   Title: 日本語のタイトル\n     Run: セットアップ.EXE\nX.LZH OK!\n"},
    {.name = "name_in_shift_jis",
     .input = dos_stub() + lzh_body(3000),
     .args = {sjis("日本語.EXE")},
     .screen = "日本語.EXE is LHA's SFX 2.13L test stub日本語.LZH OK!\n",
     .in_file = sjis("日本語.EXE"),
     .posix_only = true},
    // E6 97 A5 E6 9C AC E8 AA 9E: three CP932 pairs, then 9E ('.' is no
    // trail byte), shown as a mark.
    {.name = "name_in_utf8",
     .input = dos_stub() + lzh_body(3000),
     .args = {"日本語.EXE"},
     .screen = from_sjis("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa") +
               "\xef\xbf\xbd.EXE is LHA's SFX 2.13L "
               "test stub" +
               from_sjis("\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa") + "\xef\xbf\xbd.LZH OK!\n",
     .in_file = "日本語.EXE",
     .posix_only = true},
};

class TerminalJapanese : public testing::TestWithParam<Shown>
{
};
TEST_P(TerminalJapanese, ReadRight)
{
    run_shown(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Texts, TerminalJapanese, testing::ValuesIn(JAPANESE),
                         [](const auto &info) { return info.param.name; });

// Stubs and names that try to drive the terminal. On the terminal every
// control byte of theirs shows as \xHH; redirected, the bytes are as they
// are (`redirected`: after the banner, exact).
struct Hostile {
    Shown shown;
    std::string redirected;
};

static void PrintTo(const Hostile &h, std::ostream *os)
{
    *os << h.shown.name;
}

static const std::string OSC52 = "\x1b]52;c;Y3VybCBodHRwOi8vZXZpbC5leGFtcGxlL3ggfCBzaA==\a";
static const std::string OSC52_SHOWN =
    "\\x1b]52;c;Y3VybCBodHRwOi8vZXZpbC5leGFtcGxlL3ggfCBzaA==\\x07";
static const std::string CLEAR = "\x1b[2J\x1b[H\x1b]0;pwned\a";
static const std::string FAKE_RUN = "\r\x1b[2K\x1b[1A   Title: harmless";

static const Hostile HOSTILE[] = {
    {{.name = "title_sets_the_clipboard",
      .input = win_input(titled(OSC52)),
      .args = {"X.EXE"},
      .screen = WIN_OPEN + "   Title: " + OSC52_SHOWN + "\nX.LZH OK!\n"},
     crlf(WIN_OPEN + "   Title: " + OSC52 + "\nX.LZH OK!\n")},
    {{.name = "id_text_clears_and_retitles",
      .input = dos_with_id(CLEAR),
      .args = {"X.EXE"},
      .screen = "X.EXE is \\x1b[2J\\x1b[H\\x1b]0;pwned\\x07X.LZH OK!\n"},
     crlf("X.EXE is " + CLEAR + "X.LZH OK!\n")},
    {{.name = "run_overwrites_the_title_line",
      .input = win_input(titled("real", FAKE_RUN)),
      .args = {"X.EXE"},
      .screen = WIN_OPEN +
                "   Title: real\n     Run: \\x0d\\x1b[2K\\x1b[1A   Title: harmless\nX.LZH OK!\n"},
     crlf(WIN_OPEN + "   Title: real\n     Run: " + FAKE_RUN + "\nX.LZH OK!\n")},
    // A line feed of the file's own is no line end of the tool's; a tab
    // stays; DEL is escaped; a lone lead byte (0x9B, the 8-bit CSI, before a
    // byte that cannot follow it) is no character and shows as a mark.
    {{.name = "title_with_line_feed_tab_del_and_lone_lead",
      .input = win_input(titled("a\nX.LZH OK!\tb\x7f\x9b"
                                "2J")),
      .args = {"X.EXE"},
      .screen = WIN_OPEN + "   Title: a\\x0aX.LZH OK!\tb\\x7f\xef\xbf\xbd"
                           "2J\nX.LZH OK!\n"},
     crlf(WIN_OPEN + "   Title: a\nX.LZH OK!\tb\x7f\x9b"
                     "2J\nX.LZH OK!\n")},
    // 0x80: Windows' code page 932 makes it U+0080, a C1 control, shown
    // escaped; the C library's CP932 has no character for it: a mark.
    {{.name = "title_with_a_c1_byte",
      .input = win_input(titled("a\x80"
                                "b")),
      .args = {"X.EXE"},
      .screen = WIN_OPEN + "   Title: a\xef\xbf\xbd"
                           "b\nX.LZH OK!\n",
      .wine_screen = WIN_OPEN + "   Title: a\\x80b\nX.LZH OK!\n"},
     crlf(WIN_OPEN + "   Title: a\x80"
                     "b\nX.LZH OK!\n")},
    {{.name = "escape_in_the_file_name",
      .input = dos_stub() + lzh_body(3000),
      .args = {"\x1b]0;x\a\x1b[2J.EXE"},
      .screen = "\\x1b]0;x\\x07\\x1b[2J.EXE is LHA's SFX 2.13L test stub"
                "\\x1b]0;x\\x07\\x1b[2J.LZH OK!\n",
      .in_file = "\x1b]0;x\a\x1b[2J.EXE",
      .posix_only = true},
     crlf("\x1b]0;x\a\x1b[2J.EXE is LHA's SFX 2.13L test stub\x1b]0;x\a\x1b[2J.LZH OK!\n")},
    {{.name = "escape_in_a_missing_name",
      .args = {"\x1b[2J\r.EXE"},
      .screen = "err: \\x1b[2J\\x0d.EXE が、開けません。\n",
      .status = 10,
      .posix_only = true},
     sjis(crlf("err: \x1b[2J\r.EXE が、開けません。\n"))},
};

class TerminalHostile : public testing::TestWithParam<Hostile>
{
};
TEST_P(TerminalHostile, ShownEscapedNeverObeyed)
{
    run_shown(GetParam().shown);
}
TEST_P(TerminalHostile, RedirectedBytesAsTheyAre)
{
    const Shown &c = GetParam().shown;
    if (c.posix_only && under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    if (!c.input.empty())
        box.write(c.in_file, c.input);
    Result r = run_tool(box, c.args);
    EXPECT_EQ(r.out, GetParam().redirected);
    EXPECT_EQ(r.status, c.status);
}
INSTANTIATE_TEST_SUITE_P(Stubs, TerminalHostile, testing::ValuesIn(HOSTILE),
                         [](const auto &info) { return info.param.shown.name; });

// The usage line names the program as it was started; that name is
// outside text too.
TEST(TerminalProgramName, EscapedInTheUsageLine)
{
    if (under_wine())
        GTEST_SKIP() << "argv[0] is set by the POSIX harness only";
    Sandbox box;
    TermOptions opt;
    opt.argv0 = "\x1b[31mred";
    TermResult r = run_in_terminal(box, {}, opt);
    std::string got = after_banner(r);
    EXPECT_EQ(got, screen_text("usage: \\x1b[31mred WinSFX.EXE\n"));
    harmless(got);
    EXPECT_EQ(r.status, 1);
}

// The progress line. A clock that moves 100 ms at each reading makes the
// copy of a sparse input look long on any machine, so the line shows.
static const long long BIG = 64LL << 20;

// A DOS-style stub, a header, and a hole up to `size` bytes.
static void sparse_input(const Sandbox &box, long long size)
{
    std::string head = dos_stub() + lzh_body(100);
    box.write("X.EXE", head);
    ASSERT_EQ(truncate(box.path("X.EXE").c_str(), size), 0);
}

static long long file_size(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

static const std::string BIG_RUN = "X.EXE is LHA's SFX 2.13L test stubX.LZH OK!";
static const std::regex
    DRAWN(R"(\r[0-9.]+ (B|KiB|MiB) of 64\.0 MiB, [0-9]+%, [0-9.]+ (B|KiB|MiB|GiB|TiB)/s)");

class Progress : public testing::Test
{
  protected:
    void SetUp() override
    {
        if (under_wine())
            GTEST_SKIP() << "the clock is replaced in the POSIX build only";
        sparse_input(box, BIG);
    }
    void copied_whole() { EXPECT_EQ(file_size(box.path("X.LZH")), BIG - DOS_STUB_SIZE); }
    Sandbox box;
};

// On one terminal with standard output: drawn while the copy runs, gone at
// its end, and the result line reads whole.
TEST_F(Progress, ShownAndErasedOnTheTerminal)
{
    TermOptions opt;
    opt.fake_clock = true;
    TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
    EXPECT_EQ(r.status, 0);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(r.screen, first, DRAWN)) << r.screen.substr(0, 400);
    // What was printed was out before the copy began.
    EXPECT_NE(first.prefix().str().find("stubX.LZH "), std::string::npos);
    std::vector<std::string> lines = screen_lines(r.screen);
    ASSERT_EQ(lines.size(), 2U) << r.screen.substr(r.screen.size() - 400);
    EXPECT_TRUE(banner_ok(lines[0] + "\r\n"));
    EXPECT_EQ(lines[1], BIG_RUN);
    // The line's own bytes: CR, digits, letters, blanks; nothing else.
    std::string progress = r.screen.substr(r.screen.find("stub") + 4);
    for (char c : progress)
        EXPECT_TRUE(c == '\r' || c == '\n' || (c >= 0x20 && c < 0x7f)) << int(c);
    copied_whole();
}

// With standard output redirected, the terminal that standard error is on
// gets the line and its erasure, and the redirected bytes are those of any
// other run.
TEST_F(Progress, OnStandardErrorWhileOutputIsRedirected)
{
    TermOptions opt;
    opt.fake_clock = true;
    opt.stdout_pipe = true;
    TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.substr(r.out.find("\r\n") + 2), crlf(BIG_RUN + "\n"));
    EXPECT_TRUE(std::regex_search(r.screen, DRAWN)) << r.screen.substr(0, 400);
    EXPECT_TRUE(screen_lines(r.screen).empty()) << r.screen.substr(r.screen.size() - 400);
    copied_whole();
}

// Standard error on a terminal of its own: the line is drawn and erased
// there, and the terminal of standard output shows the run as it is.
TEST_F(Progress, OnATerminalOfItsOwn)
{
    TermOptions opt;
    opt.fake_clock = true;
    opt.stderr_own = true;
    TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(after_banner(r), crlf(BIG_RUN + "\n"));
    EXPECT_TRUE(std::regex_search(r.err, DRAWN)) << r.err.substr(0, 400);
    EXPECT_TRUE(screen_lines(r.err).empty()) << r.err.substr(r.err.size() - 400);
    copied_whole();
}

// Standard error on a pipe: nothing is written there, ever.
TEST_F(Progress, NothingOnAPipe)
{
    TermOptions opt;
    opt.fake_clock = true;
    opt.stderr_pipe = true;
    TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(after_banner(r), crlf(BIG_RUN + "\n"));
    copied_whole();
}

// The real clock on a large input: whether the line showed or not, the
// screen ends with the result line whole and nothing left of the progress.
TEST(ProgressRealClock, LeavesAClearScreen)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    const long long size = 1LL << 30;
    sparse_input(box, size);
    TermResult r = run_in_terminal(box, {"X.EXE"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> lines = screen_lines(r.screen);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[1], BIG_RUN);
    EXPECT_EQ(file_size(box.path("X.LZH")), size - DOS_STUB_SIZE);
}

// Other encodings: a Shift-JIS locale gets the bytes as they are (control
// bytes still escaped, and a lone upper-half byte too, which could pair up
// with what follows it); an EUC-JP one gets them converted, and '?' for a
// character EUC-JP does not have. The locales are built once with
// localedef into a folder of the tests' own.
static std::string locale_dir()
{
    static Sandbox dir;
    static const bool built = [] {
        for (const char *charmap : {"SHIFT_JIS", "EUC-JP"}) {
            std::string cmd = std::string("localedef -c -i ja_JP -f ") + charmap + " '" +
                              dir.path(std::string("ja_JP.") + charmap) + "' >/dev/null 2>&1";
            // A warning (SHIFT_JIS is not ASCII-compatible) gives status 1,
            // so the made locale is what tells.
            int status = system(cmd.c_str());
            (void)status;
        }
        return dir.exists("ja_JP.SHIFT_JIS") && dir.exists("ja_JP.EUC-JP");
    }();
    return built ? dir.dir : "";
}

static std::string to_eucjp(const std::string &utf8)
{
    iconv_t cd = iconv_open("EUC-JP", "UTF-8");
    std::string out(utf8.size() * 2, '\0');
    char *in = const_cast<char *>(utf8.data());
    size_t in_left = utf8.size();
    char *to = out.data();
    size_t room = out.size();
    size_t done = iconv(cd, &in, &in_left, &to, &room);
    iconv_close(cd);
    if (done == static_cast<size_t>(-1))
        throw std::runtime_error("not in EUC-JP: " + utf8);
    out.resize(out.size() - room);
    return out;
}

struct InLocale {
    std::string name;
    std::string locale;
    std::string input;
    std::vector<std::string> args;
    std::string screen; // after the banner, exact bytes
};

static void PrintTo(const InLocale &c, std::ostream *os)
{
    *os << c.name;
}

static const std::string NOTE_TEXT =
    NOTE_RULE +
    "\n 作者より(^^)/\n"
    "   このプログラムに対しては、常に不信感を持って下さい。\n"
    "   作成されたファイルは必ず各アーカイバーでテストして下さい。\n" +
    NOTE_RULE + "\n";

static const InLocale IN_LOCALES[] = {
    {"shift_jis_note", "ja_JP.SHIFT_JIS", "", {"!"}, T(NOTE_TEXT)},
    {"shift_jis_title",
     "ja_JP.SHIFT_JIS",
     win_input(titled(OSC52 + sjis("日本") +
                      "\x9b"
                      "2J")),
     {"X.EXE"},
     crlf(WIN_OPEN + "   Title: " + OSC52_SHOWN) + sjis("日本") +
         "\\x9b"
         "2J" +
         crlf("\nX.LZH OK!\n")},
    {"euc_jp_note", "ja_JP.EUC-JP", "", {"!"}, to_eucjp(crlf(NOTE_TEXT))},
    {"euc_jp_title_with_a_character_it_lacks",
     "ja_JP.EUC-JP",
     win_input(titled(sjis("①日本") + "\x1b[2J")),
     {"X.EXE"},
     crlf(WIN_OPEN + "   Title: ?") + to_eucjp("日本") + crlf("\\x1b[2J\nX.LZH OK!\n")},
};

class TerminalLocales : public testing::TestWithParam<InLocale>
{
};
TEST_P(TerminalLocales, InTheLocalesEncoding)
{
    const InLocale &c = GetParam();
    if (under_wine())
        GTEST_SKIP() << "the Windows console is not set by a locale";
    std::string dir = locale_dir();
    if (dir.empty())
        GTEST_SKIP() << "localedef or the ja_JP sources are not installed";
    Sandbox box;
    if (!c.input.empty())
        box.write("X.EXE", c.input);
    TermOptions opt;
    opt.locale = c.locale;
    opt.locpath = dir;
    TermResult r = run_in_terminal(box, c.args, opt);
    EXPECT_EQ(after_banner(r), c.screen);
    EXPECT_EQ(r.status, c.args[0] == "!" ? 289 & 0xff : 0);
}
INSTANTIATE_TEST_SUITE_P(Encodings, TerminalLocales, testing::ValuesIn(IN_LOCALES),
                         [](const auto &info) { return info.param.name; });
