// SPDX-License-Identifier: MIT
// match_scan skips whole blocks that cannot hold a match and steps only
// the rest; it must find exactly what stepping every byte with match_step
// finds, and both must find what a plain reference finds: a completion at
// every byte where the whole pattern ends, and at every piece end the state
// that the bytes so far give. All search the same streams, cut into the
// same random pieces.
#include "../../src/extract/pattern.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

using namespace std::literals;

static const int LZH[] = {'-', 'l', 'h', PAT_END};
static const int ARJ[] = {0x60, 0xEA, PAT_ANY, 0x00, pat_range(0x1E, 0x22), PAT_END};
static const int VERSION[] = {'L',     'Z',     'H',     0x20,    PAT_ANY, PAT_ANY,
                              PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY, PAT_ANY,
                              0x8F,    0x91,    0x8C,    0xC9,    0x20,    PAT_END};
// The ARJ header as the search has it, with two ranges; and the frame of a
// method mark with a packed size's high byte, as the proven LZH search
// has it: two exact elements and two ranges, all four in the skip.
static const int ARJ_LONG[] = {0x60,   0xEA, PAT_ANY, pat_range(0x00, 0x0A), pat_range(0x1E, 0x22),
                               PAT_END};
static const int LZH_FRAME[] = {
    '-',     pat_range('l', 'p'), PAT_ANY, PAT_ANY, '-', PAT_ANY, PAT_ANY,
    PAT_ANY, pat_range(0, 0x20),  PAT_END};
// No search starts with an any-byte, but match_scan must not skip then.
static const int ANY_FIRST[] = {PAT_ANY, 'l', 'h', PAT_END};
// A range where the skips pick their first candidates ('-' lies in it), and
// ranges alone, which leave the skips no exact element to pick.
static const int RANGE_FIRST[] = {pat_range('+', '-'), 'l', 'h', PAT_END};
static const int RANGES_ONLY[] = {pat_range('-', '.'), pat_range('h', 'l'), PAT_END};

struct Pattern {
    const char *name;
    const int *elements;
};
static const Pattern PATTERNS[] = {{"lzh", LZH},
                                   {"arj", ARJ},
                                   {"arj_long", ARJ_LONG},
                                   {"lzh_frame", LZH_FRAME},
                                   {"version", VERSION},
                                   {"any_first", ANY_FIRST},
                                   {"range_first", RANGE_FIRST},
                                   {"ranges_only", RANGES_ONLY}};

typedef int (*ScanFn)(const int *, uint64_t &, const uint8_t *, int);

static int step_each(const int *pattern, uint64_t &state, const uint8_t *buf, int len)
{
    for (int i = 0; i < len; i++) {
        if (match_step(pattern, state, buf[i]))
            return i;
    }
    return -1;
}

// The search with each block skip pinned (built from the same source).
int match_scan_plain(const int *, uint64_t &, const uint8_t *, int);
int match_scan_sse2(const int *, uint64_t &, const uint8_t *, int);
int match_scan_avx2(const int *, uint64_t &, const uint8_t *, int);

static bool always()
{
    return true;
}

static bool avx2_here()
{
#if defined(__x86_64__)
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

struct Search {
    const char *name;
    ScanFn scan;
    bool (*runs_here)();
};
static const Search SEARCHES[] = {
    {"match_step", step_each, always},         {"match_scan", match_scan, always},
    {"skip_plain", match_scan_plain, always},  {"skip_sse2", match_scan_sse2, always},
    {"skip_avx2", match_scan_avx2, avx2_here},
};

// One call's outcome: the completing byte's position in the stream (-1 at
// a piece end) and the state after it.
struct Event {
    int64_t at;
    uint64_t state;
};

static std::string show(const std::vector<Event> &log, size_t i)
{
    if (i >= log.size())
        return "(none)";
    return "at " + std::to_string(log[i].at) + " state " + std::to_string(log[i].state);
}

// Searches the whole stream piece by piece, going on after each completion
// with the rest of its piece, so that every completion is compared and not
// only the first.
static std::vector<Event> search(ScanFn scan, const int *pattern, const std::string &data,
                                 const std::vector<int> &sizes)
{
    std::vector<Event> log;
    uint64_t state = 0;
    size_t start = 0;
    for (int size : sizes) {
        // Each piece in its own allocation of its exact size, so that a read
        // past its end shows under a sanitizer.
        std::vector<uint8_t> piece(data.begin() + static_cast<std::ptrdiff_t>(start),
                                   data.begin() + static_cast<std::ptrdiff_t>(start) + size);
        int from = 0;
        for (;;) {
            int at = scan(pattern, state, piece.data() + from, size - from);
            if (at < 0) {
                log.push_back({-1, state});
                break;
            }
            from += at + 1;
            log.push_back({static_cast<int64_t>(start) + from - 1, state});
        }
        start += static_cast<size_t>(size);
    }
    return log;
}

static int length(const int *pattern)
{
    int n = 0;
    while (pattern[n] != PAT_END)
        n++;
    return n;
}

// The ends of a range element, found by what pat_range makes of them.
static std::pair<int, int> range_of(int e)
{
    for (int lo = 0; lo < 256; lo++) {
        for (int hi = lo; hi < 256; hi++) {
            if (pat_range(lo, hi) == e)
                return {lo, hi};
        }
    }
    ADD_FAILURE() << "not a range element: " << e;
    return {1, 0};
}

static bool fits(int e, uint8_t b)
{
    if (e == PAT_ANY)
        return true;
    if (e < PAT_ANY)
        return e == b;
    static std::map<int, std::pair<int, int>> known;
    auto [it, added] = known.emplace(e, std::pair<int, int>{});
    if (added)
        it->second = range_of(e);
    return it->second.first <= b && b <= it->second.second;
}

// Does the pattern's first n elements match the n bytes ending at end?
static bool ends_at(const int *pattern, int n, const std::string &data, int64_t end)
{
    if (end + 1 < n)
        return false;
    for (int k = 0; k < n; k++) {
        if (!fits(pattern[k], static_cast<uint8_t>(data[static_cast<size_t>(end + 1 - n + k)])))
            return false;
    }
    return true;
}

static uint64_t state_at(const int *pattern, const std::string &data, int64_t end)
{
    uint64_t state = 0;
    for (int k = 0; k < length(pattern); k++)
        state |= static_cast<uint64_t>(ends_at(pattern, k + 1, data, end)) << k;
    return state;
}

// The same events, from comparing the pattern at every position.
static std::vector<Event> reference(const int *pattern, const std::string &data,
                                    const std::vector<int> &sizes)
{
    std::vector<Event> log;
    int len = length(pattern);
    int64_t pos = 0;
    for (int size : sizes) {
        for (int64_t end = pos + size; pos < end; pos++) {
            if (ends_at(pattern, len, data, pos))
                log.push_back({pos, state_at(pattern, data, pos)});
        }
        log.push_back({-1, state_at(pattern, data, pos - 1)});
    }
    return log;
}

// Streams are strings of fragments drawn with these weights.
struct Kind {
    const char *name;
    int prefix; // the start of some pattern, cut at a random length
    int repeat; // a pattern's first one to three bytes, repeated
    int random; // one random byte, from the alphabet when there is one
    int zeros;  // a run of zeros of 0..max_zeros bytes
    int max_zeros;
    bool completes; // the stream must hold completions and carried states
    std::string_view alphabet = {};
    int max_repeat = 64;
};
static const Kind KINDS[] = {
    {"random_bytes", 0, 0, 1, 0, 0, false},
    {"dense_fragments", 8, 2, 2, 1, 16, true},
    {"repeated_starts", 2, 8, 1, 0, 0, true},
    {"sparse_in_zeros", 4, 1, 0, 2, 8192, true},
    // Near misses everywhere: the bytes of the patterns in random order.
    {"dash_heavy", 1, 1, 16, 0, 0, true, "--lh5"sv},
    // Every first header size from one below the range to one above.
    {"arj_heavy", 1, 1, 16, 0, 0, true, "\x60\x60\xea\x00\x1d\x1e\x20\x22\x23"sv},
    {"version_heavy", 1, 1, 16, 0, 0, true, "LZH \x8f\x91\x8c\xc9"sv},
    // Runs of a first element, or of "-l", "--lh", "60 60 EA ...", long
    // enough to fill whole blocks of the skip.
    {"long_runs", 8, 8, 1, 0, 0, true, {}, 4096},
};

// A pattern with its any-bytes filled, often by a byte that could start
// a match, so that "any takes a would-be start" is exercised; its ranges
// mostly by a byte inside, else by one just outside, a near miss.
static std::string realise(const int *pattern, std::mt19937 &rng)
{
    static const uint8_t STARTS[] = {'-', 0x60, 'L', 0x00};
    std::string s;
    for (int i = 0; pattern[i] != PAT_END; i++) {
        int e = pattern[i];
        if (e == PAT_ANY) {
            e = rng() % 2 ? STARTS[rng() % 4] : static_cast<int>(rng() % 256);
        } else if (e > PAT_END) {
            auto [lo, hi] = range_of(e);
            unsigned width = static_cast<unsigned>(hi - lo + 1);
            e = rng() % 4 != 0 ? lo + static_cast<int>(rng() % width)
                               : (rng() % 2 != 0 ? lo - 1 : hi + 1);
        }
        s += static_cast<char>(e);
    }
    return s;
}

static std::string stream(const Kind &k, size_t len, std::mt19937 &rng)
{
    static const int *const SOURCES[] = {LZH, ARJ, VERSION, ARJ_LONG, LZH_FRAME};
    std::string s;
    int total = k.prefix + k.repeat + k.random + k.zeros;
    while (s.size() < len) {
        int pick = static_cast<int>(rng() % static_cast<unsigned>(total));
        if ((pick -= k.prefix) < 0) {
            std::string r = realise(SOURCES[rng() % 5], rng);
            s += r.substr(0, 1 + rng() % r.size());
        } else if ((pick -= k.repeat) < 0) {
            std::string unit = realise(SOURCES[rng() % 5], rng).substr(0, 1 + rng() % 3);
            for (unsigned n = 1 + rng() % static_cast<unsigned>(k.max_repeat); n > 0; n--)
                s += unit;
        } else if ((pick -= k.random) < 0) {
            size_t n = k.alphabet.size();
            s += n > 0 ? k.alphabet[rng() % n] : static_cast<char>(rng() % 256);
        } else {
            s.append(rng() % static_cast<unsigned>(k.max_zeros + 1), '\0');
        }
    }
    s.resize(len);
    return s;
}

// Piece sizes 1..max that cover len. Small ones make matches straddle
// piece ends often; up to 20480 they are what the tool's reads return.
static std::vector<int> piece_sizes(size_t len, int max, std::mt19937 &rng)
{
    std::vector<int> sizes;
    size_t left = len;
    while (left > 0) {
        size_t size = std::min(left, 1 + rng() % static_cast<unsigned>(max));
        sizes.push_back(static_cast<int>(size));
        left -= size;
    }
    return sizes;
}

// Each seed's stream with pieces of its own largest size.
struct Seed {
    uint32_t seed;
    int max_piece;
};
static const Seed SEEDS[] = {{1, 16}, {2, 512}, {3, 20480}, {4, 20480}};

static void PrintTo(const Kind &k, std::ostream *os)
{
    *os << k.name;
}

class MatchScanDiff : public ::testing::TestWithParam<Kind>
{
};

TEST_P(MatchScanDiff, FindsWhatIsThere)
{
    const Kind &k = GetParam();
    const size_t npat = sizeof PATTERNS / sizeof PATTERNS[0];
    int completions[npat] = {};
    int carried[npat] = {};
    for (const Seed &run : SEEDS) {
        std::mt19937 rng(run.seed);
        std::string data = stream(k, 256 * 1024, rng);
        std::vector<int> sizes = piece_sizes(data.size(), run.max_piece, rng);
        for (size_t p = 0; p < npat; p++) {
            SCOPED_TRACE(std::string(PATTERNS[p].name) + ", seed " + std::to_string(run.seed));
            std::vector<Event> want = reference(PATTERNS[p].elements, data, sizes);
            for (const Search &fn : SEARCHES) {
                if (!fn.runs_here())
                    continue;
                SCOPED_TRACE(fn.name);
                std::vector<Event> got = search(fn.scan, PATTERNS[p].elements, data, sizes);
                size_t n = std::min(want.size(), got.size());
                size_t i = 0;
                while (i < n && want[i].at == got[i].at && want[i].state == got[i].state)
                    i++;
                ASSERT_EQ(i, want.size()) << "first difference at event " << i << ": reference "
                                          << show(want, i) << ", search " << show(got, i);
                ASSERT_EQ(got.size(), want.size());
            }
            for (const Event &e : want) {
                completions[p] += e.at >= 0;
                carried[p] += e.at < 0 && e.state != 0;
            }
        }
    }
    // Without completions and states carried into a next piece the
    // comparison would prove little.
    for (size_t p = 0; p < npat; p++) {
        if (k.completes && PATTERNS[p].elements != ANY_FIRST) {
            EXPECT_GT(completions[p], 0) << PATTERNS[p].name;
            EXPECT_GT(carried[p], 0) << PATTERNS[p].name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, MatchScanDiff, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind> &i) { return i.param.name; });

// match_find with an accept that refuses: every match wholly inside the
// buffer is offered once, in order, and the one it takes is returned.
int match_find_plain(const int *, const uint8_t *, int, MatchAccept, void *);
int match_find_sse2(const int *, const uint8_t *, int, MatchAccept, void *);
int match_find_avx2(const int *, const uint8_t *, int, MatchAccept, void *);

typedef int (*FindFn)(const int *, const uint8_t *, int, MatchAccept, void *);
struct Finder {
    const char *name;
    FindFn find;
    bool (*runs_here)();
};
static const Finder FINDERS[] = {{"match_find", match_find, always},
                                 {"skip_plain", match_find_plain, always},
                                 {"skip_sse2", match_find_sse2, always},
                                 {"skip_avx2", match_find_avx2, avx2_here}};

// Records what is offered; takes the offer numbered `take` (from 0).
struct Offers {
    std::vector<int> seen;
    size_t take;
};

static bool note_offer(int start, void *ctx)
{
    Offers *o = static_cast<Offers *>(ctx);
    o->seen.push_back(start);
    return o->seen.size() - 1 == o->take;
}

class MatchFindOffers : public ::testing::TestWithParam<Kind>
{
};

TEST_P(MatchFindOffers, EachMatchOnceInOrder)
{
    const Kind &k = GetParam();
    std::mt19937 rng(7);
    std::string data = stream(k, 64 * 1024, rng);
    // Pieces of every size around the skip's 64-byte blocks, and bigger.
    std::vector<int> sizes = piece_sizes(data.size(), 200, rng);
    std::vector<int> big = piece_sizes(data.size(), 20480, rng);
    sizes.insert(sizes.end(), big.begin(), big.end());
    for (const Pattern &p : PATTERNS) {
        SCOPED_TRACE(p.name);
        int len = length(p.elements);
        size_t start = 0;
        for (int size : sizes) {
            if (start + static_cast<size_t>(size) > data.size())
                start = 0;
            std::vector<uint8_t> piece(data.begin() + static_cast<std::ptrdiff_t>(start),
                                       data.begin() + static_cast<std::ptrdiff_t>(start) + size);
            std::string text(piece.begin(), piece.end());
            std::vector<int> want;
            for (int s = 0; s + len <= size; s++) {
                if (ends_at(p.elements, len, text, s + len - 1))
                    want.push_back(s);
            }
            for (const Finder &f : FINDERS) {
                if (!f.runs_here())
                    continue;
                SCOPED_TRACE(f.name);
                Offers all{{}, SIZE_MAX};
                ASSERT_EQ(f.find(p.elements, piece.data(), size, note_offer, &all), -1);
                ASSERT_EQ(all.seen, want) << "piece at " << start << " of " << size;
                if (want.empty())
                    continue;
                ASSERT_EQ(f.find(p.elements, piece.data(), size, nullptr, nullptr), want[0]);
                Offers some{{}, want.size() / 2};
                ASSERT_EQ(f.find(p.elements, piece.data(), size, note_offer, &some),
                          want[want.size() / 2]);
            }
            start += static_cast<size_t>(size);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(, MatchFindOffers, ::testing::ValuesIn(KINDS),
                         [](const ::testing::TestParamInfo<Kind> &i) { return i.param.name; });
