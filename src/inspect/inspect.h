// SPDX-License-Identifier: MIT
// What kind of self-extractor the input is, and what its stub says.
#ifndef SFXTAIL_INSPECT_H
#define SFXTAIL_INSPECT_H

// The kinds of stub detection tells apart; each value is the letter that
// names the kind.
enum SfxType { SFX_NONE = 0, SFX_ARJ = 'A', SFX_LHA = 'L', SFX_LHA_WIN = 'l' };

// Reads the first 96 bytes, prints the identification line (left open for
// SFX_LHA_WIN) and returns the kind; no "MZ" ends the run with code 11.
// Leaves the input position where the archive search is to begin.
SfxType detect_sfx_type();

// Completes the open line with the Windows stub's version text, prints its
// Title and Run, and moves the input position to the stub's search start
// (for an unknown variant, "(unknow type)" and behind the variant mark).
void show_winsfx_info();

#endif
