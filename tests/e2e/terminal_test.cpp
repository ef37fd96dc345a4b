// SPDX-License-Identifier: MIT
// Standard output on a terminal: the text in the terminal's encoding
// (UTF-8 here), the messages in the reader's language, names as the system
// reads them, bytes from the input or the command line shown escaped so
// that they cannot drive the terminal, the stub's own line ends where the
// redirected form has them, the same statuses, and the progress line on
// standard error during a long copy.
#include "../support/fixtures.h"
#include "cases.h"
#include "terminal.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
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

// Locales made once with localedef into a folder of the tests' own:
// Japanese in Shift-JIS, EUC-JP and UTF-8, and English in UTF-8.
static bool has_locales(const std::string &dir)
{
    struct stat st;
    for (const char *name : {"ja_JP.SHIFT_JIS", "ja_JP.EUC-JP", "ja_JP.UTF-8", "en_US.UTF-8"}) {
        if (stat((dir + "/" + name).c_str(), &st) != 0)
            return false;
    }
    return true;
}

// The build's (SFXTAIL_LOCALES), else made here.
static std::string locale_dir()
{
    const char *made = getenv("SFXTAIL_LOCALES");
    if (made != nullptr && has_locales(made))
        return made;
    static Sandbox dir;
    static const bool built = [] {
        for (const char *name : {"ja_JP.SHIFT_JIS", "ja_JP.EUC-JP", "ja_JP.UTF-8", "en_US.UTF-8"}) {
            std::string locale = name;
            size_t dot = locale.find('.');
            std::string cmd = "localedef -c -i " + locale.substr(0, dot) + " -f " +
                              locale.substr(dot + 1) + " '" + dir.path(locale) +
                              "' >/dev/null 2>&1";
            // A warning (SHIFT_JIS is not ASCII-compatible) gives status 1,
            // so the made locale is what tells.
            int status = system(cmd.c_str());
            (void)status;
        }
        return dir.exists("ja_JP.SHIFT_JIS") && dir.exists("ja_JP.EUC-JP") &&
               dir.exists("ja_JP.UTF-8") && dir.exists("en_US.UTF-8");
    }();
    return built ? dir.dir : "";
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
    std::string locale = "C.UTF-8"; // one of locale_dir()'s, or the system's
    bool wine_only = false;
    bool no_converter = false; // the C library has no converters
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
    if (c.wine_only && !under_wine())
        GTEST_SKIP() << "Windows build only";
    Sandbox box;
    if (!c.input.empty())
        box.write(c.in_file, c.input);
    if (c.setup)
        c.setup(box);
    TermOptions opt;
    opt.fsize_limit = c.fsize_limit;
    opt.locale = c.locale;
    if (c.locale.rfind("ja_JP", 0) == 0 || c.locale.rfind("en_US", 0) == 0) {
        opt.locpath = locale_dir();
        if (opt.locpath.empty())
            GTEST_SKIP() << "localedef or the locale sources are not installed";
    }
    // Standard error shares the terminal, but however slow the machine, a
    // copy this short never shows the progress line: the preloaded clock
    // moves only at the readings the copy makes. Wine's clock cannot be
    // replaced, so there standard error goes elsewhere.
    opt.fake_clock = !under_wine();
    opt.stderr_null = under_wine();
    opt.no_converter = c.no_converter;
    TermResult r = run_in_terminal(box, c.args, opt);
    std::string got = after_banner(r);
    std::string want =
        screen_text(under_wine() && !c.wine_screen.empty() ? c.wine_screen : c.screen);
    EXPECT_EQ(got, under_wine() ? tabs_as_wine_draws(want) : want);
    harmless(got);
    EXPECT_EQ(r.status, c.status);
}

// A real DOS stub's identification text ends with its own line end.
static const std::string REAL_DOS_ID = "LHA's SFX 2.13S (c) NAME, 1991\r\n";
static const std::string REAL_DOS = dos_stub(DOS_STUB_SIZE, REAL_DOS_ID);
static const std::string REAL_OPEN = "X.EXE is LHA's SFX 2.13S (c) NAME, 1991\n";
static const std::string LONG_DOT = std::string(254, 'N') + ".";
static const std::string LONG_LZH = std::string(254, 'N') + ".LZH";

// Every message as it reads, with the name it takes: in Japanese where the
// user's language is Japanese, else in English.
struct Message {
    Shown shown; // .screen: in Japanese
    std::string english;
};

static void PrintTo(const Message &m, std::ostream *os)
{
    *os << m.shown.name;
}

static const Message MESSAGES[] = {
    {{.name = "usage", .args = {}, .screen = "usage: sfxtail WinSFX.EXE\n", .status = 1},
     "usage: sfxtail WinSFX.EXE\n"},
    {{.name = "note", .args = {"!"}, .screen = NOTE_JAPANESE + "\n", .status = 289 & 0xff},
     NOTE_ENGLISH + "\n"},
    {{.name = "cannot_open",
      .args = {"NOPE.EXE"},
      .screen = "err: NOPE.EXE が、開けません。\n",
      .status = 10},
     "err: NOPE.EXE cannot be opened.\n"},
    {{.name = "not_a_self_extractor",
      .input = "MZ" + zeros(200),
      .args = {"X.EXE"},
      .screen = "err: X.EXE は、LHA's SFX ではありません。\n",
      .status = 11},
     "err: X.EXE is not a self-extractor this tool knows.\n"},
    {{.name = "output_exists",
      .input = REAL_DOS + lzh_body(3000),
      .args = {"X.EXE"},
      .screen = REAL_OPEN + "err: X.LZH が、すでに存在します。\n",
      .status = 21,
      .setup = [](const Sandbox &b) { b.write("X.LZH", "taken"); }},
     REAL_OPEN + "err: X.LZH already exists.\n"},
    // Its own name one byte short of the longest, ending in its '.': the
    // output's name is too long to create.
    {{.name = "output_cannot_be_created",
      .input = REAL_DOS + lzh_body(3000),
      .args = {LONG_DOT},
      .screen = LONG_DOT + REAL_OPEN.substr(5) + "err: " + LONG_LZH + " が、開けません。\n",
      .status = 20,
      .in_file = LONG_DOT,
      .posix_only = true}, // past the length of a Windows path
     LONG_DOT + REAL_OPEN.substr(5) + "err: " + LONG_LZH + " cannot be created.\n"},
    {{.name = "write_fails",
      .input = REAL_DOS + lzh_body(50000),
      .args = {"X.EXE"},
      .screen = REAL_OPEN + "X.LZH やばいっ！\n"
                            "err: X.LZH へ出力中に問題が発生しました。\n",
      .status = 22,
      // Under Wine a file-size limit on a run in a terminal has brought the
      // wine server down; the fault tests cover the limit there on a pipe.
      .posix_only = true,
      .fsize_limit = 3000},
     REAL_OPEN + "X.LZH Yikes!\nerr: writing X.LZH failed.\n"},
    {{.name = "copied",
      .input = REAL_DOS + lzh_body(3000),
      .args = {"X.EXE"},
      .screen = REAL_OPEN + "X.LZH OK!\n"},
     REAL_OPEN + "X.LZH OK!\n"},
};

class TerminalMessages : public testing::TestWithParam<Message>
{
};
// Wine takes the user's language from the locale too.
TEST_P(TerminalMessages, ReadAsJapanese)
{
    Shown c = GetParam().shown;
    c.locale = "ja_JP.UTF-8";
    run_shown(c);
}
// In the C locale, whose characters are ASCII, and in UTF-8 ones.
TEST_P(TerminalMessages, ReadInEnglish)
{
    for (const char *locale : {"C.UTF-8", "C", "en_US.UTF-8"}) {
        SCOPED_TRACE(locale);
        if (under_wine() && strcmp(locale, "C.UTF-8") != 0)
            continue; // the console is not set by the locale
        Shown c = GetParam().shown;
        c.screen = GetParam().english;
        c.locale = locale;
        run_shown(c);
    }
}
INSTANTIATE_TEST_SUITE_P(Catalogue, TerminalMessages, testing::ValuesIn(MESSAGES),
                         [](const auto &info) { return info.param.shown.name; });

// Which language: the first of LANGUAGE (not in the C locale), LC_ALL,
// LC_MESSAGES and LANG that is set and not empty; Japanese if it begins
// with "ja", where the terminal's encoding can show it. Shown by the
// message of code 10.
struct Language {
    const char *name;
    std::string locale; // LC_ALL, or empty
    std::string language;
    std::vector<std::string> env;
    bool japanese;
};

static void PrintTo(const Language &l, std::ostream *os)
{
    *os << l.name;
}

static const Language LANGUAGES[] = {
    {"lc_all_japanese", "ja_JP.UTF-8", "", {}, true},
    {"lc_all_english", "en_US.UTF-8", "", {}, false},
    {"language_before_lc_all", "en_US.UTF-8", "ja:en", {}, true},
    {"language_english_before_a_japanese_lc_all", "ja_JP.UTF-8", "en", {}, false},
    {"language_not_in_the_c_locale", "C.UTF-8", "ja", {}, false},
    {"language_not_in_the_posix_locale", "POSIX", "ja", {}, false},
    {"lang_alone", "", "", {"LANG=ja_JP.UTF-8"}, true},
    {"lc_messages_before_lang", "", "", {"LANG=ja_JP.UTF-8", "LC_MESSAGES=en_US.UTF-8"}, false},
    {"lc_messages_japanese", "", "", {"LANG=en_US.UTF-8", "LC_MESSAGES=ja_JP.UTF-8"}, true},
    {"empty_lc_all_does_not_count", "", "", {"LC_ALL=", "LANG=ja_JP.UTF-8"}, true},
    {"nothing_set", "", "", {}, false},
    // Japanese asked for, but the locale is not installed: the terminal's
    // encoding is ASCII, where Japanese would show as '?'.
    {"japanese_without_its_locale", "", "", {"LANG=ja_ZZ.UTF-8"}, false},
};

class TerminalLanguage : public testing::TestWithParam<Language>
{
};
TEST_P(TerminalLanguage, ChosenFromTheEnvironment)
{
    const Language &l = GetParam();
    if (under_wine())
        GTEST_SKIP() << "Windows asks the system for the user's language";
    TermOptions opt;
    opt.locale = l.locale;
    opt.language = l.language;
    opt.env = l.env;
    opt.locpath = locale_dir();
    if (opt.locpath.empty())
        GTEST_SKIP() << "localedef or the locale sources are not installed";
    Sandbox box;
    TermResult r = run_in_terminal(box, {"NOPE.EXE"}, opt);
    EXPECT_EQ(after_banner(r), crlf(l.japanese ? "err: NOPE.EXE が、開けません。\n"
                                               : "err: NOPE.EXE cannot be opened.\n"));
    EXPECT_EQ(r.status, 10);
}
INSTANTIATE_TEST_SUITE_P(Environment, TerminalLanguage, testing::ValuesIn(LANGUAGES),
                         [](const auto &info) { return std::string(info.param.name); });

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

// Settings in Shift-JIS read as what they say. Names are the system's own
// bytes, in the locale's encoding (UTF-8 here): a UTF-8 name reads as what
// it says, and bytes that are no UTF-8 show escaped, whatever else they
// would be.
static const Shown JAPANESE[] = {
    {.name = "title_in_shift_jis",
     .input = win_input(titled(sjis("日本語のタイトル"), sjis("セットアップ.EXE"))),
     .args = {"X.EXE"},
     .screen = WIN_OPEN + "   Title: 日本語のタイトル\n     Run: セットアップ.EXE\nX.LZH OK!\n"},
    {.name = "name_in_utf8",
     .input = dos_stub() + lzh_body(3000),
     .args = {"日本語.EXE"},
     .screen = "日本語.EXE is LHA's SFX 2.13L test stub日本語.LZH OK!\n",
     .in_file = "日本語.EXE",
     .posix_only = true},
    // 93 FA 96 7B 8C EA: only 7B is a character of UTF-8 ('{'); EA begins
    // one that '.' does not continue.
    {.name = "name_in_shift_jis",
     .input = dos_stub() + lzh_body(3000),
     .args = {sjis("日本語.EXE")},
     .screen = "\\x93\\xfa\\x96{\\x8c\\xea.EXE is LHA's SFX 2.13L test stub"
               "\\x93\\xfa\\x96{\\x8c\\xea.LZH OK!\n",
     .in_file = sjis("日本語.EXE"),
     .posix_only = true},
    {.name = "name_in_latin1",
     .args = {"Caf\xe9.EXE"},
     .screen = "err: Caf\\xe9.EXE cannot be opened.\n",
     .status = 10,
     .posix_only = true},
    // A UTF-8 sequence cut short, and the C1 control U+009B (CSI) in UTF-8.
    {.name = "name_with_a_cut_sequence_and_a_c1_control",
     .args = {"a\xe6\x97.\xc2\x9b"
              "2J.EXE"},
     .screen = "err: a\\xe6\\x97.\\xc2\\x9b"
               "2J.EXE cannot be opened.\n",
     .status = 10,
     .posix_only = true},
};

// The Windows build: every name Windows allows, shown on the console as it
// is, characters Shift-JIS does not have and one beyond the first plane
// included; full-width SETUP is not SETUP, which is there too.
static Shown wide_name(std::string name, std::string base)
{
    return {.name = std::move(name),
            .input = dos_stub() + lzh_body(3000),
            .args = {base + ".EXE"},
            .screen = base + ".EXE is LHA's SFX 2.13L test stub" + base + ".LZH OK!\n",
            .in_file = base + ".EXE",
            .setup = [](const Sandbox &b) { b.write("SETUP.EXE", arj_stub() + arj_body(3000)); },
            .wine_only = true};
}

// Wine's console on a terminal draws each half of a surrogate pair on its
// own, as a mark: the tool writes the pair as one character, in one call;
// only the drawing is Wine's.
static Shown wine_draws_pairs_as_marks(Shown c)
{
    c.wine_screen = "\xef\xbf\xbd\xef\xbf\xbd.EXE is LHA's SFX 2.13L test stub"
                    "\xef\xbf\xbd\xef\xbf\xbd.LZH OK!\n";
    return c;
}

static const Shown WINDOWS_NAMES[] = {
    wide_name("latin", "Café"),
    wide_name("greek", "Ελλάδα"),
    wine_draws_pairs_as_marks(wide_name("beyond_the_first_plane", "😀")),
    wide_name("full_width_beside_ascii", "ＳＥＴＵＰ"),
};

class TerminalWindowsNames : public testing::TestWithParam<Shown>
{
};
TEST_P(TerminalWindowsNames, ShownExactly)
{
    run_shown(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Console, TerminalWindowsNames, testing::ValuesIn(WINDOWS_NAMES),
                         [](const auto &info) { return info.param.name; });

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
    // A line feed of the file's own ends the line, as it does redirected,
    // but moves nothing else; a tab stays; DEL is escaped; a lone lead byte (0x9B, the 8-bit CSI,
    // before a byte that cannot follow it) is no character and shows as a mark.
    {{.name = "title_with_line_feed_tab_del_and_lone_lead",
      .input = win_input(titled("a\nX.LZH OK!\tb\x7f\x9b"
                                "2J")),
      .args = {"X.EXE"},
      .screen = WIN_OPEN + "   Title: a\nX.LZH OK!\tb\\x7f\xef\xbf\xbd"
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
    // Past U+10FFFF, which the C library decodes all the same: no
    // character, in the C locale's UTF-8 and in Japanese.
    {{.name = "name_past_u10ffff",
      .input = dos_stub() + lzh_body(3000),
      .args = {"\xf4\x90\x80\x80.EXE"},
      .screen = "\\xf4\\x90\\x80\\x80.EXE is LHA's SFX 2.13L test stub"
                "\\xf4\\x90\\x80\\x80.LZH OK!\n",
      .in_file = "\xf4\x90\x80\x80.EXE",
      .posix_only = true},
     crlf("\xf4\x90\x80\x80.EXE is LHA's SFX 2.13L test stub\xf4\x90\x80\x80.LZH OK!\n")},
    {{.name = "five_byte_form_in_a_japanese_locale",
      .input = dos_stub() + lzh_body(3000),
      .args = {"\xf8\x88\x80\x80\x80.EXE"},
      .screen = "\\xf8\\x88\\x80\\x80\\x80.EXE is LHA's SFX 2.13L test stub"
                "\\xf8\\x88\\x80\\x80\\x80.LZH OK!\n",
      .in_file = "\xf8\x88\x80\x80\x80.EXE",
      .posix_only = true,
      .locale = "ja_JP.UTF-8"},
     crlf("\xf8\x88\x80\x80\x80.EXE is LHA's SFX 2.13L test stub"
          "\xf8\x88\x80\x80\x80.LZH OK!\n")},
    // Where no converter can be opened, nothing tells what the stub's
    // bytes above 0x7F are: each is escaped, C1 controls (0x9B, the 8-bit
    // CSI) and pairs alike.
    {{.name = "c1_bytes_without_a_converter",
      .input = win_input(titled("a\x80\x90\x9b\x9c\x9d\x9f b\x82\xa0")),
      .args = {"X.EXE"},
      .screen = WIN_OPEN + "   Title: a\\x80\\x90\\x9b\\x9c\\x9d\\x9f b\\x82\\xa0\nX.LZH OK!\n",
      .posix_only = true,
      .no_converter = true},
     crlf(WIN_OPEN + "   Title: a\x80\x90\x9b\x9c\x9d\x9f b\x82\xa0\nX.LZH OK!\n")},
    {{.name = "escape_in_a_missing_name",
      .args = {"\x1b[2J\r.EXE"},
      .screen = "err: \\x1b[2J\\x0d.EXE cannot be opened.\n",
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

// The stub's own line ends: an LF, or a CR directly followed by an LF, ends
// the line on the terminal just where it ends redirected; any other CR
// shows escaped, so that nothing can go back over what was printed.
struct LineEnd {
    const char *name;
    bool title;                     // in the Windows stub's Title, else the DOS stub's text
    std::string text;               // the identification text or the Title
    std::vector<std::string> lines; // the screen after the banner
};

static void PrintTo(const LineEnd &l, std::ostream *os)
{
    *os << l.name;
}

static const std::string DOS_BEGIN = "X.EXE is LHA's SFX 2.13L";

static const LineEnd LINE_ENDS[] = {
    // As a real DOS stub's text ends.
    {"id_ending_in_cr_lf_as_a_real_stub",
     false,
     REAL_DOS_ID,
     {"X.EXE is LHA's SFX 2.13S (c) NAME, 1991", "X.LZH OK!"}},
    {"id_ending_in_lf", false, "LHA's SFX 2.13L\n", {DOS_BEGIN, "X.LZH OK!"}},
    {"id_ending_in_a_lone_cr", false, "LHA's SFX 2.13L\r", {DOS_BEGIN + "\\x0dX.LZH OK!"}},
    {"id_ending_in_cr_cr_lf", false, "LHA's SFX 2.13L\r\r\n", {DOS_BEGIN + "\\x0d", "X.LZH OK!"}},
    {"id_with_cr_lf_inside",
     false,
     "LHA's SFX 2.13L\r\n(c) NAME",
     {DOS_BEGIN, "(c) NAMEX.LZH OK!"}},
    {"id_with_lf_inside", false, "LHA's SFX 2.13L\n(c) NAME", {DOS_BEGIN, "(c) NAMEX.LZH OK!"}},
    {"id_with_a_lone_cr_inside",
     false,
     "LHA's SFX 2.13L\r(c) NAME",
     {DOS_BEGIN + "\\x0d(c) NAMEX.LZH OK!"}},
    {"id_with_cr_cr_lf_inside",
     false,
     "LHA's SFX 2.13L\r\r\n(c) NAME",
     {DOS_BEGIN + "\\x0d", "(c) NAMEX.LZH OK!"}},
    {"title_ending_in_cr_lf", true, "Setup\r\n", {"   Title: Setup", "", "X.LZH OK!"}},
    {"title_ending_in_lf", true, "Setup\n", {"   Title: Setup", "", "X.LZH OK!"}},
    {"title_ending_in_a_lone_cr", true, "Setup\r", {"   Title: Setup\\x0d", "X.LZH OK!"}},
    {"title_ending_in_cr_cr_lf", true, "Setup\r\r\n", {"   Title: Setup\\x0d", "", "X.LZH OK!"}},
    {"title_with_cr_lf_inside",
     true,
     "Disk 1\r\nSetup",
     {"   Title: Disk 1", "Setup", "X.LZH OK!"}},
    {"title_with_lf_inside", true, "Disk 1\nSetup", {"   Title: Disk 1", "Setup", "X.LZH OK!"}},
    {"title_with_a_lone_cr_inside",
     true,
     "Disk 1\rSetup",
     {"   Title: Disk 1\\x0dSetup", "X.LZH OK!"}},
    {"title_with_cr_cr_lf_inside",
     true,
     "Disk 1\r\r\nSetup",
     {"   Title: Disk 1\\x0d", "Setup", "X.LZH OK!"}},
    // A double-byte character just before the line end stays whole.
    {"title_in_shift_jis_ending_in_cr_lf",
     true,
     sjis("日本語") + "\r\n",
     {"   Title: 日本語", "", "X.LZH OK!"}},
};

static std::string line_end_input(const LineEnd &l)
{
    return l.title ? win_input(titled(l.text)) : dos_stub(DOS_STUB_SIZE, l.text) + lzh_body(3000);
}

class TerminalLineEnds : public testing::TestWithParam<LineEnd>
{
};
TEST_P(TerminalLineEnds, EndTheLineWhereRedirectedOnesDo)
{
    const LineEnd &l = GetParam();
    Sandbox box;
    box.write("X.EXE", line_end_input(l));
    TermOptions opt;
    opt.fake_clock = !under_wine();
    opt.stderr_null = under_wine();
    TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
    std::string got = after_banner(r);
    std::vector<std::string> want = l.lines;
    if (l.title)
        want.insert(want.begin(), {"X.EXE is", " LHA's SFX 2.01"});
    EXPECT_EQ(screen_lines(got), want) << shown(got);
    harmless(got);
    EXPECT_EQ(r.status, 0);
}
TEST_P(TerminalLineEnds, RedirectedAsTheyAre)
{
    const LineEnd &l = GetParam();
    Sandbox box;
    box.write("X.EXE", line_end_input(l));
    Result r = run_tool(box, {"X.EXE"});
    EXPECT_EQ(r.out, crlf(l.title ? WIN_OPEN + "   Title: " + l.text + "\nX.LZH OK!\n"
                                  : "X.EXE is " + l.text + "X.LZH OK!\n"));
}
INSTANTIATE_TEST_SUITE_P(Stubs, TerminalLineEnds, testing::ValuesIn(LINE_ENDS),
                         [](const auto &info) { return std::string(info.param.name); });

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
static void sparse_input(const Sandbox &box, long long size, const std::string &name = "X.EXE")
{
    std::string head = dos_stub() + lzh_body(100);
    box.write(name, head);
    ASSERT_EQ(truncate(box.path(name).c_str(), size), 0);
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

// The figures of each line drawn: what was copied, of a total that leaves
// the stub out, and the share of it, which never passes all of it.
struct Drawn {
    double done;
    double total;
    long percent;
    std::string total_text;
};

static double in_bytes(const std::string &number, const std::string &unit)
{
    static const char *const units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double v = std::stod(number);
    for (const char *u : units) {
        if (unit == u)
            return v;
        v *= 1024;
    }
    return v;
}

static std::vector<Drawn> drawn(const std::string &bytes)
{
    static const std::regex figures(
        R"(\r([0-9.]+) (B|KiB|MiB|GiB) of (([0-9.]+) (B|KiB|MiB|GiB)), ([0-9]+)%, )");
    std::vector<Drawn> lines;
    for (std::sregex_iterator m(bytes.begin(), bytes.end(), figures), end; m != end; ++m)
        lines.push_back(
            {in_bytes((*m)[1], (*m)[2]), in_bytes((*m)[4], (*m)[5]), std::stol((*m)[6]), (*m)[3]});
    return lines;
}

// The archive a little after 4 MiB (at no multiple of a block size, so
// that it is copied in pieces, not shared) and a hole up to 64 MiB: all
// but 100 bytes of 60 MiB to copy.
static void archive_at_4_mib(const Sandbox &box, long long size)
{
    std::string head = dos_stub();
    box.write("X.EXE", head);
    int fd = open(box.path("X.EXE").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    std::string body = lzh_body(100);
    ASSERT_EQ(pwrite(fd, body.data(), body.size(), (4 << 20) + 100),
              static_cast<ssize_t>(body.size()));
    close(fd);
    ASSERT_EQ(truncate(box.path("X.EXE").c_str(), size), 0);
}

TEST(ProgressFigures, FollowTheCopy)
{
    if (under_wine())
        GTEST_SKIP() << "the clock is replaced in the POSIX build only";
    Sandbox box;
    archive_at_4_mib(box, 64LL << 20);
    TermOptions opt;
    opt.fake_clock = true;
    TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
    EXPECT_EQ(r.status, 0);
    std::vector<Drawn> lines = drawn(r.screen);
    ASSERT_GE(lines.size(), 3U) << r.screen.substr(0, 400);
    long last = 0;
    for (const Drawn &d : lines) {
        EXPECT_EQ(d.total_text, "60.0 MiB");
        // The copied size is shown to a tenth of its unit.
        double share = d.done * 100 / ((60 << 20) - 100);
        EXPECT_LE(d.percent, share + 1) << d.done;
        EXPECT_GE(d.percent, share - 1) << d.done;
        EXPECT_GE(d.percent, last);
        last = d.percent;
    }
}

// The input grows while it is copied, so that more is copied than it held
// at the start: the share stays at all of it, and the run fails.
TEST(ProgressFigures, NeverPastAll)
{
    if (under_wine())
        GTEST_SKIP() << "the clock is replaced in the POSIX build only";
    // The input grows as soon as the output is made; a run that finished
    // its copy first (a loaded machine) proves nothing and is tried again.
    for (int attempt = 0; attempt < 5; attempt++) {
        Sandbox box;
        archive_at_4_mib(box, 64LL << 20);
        TermOptions opt;
        opt.fake_clock = true;
        opt.columns = 120; // room for the longer figures past the first size
        opt.meanwhile = [&](pid_t pid) {
            for (int waited = 0; waited < 100000 && written_so_far(box, "X.LZH", pid) < 0; waited++)
                usleep(100);
            EXPECT_EQ(truncate(box.path("X.EXE").c_str(), 128LL << 20), 0);
        };
        TermResult r = run_in_terminal(box, {"X.EXE"}, opt);
        std::vector<Drawn> lines = drawn(r.screen);
        if (r.status == 0 || lines.empty() || lines.back().done <= lines.back().total)
            continue;
        EXPECT_EQ(r.status, 22);
        for (const Drawn &d : lines) {
            EXPECT_EQ(d.total_text, "60.0 MiB");
            EXPECT_LE(d.percent, 100);
        }
        return;
    }
    FAIL() << "the input never grew while a progress line could show it";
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
// character EUC-JP does not have. Names are in the locale's own encoding
// and pass as they are.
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
    std::string in_file = "X.EXE";
};

static void PrintTo(const InLocale &c, std::ostream *os)
{
    *os << c.name;
}

static const std::string NOTE_TEXT = NOTE_JAPANESE + "\n";

static const std::string DOS_PLAIN = dos_stub() + lzh_body(3000);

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
    // Names pass in the locale's encoding as they are, a second byte 0x5C
    // (表 is 95 5C) included; in the C locale every byte of the upper half
    // is no character and shows escaped.
    {"shift_jis_name",
     "ja_JP.SHIFT_JIS",
     DOS_PLAIN,
     {sjis("表示.EXE")},
     sjis("表示.EXE") + " is " + DOS_ID_TEXT + sjis("表示.LZH") + crlf(" OK!\n"),
     sjis("表示.EXE")},
    {"euc_jp_name",
     "ja_JP.EUC-JP",
     DOS_PLAIN,
     {to_eucjp("日本語.EXE")},
     to_eucjp("日本語.EXE") + " is " + DOS_ID_TEXT + to_eucjp("日本語.LZH") + crlf(" OK!\n"),
     to_eucjp("日本語.EXE")},
    {"c_locale_utf8_name",
     "C",
     DOS_PLAIN,
     {"語.EXE"},
     crlf("\\xe8\\xaa\\x9e.EXE is " + std::string(DOS_ID_TEXT) + "\\xe8\\xaa\\x9e.LZH OK!\n"),
     "語.EXE"},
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
        box.write(c.in_file, c.input);
    TermOptions opt;
    opt.locale = c.locale;
    opt.locpath = dir;
    TermResult r = run_in_terminal(box, c.args, opt);
    EXPECT_EQ(after_banner(r), c.screen);
    EXPECT_EQ(r.status, c.args[0] == "!" ? 289 & 0xff : 0);
}
INSTANTIATE_TEST_SUITE_P(Encodings, TerminalLocales, testing::ValuesIn(IN_LOCALES),
                         [](const auto &info) { return info.param.name; });

// The progress line is drawn only where the open line and it fit on one
// terminal line together: after a line that wrapped, its CR would go back
// to the last row only, and the line shown again would stand there twice.
// A copy that runs long: the preloaded clock.
struct Wide {
    const char *name;
    std::string input; // its name
    unsigned short columns;
    bool drawn;
};

static void PrintTo(const Wide &w, std::ostream *os)
{
    *os << w.name;
}

// 67 columns of name: with the identification text the open line wraps at
// 80. 245 bytes of name: the open line takes 520 bytes.
static const std::string FOLDER_60 = std::string(60, 'F');
static const std::string NAME_245 = std::string(120, 'D') + "/" + std::string(120, 'N') + ".EXE";

static const Wide WIDE[] = {
    {"wrapped_at_80_columns", FOLDER_60 + "/X.EXE", 80, false},
    {"over_512_bytes_at_80_columns", NAME_245, 80, false},
    {"over_512_bytes_on_one_line", NAME_245, 600, true},
    // A terminal that tells no width: nothing is drawn.
    {"width_unknown", "D/X.EXE", 0, false},
};

class ProgressWidth : public testing::TestWithParam<Wide>
{
};
TEST_P(ProgressWidth, NeverCoversOrRepeats)
{
    const Wide &w = GetParam();
    if (under_wine())
        GTEST_SKIP() << "the clock is replaced in the POSIX build only";
    Sandbox box;
    mkdir(box.path(w.input.substr(0, w.input.find('/'))).c_str(), 0755);
    sparse_input(box, BIG, w.input);
    TermOptions opt;
    opt.fake_clock = true;
    opt.columns = w.columns;
    TermResult r = run_in_terminal(box, {w.input}, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(std::regex_search(r.screen, DRAWN), w.drawn) << r.screen.substr(0, 800);
    std::string out = w.input.substr(0, w.input.size() - 3) + "LZH";
    std::string line = w.input + " is LHA's SFX 2.13L test stub" + out + " OK!";
    size_t width = w.columns > 0 ? w.columns : line.size();
    std::vector<std::string> want = {line.substr(0, width)};
    for (size_t at = width; at < line.size(); at += width)
        want.push_back(line.substr(at, width));
    for (std::string &row : want)
        row.erase(row.find_last_not_of(' ') + 1);
    std::vector<std::string> lines = screen_lines(r.screen, w.columns);
    ASSERT_FALSE(lines.empty());
    EXPECT_TRUE(banner_ok(lines[0] + "\r\n"));
    lines.erase(lines.begin());
    EXPECT_EQ(lines, want);
    EXPECT_EQ(file_size(box.path(out)), BIG - DOS_STUB_SIZE);
}
INSTANTIATE_TEST_SUITE_P(Terminal, ProgressWidth, testing::ValuesIn(WIDE),
                         [](const auto &info) { return std::string(info.param.name); });
