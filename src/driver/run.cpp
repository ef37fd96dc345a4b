// SPDX-License-Identifier: MIT
#include "run.h"

#include "../extract/extract.h"
#include "../extract/header_check.h"
#include "../inspect/inspect.h"
#include "../platform/copy.h"
#include "../platform/files.h"
#include "../platform/process.h"
#include "console.h"
#include "finish.h"
#include "messages.h"
#include "progress.h"
#include "state.h"
#include "version.h"

#include <cstring>

// The file's own name, after the last '/' or '\\', up to its first '.'
// but a leading one (an extension, not a hidden file's dot). An over-long
// name is cut short.
static void derive_prog_name(const char *argv0)
{
    const char *start = argv0;
    for (const char *p = argv0; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\')
            start = p + 1;
    }
    size_t pos = 0;
    for (const char *p = start; *p != '\0' && !(*p == '.' && p != start); p++) {
        if (pos < NAME_SIZE - 1)
            prog_name[pos++] = *p;
    }
    prog_name[pos] = '\0';
}

// The extension goes at the first '.' of the file's own name, not counting
// a leading one, so that the output lands beside the input whatever dots
// the folders on the way hold; null where that name has none.
static char *find_ext_point(char *name)
{
    char *own = name + (plat_base_name(name) - name);
    return strchr(own[0] == '.' ? own + 1 : own, '.');
}

// The extension and its NUL, from the extension point on.
static void complete_out_name(char *ext_point, const char *ext)
{
    memcpy(ext_point, ext, strlen(ext) + 1);
}

// A proven archive's output takes the extension of its kind.
static void cut_proven(char *ext_point, int64_t header)
{
    if (header < 0)
        fail(ERR_NOT_SFX);
    complete_out_name(ext_point, archive_extension(header));
    extract_at(header);
}

// One file, from its argument to the exit, as a run with that argument
// alone; every way it ends is a fail or a finish.
[[noreturn]] static void run_one(char *arg)
{
    // A name the buffers cannot hold is refused whole rather than cut: a
    // cut name would open or create some other file.
    if (strlen(arg) >= NAME_SIZE)
        fail_name_too_long(arg);
    strcpy(in_name, arg);
    strcpy(out_name, arg);

    char *ext_point = find_ext_point(out_name);
    if (ext_point == nullptr)
        fail(ERR_USAGE);

    in_fd = plat_open_read(in_name);
    if (in_fd < 0)
        fail(ERR_IN_OPEN);
    // Taken at once: a file rewritten after this, even before the search
    // ends, gives no archive.
    in_stamped = plat_stamp(in_fd, &in_stamp);

    work_buf = static_cast<uint8_t *>(plat_alloc_zero(BUF_SIZE));
    if (work_buf == nullptr)
        fail(ERR_NO_MEMORY);

    switch (detect_sfx_type()) {
    case SFX_ARJ:
        complete_out_name(ext_point, ".ARJ");
        extract_arj();
        break;
    case SFX_LHA:
        complete_out_name(ext_point, ".LZH");
        extract_lzh();
        break;
    case SFX_LHA_WIN:
        show_winsfx_info();
        complete_out_name(ext_point, ".LZH");
        extract_lzh();
        break;
    case SFX_PROVEN_LZH:
        cut_proven(ext_point, find_proven_lzh());
        break;
    case SFX_UNKNOWN_STUB:
        cut_proven(ext_point, find_behind_unknown_stub());
        break;
    default:
        fail(ERR_NOT_SFX);
    }
    finish(0);
}

static bool is_help(const char *arg)
{
    const char *own = plat_help_switch();
    return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0 ||
           (own != nullptr && strcmp(arg, own) == 0);
}

static void show_help()
{
    con_name(MSG_USAGE, prog_name);
    con_line("Cuts the archive out of each self-extractor named and writes it beside it,");
    con_line("byte for byte, as NAME.LZH, .LZS, .PMA or .ARJ; it never overwrites anything.");
    con_line("Kinds: LHA's SFX with a DOS-style or a Windows-style stub, earlier LHa and LH,");
    con_line("       LHarc 1.x, ExpLZH, LH/2, LArc, PMarc, ARJ's SFX (RJSX, ARJ 3.x), and");
    con_line("       an LZH or ARJ archive whose headers prove it behind any other stub.");
    con_name("  %s FILE.EXE...   each file in turn\n", prog_name);
    con_name("  %s !             the author's note\n", prog_name);
    con_name("  %s --version     the version\n", prog_name);
    con_line("Exit status:");
    con_line("    0  the archive was written");
    con_line("    1  no argument, or a name without a '.': the usage line");
    con_line("   10  the input cannot be opened");
    con_line("   11  not a self-extractor this tool knows");
    con_line("   20  the output cannot be created");
    con_line("   21  the output already exists");
    con_line("   22  reading or writing failed (the partial output stays)");
    con_line("   30  out of memory");
    con_line("  289  the note (33 in a POSIX shell)");
    con_line("With several files: 0 if every one succeeded, else the status of the first");
    con_line("that failed.");
}

void run_start()
{
    memset(prog_name, 0, sizeof prog_name);
    memset(in_name, 0, sizeof in_name);
    memset(out_name, 0, sizeof out_name);
    in_fd = -1;
    in_stamped = false;
    out_fd = -1;
    work_buf = nullptr;
    con_start();
    progress_start();
    extract_start();
    plat_copy_start();
}

void run_main(int argc, char **argv)
{
    run_start();

    derive_prog_name(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    if (plat_started_apart())
        run_one(argv[1]);
    if (argc >= 2 && is_help(argv[1])) {
        show_help();
        finish(0);
    }
    con_line("sfxtail " SFXTAIL_VERSION " - cuts the archive out of a self-extractor [" SFXTAIL_DATE
             "]");

    if (argc < 2)
        fail(ERR_USAGE);
    if (strcmp(argv[1], "!") == 0)
        fail(SHOW_NOTE);
    if (strcmp(argv[1], "--version") == 0)
        finish(0);
    if (argc == 2)
        run_one(argv[1]);

    // Each file in a process of its own, so that whatever ends one file's
    // handling (a failure, its exit) leaves the others to come, and each
    // starts as a run of its own would.
    int status = 0;
    for (int i = 1; i < argc; i++) {
        con_flush();
        int got = 0;
        if (!plat_run_apart(i, argv, run_one, &got)) {
            // No process for the file: as little as no memory for it.
            print_message(ERR_NO_MEMORY);
            got = ERR_NO_MEMORY;
        }
        if (status == 0)
            status = got;
    }
    finish(status);
}
