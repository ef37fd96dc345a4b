// SPDX-License-Identifier: MIT
// What kind of self-extractor the input is, and what its stub says.
#ifndef SFXTAIL_INSPECT_H
#define SFXTAIL_INSPECT_H

#include <cstdint>

// The kinds of stub detection tells apart; each value is the letter that
// names the kind.
// SFX_PROVEN_LZH: a stub of a kind told by its own mark, whose archive its
// headers prove; SFX_UNKNOWN_STUB: any other file, whose archive, LZH or
// ARJ, is looked for from the end of its executable image.
enum SfxType {
    SFX_NONE = 0,
    SFX_ARJ = 'A',
    SFX_LHA = 'L',
    SFX_LHA_WIN = 'l',
    SFX_PROVEN_LZH = 'h',
    SFX_UNKNOWN_STUB = 'u',
};

// Reads the first 96 bytes, prints the identification line (left open for
// SFX_LHA_WIN, not yet printed for SFX_UNKNOWN_STUB) and returns the kind.
// Leaves the input position where the archive search is to begin.
SfxType detect_sfx_type();

// The kinds that the LHA and RJSX marks do not tell (kinds.cpp), for a
// file that begins with "MZ" or not.
SfxType detect_other_kind(bool mz);
// The LHA stub of an earlier text ("LHa's SFX ", "LH's SFX "): its
// identification text at 36, as the DOS stub's, and its search start.
SfxType identify_earlier_lha();
// After SFX_UNKNOWN_STUB: the first archive whose headers prove it, LZH
// or ARJ, from the input position on, and its line; -1 for none.
int64_t find_behind_unknown_stub();

// Completes the open line with the Windows stub's version text, prints its
// Title and Run, and moves the input position to the stub's search start
// (for an unknown variant, "(unknow type)" and behind the variant mark).
void show_winsfx_info();

#endif
