// SPDX-License-Identifier: MIT
#include "extract.h"

#include "../driver/console.h"
#include "../driver/messages.h"
#include "../driver/progress.h"
#include "../driver/state.h"
#include "../platform/copy.h"
#include "../platform/files.h"
#include "header_check.h"
#include "pattern.h"

// Both patterns complete at header offset 4.
// LZH: the method mark "-lh?-" at offsets 2..6.
static const int LZH_HEADER[] = {'-', 'l', 'h', PAT_END};
// ARJ: header mark 60 EA, a basic header size of up to 2600 (its high byte
// 0x00 to 0x0A: a long archive comment makes it 256 or more), and a first
// header size from 30 (the early versions) to 34 (2.50 on, with the fields
// they added).
static const int ARJ_HEADER[] = {
    0x60, 0xEA, PAT_ANY, pat_range(0x00, 0x0A), pat_range(0x1E, 0x22), PAT_END};

// A hole at least this long is passed over instead of read as zeros; one
// shorter costs less to read than to look for the next.
enum { BIG_HOLE = SEARCH_SIZE };

static const uint8_t ZEROS[MAX_PATTERN] = {};

// The next big hole ahead of the search, [hole_start, hole_end), or
// hole_start -1; and the position from which to look for the next.
static int64_t hole_start = -1;
static int64_t hole_end;
static int64_t look_at;

static void look_for_hole(int64_t pos)
{
    if (pos < look_at)
        return;
    hole_start = -1;
    look_at = INT64_MAX;
    int64_t start = 0;
    int64_t end = 0;
    int found = plat_find_hole(in_fd, pos, &start, &end);
    // Lost, the position would make a wrong cut; as a read error.
    if (found < 0)
        fail(ERR_NOT_SFX);
    if (found == 0)
        return;
    look_at = end;
    if (end - start >= BIG_HOLE) {
        hole_start = start;
        hole_end = end;
    }
}

// Reads from an aligned offset copy faster: the first piece ends at a
// multiple of the block size, and every later one starts there.
static int64_t align = 4096;

void extract_start()
{
    hole_start = -1;
    hole_end = 0;
    look_at = 0;
    align = 4096;
}

static int piece_size(int64_t pos)
{
    int64_t size = SEARCH_SIZE - (pos > 0 ? pos % align : 0);
    if (hole_start >= 0 && hole_start - pos < size)
        size = hole_start - pos;
    return static_cast<int>(size);
}

// How a place that the pattern fits is taken: as it is (the LHA and RJSX
// stubs), or only where the header check proves an archive there.
enum Proof { TAKE_FIRST, PROVE_LZH, PROVE_ARJ };

struct Companion;

// A search: its pattern, which completes `back` bytes after the header's
// start; its proof; the place it stops at; the best proven archive so
// far, taken when no later one reaches the end of the file; and the
// companion that runs over the same pieces, or none.
struct Search {
    const int *pattern;
    int length;
    int back;
    Proof proof;
    int64_t before;
    int64_t fallback;
    Companion *also;
};

// A second search over the same pieces, which stops at the first header it
// takes (found, -1 while none); moved where its check read past a piece.
struct Companion {
    Search s;
    uint64_t state;
    int64_t found;
    bool moved;
};

enum { NONE_HERE = -1, STOP = -2, END_OF_INPUT = -3 };

// Whether the header at start is taken; notes a fallback on the way.
static bool taken(Search &s, int64_t start)
{
    if (s.proof == TAKE_FIRST)
        return true;
    Verdict v = s.proof == PROVE_LZH ? check_lzh(start) : check_arj(start);
    if (v == CHECK_REACHES_END)
        return true;
    if (v == CHECK_ENDS_AT_MARK && s.fallback < 0)
        s.fallback = start;
    return false;
}

// Whether the place of a match is taken: STOP past the search's end, the
// start where taken, else NONE_HERE.
static int64_t consider(Search &s, int64_t start)
{
    if (start >= s.before)
        return STOP;
    return taken(s, start) ? start : static_cast<int64_t>(NONE_HERE);
}

// A match inside a piece, offered to consider: `base` turns its start in
// the piece into its header's place in the file.
struct Offer {
    Search *s;
    int64_t base;
    int64_t found;
};

static bool take_offer(int start, void *ctx)
{
    Offer *o = static_cast<Offer *>(ctx);
    o->found = consider(*o->s, o->base + start);
    return o->found != NONE_HERE;
}

// The header taken among the places buf[0..len) holds, the piece at pos:
// its start, NONE_HERE, or STOP where the search has reached its end.
static int64_t scan_piece(Search &s, uint64_t &state, const uint8_t *buf, int64_t pos, int len)
{
    // A match begun in an earlier piece completes within the first
    // length-1 bytes; the LHA and RJSX stubs' search takes the first one.
    int head = s.proof == TAKE_FIRST || len < s.length ? len : s.length - 1;
    for (int from = 0; from < head;) {
        int at = match_scan(s.pattern, state, buf + from, head - from);
        if (at < 0)
            break;
        int64_t found = consider(s, pos + from + at - s.back);
        if (found != NONE_HERE)
            return found;
        from += at + 1;
    }
    if (head == len)
        return NONE_HERE;
    // Those wholly inside the piece, in one pass; then the state its last
    // bytes leave.
    Offer offer{&s, pos + s.length - 1 - s.back, NONE_HERE};
    if (match_find(s.pattern, buf, len, take_offer, &offer) >= 0)
        return offer.found;
    state = 0;
    for (int i = len - (s.length - 1); i < len; i++)
        match_step(s.pattern, state, buf[i]);
    return NONE_HERE;
}

// The companion's scan of a piece, until it has taken a header; the
// piece is the one check_piece was last told of.
static void scan_companion(Search &s, const uint8_t *buf, int64_t pos, int len)
{
    Companion *c = s.also;
    if (c == nullptr || c->found >= 0)
        return;
    int64_t other = scan_piece(c->s, c->state, buf, pos, len);
    c->found = other >= 0 ? other : -1;
    c->moved = c->moved || check_moved();
}

// Zeros: once as many have been stepped as the pattern is long, the state
// stays as it is for any number more. Moves pos past the hole.
static int64_t pass_hole(Search &s, uint64_t &state, int64_t &pos, int64_t size)
{
    check_piece(nullptr, 0, 0, size);
    scan_companion(s, ZEROS, pos, MAX_PATTERN);
    int64_t found = scan_piece(s, state, ZEROS, pos, MAX_PATTERN);
    pos = hole_end;
    hole_start = -1;
    return found;
}

// The next piece: a whole one, or what is left, so that where the pieces
// end depends on no file system. A read error ends the search as the end
// of the input does: no header is known.
static int64_t search_piece(Search &s, uint64_t &state, int64_t &pos, int64_t size)
{
    int got = plat_read_full(in_fd, work_buf, piece_size(pos));
    if (got < 0 || (got == 0 && s.proof == TAKE_FIRST))
        fail(ERR_NOT_SFX);
    if (got == 0)
        return END_OF_INPUT;
    check_piece(work_buf, pos, got, size);
    scan_companion(s, work_buf, pos, got);
    check_piece(work_buf, pos, got, size);
    int64_t found = scan_piece(s, state, work_buf, pos, got);
    pos += got;
    return found;
}

// Whether a check of the last piece, the search's or its companion's,
// read past it, which moved the input position.
static bool piece_moved(Search &s)
{
    bool moved = check_moved();
    if (s.also != nullptr) {
        moved = moved || s.also->moved;
        s.also->moved = false;
    }
    return moved;
}

static int pattern_length(const int *pattern)
{
    int n = 0;
    while (pattern[n] != PAT_END)
        n++;
    return n;
}

// Absolute position of the first header from the current position on, its
// pattern completing `back` bytes after the header's start; -1 where a
// proven search finds none.
static int64_t find_header(const int *pattern, int back = 4, Proof proof = TAKE_FIRST,
                           int64_t before = INT64_MAX, Companion *also = nullptr)
{
    Search s{pattern, pattern_length(pattern), back, proof, before, -1, also};
    uint64_t state = 0;
    // Where the search starts decides where the archive starts.
    int64_t pos = plat_tell(in_fd);
    if (pos < 0)
        fail(ERR_NOT_SFX);
    // A rest too short to hold a big hole is not looked into: a small run
    // makes no calls for it.
    int64_t size = plat_file_size(in_fd);
    look_at = size >= 0 && size - pos < BIG_HOLE ? INT64_MAX : pos;
    // Alignment and reading ahead pay only where more than one piece is to
    // be read, for the search or for the copy after it. A block size that
    // does not divide the piece size aligns nothing: the pieces are then
    // aligned to their own size (a multiple of 4096 here).
    align = SEARCH_SIZE;
    if (size < 0 || size - pos > SEARCH_SIZE) {
        int64_t block = plat_block_size(in_fd);
        if (block > 0 && SEARCH_SIZE % block == 0)
            align = block;
        plat_will_read_through(in_fd);
    }
    for (;;) {
        look_for_hole(pos);
        bool passed_hole = hole_start >= 0 && pos >= hole_start;
        int64_t found =
            passed_hole ? pass_hole(s, state, pos, size) : search_piece(s, state, pos, size);
        if (found >= 0 || found == END_OF_INPUT)
            return found >= 0 ? found : s.fallback;
        // No header that starts before `before` completes from here on.
        if (found == STOP || pos - back >= before)
            return -1;
        if ((passed_hole || piece_moved(s)) && !plat_seek(in_fd, pos))
            fail(ERR_NOT_SFX);
    }
}

enum { SMALL_COPY = COPY_SIZE < 64 * 1024 ? COPY_SIZE : 64 * 1024 };

static void copy_out(int64_t header_start)
{
    if (plat_exists(out_name))
        fail(ERR_OUT_EXISTS);
    out_fd = plat_create_new(out_name);
    if (out_fd < 0)
        fail(ERR_OUT_OPEN);
    con_name("%s ", out_name);

    // The input as it was opened; the archive is whole only if it is so
    // still when the copy ends, and every byte of it came.
    // The stamp's failure at the open was long ago: its reason is gone.
    if (!in_stamped)
        fail_unexplained(ERR_OUT_WRITE);
    if (!plat_seek(in_fd, header_start))
        fail(ERR_OUT_WRITE);
    int64_t total = in_stamp.size - header_start;
    int64_t copied = 0;
    // The identification stays on the screen while a long copy runs.
    con_flush();
    prepare_interruption();
    progress_begin(con_open_line_columns());
    // A small archive goes through the buffer, one read and one write,
    // which costs less than the set-up of the system's own ways; and it
    // needs no read to find its end (a file that grew shows in the stamp).
    bool small = total >= 0 && total <= SMALL_COPY;
    for (;;) {
        if (small && copied == total)
            break;
        int got = small
                      ? plat_copy_through(in_fd, out_fd, work_buf, static_cast<int>(total - copied))
                      : plat_copy(in_fd, out_fd, work_buf, COPY_SIZE);
        if (got == 0)
            break;
        // A read error must not pass for the end: the copy would be short.
        if (got < 0)
            fail(ERR_OUT_WRITE);
        copied += got;
        progress_show(copied, total);
    }
    // A file that shrank, grew or was rewritten since the open gave a
    // short, a long or a mixed archive: a failure, not an "OK!". The
    // change time catches a rewrite whose modification time was set back.
    FileStamp after;
    if (!plat_stamp(in_fd, &after))
        fail(ERR_OUT_WRITE);
    if (!same_stamp(after, in_stamp) || copied != total)
        fail_input_changed();
    // Named only now that it is whole: a name that appeared meanwhile is
    // left as it is. And "OK!" only while the name holds what was written,
    // not after the file or its folder was removed or replaced.
    int named = plat_name_output(out_fd);
    if (named == 0)
        fail_name_taken();
    if (named < 0)
        fail(ERR_OUT_WRITE);
    if (!plat_output_in_place(out_fd, out_name))
        fail_output_moved();
    // Some systems report a write they could not complete only at the
    // close (NFS, a quota), so the archive is whole only if the close
    // succeeds.
    int fd = out_fd;
    out_fd = -1;
    if (!plat_close(fd))
        fail(ERR_OUT_WRITE);
    con_line("OK!");
}

// The proven LZH search, with the companion where there is one.
static int64_t find_lzh(Companion *arj)
{
    // The frame of a method mark, "-l", "-p" and so on with a '-' three
    // bytes on (the header check knows the methods), at offsets 2..6; and a
    // packed size (offsets 7..10) whose high byte the file's size allows:
    // where a body is dense with near-valid headers, most of them are
    // passed over by the search itself, at no cost to it.
    int64_t size = plat_file_size(in_fd);
    int high = size < 0 || size >> 24 > 0xFF ? 0xFF : static_cast<int>(size >> 24);
    const int any_method[] = {'-',     pat_range('l', 'p'), PAT_ANY, PAT_ANY, '-', PAT_ANY, PAT_ANY,
                              PAT_ANY, pat_range(0, high),  PAT_END};
    return find_header(any_method, 10, PROVE_LZH, INT64_MAX, arj);
}

int64_t find_proven_lzh()
{
    return find_lzh(nullptr);
}

int64_t find_proven_arj(int64_t before)
{
    return find_header(ARJ_HEADER, 4, PROVE_ARJ, before);
}

int64_t find_proven_lzh_and_arj(int64_t *arj)
{
    Companion c{{ARJ_HEADER, pattern_length(ARJ_HEADER), 4, PROVE_ARJ, INT64_MAX, -1, nullptr},
                0,
                -1,
                false};
    int64_t lzh = find_lzh(&c);
    *arj = c.found;
    return lzh;
}

void extract_at(int64_t header_start)
{
    copy_out(header_start);
}

void extract_lzh()
{
    copy_out(find_header(LZH_HEADER));
}

void extract_arj()
{
    copy_out(find_header(ARJ_HEADER));
}
