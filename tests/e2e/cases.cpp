// SPDX-License-Identifier: MIT
#include "cases.h"

#include "../support/fixtures.h"
#include "../support/launch.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

// Turns one expected text into the exact bytes each build should print, runs the tool in a sandbox
// and compares. A Said carries the Windows bytes beside UTF-8 text per language and stream; the
// message builders below fill it, and operator+ joins messages in the order they are printed. On
// POSIX run_case takes each locale form in turn, and in_form fills in the system's reasons and
// converts the character set just before the comparison. Under Wine the stored bytes are compared
// as they stand.
std::string shown(const std::string &bytes)
{
    std::string s;
    for (unsigned char c : bytes) {
        if (c == '\n')
            s += "\\n\n";
        else if (c == '\r')
            s += "\\r";
        else if (c >= 0x20 && c < 0x7f && c != '\\')
            s += static_cast<char>(c);
        else {
            // An escape is four characters and a NUL. A backslash comes here too, as \x5c, so that
            // one in the output is not taken for the start of an escape.
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02x", c);
            s += buf;
        }
    }
    return s;
}

// The Windows bytes read back as the POSIX text: UTF-8, LF line ends. The
// DOS fixture's identification text has no line end of its own; there the
// tool ends its line before its next one.
static std::string posix_reading(const std::string &windows_bytes)
{
    // The tool's line ends are CR LF there, a stub's CR LF is CR CR LF:
    // both end the line.
    std::string text;
    for (size_t i = 0; i < windows_bytes.size(); i++) {
        // With CR CR LF the extra step passes the second CR, and the LF is added on the next turn;
        // with CR LF only the CR is left out. A CR with no LF behind it stays in the text.
        if (windows_bytes.compare(i, 3, "\r\r\n") == 0)
            i++;
        else if (windows_bytes.compare(i, 2, "\r\n") != 0)
            text += windows_bytes[i];
    }
    try {
        text = from_sjis(text);
    } catch (const std::runtime_error &) {
        // Returned as text and not thrown on, because tables of cases are built during static
        // initialization, where an exception would end the program before any test ran.
        return "(bytes that are no Shift-JIS text: say how they read with file_text)";
    }
    const std::string id = DOS_ID_TEXT;
    for (size_t at = text.find(id); at != std::string::npos; at = text.find(id, at + 1)) {
        if (at + id.size() == text.size() || text[at + id.size()] != '\n')
            text.insert(at + id.size(), 1, '\n');
    }
    return text;
}

Said::Said(const std::string &windows_bytes) : windows(windows_bytes)
{
    out[JA] = out[EN] = posix_reading(windows_bytes);
}

// A string literal needs this to become a Said implicitly: C++ allows one user-defined conversion,
// and going through std::string would take two.
Said::Said(const char *windows_bytes) : Said(std::string(windows_bytes))
{
}

// Each stream grows by itself. For a success, a failure and a success, windows holds all three in
// order, while on POSIX out holds the first and third and err the second; how the two streams
// interleave is not recorded.
Said operator+(Said a, const Said &b)
{
    a.windows += b.windows;
    for (int lang : {JA, EN}) {
        a.out[lang] += b.out[lang];
        a.err[lang] += b.err[lang];
    }
    return a;
}

Said operator+(const std::string &a, const Said &b)
{
    return Said(a) + b;
}

// The first entry must stay C.UTF-8: expect_said reads its texts in FORMS[0], to match the locale
// run_tool uses by default.
const Form FORMS[3] = {
    {"C.UTF-8", EN, "UTF-8"},
    {"ja_JP.UTF-8", JA, "UTF-8"},
    {"C", EN, "ASCII"},
};
const Form SHIFT_JIS_FORM = {"ja_JP.SHIFT_JIS", JA, "CP932"};

// The locales made for the tests (tests/make-locales.sh), or empty.
static std::string made_locales()
{
    return env_or("SFXTAIL_LOCALES", "");
}

// Matches by prefix, so ja_JP.UTF-8 and ja_JP.SHIFT_JIS both count. C and C.UTF-8 do not, and are
// looked up without LOCPATH.
static bool made_here(const char *locale)
{
    return strncmp(locale, "ja_JP", 5) == 0 || strncmp(locale, "en_US", 5) == 0;
}

// strerror in the locale, as the tool's C library words it there. Asked
// in a child, which sets LOCPATH for the locales made here and ends at
// once: newlocale keeps what it looked up for the process's life.
static std::string reason_in(int err, const char *locale)
{
    std::string name = locale;
    // The Shift-JIS text is the UTF-8 one converted, like the rest.
    if (name == SHIFT_JIS_FORM.locale)
        name = "ja_JP.UTF-8";
    // One child per pair of errno and locale; later calls are answered from here. The Shift-JIS
    // name was replaced above, so it shares the entry of ja_JP.UTF-8.
    static std::map<std::pair<int, std::string>, std::string> known;
    auto key = std::make_pair(err, name);
    if (auto it = known.find(key); it != known.end())
        return it->second;
    int fds[2];
    if (pipe(fds) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (made_here(name.c_str()))
            setenv("LOCPATH", made_locales().c_str(), 1);
        locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), nullptr);
        const char *text = loc != nullptr ? strerror_l(err, loc) : "";
        ssize_t len = static_cast<ssize_t>(strlen(text));
        // _exit leaves out the exit handlers and stdio buffers copied from the parent, which would
        // otherwise run or be written twice. Status 0 means that the locale exists and the whole
        // text was written.
        _exit(loc != nullptr && write(fds[1], text, static_cast<size_t>(len)) == len ? 0 : 1);
    }
    // The parent's own write end has to go first, or the read below would never see the end of the
    // pipe.
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int st = 0;
    waitpid(pid, &st, 0);
    // Checked before the text is stored, so a failed lookup is never remembered as an empty
    // reason.
    if (!WIFEXITED(st) || WEXITSTATUS(st) != 0)
        throw std::runtime_error("no locale " + name);
    known[key] = text;
    return text;
}

std::string in_form(const std::string &utf8, const Form &f)
{
    std::string text = utf8;
    for (size_t at = text.find("@E"); at != std::string::npos; at = text.find("@E", at)) {
        size_t close = text.find('@', at + 2);
        // For "@E17@" at 0 the closing @ is at 4, the number is the two characters from 2, and
        // five characters are replaced. The search then goes on behind the inserted reason, so the
        // reason itself is not scanned.
        int err = std::stoi(text.substr(at + 2, close - at - 2));
        std::string reason = reason_in(err, f.locale);
        text.replace(at, close + 1 - at, reason);
        at += reason.size();
    }
    // Converted only now, so that the reasons, which were fetched as UTF-8, are converted along
    // with the rest.
    if (strcmp(f.charset, "CP932") == 0)
        return sjis(text);
    if (strcmp(f.charset, "ASCII") != 0)
        return text;
    // What the character set cannot show reads as '?', character by
    // character.
    std::string ascii;
    for (size_t i = 0; i < text.size(); i++) {
        auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            ascii += text[i];
            continue;
        }
        ascii += '?';
        while (i + 1 < text.size() && (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80)
            i++;
    }
    return ascii;
}

// One run of the case: under Wine the exact bytes, on POSIX in the form.
static void run_form(const Case &c, const Form *form)
{
    Sandbox box;
    const std::string wdir = windows_path(box.dir);
    auto fill = [&wdir](std::string s) {
        for (size_t at = s.find("@WDIR@"); at != std::string::npos; at = s.find("@WDIR@"))
            s.replace(at, 6, wdir);
        return s;
    };
    std::vector<std::string> args;
    for (const std::string &a : c.args)
        args.push_back(fill(a));
    if (!c.no_input)
        box.write(c.in_file, c.input);
    // Runs after the input is written, so it can alter or remove that file, and before the names
    // are listed, so what it creates does not count as the tool's output.
    if (c.setup)
        c.setup(box);
    // Faults are counted in whole reads.
    if (!c.opt.fault.empty() && short_reads())
        GTEST_SKIP() << "a fault among reads cut short";
    if (c.skip_why) {
        std::string why = c.skip_why(box);
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    std::set<std::string> before = box.names();

    RunOptions opt = c.opt;
    std::string want_out = fill(c.out.windows);
    // Stays empty under Wine, where the Windows build is expected to say everything on standard
    // output.
    std::string want_err;
    if (form != nullptr) {
        opt.locale = form->locale;
        if (made_here(form->locale))
            opt.locpath = made_locales();
        // The path goes in before the conversion, so that it too ends up in the form's character
        // set.
        want_out = in_form(fill(c.out.out[form->lang]), *form);
        want_err = in_form(fill(c.out.err[form->lang]), *form);
    }
    Result r = run_tool(box, args, opt);

    // Here the output may stop anywhere, even within the banner, so the case states all of it and
    // the banner is not checked apart.
    if (c.opt.close_stdout || c.opt.reader_takes >= 0) {
        EXPECT_EQ(shown(r.banner + r.out), shown(want_out));
    } else {
        EXPECT_TRUE(banner_ok(r.banner)) << shown(r.banner);
        EXPECT_EQ(shown(r.out), shown(want_out));
    }
    if (c.opt.stderr_to.empty()) {
        EXPECT_EQ(shown(r.err), shown(want_err));
    }
    EXPECT_EQ(r.status, c.status);
    std::set<std::string> after = box.names();
    std::set<std::string> created;
    // Only new names are found this way; a file that was removed or overwritten is left for the
    // case's check to notice.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::inserter(created, created.end()));
    std::set<std::string> expected;
    if (!c.out_file.empty())
        expected.insert(c.out_file);
    EXPECT_EQ(created, expected);
    // With 5000 bytes of input and tail_from 2000, the output must be the last 3000. At -1 the
    // content is not compared. A missing file has already failed the comparison of names above.
    if (!c.out_file.empty() && c.tail_from >= 0 && box.exists(c.out_file)) {
        std::string got = box.read(c.out_file);
        std::string want = c.input.substr(static_cast<size_t>(c.tail_from));
        EXPECT_EQ(got.size(), want.size());
        // Compared as a bool, so that a failure does not print the whole binary content.
        EXPECT_TRUE(got == want) << "output file differs from the input's tail";
    }
    if (c.check)
        c.check(box);
}

void expect_said(const Result &r, const Said &said)
{
    if (under_wine()) {
        EXPECT_EQ(shown(r.out), shown(said.windows));
        EXPECT_EQ(shown(r.err), "");
        return;
    }
    EXPECT_EQ(shown(r.out), shown(in_form(said.out[EN], FORMS[0])));
    EXPECT_EQ(shown(r.err), shown(in_form(said.err[EN], FORMS[0])));
}

void run_case_in(const Case &c, const Form &f)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    if (made_here(f.locale) && made_locales().empty())
        GTEST_SKIP() << "the test locales were not made (tests/make-locales.sh)";
    run_form(c, &f);
}

void run_case(const Case &c)
{
    if (c.posix_only && under_wine())
        GTEST_SKIP() << "POSIX build only";
    if (c.wine_only && !under_wine())
        GTEST_SKIP() << "Windows build only";
    if (under_wine()) {
        run_form(c, nullptr);
        return;
    }
    // Skips the whole case, including the two C forms, which would run without the made locales.
    if (made_locales().empty())
        GTEST_SKIP() << "the test locales were not made (tests/make-locales.sh)";
    for (const Form &f : FORMS) {
        SCOPED_TRACE(f.locale);
        run_form(c, &f);
        // GTEST_SKIP returns from run_form alone, so the skip has to be looked for here. Stopping
        // at a failure keeps one fault from being reported once per locale.
        if (::testing::Test::IsSkipped() || ::testing::Test::HasFailure())
            return;
    }
}

std::string at(std::string img, size_t off, const std::string &bytes)
{
    put(img, off, bytes);
    return img;
}

std::string mz(size_t n)
{
    return at(zeros(n), 0, "MZ");
}

// Only a marker, the same for both languages: the wording depends on the locale of the run, which
// in_form knows and the case does not.
Why because(int err)
{
    std::string code = "@E" + std::to_string(err) + "@";
    return {code, code};
}

const Why INPUT_CHANGED = {"コピー中に入力が変わりました", "the input changed during the copy"};
// Only write_failed looks for the empty reason; cannot_open and cannot_create would print empty
// brackets around it.
const Why NO_REASON = {"", ""};
const Why OUTPUT_MOVED = {"コピー中に出力先が移されたか消されました",
                          "the output was moved or removed during the copy"};

// For text that goes to standard error on POSIX, so out stays empty. The Windows text is passed
// separately because it may lack the reason.
static Said error_said(const std::string &windows_utf8, const std::string &ja,
                       const std::string &en)
{
    Said s;
    s.windows = T(windows_utf8);
    s.err[JA] = ja;
    s.err[EN] = en;
    return s;
}

Said not_sfx(const std::string &name)
{
    std::string ja = "err: " + name + " は、LHA's SFX ではありません。\n";
    return error_said(ja, ja, "err: " + name + " is not a self-extractor this tool knows.\n");
}

Said cannot_open(const std::string &name, const Why &why)
{
    return error_said("err: " + name + " が、開けません。\n",
                      "err: " + name + " が、開けません（" + why.ja + "）。\n",
                      "err: " + name + " cannot be opened: " + why.en + ".\n");
}

// The Windows and Japanese texts are the same as cannot_open's; only the English one tells the two
// failures apart.
Said cannot_create(const std::string &name, const Why &why)
{
    return error_said("err: " + name + " が、開けません。\n",
                      "err: " + name + " が、開けません（" + why.ja + "）。\n",
                      "err: " + name + " cannot be created: " + why.en + ".\n");
}

Said exists_msg(const std::string &name, bool after_a_copy)
{
    const Why why = because(EEXIST);
    const std::string ja = after_a_copy ? "やばいっ！\n" : "";
    return error_said(ja + "err: " + name + " が、すでに存在します。\n",
                      ja + "err: " + name + " が、すでに存在します（" + why.ja + "）。\n",
                      (after_a_copy ? "Yikes!\n" : "") + ("err: " + name + " already exists: ") +
                          why.en + ".\n");
}

Said write_failed(const std::string &name, const Why &why)
{
    if (why.en.empty())
        return error_said("やばいっ！\nerr: " + name + " へ出力中に問題が発生しました。\n",
                          "やばいっ！\nerr: " + name + " へ出力中に問題が発生しました。\n",
                          "Yikes!\nerr: writing " + name + " failed.\n");
    return error_said("やばいっ！\nerr: " + name + " へ出力中に問題が発生しました。\n",
                      "やばいっ！\nerr: " + name + " へ出力中に問題が発生しました（" + why.ja +
                          "）。\n",
                      "Yikes!\nerr: writing " + name + " failed: " + why.en + ".\n");
}

Said usage_line(const std::string &prog)
{
    std::string line = "usage: " + prog + " WinSFX.EXE\n";
    return error_said(line, line, line);
}

Said note_text()
{
    Said s;
    s.windows = T(NOTE_JAPANESE + "\n");
    s.out[JA] = NOTE_JAPANESE + "\n";
    s.out[EN] = NOTE_ENGLISH + "\n";
    return s;
}

Said no_memory()
{
    return error_said("err: メモリーが確保できません。\n", "err: メモリーが確保できません。\n",
                      "err: out of memory.\n");
}

// The Windows bytes keep the missing line end, so a message added behind them continues the same
// line.
Said unended_line(const std::string &utf8)
{
    Said s;
    s.windows = T(utf8);
    s.out[JA] = s.out[EN] = utf8 + "\n";
    return s;
}

// Only line ends are changed for Windows, with no character conversion, so bytes that are not
// valid Shift-JIS can be given; the caller states how they read on POSIX.
Said file_text(const std::string &bytes, const std::string &reads)
{
    Said s;
    s.windows = crlf(bytes);
    s.out[JA] = s.out[EN] = reads;
    return s;
}
