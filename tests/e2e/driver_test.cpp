// SPDX-License-Identifier: MIT
// The command line: usage, the note, the program's name, argument checks,
// inputs that cannot be opened, and names that do not fit.
#include "../support/fixtures.h"
#include "cases.h"

#include <climits>
#include <sys/stat.h>

// The longest path the system takes, its NUL included.
static const size_t PATH_MAX_HERE = PATH_MAX;

static const std::string NOTE = NOTE_JAPANESE + "\n";

static std::string usage(const std::string &name)
{
    return T("usage: " + name + " WinSFX.EXE\n");
}

static Case usage_as(std::string name, const char *argv0, std::string shown_as)
{
    Case c{.name = std::move(name),
           .out = usage(shown_as),
           .status = 1,
           .no_input = true,
           .posix_only = true};
    c.opt.argv0 = argv0;
    return c;
}

static void make_dir(const Sandbox &box, const std::string &name)
{
    mkdir(box.path(name).c_str(), 0755);
}

static const std::string DOS = dos_stub() + lzh_body(3000);
static const std::string LONG_255 = std::string(251, 'N') + ".EXE";
static const std::string LONG_256 = std::string(252, 'N') + ".EXE";
static const std::string LONG_300 = std::string(296, 'N') + ".EXE";
static const std::string DOT_AT_254 = std::string(254, 'N') + ".";
// A path of about `bytes` bytes through folders of 200 bytes, to X.EXE.
static std::string nested(size_t bytes)
{
    std::string path;
    while (path.size() + 201 + 5 < bytes)
        path += std::string(200, 'N') + "/";
    return path + std::string(bytes - path.size() - 5 - 1, 'N') + "/X.EXE";
}

// A long name of a file that is there: the whole of it is opened, and the
// output lands beside it.
static Case long_path(std::string name, const std::string &path, bool wine_only = false)
{
    const std::string out = path.substr(0, path.size() - 4) + ".LZH";
    return {
        .name = std::move(name),
        .input = DOS,
        .args = {path},
        .out = T(path + " is " + DOS_ID_TEXT + out + " OK!\n"),
        .in_file = path,
        .wine_only = wine_only,
        .check = [out](const Sandbox &b) { EXPECT_EQ(b.read(out), DOS.substr(DOS_STUB_SIZE)); }};
}

// 97 characters through Japanese folders: 291 bytes in UTF-8.
static const std::string JAPANESE_PATH = [] {
    std::string p;
    for (int i = 0; i < 30; i++)
        p += "日";
    p += "/";
    for (int i = 0; i < 30; i++)
        p += "本";
    p += "/";
    for (int i = 0; i < 28; i++)
        p += "語";
    return p + "/設定.EXE";
}();

static const Case DRIVER[] = {
    {.name = "no_argument", .out = usage("sfxtail"), .status = 1, .no_input = true},
    // The program's own name: after the last '/' or '\\', up to its first
    // '.' but a leading one.
    usage_as("argv0_windows_path", "C:\\BIN\\TOOL.EXE", "TOOL"),
    usage_as("argv0_dot_in_directory", "C:\\A.B\\TOOL.EXE", "TOOL"),
    usage_as("argv0_dot_first", ".\\TOOL.EXE", "TOOL"),
    usage_as("argv0_lower_case", "tool.exe", "tool"),
    usage_as("argv0_plain", "TOOL", "TOOL"),
    usage_as("argv0_full_posix_path", "/usr/bin/sfxtail", "sfxtail"),
    usage_as("argv0_relative_posix_path", "./build/sfxtail", "sfxtail"),
    usage_as("argv0_dotted_posix_folder", "/opt/sfxtail-1.0.0/bin/sfxtail", "sfxtail"),
    usage_as("argv0_leading_dot_kept", "bin/.sfxtail.exe", ".sfxtail"),
    usage_as("argv0_drive_colon_is_ordinary", "C:TOOL.EXE", "C:TOOL"),
    usage_as("argv0_mixed_separators", "a/b\\c/TOOL", "TOOL"),
    usage_as("argv0_ends_in_a_separator", "bin/", ""),
    // 表 is 0x95 0x5C: on POSIX its second byte is a backslash byte.
    usage_as("argv0_double_byte_5c", "\x95\x5cTOOL.EXE", "TOOL"),
    usage_as("argv0_empty", "", ""),

    {.name = "note", .args = {"!"}, .out = T(NOTE), .status = 289 & 0xff, .no_input = true},
    {.name = "note_ignores_further_arguments",
     .args = {"!", "X.EXE", "Y"},
     .out = T(NOTE),
     .status = 289 & 0xff},
    {.name = "two_exclamation_marks_are_a_path",
     .args = {"!!"},
     .out = usage("sfxtail"),
     .status = 1,
     .no_input = true},
    {.name = "empty_argument",
     .args = {""},
     .out = usage("sfxtail"),
     .status = 1,
     .no_input = true},
    {.name = "no_dot_even_if_the_file_exists",
     .args = {"SETUP"},
     .out = usage("sfxtail"),
     .status = 1,
     .in_file = "SETUP"},

    {.name = "nonexistent_input",
     .args = {"NOFILE.EXE"},
     .out = cannot_open("NOFILE.EXE"),
     .status = 10,
     .no_input = true},
    {.name = "wildcard_is_not_expanded",
     .args = {"*.EXE"},
     .out = cannot_open("*.EXE"),
     .status = 10},
    {.name = "directory_as_input",
     .args = {"D.EXE"},
     .out = cannot_open("D.EXE"),
     .status = 10,
     .no_input = true,
     .setup = [](const Sandbox &b) { make_dir(b, "D.EXE"); }},
    {.name = "not_an_executable",
     .input = "This is a README.\n",
     .args = {"README.TXT"},
     .out = not_sfx("README.TXT"),
     .status = 11,
     .in_file = "README.TXT"},
    // A file's own name may have 255 bytes, the file system's limit; past
    // it the system refuses the name.
    {.name = "name_of_255_bytes_fits",
     .input = DOS,
     .args = {LONG_255},
     .out = T(LONG_255 + " is " + DOS_ID_TEXT + std::string(251, 'N') + ".LZH OK!\n"),
     .status = 0,
     .out_file = std::string(251, 'N') + ".LZH",
     .tail_from = DOS_STUB_SIZE,
     .in_file = LONG_255,
     .posix_only = true},
    {.name = "name_of_256_bytes_refused",
     .args = {LONG_256},
     .out = cannot_open(LONG_256),
     .status = 10,
     .no_input = true},
    {.name = "name_of_300_bytes_refused",
     .args = {LONG_300},
     .out = cannot_open(LONG_300),
     .status = 10,
     .no_input = true},
    // A path may be as long as the system takes one: past 259 characters
    // on Windows, which then needs the \\?\ form.
    long_path("path_of_300_bytes_through_folders", nested(300)),
    long_path("path_of_4000_bytes_through_folders", nested(4000)),
    // As Windows hands a dropped file over; such a name was refused in
    // UTF-8 by a 256-byte limit.
    long_path("japanese_path_of_97_characters", JAPANESE_PATH, true),
    // One byte past what the system takes is refused whole, never cut.
    {.name = "path_past_the_system_limit_refused",
     .args = {nested(PATH_MAX_HERE)},
     .out = cannot_open(nested(PATH_MAX_HERE)),
     .status = 10,
     .no_input = true,
     .posix_only = true},
    // The completed name is 258 bytes, too long for the file system: the
    // creation fails, and the message shows the whole name, not a cut one.
    {.name = "completed_name_longer_than_the_argument",
     .input = DOS,
     .args = {DOT_AT_254},
     .out = T(DOT_AT_254 + " is " + DOS_ID_TEXT) +
            T("err: " + std::string(254, 'N') + ".LZH が、開けません。\n"),
     .status = 20,
     .in_file = DOT_AT_254,
     .posix_only = true},
};

CASE_TABLE(Driver, DRIVER);

// The output lands beside the input: the extension goes at the first '.' of
// the file's own name, not counting a leading one, and the folders are kept
// as given. `out` is the output's name as printed, `made` where it is in
// the sandbox.
static Case beside(std::string name, std::string arg, std::string in_file, std::string out,
                   std::string made)
{
    Case c{.name = std::move(name),
           .input = DOS,
           .args = {arg},
           .out = T(arg + " is " + DOS_ID_TEXT + out + " OK!\n"),
           .in_file = std::move(in_file)};
    if (made.find('/') == std::string::npos) {
        c.out_file = made;
        c.tail_from = DOS_STUB_SIZE;
    } else {
        c.check = [made](const Sandbox &b) { EXPECT_EQ(b.read(made), DOS.substr(DOS_STUB_SIZE)); };
    }
    return c;
}

static Case no_extension(std::string name, std::string arg, std::string in_file)
{
    return {.name = std::move(name),
            .input = DOS,
            .args = {std::move(arg)},
            .out = usage("sfxtail"),
            .status = 1,
            .in_file = std::move(in_file)};
}

static Case from_folder(Case c, const std::string &cwd)
{
    c.opt.cwd = cwd;
    c.setup = [cwd](const Sandbox &b) { make_dir(b, cwd); };
    return c;
}

static const Case OUTPUT_NAMES[] = {
    beside("dotted_name", "A.B.EXE", "A.B.EXE", "A.LZH", "A.LZH"),
    beside("dot_slash_first", "./SETUP.EXE", "SETUP.EXE", "./SETUP.LZH", "SETUP.LZH"),
    beside("dotted_folder", "dir.v2/SETUP.EXE", "dir.v2/SETUP.EXE", "dir.v2/SETUP.LZH",
           "dir.v2/SETUP.LZH"),
    beside("hidden_name", ".H.EXE", ".H.EXE", ".H.LZH", ".H.LZH"),
    beside("hidden_name_in_a_dotted_folder", "dir.v2/.H.EXE", "dir.v2/.H.EXE", "dir.v2/.H.LZH",
           "dir.v2/.H.LZH"),
    from_folder(beside("parent_folder", "../X.EXE", "X.EXE", "../X.LZH", "X.LZH"), "sub"),
    no_extension("no_dot_in_its_own_name", "dir.v2/SETUP", "dir.v2/SETUP"),
    no_extension("only_a_leading_dot", "dir.v2/.hidden", "dir.v2/.hidden"),
    no_extension("a_folder_alone", "dir.v2/", "dir.v2/X.EXE"),
};

CASE_TABLE(OutputNames, OUTPUT_NAMES);
