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

// The first start in [from, last] at which the whole pattern matches, or
// -1: memchr to each place where the first exact element fits.
static int find_plain(const int *pattern, int len, const uint8_t *buf, int from, int last)
{
    int fixed = 0;
    while (fixed < len && pattern[fixed] >= PAT_ANY)
        fixed++;
    if (fixed == len) {
        // Any-bytes and ranges only: every start is tried.
        for (int s = from; s <= last; s++) {
            if (matches_at(pattern, len, buf + s))
                return s;
        }
        return -1;
    }
    for (int s = from; s <= last; s++) {
        const void *hit =
            memchr(buf + s + fixed, pattern[fixed], static_cast<size_t>(last - s) + 1);
        if (hit == nullptr)
            return -1;
        s = static_cast<int>(static_cast<const uint8_t *>(hit) - buf) - fixed;
        if (matches_at(pattern, len, buf + s))
            return s;
    }
    return -1;
}

#if defined(SKIP_SSE2) || defined(SKIP_AVX2)
// The elements that pick a block's candidates: three exact bytes, then a
// fourth exact byte or else a range, or none. A pattern with only two exact bytes
// has its first taken again as the third, which changes nothing. Further
// elements are left to the confirmation. want[] holds each one's byte, for
// a range its bias.
enum { FOURTH_NONE, FOURTH_EXACT, FOURTH_RANGE };

// A range lo..hi is tested with a subtraction and one signed compare:
// b - (lo + 128) wraps to -128 + (b - lo), which lies below the limit
// -127 + (hi - lo) just for the bytes of the range. The kind of the fourth
// element, or -1 when the pattern has fewer than two exact elements.
static int pick_elements(const int *pattern, int len, int offset[4], char want[4], char &limit)
{
    int n = 0;
    for (int k = 0; k < len && n < 4; k++) {
        if (pattern[k] < PAT_ANY)
            offset[n++] = k;
    }
    if (n < 2)
        return -1;
    if (n == 2)
        offset[n++] = offset[0];
    for (int i = 0; i < n; i++)
        want[i] = static_cast<char>(pattern[offset[i]]);
    if (n == 4)
        return FOURTH_EXACT;
    for (int k = 0; k < len; k++) {
        if (pattern[k] > PAT_END) {
            int lo = pattern[k] >> 8 & 0xFF;
            offset[3] = k;
            want[3] = static_cast<char>((lo + 128) & 0xFF);
            limit = static_cast<char>(-127 + (pattern[k] & 0xFF) - lo);
            return FOURTH_RANGE;
        }
    }
    return FOURTH_NONE;
}

// The first of the candidate starts in bits (bit i: block + i) at which the
// whole pattern matches, or -1.
static int first_match(const int *pattern, int len, const uint8_t *block, uint64_t bits)
{
    for (; bits != 0; bits &= bits - 1) {
        int at = __builtin_ctzll(bits);
        if (matches_at(pattern, len, block + at))
            return at;
    }
    return -1;
}
#endif

#if defined(SKIP_SSE2)
// Matches of the exact byte at `offset` for the 16 starts at p.
static __m128i hits16(const uint8_t *p, int offset, __m128i want)
{
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + offset)), want);
}

// Those of the fourth element, of its kind.
template <int FOURTH>
static __m128i fourth16(const uint8_t *p, int offset, __m128i want, __m128i limit)
{
    if (FOURTH == FOURTH_EXACT)
        return hits16(p, offset, want);
    __m128i t = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + offset)), want);
    return _mm_cmpgt_epi8(limit, t);
}

// 64 starts at a time. Every block costs the same few compares whatever it
// holds: all the picked elements are tested for all 64 starts, and the one
// branch is taken only where they all match. For the header patterns they
// are every element that is not an any-byte, so that is a true match: the
// branch is never mispredicted, and no body slows the search down.
template <int FOURTH>
static int find_sse2(const int *pattern, int len, const uint8_t *buf, int &start, int last,
                     const int picked[4], const char want_byte[4], char limit_byte)
{
    // Copies the compiler need not read again after each store to start.
    int offset[4] = {picked[0], picked[1], picked[2], picked[3]};
    int from = start;
    __m128i want[4];
    for (int i = 0; i < 4; i++)
        want[i] = _mm_set1_epi8(want_byte[i]);
    __m128i limit = _mm_set1_epi8(limit_byte);
    // s + 63 <= last keeps every load inside the buffer: the last byte
    // read is at most buf[last + len - 1].
    for (; from + 63 <= last; from += 64) {
        const uint8_t *p = buf + from;
        __m128i hits[4];
        for (ptrdiff_t q = 0; q < 4; q++) {
            const uint8_t *at = p + 16 * q;
            __m128i h = _mm_and_si128(
                _mm_and_si128(hits16(at, offset[0], want[0]), hits16(at, offset[1], want[1])),
                hits16(at, offset[2], want[2]));
            if (FOURTH != FOURTH_NONE)
                h = _mm_and_si128(h, fourth16<FOURTH>(at, offset[3], want[3], limit));
            hits[q] = h;
        }
        __m128i any = _mm_or_si128(_mm_or_si128(hits[0], hits[1]), _mm_or_si128(hits[2], hits[3]));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        uint64_t bits = 0;
        for (ptrdiff_t q = 0; q < 4; q++)
            bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits[q])))
                    << (16 * q);
        int at = first_match(pattern, len, buf + from, bits);
        if (at >= 0)
            return from + at;
    }
    start = from;
    return -1;
}
#endif

#if defined(SKIP_AVX2)
// Those of the fourth element for 32 starts.
template <int FOURTH>
__attribute__((target("avx2"))) static __m256i fourth32(const uint8_t *p, __m256i want,
                                                        __m256i limit)
{
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
    if (FOURTH == FOURTH_EXACT)
        return _mm256_cmpeq_epi8(v, want);
    return _mm256_cmpgt_epi8(limit, _mm256_sub_epi8(v, want));
}

// The same with 32-byte vectors.
template <int FOURTH>
__attribute__((target("avx2"))) static int
find_avx2(const int *pattern, int len, const uint8_t *buf, int &start, int last,
          const int picked[4], const char want_byte[4], char limit_byte)
{
    int offset[4] = {picked[0], picked[1], picked[2], picked[3]};
    int from = start;
    __m256i want[4];
    for (int i = 0; i < 4; i++)
        want[i] = _mm256_set1_epi8(want_byte[i]);
    __m256i limit = _mm256_set1_epi8(limit_byte);
    auto hits32 = [&](const uint8_t *at, int i) __attribute__((target("avx2")))
    {
        return _mm256_cmpeq_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + offset[i])), want[i]);
    };
    auto all32 = [&](const uint8_t *at) __attribute__((target("avx2")))
    {
        __m256i h = _mm256_and_si256(_mm256_and_si256(hits32(at, 0), hits32(at, 1)), hits32(at, 2));
        if (FOURTH != FOURTH_NONE)
            h = _mm256_and_si256(h, fourth32<FOURTH>(at + offset[3], want[3], limit));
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
        int at = first_match(pattern, len, buf + from, bits);
        if (at >= 0)
            return from + at;
    }
    start = from;
    return -1;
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

// The skip of each kind of fourth element.
#if defined(SKIP_AVX2) || defined(SKIP_SSE2)
typedef int (*SkipFn)(const int *, int, const uint8_t *, int &, int, const int *, const char *,
                      char);
#endif

static int find_start(const int *pattern, int len, const uint8_t *buf, int last)
{
    int from = 0;
    int at = -1;
#if defined(SKIP_AVX2) || defined(SKIP_SSE2)
    // The elements picked for the last pattern, kept with a copy of it: a
    // proven search asks again after every place it refuses.
    static int picked_for[MAX_PATTERN];
    static int picked_len = -1;
    static int offset[4];
    static char want[4];
    static char limit;
    static int fourth;
    if (len != picked_len ||
        memcmp(pattern, picked_for, sizeof *pattern * static_cast<size_t>(len)) != 0) {
        fourth = pick_elements(pattern, len, offset, want, limit);
        memcpy(picked_for, pattern, sizeof *pattern * static_cast<size_t>(len));
        picked_len = len;
    }
    SkipFn skip = nullptr;
#if defined(SKIP_AVX2)
    static const SkipFn AVX2[] = {find_avx2<FOURTH_NONE>, find_avx2<FOURTH_EXACT>,
                                  find_avx2<FOURTH_RANGE>};
    if (fourth >= 0 && has_avx2())
        skip = AVX2[fourth];
#endif
#if defined(SKIP_SSE2)
    static const SkipFn SSE2[] = {find_sse2<FOURTH_NONE>, find_sse2<FOURTH_EXACT>,
                                  find_sse2<FOURTH_RANGE>};
    if (fourth >= 0 && skip == nullptr)
        skip = SSE2[fourth];
#endif
    if (skip != nullptr)
        at = skip(pattern, len, buf, from, last, offset, want, limit);
#endif
    return at >= 0 ? at : find_plain(pattern, len, buf, from, last);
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
    int start = find_start(pattern, plen, buf, last);
    state = 0;
    if (start >= 0)
        return step_range(pattern, state, buf, start, start + plen);
    step_range(pattern, state, buf, last + 1, len);
    return -1;
}

int match_find(const int *pattern, const uint8_t *buf, int len)
{
    int plen = length(pattern);
    if (plen == 0 || len < plen)
        return -1;
    return find_start(pattern, plen, buf, len - plen);
}
