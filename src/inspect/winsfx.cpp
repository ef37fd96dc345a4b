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

// Where the version pattern does not complete, the version the stub
// carries: the 16-bit stubs' "LZH SFX V2.13.w16.0008", the 32-bit ones'
// "WinSFX32 V2.20.0.1", or "WinSFX32U V3.02.0.1" in UTF-16LE, all within
// the first MARK_WINDOW bytes.
enum { MARK_WINDOW = 65536, MARK_TEXT_MAX = 40 };
static const int MARK_W16[] = {'L', 'Z', 'H', ' ', 'S', 'F', 'X', ' ', 'V', PAT_END};
static const int MARK_W32[] = {'W', 'i', 'n', 'S', 'F', 'X', '3', '2', ' ', 'V', PAT_END};
static const int MARK_W32U[] = {'W', 0, 'i', 0, 'n', 0, 'S', 0, 'F', 0, 'X',    0,
                                '3', 0, '2', 0, 'U', 0, ' ', 0, 'V', 0, PAT_END};

// The start of the first occurrence of a mark of len bytes, or -1.
static int64_t find_mark(const int *mark, int len)
{
    uint64_t state = 0;
    for (int64_t pos = 0; pos < MARK_WINDOW; pos += WORK_SIZE) {
        int got = stub_read_at(pos, work_buf, WORK_SIZE);
        int at = got > 0 ? match_scan(mark, state, work_buf, got) : -1;
        if (at >= 0)
            return pos + at + 1 - len;
        if (got < WORK_SIZE)
            break;
    }
    return -1;
}

// The mark's text as it stands, in bytes or in UTF-16LE units (step 2),
// as long as it is printable ASCII.
static void show_mark(int64_t at, int step)
{
    uint8_t text[MARK_TEXT_MAX * 2];
    int got = stub_read_at(at, text, static_cast<int>(sizeof text));
    for (int i = 0; i + step <= got; i += step) {
        if (text[i] < 0x20 || text[i] > 0x7E || (step == 2 && text[i + 1] != 0))
            break;
        con_char(static_cast<char>(text[i]));
    }
}

static void show_version()
{
    int got = stub_read_at(0, work_buf, WORK_SIZE);
    uint64_t state = 0;
    int at = got > 0 ? match_scan(VERSION_PATTERN, state, work_buf, got) : -1;
    if (at >= 0) {
        for (int i = at + 1; i < got && work_buf[i] >= 0x20 && work_buf[i] <= 0x7E; i++)
            con_char(static_cast<char>(work_buf[i]));
    } else if (int64_t w16 = find_mark(MARK_W16, 9); w16 >= 0) {
        show_mark(w16, 1);
    } else if (int64_t w32 = find_mark(MARK_W32, 10); w32 >= 0) {
        show_mark(w32, 1);
    } else if (int64_t w32u = find_mark(MARK_W32U, 22); w32u >= 0) {
        show_mark(w32u, 2);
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
