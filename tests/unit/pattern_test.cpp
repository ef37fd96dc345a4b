// SPDX-License-Identifier: MIT
// The matcher finds the first occurrence, also one that starts inside a
// partial match or at the byte that breaks one; any-byte positions; a state
// that carries a match across pieces.
#include "../../src/extract/pattern.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

static const int ARJ[] = {0x60, 0xEA, PAT_ANY, 0x00, pat_range(0x1E, 0x22), PAT_END};
static const int VERSION[] = {'L',     'Z',     'H',     0x20,    PAT_ANY, PAT_ANY,
                              PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY,
                              0x8F,    0x91,    0x8C,    0xC9,    0x20,    PAT_END};

struct ScanCase {
    const char *name;
    const int *pattern; // or null for the text pattern "-lh"
    std::vector<std::string> pieces;
    int piece; // where it completes, -1 for none
    int index;
};

static std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

static const ScanCase CASES[] = {
    {"any_byte_position", ARJ, {B({0x60, 0xEA, 0x2A, 0x00, 0x1E})}, 0, 4},
    {"fixed_byte_after_any", ARJ, {B({0x60, 0xEA, 0x2A, 0x01, 0x1E})}, -1, 0},
    {"breaking_byte_starts_anew", ARJ, {B({0x60, 0x60, 0xEA, 0x2A, 0x00, 0x1E})}, 0, 5},
    {"start_inside_a_partial_match", ARJ, {B({0x60, 0xEA, 0x60, 0xEA, 0x2A, 0x00, 0x1E})}, 0, 6},
    {"any_takes_a_would_be_start", ARJ, {B({0x60, 0xEA, 0x60, 0x00, 0x1E})}, 0, 4},
    {"high_bytes_compare_unsigned", ARJ, {B({0x00, 0x60, 0xEA, 0xFF, 0x00, 0x1E, 0x1E})}, 0, 5},
    // The range's ends, one inside, and the sizes just outside it, which
    // pass the place over to a later true header.
    {"range_lowest_30", ARJ, {B({0x60, 0xEA, 0x2A, 0x00, 0x1E})}, 0, 4},
    {"range_inside_32", ARJ, {B({0x60, 0xEA, 0x2A, 0x00, 0x20})}, 0, 4},
    {"range_highest_34", ARJ, {B({0x60, 0xEA, 0x29, 0x00, 0x22})}, 0, 4},
    {"range_below_29_passed_over",
     ARJ,
     {B({0x60, 0xEA, 0x2A, 0x00, 0x1D, 0x60, 0xEA, 0x2A, 0x00, 0x21})},
     0,
     9},
    {"range_above_35_passed_over",
     ARJ,
     {B({0x60, 0xEA, 0x2A, 0x00, 0x23, 0x60, 0xEA, 0x2A, 0x00, 0x1F})},
     0,
     9},
    {"range_split_across_pieces", ARJ, {B({0x60, 0xEA, 0x29, 0x00}), B({0x22})}, 1, 0},
    {"text_first_completion", nullptr, {"x-lh5-lh"}, 0, 3},
    {"text_dash_dash", nullptr, {"--lh"}, 0, 3},
    {"text_header_checksum_dash", nullptr, {"A--lh5-"}, 0, 4},
    {"text_overlapping_start", nullptr, {"-l-lh"}, 0, 4},
    {"text_overlap_across_pieces", nullptr, {"x-", "-lh"}, 1, 2},
    {"text_after_a_broken_match", nullptr, {"-x-lh"}, 0, 4},
    {"state_carried_across_pieces", nullptr, {"abc-l", "h5-"}, 1, 0},
    {"state_carried_through_a_piece", nullptr, {"-", "l", "", "h"}, 3, 0},
    {"state_carried_then_broken", nullptr, {"-l", "x-lh"}, 1, 3},
    {"text_no_match", nullptr, {"-l-l", "x-h", "l-x"}, -1, 0},
    {"version_with_zero_any_bytes",
     VERSION,
     {std::string("LZH ") + std::string(8, '\0') + B({0x8F, 0x91, 0x8C, 0xC9, 0x20})},
     0,
     16},
    {"version_after_an_extra_L",
     VERSION,
     {std::string("LLZH ") + std::string(8, 'L') + B({0x8F, 0x91, 0x8C, 0xC9, 0x20})},
     0,
     17},
    {"version_split_in_the_any_bytes",
     VERSION,
     {"LZH 1234", B({'5', '6', '7', '8', 0x8F, 0x91, 0x8C, 0xC9, 0x20, 'v'})},
     1,
     8},
};

class Scan : public ::testing::TestWithParam<ScanCase>
{
};

TEST_P(Scan, CompletesWhereExpected)
{
    const ScanCase &c = GetParam();
    uint64_t state = 0;
    int piece = -1;
    int index = 0;
    for (size_t p = 0; p < c.pieces.size() && piece < 0; p++) {
        const std::string &s = c.pieces[p];
        for (size_t i = 0; i < s.size(); i++) {
            uint8_t b = static_cast<uint8_t>(s[i]);
            bool done = c.pattern != nullptr ? match_step(c.pattern, state, b)
                                             : match_step("-lh", state, b);
            if (done) {
                piece = static_cast<int>(p);
                index = static_cast<int>(i);
                break;
            }
        }
    }
    EXPECT_EQ(piece, c.piece);
    if (c.piece >= 0) {
        EXPECT_EQ(index, c.index);
    }
}

INSTANTIATE_TEST_SUITE_P(, Scan, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<ScanCase> &i) { return i.param.name; });

// match_scan is the search loop over a buffer: it must agree with the
// single steps, state carried in and out.
TEST(MatchScan, AgreesWithSteps)
{
    static const int LZH[] = {'-', 'l', 'h', PAT_END};
    std::string data = "--l-lxh-l";
    uint64_t state = 0;
    EXPECT_EQ(match_scan(LZH, state, reinterpret_cast<const uint8_t *>(data.data()),
                         static_cast<int>(data.size())),
              -1);
    EXPECT_EQ(state, uint64_t{0b10}); // "-l" under way, no '-' last
    const uint8_t next[] = {'h'};
    EXPECT_EQ(match_scan(LZH, state, next, 1), 0);
}
