// SPDX-License-Identifier: MIT
#include "../driver/console.h"
#include "../driver/state.h"
#include "../extract/pattern.h"
#include "inspect.h"
#include "stub_read.h"

#include <cstring>

enum {
    MARK_OFFSET = 16,
    START_OFFSET = 512,
    TITLE_OFFSET = 516,
    RUN_OFFSET_V1 = 664,
    RUN_OFFSET_V2 = 854,
    FIELD_PIECE = 32,
    // An unknown variant's archive search starts behind the mark's piece.
    UNKNOWN_SEARCH_START = MARK_OFFSET + FIELD_PIECE,
};

// "LZH ", any eight bytes, 書庫 (Shift-JIS) and a blank.
static const int VERSION_PATTERN[] = {
    'L',     'Z',     'H',     0x20, PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY,
    PAT_ANY, PAT_ANY, PAT_ANY, 0x8F, 0x91,    0x8C,    0xC9,    0x20,    PAT_END,
};

// Reads a 32-byte piece into work_buf from the current position; bytes
// past the end of the input read as 0, so a field ends there.
static void read_piece()
{
    int got = stub_read(work_buf, FIELD_PIECE);
    memset(work_buf + got, 0, static_cast<size_t>(FIELD_PIECE - got));
}

static void read_piece_at(int64_t pos)
{
    stub_seek(pos);
    read_piece();
}

// Prints one NUL-terminated setting, where it is set, that starts at
// work_buf[index] and may run on through further pieces.
static void show_field(const char *label, int index)
{
    if (work_buf[index] == 0)
        return;
    con_fmt("%8s: ", label);
    while (work_buf[index] != 0) {
        con_char(static_cast<char>(work_buf[index]));
        if (++index == FIELD_PIECE) {
            read_piece();
            index = 0;
        }
    }
    con_line("");
}

static void show_version()
{
    int got = stub_read_at(0, work_buf, WORK_SIZE);
    uint64_t state = 0;
    int at = got > 0 ? match_scan(VERSION_PATTERN, state, work_buf, got) : -1;
    if (at >= 0) {
        for (int i = at + 1; i < got && work_buf[i] >= 0x20 && work_buf[i] <= 0x7E; i++)
            con_char(static_cast<char>(work_buf[i]));
    }
    con_line("");
}

void show_winsfx_info()
{
    read_piece_at(MARK_OFFSET);
    int mark = work_buf[0] << 8 | work_buf[1];
    int64_t run_offset;
    if (mark == 0x1A01) {
        run_offset = RUN_OFFSET_V1;
    } else if (mark == 0x5C02) {
        run_offset = RUN_OFFSET_V2;
    } else {
        con_line("(unknow type)");
        stub_seek(UNKNOWN_SEARCH_START);
        return;
    }

    read_piece_at(START_OFFSET);
    int64_t search_start = work_buf[0] | work_buf[1] << 8;

    show_version();

    read_piece_at(START_OFFSET);
    show_field("Title", TITLE_OFFSET - START_OFFSET);
    read_piece_at(run_offset);
    show_field("Run", 0);

    stub_seek(search_start);
}
