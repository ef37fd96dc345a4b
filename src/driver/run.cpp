// SPDX-License-Identifier: MIT
#include "run.h"

#include "../extract/extract.h"
#include "../extract/header_check.h"
#include "../inspect/inspect.h"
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

static void complete_out_name(char *ext_point, const char *ext)
{
    memcpy(ext_point, ext, 5);
}

// A proven archive's output takes the extension of its kind.
static void cut_proven(char *ext_point, int64_t header)
{
    if (header < 0)
        fail(ERR_NOT_SFX);
    complete_out_name(ext_point, archive_extension(header));
    extract_at(header);
}

void run_main(int argc, char **argv)
{
    in_fd = -1;
    out_fd = -1;
    work_buf = nullptr;
    con_start();
    progress_start();

    derive_prog_name(argc > 0 && argv[0] != nullptr ? argv[0] : "");
    con_line("sfxtail " SFXTAIL_VERSION " - cuts the archive out of a self-extractor [" SFXTAIL_DATE
             "]");

    if (argc < 2)
        fail(ERR_USAGE);
    if (strcmp(argv[1], "!") == 0)
        fail(SHOW_NOTE);

    // A name the buffers cannot hold is refused whole rather than cut: a
    // cut name would open or create some other file.
    if (strlen(argv[1]) >= NAME_SIZE) {
        con_name(open_failed_text(), argv[1]);
        finish(ERR_IN_OPEN);
    }
    strcpy(in_name, argv[1]);
    strcpy(out_name, argv[1]);

    char *ext_point = find_ext_point(out_name);
    if (ext_point == nullptr)
        fail(ERR_USAGE);

    in_fd = plat_open_read(in_name);
    if (in_fd < 0)
        fail(ERR_IN_OPEN);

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
