// SPDX-License-Identifier: MIT
#include "run.h"

#include "../extract/extract.h"
#include "../inspect/inspect.h"
#include "../platform/platform.h"
#include "console.h"
#include "messages.h"
#include "state.h"
#include "version.h"

#include <cstring>

// Byte by byte: only a backslash separates (also the second byte of a
// double-byte character, as on the system the tool comes from) and the
// first '.' anywhere ends the name. An over-long piece is cut short.
static void derive_prog_name(const char *argv0)
{
    size_t pos = 0;
    for (const char *p = argv0; *p != '\0' && *p != '.'; p++) {
        if (pos < NAME_SIZE - 1)
            prog_name[pos++] = *p;
        if (*p == '\\')
            pos = 0;
    }
    prog_name[pos] = '\0';
}

static void complete_out_name(char *ext_point, const char *ext)
{
    memcpy(ext_point, ext, 5);
}

void run_main(int argc, char **argv)
{
    in_fd = -1;
    out_fd = -1;
    work_buf = nullptr;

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
        con_fmt(MSG_OPEN, argv[1]);
        finish(ERR_IN_OPEN);
    }
    strcpy(in_name, argv[1]);
    strcpy(out_name, argv[1]);

    char *ext_point = strchr(out_name, '.');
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
    default:
        fail(ERR_NOT_SFX);
    }
    finish(0);
}
