// SPDX-License-Identifier: MIT
#include "extract.h"

#include "../driver/console.h"
#include "../driver/messages.h"
#include "../driver/state.h"
#include "../platform/platform.h"
#include "pattern.h"

// Both patterns complete at header offset 4.
// LZH: the method mark "-lh?-" at offsets 2..6.
static const int LZH_HEADER[] = {'-', 'l', 'h', PAT_END};
// ARJ: header mark 60 EA, a basic header size below 256, and a first header
// size from 30 (the early versions) to 34 (2.50 on, with the fields they
// added).
static const int ARJ_HEADER[] = {0x60, 0xEA, PAT_ANY, 0x00, pat_range(0x1E, 0x22), PAT_END};

// Absolute position of the first header from the current position on.
static int64_t find_header(const int *pattern)
{
    uint64_t state = 0;
    int64_t piece_start = plat_tell(in_fd);
    for (;;) {
        // Only the bytes this read returned are searched, and a read error
        // ends the search like the end of the input.
        int got = plat_read(in_fd, work_buf, SEARCH_SIZE);
        if (got <= 0)
            fail(ERR_NOT_SFX);
        int at = match_scan(pattern, state, work_buf, got);
        if (at >= 0)
            return piece_start + at - 4;
        piece_start += got;
    }
}

[[noreturn]] static void write_failed()
{
    con_line(MSG_YIKES);
    fail(ERR_OUT_WRITE);
}

static int copy_out(int64_t header_start)
{
    if (plat_exists(out_name))
        fail(ERR_OUT_EXISTS);
    out_fd = plat_create_new(out_name);
    if (out_fd < 0)
        fail(ERR_OUT_OPEN);
    con_fmt("%s ", out_name);

    if (!plat_seek(in_fd, header_start))
        write_failed();
    int64_t total = plat_file_size(in_fd) - header_start;
    int64_t copied = 0;
    con_progress(0, total);
    for (;;) {
        int got = plat_copy(in_fd, out_fd, work_buf, COPY_SIZE);
        if (got == 0)
            break;
        // A read error must not pass for the end: the copy would be short.
        if (got < 0)
            write_failed();
        copied += got;
        con_progress(copied, total);
    }
    // Some systems report a write they could not complete only at the
    // close (NFS, a quota), so the archive is whole only if the close
    // succeeds.
    int fd = out_fd;
    out_fd = -1;
    if (!plat_close(fd))
        write_failed();
    con_line("OK!");
    return 1;
}

int extract_lzh()
{
    return copy_out(find_header(LZH_HEADER));
}

int extract_arj()
{
    return copy_out(find_header(ARJ_HEADER));
}
