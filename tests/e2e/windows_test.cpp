// SPDX-License-Identifier: MIT
// What only the Windows build meets: drive letters and backslashes, the
// command line as cmd hands it over, and the full exit status.
#include "../support/fixtures.h"
#include "cases.h"

#include <sys/stat.h>

static const std::string ARJ = arj_stub() + arj_body(2000);
static const std::string DOS = dos_stub() + lzh_body(2000);

// The tool typed as `typed` in a batch file, with no argument.
static Case typed_as(std::string name, std::string exe_as, std::string typed, std::string shown)
{
    Case c{.name = std::move(name),
           .out = T("usage: " + shown + " WinSFX.EXE\n"),
           .status = 1, // cmd ends with the batch's last status
           .no_input = true,
           .wine_only = true};
    c.opt.exe_as = std::move(exe_as);
    c.opt.bat = "@echo off\r\n" + typed + "\r\n";
    return c;
}

static const Case WINDOWS[] = {
    typed_as("argv0_typed_plain", "TOOL.EXE", "TOOL", "TOOL"),
    typed_as("argv0_typed_lower_case", "TOOL.EXE", "tool.exe", "tool"),
    typed_as("argv0_typed_full_path", "C:\\BIN\\TOOL.EXE", "C:\\BIN\\TOOL.EXE", "TOOL"),
    typed_as("argv0_typed_dotted_folder", "C:\\A.B\\TOOL.EXE", "C:\\A.B\\TOOL.EXE", "TOOL"),
    typed_as("argv0_typed_dot_first", "TOOL.EXE", ".\\TOOL.EXE", "TOOL"),
    typed_as("argv0_unzipped_folder", "C:\\sfxtail-1.0.0-win64\\sfxtail.exe",
             "C:\\sfxtail-1.0.0-win64\\sfxtail.exe", "sfxtail"),
    [] {
        Case c{.name = "note_status_seen_by_cmd",
               .out = T(NOTE_JAPANESE + "\nstatus 289\n"),
               .status = 289 & 0xff, // what cmd's own exit leaves of it
               .no_input = true,
               .wine_only = true};
        c.opt.exe_as = "TOOL.EXE";
        c.opt.bat = "@echo off\r\nTOOL !\r\necho status %ERRORLEVEL%\r\n";
        return c;
    }(),

    // The output beside the input: the first '.' of the file's own name,
    // after the last '\\', '/' or drive colon.
    {.name = "drive_and_dotted_folder",
     .input = ARJ,
     .args = {"@WDIR@\\A.B\\X.EXE"},
     .out = T("@WDIR@\\A.B\\X.EXE is ARJ's SFX\n@WDIR@\\A.B\\X.ARJ OK!\n"),
     .in_file = "A.B/X.EXE",
     .wine_only = true,
     .check = [](const Sandbox &b) { EXPECT_EQ(b.read("A.B/X.ARJ"), ARJ.substr(ARJ_STUB_SIZE)); }},
    {.name = "forward_slashes_too",
     .input = ARJ,
     .args = {"A.B/X.EXE"},
     .out = T("A.B/X.EXE is ARJ's SFX\nA.B/X.ARJ OK!\n"),
     .in_file = "A.B/X.EXE",
     .wine_only = true,
     .check = [](const Sandbox &b) { EXPECT_EQ(b.read("A.B/X.ARJ"), ARJ.substr(ARJ_STUB_SIZE)); }},
    {.name = "parent_folder",
     .input = DOS,
     .args = {"..\\X.EXE"},
     .out = T("..\\X.EXE is " + std::string(DOS_ID_TEXT) + "..\\X.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = DOS_STUB_SIZE,
     .wine_only = true,
     .opt = {.cwd = "sub"},
     .setup = [](const Sandbox &b) { mkdir(b.path("sub").c_str(), 0755); }},
    // The drive's current folder: the sandbox.
    {.name = "drive_relative",
     .input = DOS,
     .args = {"Z:X.EXE"},
     .out = T("Z:X.EXE is " + std::string(DOS_ID_TEXT) + "Z:X.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = DOS_STUB_SIZE,
     .wine_only = true},
    // As drag and drop passes a file: its full path, through folders with
    // dots in them.
    {.name = "dropped_full_path_through_dotted_folders",
     .input = DOS,
     .args = {"@WDIR@\\john.doe\\Downloads\\sfxtail-1.0.0-win64\\SETUP.EXE"},
     .out = T("@WDIR@\\john.doe\\Downloads\\sfxtail-1.0.0-win64\\SETUP.EXE is " +
              std::string(DOS_ID_TEXT) +
              "@WDIR@\\john.doe\\Downloads\\sfxtail-1.0.0-win64\\SETUP.LZH OK!\n"),
     .in_file = "john.doe/Downloads/sfxtail-1.0.0-win64/SETUP.EXE",
     .wine_only = true,
     .check =
         [](const Sandbox &b) {
             EXPECT_EQ(b.read("john.doe/Downloads/sfxtail-1.0.0-win64/SETUP.LZH"),
                       DOS.substr(DOS_STUB_SIZE));
         }},
    // 表 is 95 5C in Shift-JIS; names are read as characters, so it is no
    // separator.
    {.name = "folder_ending_in_a_5c_second_byte",
     .input = DOS,
     .args = {"表\\表示.EXE"},
     .out = T("表\\表示.EXE is " + std::string(DOS_ID_TEXT) + "表\\表示.LZH OK!\n"),
     .in_file = "表/表示.EXE",
     .wine_only = true,
     .check =
         [](const Sandbox &b) { EXPECT_EQ(b.read("表/表示.LZH"), DOS.substr(DOS_STUB_SIZE)); }},
};

CASE_TABLE(Windows, WINDOWS);

// Paths into the system's device namespaces, which reach a device whatever
// the file part says: refused before anything looks at them. Wine's file
// trace shows every name the tool hands to the system; none of them may
// hold the argument's "x.y", but for the full path made of it, which is
// worked out from the string alone.
struct Device {
    const char *name;
    const char *path;
};

static const Device DEVICES[] = {
    {"verbatim_com1", "\\\\?\\COM1\\x.y"},
    {"globalroot", "\\\\?\\GLOBALROOT\\Device\\Null\\x.y"},
    {"verbatim_pipe", "\\\\?\\pipe\\x.y"},
    {"forward_slashes", "//?/COM1/x.y"},
    {"device_prefix", "\\\\.\\COM1\\x.y"},
    {"nt_prefix", "\\??\\COM1\\x.y"},
    // A DOS device name in any folder: only the full path shows it.
    {"device_name_in_a_folder", "x.y\\COM1.TXT"},
    {"device_name_with_extension", "x.y\\NUL.EXE"},
};

class DevicePath : public ::testing::TestWithParam<Device>
{
};

TEST_P(DevicePath, RefusedUnseen)
{
    if (!under_wine())
        GTEST_SKIP() << "Windows build only";
    const std::string arg = GetParam().path;
    Sandbox box;
    Sandbox logs;
    RunOptions opt;
    opt.env = {"WINEDEBUG=+file"};
    opt.stderr_to = logs.path("trace");
    Result r = run_tool(box, {arg}, opt);
    EXPECT_EQ(r.status, 10);
    EXPECT_EQ(shown(r.out), shown(cannot_open(arg)));
    std::string trace = logs.read("trace");
    EXPECT_NE(trace.find("trace:file:"), std::string::npos)
        << "no file trace: Wine ignored WINEDEBUG";
    for (size_t seen = trace.find("x.y"); seen != std::string::npos;
         seen = trace.find("x.y", seen + 1)) {
        size_t from = trace.rfind('\n', seen);
        from = from == std::string::npos ? 0 : from + 1;
        std::string line = trace.substr(from, trace.find('\n', seen) - from);
        if (line.find("RtlGetFullPathName_U") == std::string::npos)
            ADD_FAILURE() << "the system was handed the name: " << line;
    }
}

INSTANTIATE_TEST_SUITE_P(, DevicePath, ::testing::ValuesIn(DEVICES),
                         [](const ::testing::TestParamInfo<Device> &i) { return i.param.name; });

// The verbatim prefix before a drive path or a share names a file, and
// the file is read as any other.
static const Case VERBATIM[] = {
    {.name = "verbatim_drive_path",
     .input = ARJ,
     .args = {"\\\\?\\@WDIR@\\X.EXE"},
     .out = T("\\\\?\\@WDIR@\\X.EXE is ARJ's SFX\n\\\\?\\@WDIR@\\X.ARJ OK!\n"),
     .out_file = "X.ARJ",
     .tail_from = ARJ_STUB_SIZE,
     .wine_only = true},
};

CASE_TABLE(Verbatim, VERBATIM);
