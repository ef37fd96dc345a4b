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
               .out = T(author_note() + "status 289\n"),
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
     .check = [](const Sandbox &b) { EXPECT_EQ(b.read("表/表示.LZH"), DOS.substr(DOS_STUB_SIZE)); }},
};

CASE_TABLE(Windows, WINDOWS);
