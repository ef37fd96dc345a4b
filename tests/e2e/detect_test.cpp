// SPDX-License-Identifier: MIT
// Stub detection: where the signatures may stand, overlapping starts,
// the identification text, and the position the archive search starts at.
#include "../support/fixtures.h"
#include "cases.h"

static const std::string LHA_SIG = "LHA's SFX ";
static const std::string ARJ_HDR("\x60\xea\x2a\x00\x1e", 5);
// A Windows-style line whose stub variant is unknown (mark 0).
static std::string win_unknown(const std::string &id)
{
    return T("X.EXE is\n " + id + "(unknow type)\n");
}

static Case fails(std::string name, std::string input, std::string out)
{
    return {.name = std::move(name),
            .input = std::move(input),
            .args = {"X.EXE"},
            .out = std::move(out) + not_sfx(),
            .status = 11};
}

// An ARJ stub whose real header is at `header`, with a decoy header at
// `decoy` that the search must not reach.
static Case arj_from(std::string name, size_t rjsx, size_t decoy, size_t header)
{
    std::string img = at(at(mz(160), rjsx, "RJSX"), header, ARJ_HDR + "archive");
    if (decoy != 0)
        img = at(img, decoy, ARJ_HDR);
    return {.name = std::move(name),
            .input = img,
            .args = {"X.EXE"},
            .out = T(ARJ_LINE + "X.ARJ OK!\n"),
            .out_file = "X.ARJ",
            .tail_from = static_cast<long long>(header)};
}

static const Case DETECT[] = {
    // Inputs that are no executable, or too short to hold a signature.
    fails("empty_input", "", ""),
    fails("one_byte", "M", ""),
    fails("two_bytes_mz", "MZ", ""),
    fails("mz_reversed", at(zeros(100), 0, "ZM") + LHA_SIG, ""),
    fails("sixteen_bytes", mz(16), ""),
    fails("signature_in_first_sixteen_bytes", at(mz(100), 2, "RJSX" + LHA_SIG), ""),

    // The LHA signature and the identification text at 36.
    fails("dos_stub", dos_stub(), T("X.EXE is " + std::string(DOS_ID_TEXT))),
    fails("windows_text_is_the_signature", at(mz(600), 36, LHA_SIG), win_unknown(LHA_SIG)),
    fails("signature_at_60_text_empty", at(mz(128), 60, LHA_SIG), win_unknown("")),
    fails("signature_ending_at_95", at(mz(128), 86, LHA_SIG), win_unknown("")),
    fails("signature_ending_at_96_unseen", at(mz(128), 87, LHA_SIG), ""),
    fails("text_of_50_bytes_without_nul", at(at(mz(200), 36, LHA_SIG), 46, std::string(154, 'v')),
          T("X.EXE is " + LHA_SIG + std::string(40, 'v'))),
    fails("text_cut_by_end_of_input", at(mz(36), 36, "LHA's SFX 1.0"), T("X.EXE is LHA's SFX 1.0")),
    fails("text_of_10_bytes_at_end_of_input", at(mz(36), 36, LHA_SIG), win_unknown(LHA_SIG)),
    fails("text_with_line_feed", at(mz(128), 36, "LHA's SFX 2.0\ntext"),
          T("X.EXE is LHA's SFX 2.0\ntext")),

    // Every byte may start a signature, also one that breaks a partial
    // match or stands inside one.
    fails("one_extra_L_found", at(mz(128), 40, "L" + LHA_SIG), win_unknown("")),
    fails("two_extra_L_found", at(mz(128), 36, "LL" + LHA_SIG + "2.0"),
          T("X.EXE is LL" + LHA_SIG + "2.0")),
    fails("own_first_bytes_found", at(mz(128), 36, "LHA's" + LHA_SIG + "1.0"),
          T("X.EXE is LHA's" + LHA_SIG + "1.0")),
    fails("one_extra_R_found", at(mz(128), 40, "RRJSX"), T(ARJ_LINE)),
    fails("two_extra_R_found", at(mz(128), 40, "RRRJSX"), T(ARJ_LINE)),
    fails("own_first_bytes_of_mark_found", at(mz(128), 40, "RJRJSX"), T(ARJ_LINE)),

    // The ARJ mark, and the end of its piece as the search start.
    arj_from("arj_mark_at_28_search_from_32", 28, 20, 32),
    arj_from("arj_mark_across_pieces_search_from_48", 30, 40, 48),
    arj_from("arj_mark_at_92_search_from_96", 92, 80, 96),
    fails("arj_mark_at_14_unseen", at(mz(128), 14, "RJSX"), ""),
    fails("arj_mark_past_95_unseen", at(mz(128), 94, "RJSX"), ""),
    fails("arj_mark_at_end_of_short_input", at(mz(28), 28, "RJSX"), T(ARJ_LINE)),
    // Only the bytes a read returned are stepped: the 4-byte last piece
    // must not be completed by the stale "SX" of the piece before it.
    fails("stale_bytes_not_stepped", at(at(mz(36), 20, "SX"), 34, "RJ"), ""),

    // Both signatures: the one completed at the earlier byte wins.
    fails("arj_before_lha", at(at(mz(128), 20, "RJSX"), 36, LHA_SIG + "2.0"), T(ARJ_LINE)),
    fails("lha_before_arj", at(mz(128), 16, LHA_SIG + "RJSX"), win_unknown("")),

    // The DOS stub's search begins at 86, the end of the text's read: a
    // mark from 85 on is not seen, one from 86 on is.
    {.name = "dos_mark_at_85_unseen",
     .input = at(at(dos_stub(200), 85, "-lh"), 120, "-lh5-data"),
     .args = {"X.EXE"},
     .out = T("X.EXE is " + std::string(DOS_ID_TEXT) + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = 118},
    {.name = "dos_search_from_86",
     .input = at(at(dos_stub(200), 85, "-lh"), 86, "-lh5-data"),
     .args = {"X.EXE"},
     .out = T("X.EXE is " + std::string(DOS_ID_TEXT) + "X.LZH OK!\n"),
     .out_file = "X.LZH",
     .tail_from = 84},
};

CASE_TABLE(Detect, DETECT);
