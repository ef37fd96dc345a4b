// SPDX-License-Identifier: MIT
#include "../driver/console.h"
#include "../driver/messages.h"
#include "../driver/state.h"
#include "../extract/pattern.h"
#include "inspect.h"
#include "stub_read.h"

#include <cstring>

static const char LHA_SIGNATURE[] = "LHA's SFX ";
static const char ARJ_SIGNATURE[] = "RJSX";

// The signatures are looked for in 16..SCAN_END, read in pieces of PIECE.
// The DOS stub's archive search starts behind its identification text.
enum {
    PIECE = 16,
    SCAN_END = 96,
    ID_OFFSET = 36,
    ID_SIZE = 50,
    DOS_SEARCH_START = ID_OFFSET + ID_SIZE,
};

// The identification text at 36: up to its NUL, or the last byte the
// read returned.
static void read_id_text(char *text)
{
    uint8_t scan[ID_SIZE];
    int got = stub_read_at(ID_OFFSET, scan, ID_SIZE);
    int len = 0;
    while (len < got && scan[len] != 0) {
        text[len] = static_cast<char>(scan[len]);
        len++;
    }
    text[len] = '\0';
}

// The identification text decides the stub's style: the DOS stub's is
// longer than the signature, the Windows stub's is not.
static SfxType identify_lha()
{
    char text[ID_SIZE + 1];
    read_id_text(text);
    if (strlen(text) > sizeof LHA_SIGNATURE - 1) {
        con_name("%s is %s", in_name, text);
        // A real stub's text ends in CR LF; one that does not must not run
        // into the next line.
        con_end_line();
        stub_seek(DOS_SEARCH_START);
        return SFX_LHA;
    }
    con_name("%s is\n %s", in_name, text);
    return SFX_LHA_WIN;
}

SfxType identify_earlier_lha()
{
    char text[ID_SIZE + 1];
    read_id_text(text);
    con_name("%s is %s", in_name, text);
    stub_seek(DOS_SEARCH_START);
    return SFX_PROVEN_LZH;
}

SfxType detect_sfx_type()
{
    uint8_t scan[PIECE];
    int got = stub_read_at(0, scan, PIECE);
    if (got < 2 || scan[0] != 'M' || scan[1] != 'Z')
        return detect_other_kind(false);

    // Offsets 16..95 in 16-byte pieces; the states carry across pieces.
    uint64_t lha_state = 0;
    uint64_t arj_state = 0;
    int64_t pos = got;
    for (;;) {
        got = stub_read(scan, PIECE);
        if (got == 0)
            return detect_other_kind(true);
        pos += got;
        for (int i = 0; i < got; i++) {
            if (match_step(LHA_SIGNATURE, lha_state, scan[i]))
                return identify_lha();
            if (match_step(ARJ_SIGNATURE, arj_state, scan[i])) {
                con_name("%s is ARJ's SFX\n", in_name);
                // The search starts at the end of the piece the mark
                // completed in.
                stub_seek(pos);
                return SFX_ARJ;
            }
        }
        // Another piece would run past the scan's end.
        if (pos + PIECE > SCAN_END)
            return detect_other_kind(true);
    }
}
