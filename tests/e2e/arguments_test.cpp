// SPDX-License-Identifier: MIT
// Several arguments, each handled as a run with it alone would handle it,
// after one banner; and the calls that ask about the tool: --help, -h,
// /? on Windows, --version.
#include "../support/fixtures.h"
#include "../support/launch.h"
#include "cases.h"

#include <cerrno>
#include <map>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

static const std::string DOS = dos_stub() + lzh_body(3000);
static const std::string ARJ = arj_stub() + arj_body(2000);

static Said usage(const std::string &prog = "sfxtail")
{
    return usage_line(prog);
}

// The usage line as the help shows it first, on standard output.
static std::string help_first(const std::string &prog = "sfxtail")
{
    std::string line = "usage: " + prog + " WinSFX.EXE\n";
    return under_wine() ? T(line) : line;
}

static Said dos_ok(const std::string &stem)
{
    return T(stem + ".EXE is " + DOS_ID_TEXT + stem + ".LZH OK!\n");
}

static Said arj_ok(const std::string &stem)
{
    return T(stem + ".EXE is ARJ's SFX\n" + stem + ".ARJ OK!\n");
}

struct Several {
    std::string name;
    std::vector<std::pair<std::string, std::string>> files; // there before the run
    std::vector<std::string> args;
    Said out; // after the banner
    int status = 0;
    std::map<std::string, std::string> made; // each new file and what it holds
};

static std::ostream &operator<<(std::ostream &os, const Several &s)
{
    return os << s.name;
}

static const Several SEVERAL[] = {
    {.name = "second_of_three_missing",
     .files = {{"A.EXE", DOS}, {"C.EXE", ARJ}},
     .args = {"A.EXE", "B.EXE", "C.EXE"},
     .out = dos_ok("A") + cannot_open("B.EXE", because(ENOENT)) + arj_ok("C"),
     .status = 10,
     .made = {{"A.LZH", DOS.substr(DOS_STUB_SIZE)}, {"C.ARJ", ARJ.substr(ARJ_STUB_SIZE)}}},
    // The first failure's status, not the last one's.
    {.name = "first_failure_decides",
     .files = {{"A.EXE", "not a program"}, {"B.EXE", DOS}, {"C.EXE", DOS}, {"C.LZH", "mine"}},
     .args = {"A.EXE", "B.EXE", "C.EXE"},
     .out = not_sfx("A.EXE") + dos_ok("B") + T("C.EXE is " + std::string(DOS_ID_TEXT)) +
            exists_msg("C.LZH"),
     .status = 11,
     .made = {{"B.LZH", DOS.substr(DOS_STUB_SIZE)}}},
    {.name = "all_succeed",
     .files = {{"A.EXE", DOS}, {"B.EXE", ARJ}},
     .args = {"A.EXE", "B.EXE"},
     .out = dos_ok("A") + arj_ok("B"),
     .status = 0,
     .made = {{"A.LZH", DOS.substr(DOS_STUB_SIZE)}, {"B.ARJ", ARJ.substr(ARJ_STUB_SIZE)}}},
    // Each file sees what the ones before it left.
    {.name = "same_file_twice",
     .files = {{"A.EXE", DOS}},
     .args = {"A.EXE", "A.EXE"},
     .out = dos_ok("A") + T("A.EXE is " + std::string(DOS_ID_TEXT)) + exists_msg("A.LZH"),
     .status = 21,
     .made = {{"A.LZH", DOS.substr(DOS_STUB_SIZE)}}},
    // Handed on whole on Windows too, where the program is started again
    // with each: a blank, a backslash at the end.
    {.name = "names_that_need_quoting",
     .files = {{"A B.EXE", DOS}, {"C.EXE", ARJ}},
     .args = {"A B.EXE", "D\\", "C.EXE"},
     .out = dos_ok("A B") + usage() + arj_ok("C"),
     .status = 1,
     .made = {{"A B.LZH", DOS.substr(DOS_STUB_SIZE)}, {"C.ARJ", ARJ.substr(ARJ_STUB_SIZE)}}},
    // Only a first "!" or "--help" is one; later, each is a name without a
    // dot, as alone it would be.
    {.name = "names_without_a_dot_among_them",
     .files = {{"A.EXE", DOS}, {"B.EXE", ARJ}},
     .args = {"A.EXE", "!", "--help", "B.EXE"},
     .out = dos_ok("A") + usage() + usage() + arj_ok("B"),
     .status = 1,
     .made = {{"A.LZH", DOS.substr(DOS_STUB_SIZE)}, {"B.ARJ", ARJ.substr(ARJ_STUB_SIZE)}}},
};

class Arguments : public ::testing::TestWithParam<Several>
{
};

TEST_P(Arguments, EachInTurn)
{
    const Several &s = GetParam();
    Sandbox box;
    for (const auto &[name, bytes] : s.files)
        box.write(name, bytes);
    std::set<std::string> before = box.names();
    Result r = run_tool(box, s.args);
    EXPECT_TRUE(banner_ok(r.banner)) << shown(r.banner);
    expect_said(r, s.out);
    EXPECT_EQ(r.status, s.status);
    std::set<std::string> created;
    for (const std::string &name : box.names()) {
        if (before.count(name) == 0)
            created.insert(name);
    }
    std::set<std::string> wanted;
    for (const auto &[name, bytes] : s.made) {
        wanted.insert(name);
        if (box.exists(name)) {
            EXPECT_TRUE(box.read(name) == bytes) << name << " is not the input's tail";
        }
    }
    EXPECT_EQ(created, wanted);
    for (const auto &[name, bytes] : s.files)
        EXPECT_TRUE(box.read(name) == bytes) << name << " changed";
}

INSTANTIATE_TEST_SUITE_P(, Arguments, ::testing::ValuesIn(SEVERAL),
                         [](const ::testing::TestParamInfo<Several> &i) { return i.param.name; });

// Where no process can be made for a file (a user's process limit), that
// file fails as one without memory does, and the others are tried still.
TEST(ArgumentsApart, NoProcessForAFile)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    if (getuid() != 0)
        GTEST_SKIP() << "needs root, to run as a user whose process limit is 0";
    Sandbox box;
    box.write("A.EXE", DOS);
    box.write("B.EXE", DOS);
    const std::string exe = program_copy(env_or("SFXTAIL_EXE", ""), "sfxtail");
    Launch l;
    l.as_nobody = true;
    l.cwd = box.dir;
    l.unset = {"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"};
    l.env = {"LC_ALL=C.UTF-8"};
    l.err = Stream::PIPE;
    l.child = [exe] {
        rlimit none{0, 0};
        setrlimit(RLIMIT_NPROC, &none);
        execl(exe.c_str(), "sfxtail", "A.EXE", "B.EXE", static_cast<char *>(nullptr));
    };
    Launched r = launch(l);
    size_t eol = r.out.find('\n');
    ASSERT_NE(eol, std::string::npos) << shown(r.out);
    Result said;
    said.out = r.out.substr(eol + 1);
    said.err = r.err;
    expect_said(said, no_memory() + no_memory());
    EXPECT_EQ(r.status, 30);
    EXPECT_EQ(box.names(), (std::set<std::string>{"A.EXE", "B.EXE"}));
}

// The help: on standard output with status 0, no banner, the usage line
// first (naming the program as it was started), then what the tool does,
// the kinds it knows and every exit status.
class Help : public ::testing::TestWithParam<const char *>
{
};

TEST_P(Help, TellsWhatItDoes)
{
    const std::string arg = GetParam();
    if (arg == "/?" && !under_wine())
        GTEST_SKIP() << "Windows build only";
    Sandbox box;
    Result r = run_tool(box, {arg, "X.EXE"});
    EXPECT_EQ(r.status, 0);
    const std::string all = r.banner + r.out;
    EXPECT_EQ(shown(r.banner), shown(help_first())) << "the usage line comes first";
    for (const char *word : {"LHA's SFX", "DOS-style", "Windows-style", "ARJ's SFX", ".LZH", ".ARJ",
                             ".LZS", ".PMA", "LHarc", "ExpLZH", "LH/2", "LArc", "PMarc",
                             "behind any other stub", "self-extractor", " ! "})
        EXPECT_NE(all.find(word), std::string::npos) << "the help lacks " << word;
    for (const char *code : {"\n    0 ", "\n    1 ", "\n   10 ", "\n   11 ", "\n   20 ", "\n   21 ",
                             "\n   22 ", "\n   30 ", "\n  289 "})
        EXPECT_NE(all.find(under_wine() ? T(code) : code), std::string::npos)
            << "no exit status" << code;
    EXPECT_FALSE(box.exists("X.LZH"));
}

INSTANTIATE_TEST_SUITE_P(, Help, ::testing::Values("--help", "-h", "/?"),
                         [](const ::testing::TestParamInfo<const char *> &i) {
                             std::string a = i.param;
                             return a == "--help" ? "long" : a == "-h" ? "short" : "windows";
                         });

TEST(HelpLine, NamesTheProgramAsStarted)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    RunOptions opt;
    opt.argv0 = "/opt/bin/TOOL.EXE";
    Result r = run_tool(box, {"--help"}, opt);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(shown(r.banner), shown(help_first("TOOL")));
    EXPECT_NE(r.out.find("TOOL FILE.EXE..."), std::string::npos) << shown(r.out);
}

// On POSIX "/?" is a path like any other, whose own name has no dot.
TEST(HelpLine, SlashQuestionIsAPathOnPosix)
{
    if (under_wine())
        GTEST_SKIP() << "POSIX build only";
    Sandbox box;
    Result r = run_tool(box, {"/?"});
    EXPECT_TRUE(banner_ok(r.banner));
    expect_said(r, usage());
    EXPECT_EQ(r.status, 1);
}

TEST(Version, TheBannerAlone)
{
    Sandbox box;
    box.write("X.EXE", DOS);
    Result r = run_tool(box, {"--version", "X.EXE"});
    EXPECT_TRUE(banner_ok(r.banner)) << shown(r.banner);
    EXPECT_EQ(shown(r.out), "");
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(box.exists("X.LZH"));
}
