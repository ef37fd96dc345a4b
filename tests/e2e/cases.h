// SPDX-License-Identifier: MIT
// One end-to-end case: an input file, the arguments, what the run says
// after the banner, the exit status and the file the run must create.
#ifndef SFXTAIL_TEST_CASES_H
#define SFXTAIL_TEST_CASES_H

#include "../support/fixtures.h"
#include "harness.h"

#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

// What a run says, in each form it takes. The Windows build's redirected
// form is exact bytes, Shift-JIS with CR LF, everything on standard
// output. On POSIX the text is the same on every destination: standard
// output and standard error apart, in Japanese or English by the locale,
// in the locale's character set with LF line ends; here as UTF-8, with
// "@E<n>@" where strerror(n) stands, read in the run's locale.
struct Said {
    std::string windows;
    std::string out[2]; // [JA], [EN]
    std::string err[2];
    Said() = default;
    // Text that is the same in every language and on standard output:
    // the Windows bytes, read back as UTF-8 with LF (a DOS fixture's
    // identification text, which has no line end, gets one).
    Said(const std::string &windows_bytes); // NOLINT(google-explicit-constructor)
    Said(const char *windows_bytes);        // NOLINT(google-explicit-constructor)
};
enum { JA = 0, EN = 1 };
Said operator+(Said a, const Said &b);
Said operator+(const std::string &a, const Said &b);

struct Case {
    std::string name;
    std::string input; // written as in_file unless no_input
    std::vector<std::string> args;
    Said out; // after the banner (with stdout closed or its reader gone
              // early: all stdout got, the banner too)
    int status = 0;
    std::string out_file;     // the one new object expected, or none
    long long tail_from = -1; // out_file must be input from here on
    std::string in_file = "X.EXE";
    bool no_input = false;
    bool posix_only = false; // argv[0] forms, names Wine maps
    bool wine_only = false;  // drives, cmd, Windows paths
    // "@WDIR@" in args and out stands for the sandbox's Windows path.
    RunOptions opt;
    std::function<void(const Sandbox &)> setup;
    std::function<void(const Sandbox &)> check;
    // After setup: why the case cannot run here, or empty.
    std::function<std::string(const Sandbox &)> skip_why;
};

inline std::ostream &operator<<(std::ostream &os, const Case &c)
{
    return os << c.name;
}

// Bytes shown with escapes, so a failing comparison reads well.
std::string shown(const std::string &bytes);

// Runs the case and checks everything it states: on POSIX once in each of
// FORMS, redirected.
void run_case(const Case &c);
// For a run made by hand (in C.UTF-8 on POSIX, run_tool's default): its
// standard output after the banner and its standard error.
void expect_said(const Result &r, const Said &said);

// A copy of img with bytes written at off (grown with zeros as needed).
std::string at(std::string img, size_t off, const std::string &bytes);
// n zero bytes starting with "MZ".
std::string mz(size_t n);

// The tool's own texts as they read (UTF-8, LF line ends), written once
// for every test: the author's note (without the line end after it), in
// Japanese and in English, and the identification lines of the stubs that
// tests/support/fixtures.h assembles, for an input named X.EXE.
inline const std::string NOTE_RULE(79, '-');
inline const std::string NOTE_JAPANESE =
    NOTE_RULE +
    "\n 作者より(^^)/\n"
    "   このプログラムに対しては、常に不信感を持って下さい。\n"
    "   作成されたファイルは必ず各アーカイバーでテストして下さい。\n" +
    NOTE_RULE;
inline const std::string NOTE_ENGLISH = NOTE_RULE +
                                        "\n From the author (^^)/\n"
                                        "   Always distrust this program.\n"
                                        "   Always test each file it creates with its archiver.\n" +
                                        NOTE_RULE;
inline const std::string DOS_LINE = "X.EXE is " + std::string(DOS_ID_TEXT);
inline const std::string WIN_LINE = "X.EXE is\n LHA's SFX ";
inline const std::string ARJ_LINE = "X.EXE is ARJ's SFX\n";

// Why a message says it failed: the system's reason (an errno value), or
// the tool's own where the input changed during the copy.
struct Why {
    std::string ja, en;
};
Why because(int err);
extern const Why INPUT_CHANGED;
extern const Why OUTPUT_MOVED;
extern const Why NO_REASON; // one not kept

// Expected messages, as the tool prints them.
Said not_sfx(const std::string &name = "X.EXE");
Said cannot_open(const std::string &name, const Why &why);
Said cannot_create(const std::string &name, const Why &why);
// After a copy: the name was taken while it ran, and the warning of a
// failed copy comes first.
Said exists_msg(const std::string &name, bool after_a_copy = false);
Said write_failed(const std::string &name, const Why &why);
Said usage_line(const std::string &prog);
Said note_text();
Said no_memory();
// A DOS stub's identification line whose text has no line end: in the
// reader's text the line is ended before the tool's next one.
Said unended_line(const std::string &utf8);
// Bytes from the file as the Windows build writes them (line feeds as
// CR LF), and as they read on POSIX (UTF-8, escapes shown), on stdout.
Said file_text(const std::string &bytes, const std::string &reads);

// The POSIX form of a run in a locale: its name, the language it reads,
// and its character set.
struct Form {
    const char *locale;
    int lang;
    const char *charset; // "UTF-8", "ASCII" or "CP932"
};
// The locales every case runs in, redirected.
extern const Form FORMS[3];
extern const Form SHIFT_JIS_FORM;
// The text said in that form, as its bytes: reasons filled in, converted.
std::string in_form(const std::string &utf8, const Form &f);
// A case run in one form only (POSIX).
void run_case_in(const Case &c, const Form &f);

#define CASE_TABLE(suite, table)                                                                   \
    class suite : public ::testing::TestWithParam<Case>                                            \
    {                                                                                              \
    };                                                                                             \
    TEST_P(suite, Runs)                                                                            \
    {                                                                                              \
        run_case(GetParam());                                                                      \
    }                                                                                              \
    INSTANTIATE_TEST_SUITE_P(, suite, ::testing::ValuesIn(table),                                  \
                             [](const ::testing::TestParamInfo<Case> &i) { return i.param.name; })

#endif
