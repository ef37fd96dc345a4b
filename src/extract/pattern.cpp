// SPDX-License-Identifier: MIT
#include "pattern.h"

#include <cstddef>
#include <cstring>

// The block skip takes the widest vectors the processor has: AVX2 where it
// runs (chosen at run time; GCC and clang on x86-64), else SSE2, which
// every x86-64 has, else plain memchr. SFXTAIL_SKIP pins one of them
// (1 plain, 2 SSE2, 3 AVX2) for the tests, which cover each.
#ifndef SFXTAIL_SKIP
#define SFXTAIL_SKIP 0
#endif
#if defined(__SSE2__) && (SFXTAIL_SKIP == 0 || SFXTAIL_SKIP >= 2)
#define SKIP_SSE2 1
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) &&                            \
    (SFXTAIL_SKIP == 0 || SFXTAIL_SKIP == 3)
#define SKIP_AVX2 1
#include <immintrin.h>
#endif

static int element(const int *pattern, int i)
{
    return pattern[i];
}

static int element(const char *pattern, int i)
{
    uint8_t c = static_cast<uint8_t>(pattern[i]);
    return c == 0 ? static_cast<int>(PAT_END) : c;
}

// Whether element e (a byte value, PAT_ANY or a range) takes byte b.
static bool takes(int e, uint8_t b)
{
    if (e < PAT_ANY)
        return e == b;
    if (e == PAT_ANY)
        return true;
    return b >= (e >> 8 & 0xFF) && b <= (e & 0xFF);
}

template <typename Pattern>
static bool step(Pattern pattern, uint64_t &state, uint8_t byte)
{
    // Bit k of the mask: element k takes this byte.
    uint64_t mask = 0;
    int k = 0;
    for (; element(pattern, k) != PAT_END; k++) {
        if (takes(element(pattern, k), byte))
            mask |= uint64_t{1} << k;
    }
    state = (state << 1 | 1) & mask;
    return k == 0 || (state >> (k - 1) & 1) != 0;
}

bool match_step(const int *pattern, uint64_t &state, uint8_t byte)
{
    return step(pattern, state, byte);
}

bool match_step(const char *pattern, uint64_t &state, uint8_t byte)
{
    return step(pattern, state, byte);
}

static int length(const int *pattern)
{
    int n = 0;
    while (pattern[n] != PAT_END)
        n++;
    return n;
}

static bool matches_at(const int *pattern, int len, const uint8_t *at)
{
    for (int k = 0; k < len; k++) {
        if (!takes(pattern[k], at[k]))
            return false;
    }
    return true;
}

// The first start in [from, last] at which the whole pattern matches and
// that accept takes, or -1: memchr to each place where the first exact
// element fits.
static int find_plain(const int *pattern, int len, const uint8_t *buf, int from, int last,
                      MatchAccept accept, void *ctx)
{
    int fixed = 0;
    while (fixed < len && pattern[fixed] >= PAT_ANY)
        fixed++;
    for (int s = from; s <= last; s++) {
        if (fixed < len) {
            // Any-bytes and ranges only before it: every start is tried
            // where there is no exact element.
            const void *hit =
                memchr(buf + s + fixed, pattern[fixed], static_cast<size_t>(last - s) + 1);
            if (hit == nullptr)
                return -1;
            s = static_cast<int>(static_cast<const uint8_t *>(hit) - buf) - fixed;
        }
        if (matches_at(pattern, len, buf + s) && (accept == nullptr || accept(s, ctx)))
            return s;
    }
    return -1;
}

#if defined(SKIP_SSE2) || defined(SKIP_AVX2)
// The elements that pick a block's candidates: up to four, the exact ones
// first, then ranges for the places left (at most two). A pattern with
// only two exact bytes and no range has its first taken again as the
// third, which changes nothing. Further elements are left to the
// confirmation. The kinds, by what the third and fourth places hold:
enum {
    FOURTH_NONE,  // three exact, no fourth
    FOURTH_EXACT, // four exact
    FOURTH_RANGE, // three exact, a range
    TWO_RANGES,   // two exact, two ranges
    PAIR_RANGE,   // two exact, a range fourth, no third
};

// A range lo..hi is tested with a subtraction and one signed compare:
// b - (lo + 128) wraps to -128 + (b - lo), which lies below the limit
// -127 + (hi - lo) just for the bytes of the range. want[] holds each
// place's byte, for a range its bias.
struct Pick {
    int kind; // -1 where the pattern has fewer than two exact elements
    int offset[4];
    char want[4];
    char limit[4];
    // Every element that is not an any-byte is among the picked ones, so
    // that a candidate is a match with no confirmation.
    bool whole;
};

static void pick_range(Pick &p, int slot, int k, int e)
{
    int lo = e >> 8 & 0xFF;
    p.offset[slot] = k;
    p.want[slot] = static_cast<char>((lo + 128) & 0xFF);
    p.limit[slot] = static_cast<char>(-127 + (e & 0xFF) - lo);
}

static int width(int range)
{
    return (range & 0xFF) - (range >> 8 & 0xFF);
}

// The narrowest range element other than the one at `not_k`, or -1.
static int narrowest_range(const int *pattern, int len, int not_k)
{
    int best = -1;
    for (int k = 0; k < len; k++) {
        if (pattern[k] > PAT_END && k != not_k &&
            (best < 0 || width(pattern[k]) < width(pattern[best])))
            best = k;
    }
    return best;
}

// lean: one range at most beside two exact elements, which costs the skip
// less per block. A search that confirms each match itself (match_scan)
// takes it; one whose matches each cost a header check to refuse takes the
// second range too, which passes fewer of them.
static Pick pick_elements(const int *pattern, int len, bool lean)
{
    Pick p{};
    int exact = 0;
    int others = 0; // neither an any-byte nor picked
    for (int k = 0; k < len; k++) {
        if (pattern[k] < PAT_ANY && exact < 4)
            p.offset[exact++] = k;
        else if (pattern[k] != PAT_ANY)
            others++;
    }
    if (exact < 2) {
        p.kind = -1;
        return p;
    }
    // The ranges in the places the exact ones leave, two after two exact
    // ones, one after three: the narrowest, which pass the fewest bytes.
    int room = exact == 2 ? (lean ? 1 : 2) : (exact == 3 ? 1 : 0);
    int ranges = 0;
    for (int taken = -1; ranges < room; ranges++) {
        taken = narrowest_range(pattern, len, taken);
        if (taken < 0)
            break;
        pick_range(p, exact + ranges, taken, pattern[taken]);
        others--;
    }
    if (exact == 2 && ranges == 1) {
        // Two exact and a range: the range fourth, nothing third.
        p.offset[3] = p.offset[2];
        p.want[3] = p.want[2];
        p.limit[3] = p.limit[2];
    } else if (exact == 2 && ranges == 0) {
        // Two exact alone: the first again as the third.
        p.offset[2] = p.offset[0];
        exact = 3;
    }
    for (int i = 0; i < exact; i++)
        p.want[i] = static_cast<char>(pattern[p.offset[i]]);
    static const int KIND_OF_THREE[] = {FOURTH_NONE, FOURTH_RANGE};
    static const int KIND_OF_TWO[] = {FOURTH_NONE, PAIR_RANGE, TWO_RANGES};
    p.kind = exact == 4 ? FOURTH_EXACT : (exact == 3 ? KIND_OF_THREE[ranges] : KIND_OF_TWO[ranges]);
    p.whole = others == 0;
    return p;
}

// Candidates go to the caller in batches: confirming each one inside the
// vector loop would spill its registers around every call, which costs
// more than the loop itself where candidates are dense (a body of
// near-valid headers). CANDIDATES leaves room for one more block's 64.
enum { CANDIDATES = 256 };

// Appends the starts in bits (bit i: from + i) to cand[n...]; the new count.
static int add_candidates(int *cand, int n, int from, uint64_t bits)
{
    for (; bits != 0; bits &= bits - 1)
        cand[n++] = from + __builtin_ctzll(bits);
    return n;
}
#endif

#if defined(SKIP_SSE2)
static __m128i load16(const uint8_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Where each of the 16 starts at p has the byte of an exact place, or one
// of a range's.
static __m128i exact16(const uint8_t *p, int offset, __m128i want)
{
    return _mm_cmpeq_epi8(load16(p + offset), want);
}

static __m128i range16(const uint8_t *p, int offset, __m128i bias, __m128i limit)
{
    return _mm_cmpgt_epi8(limit, _mm_sub_epi8(load16(p + offset), bias));
}

// 64 starts at a time. Every block costs the same few compares whatever it
// holds: all the picked elements are tested for all 64 starts, and the one
// branch is taken only where they all match. For the header patterns they
// are every element that is not an any-byte, so that is a true match: the
// branch is never mispredicted, and no body slows the search down.
template <int KIND>
static int find_sse2(const uint8_t *buf, int &start, int last, const Pick &pick, int *cand,
                     bool first_only)
{
    // Copies the compiler need not read again after each store to start.
    int offset[4] = {pick.offset[0], pick.offset[1], pick.offset[2], pick.offset[3]};
    int from = start;
    int n = 0;
    __m128i want[4];
    __m128i limit[4];
    for (int i = 0; i < 4; i++) {
        want[i] = _mm_set1_epi8(pick.want[i]);
        limit[i] = _mm_set1_epi8(pick.limit[i]);
    }
    // s + 63 <= last keeps every load inside the buffer: the last byte
    // read is at most buf[last + len - 1].
    for (; from + 63 <= last; from += 64) {
        const uint8_t *p = buf + from;
        __m128i hits[4];
        for (ptrdiff_t q = 0; q < 4; q++) {
            const uint8_t *at = p + 16 * q;
            __m128i h =
                _mm_and_si128(exact16(at, offset[0], want[0]), exact16(at, offset[1], want[1]));
            if (KIND == TWO_RANGES)
                h = _mm_and_si128(h, range16(at, offset[2], want[2], limit[2]));
            else if (KIND != PAIR_RANGE)
                h = _mm_and_si128(h, exact16(at, offset[2], want[2]));
            if (KIND == FOURTH_EXACT)
                h = _mm_and_si128(h, exact16(at, offset[3], want[3]));
            if (KIND == FOURTH_RANGE || KIND == TWO_RANGES || KIND == PAIR_RANGE)
                h = _mm_and_si128(h, range16(at, offset[3], want[3], limit[3]));
            hits[q] = h;
        }
        __m128i any = _mm_or_si128(_mm_or_si128(hits[0], hits[1]), _mm_or_si128(hits[2], hits[3]));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        uint64_t bits = 0;
        for (ptrdiff_t q = 0; q < 4; q++)
            bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits[q])))
                    << (16 * q);
        n = add_candidates(cand, n, from, bits);
        if (first_only || n > CANDIDATES - 64) {
            from += 64;
            break;
        }
    }
    start = from;
    return n;
}
#endif

#if defined(SKIP_AVX2)
// The same with 32-byte vectors.
template <int KIND>
__attribute__((target("avx2"))) static int find_avx2(const uint8_t *buf, int &start, int last,
                                                     const Pick &pick, int *cand, bool first_only)
{
    int offset[4] = {pick.offset[0], pick.offset[1], pick.offset[2], pick.offset[3]};
    int from = start;
    int n = 0;
    __m256i want[4];
    __m256i limit[4];
    for (int i = 0; i < 4; i++) {
        want[i] = _mm256_set1_epi8(pick.want[i]);
        limit[i] = _mm256_set1_epi8(pick.limit[i]);
    }
    auto load32 = [&](const uint8_t *at, int i) __attribute__((target("avx2")))
    {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + offset[i]));
    };
    auto exact32 = [&](const uint8_t *at, int i) __attribute__((target("avx2")))
    {
        return _mm256_cmpeq_epi8(load32(at, i), want[i]);
    };
    auto range32 = [&](const uint8_t *at, int i) __attribute__((target("avx2")))
    {
        return _mm256_cmpgt_epi8(limit[i], _mm256_sub_epi8(load32(at, i), want[i]));
    };
    auto all32 = [&](const uint8_t *at) __attribute__((target("avx2")))
    {
        __m256i h = _mm256_and_si256(exact32(at, 0), exact32(at, 1));
        if (KIND != PAIR_RANGE)
            h = _mm256_and_si256(h, KIND == TWO_RANGES ? range32(at, 2) : exact32(at, 2));
        if (KIND == FOURTH_EXACT)
            h = _mm256_and_si256(h, exact32(at, 3));
        if (KIND == FOURTH_RANGE || KIND == TWO_RANGES || KIND == PAIR_RANGE)
            h = _mm256_and_si256(h, range32(at, 3));
        return h;
    };
    // As with SSE2, the last byte read is at most buf[last + len - 1].
    for (; from + 63 <= last; from += 64) {
        const uint8_t *p = buf + from;
        __m256i lo = all32(p);
        __m256i hi = all32(p + 32);
        __m256i any = _mm256_or_si256(lo, hi);
        if (_mm256_testz_si256(any, any) != 0)
            continue;
        uint64_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi)))
                            << 32;
        n = add_candidates(cand, n, from, bits);
        if (first_only || n > CANDIDATES - 64) {
            from += 64;
            break;
        }
    }
    start = from;
    return n;
}

static bool has_avx2()
{
#if SFXTAIL_SKIP == 3
    return true;
#else
    static int known = -1;
    if (known < 0)
        known = __builtin_cpu_supports("avx2") ? 1 : 0;
    return known == 1;
#endif
}
#endif

// The skip of each kind of pick.
#if defined(SKIP_AVX2) || defined(SKIP_SSE2)
typedef int (*SkipFn)(const uint8_t *, int &, int, const Pick &, int *, bool);
#endif

static int find_start(const int *pattern, int len, const uint8_t *buf, int last, MatchAccept accept,
                      void *ctx)
{
    int from = 0;
    int at = -1;
#if defined(SKIP_AVX2) || defined(SKIP_SSE2)
    // The elements picked for the last pattern of each pick, the lean one
    // and the other, kept with a copy of it.
    bool lean = accept == nullptr;
    int which = lean ? 1 : 0;
    static int picked_for[2][MAX_PATTERN];
    static int picked_len[2] = {-1, -1};
    static Pick picks[2];
    if (len != picked_len[which] ||
        memcmp(pattern, picked_for[which], sizeof *pattern * static_cast<size_t>(len)) != 0) {
        picks[which] = pick_elements(pattern, len, lean);
        memcpy(picked_for[which], pattern, sizeof *pattern * static_cast<size_t>(len));
        picked_len[which] = len;
    }
    const Pick &pick = picks[which];
    SkipFn skip = nullptr;
#if defined(SKIP_AVX2)
    static const SkipFn AVX2[] = {find_avx2<FOURTH_NONE>, find_avx2<FOURTH_EXACT>,
                                  find_avx2<FOURTH_RANGE>, find_avx2<TWO_RANGES>,
                                  find_avx2<PAIR_RANGE>};
    if (pick.kind >= 0 && has_avx2())
        skip = AVX2[pick.kind];
#endif
#if defined(SKIP_SSE2)
    static const SkipFn SSE2[] = {find_sse2<FOURTH_NONE>, find_sse2<FOURTH_EXACT>,
                                  find_sse2<FOURTH_RANGE>, find_sse2<TWO_RANGES>,
                                  find_sse2<PAIR_RANGE>};
    if (pick.kind >= 0 && skip == nullptr)
        skip = SSE2[pick.kind];
#endif
    // A match the picked elements prove needs nothing more unless accept
    // is to be asked: the first block that holds one ends the skip.
    bool first_only = pick.whole && accept == nullptr;
    int cand[CANDIDATES];
    for (int n = 1; skip != nullptr && n > 0 && at < 0;) {
        n = skip(buf, from, last, pick, cand, first_only);
        for (int i = 0; i < n && at < 0; i++) {
            if ((pick.whole || matches_at(pattern, len, buf + cand[i])) &&
                (accept == nullptr || accept(cand[i], ctx)))
                at = cand[i];
        }
    }
#endif
    return at >= 0 ? at : find_plain(pattern, len, buf, from, last, accept, ctx);
}

static int step_range(const int *pattern, uint64_t &state, const uint8_t *buf, int from, int to)
{
    for (int i = from; i < to; i++) {
        if (match_step(pattern, state, buf[i]))
            return i;
    }
    return -1;
}

int match_scan(const int *pattern, uint64_t &state, const uint8_t *buf, int len)
{
    int plen = length(pattern);
    if (plen == 0 || len < plen)
        return step_range(pattern, state, buf, 0, len);

    // A match under way from an earlier piece completes, if at all, within
    // the first plen-1 bytes, before any match that starts in this piece.
    for (int i = 0; i < plen - 1 && state != 0; i++) {
        if (match_step(pattern, state, buf[i]))
            return i;
    }

    // Any other completion belongs to a match wholly inside the piece. The
    // state after a byte depends on the last plen bytes only, so stepping
    // them afresh gives it exactly.
    int last = len - plen;
    int start = find_start(pattern, plen, buf, last, nullptr, nullptr);
    state = 0;
    if (start >= 0)
        return step_range(pattern, state, buf, start, start + plen);
    step_range(pattern, state, buf, last + 1, len);
    return -1;
}

int match_find(const int *pattern, const uint8_t *buf, int len, MatchAccept accept, void *ctx)
{
    int plen = length(pattern);
    if (plen == 0 || len < plen)
        return -1;
    return find_start(pattern, plen, buf, len - plen, accept, ctx);
}
