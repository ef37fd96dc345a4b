// SPDX-License-Identifier: MIT
// The output's name while the copy runs: another program removes the
// output, removes or moves its folder, or puts a file of its own under the
// name. "OK!" only ever stands for a name that holds the archive, and no
// file of another program is replaced. Made by the fault-injecting build,
// which runs a command between two reads of the copy.
#include "../support/fixtures.h"
#include "cases.h"

#include <string>

// Longer than two pieces of the copy, so that the command runs with the
// copy under way.
static const std::string DOS = dos_stub() + lzh_body(2500000);

struct Meanwhile {
    std::string name;
    std::string command;    // run in the sandbox after the copy's first read
    bool named;             // the output is made under its name from the start
    int status;             // what the run ends with
    std::string left;       // the one new object afterwards, or none
    std::string left_holds; // what it holds, where it is not the archive
};

static Case meanwhile(const Meanwhile &m)
{
    std::string line = T(DOS_LINE + "X.LZH ");
    std::string last = m.status == 0    ? T("OK!\n")
                       : m.status == 21 ? T("やばいっ！\n") + exists_msg("X.LZH")
                                        : write_failed("X.LZH");
    Case c{.name = m.name,
           .input = DOS,
           .args = {"X.EXE"},
           .out = m.status == 0 ? T(DOS_LINE + "X.LZH OK!\n") : line + last,
           .status = m.status,
           .out_file = m.left,
           .tail_from = m.left_holds.empty() && !m.left.empty() ? DOS_STUB_SIZE : -1,
           .posix_only = true};
    c.opt.fault = std::string(m.named ? "notmpfile@out," : "") + "run@copy";
    c.opt.env = {"SFXTAIL_RUN=" + m.command};
    std::string holds = m.left_holds;
    std::string left = m.left;
    if (!holds.empty())
        c.check = [left, holds](const Sandbox &b) { EXPECT_EQ(b.read(left), holds); };
    c.skip_why = [](const Sandbox &) -> std::string {
        const char *exe = getenv("SFXTAIL_FAULTY_EXE");
        return exe != nullptr && *exe != '\0' ? ""
                                              : "no fault-injecting build (SFXTAIL_FAULTY_EXE)";
    };
    return c;
}

static std::vector<Case> meanwhile_cases()
{
    const Meanwhile rows[] = {
        // Made under its name (a file system without files that have
        // none): the name no longer holds what was written.
        {"named_output_removed", "rm X.LZH", true, 22, ""},
        {"named_output_replaced", "echo other >O && mv O X.LZH", true, 22, "X.LZH", "other\n"},
        {"named_output_moved_away", "mv X.LZH Y.LZH", true, 22, "Y.LZH"},
        // Made without a name: nothing to remove or move meanwhile...
        {"unnamed_output_named_at_the_end", "rm -f X.LZH", false, 0, "X.LZH"},
        // ... and a file that took the name is left as it is.
        {"name_taken_during_the_copy", "echo other >X.LZH", false, 21, "X.LZH", "other\n"},
    };
    std::vector<Case> cases;
    for (const Meanwhile &m : rows)
        cases.push_back(meanwhile(m));
    return cases;
}

static const std::vector<Case> MEANWHILE = meanwhile_cases();

CASE_TABLE(OutputMeanwhile, MEANWHILE);

// The output's folder removed or moved during the copy, the input beside
// it in another folder: no name to give the archive, however it was made.
static std::vector<Case> folder_cases()
{
    std::vector<Case> cases;
    for (bool named : {true, false}) {
        for (const char *how : {"rm -rf out", "mv out gone"}) {
            bool moved = how[0] == 'm';
            Case c{.name = std::string(named ? "named_" : "unnamed_") + "output_folder_" +
                           (moved ? "moved" : "removed"),
                   .input = DOS,
                   .args = {"out/X.EXE"},
                   .out = T("out/" + DOS_LINE + "out/X.LZH ") + write_failed("out/X.LZH"),
                   .status = 22,
                   .out_file = moved ? "gone" : "",
                   .in_file = "X.EXE",
                   .posix_only = true};
            // The input stays where it is, reached through a link in the
            // folder: its own stamp does not change.
            c.setup = [](const Sandbox &b) {
                ASSERT_EQ(mkdir(b.path("out").c_str(), 0755), 0);
                ASSERT_EQ(symlink("../X.EXE", b.path("out/X.EXE").c_str()), 0);
            };
            c.opt.fault = std::string(named ? "notmpfile@out," : "") + "run@copy";
            c.opt.env = {std::string("SFXTAIL_RUN=") + how};
            cases.push_back(c);
        }
    }
    return cases;
}

static const std::vector<Case> FOLDERS = folder_cases();

CASE_TABLE(OutputFolderMeanwhile, FOLDERS);
