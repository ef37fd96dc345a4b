// SPDX-License-Identifier: MIT
// One end-to-end case: an input file, the arguments, the exact output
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

struct Case {
    std::string name;
    std::string input; // written as in_file unless no_input
    std::vector<std::string> args;
    std::string out; // stdout after the banner, exact bytes (with stdout
                     // closed or its reader gone early: all it got)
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

// Runs the case and checks everything it states.
void run_case(const Case &c);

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

// Expected messages, as the tool prints them.
std::string not_sfx(const std::string &name = "X.EXE");
std::string cannot_open(const std::string &name);
std::string exists_msg(const std::string &name);
std::string write_failed(const std::string &name);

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
