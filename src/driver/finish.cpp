// SPDX-License-Identifier: MIT
#include "finish.h"

#include "../platform/files.h"
#include "../platform/process.h"
#include "console.h"
#include "state.h"

void finish(int code)
{
    // Whatever the run wrote stays from here on: a whole archive, or what a
    // failed write left for the user to see.
    plat_keep_output();
    // A failing close changes nothing: the status is already decided.
    if (in_fd >= 0)
        plat_close(in_fd);
    if (out_fd >= 0)
        plat_close(out_fd);
    if (work_buf != nullptr)
        plat_free(work_buf, BUF_SIZE);
    in_fd = -1;
    out_fd = -1;
    work_buf = nullptr;
    con_flush();
    plat_exit(code);
}
