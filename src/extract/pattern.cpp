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

template <typename Pattern>
static bool step(Pattern pattern, uint64_t &state, uint8_t byte)
{
    // Bit k of the mask: element k takes this byte.
    uint64_t mask = 0;
    int k = 0;
    for (; element(pattern, k) != PAT_END; k++) {
        int want = element(pattern, k);
        if (want == PAT_ANY || want == byte)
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
        if (pattern[k] != PAT_ANY && pattern[k] != at[k])
            return false;
    }
    return true;
}

// The first start in [from, last] at which the whole pattern matches, or
// -1: memchr to each place where the first fixed element fits.
static int find_plain(const int *pattern, int len, const uint8_t *buf, int from, int last)
{
    int fixed = 0;
    while (fixed < len && pattern[fixed] == PAT_ANY)
        fixed++;
    if (fixed == len)
        return from <= last ? from : -1;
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
// The places of the pattern's first fixed elements, up to four, which pick
// a block's candidates; how many there are.
static int fixed_elements(const int *pattern, int len, int offset[4])
{
    int n = 0;
    for (int k = 0; k < len && n < 4; k++) {
        if (pattern[k] != PAT_ANY)
            offset[n++] = k;
    }
    return n;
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
// Matches of the fixed element at `offset` for the 16 starts at p.
static __m128i hits16(const uint8_t *p, int offset, __m128i want)
{
    return _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p + offset)), want);
}

// 64 starts at a time. A block is passed over when no start in it matches
// the first fixed element, or else none matches the first two; that costs
// a few compares. Otherwise up to four fixed elements pick the candidates,
// and each is confirmed. So no byte sequence slows the search to a crawl:
// a body that matches the first two elements everywhere costs about twice
// what zeros cost, not more.
static int find_sse2(const int *pattern, int len, const uint8_t *buf, int &from, int last)
{
    int offset[4];
    int n = fixed_elements(pattern, len, offset);
    if (n < 2)
        return -1;
    __m128i want[4];
    for (int i = 0; i < n; i++)
        want[i] = _mm_set1_epi8(static_cast<char>(pattern[offset[i]]));
    // s + 63 <= last keeps every load inside the buffer: the last byte
    // read is at most buf[last + len - 1].
    for (; from + 63 <= last; from += 64) {
        const uint8_t *p = buf + from;
        __m128i first = _mm_or_si128(
            _mm_or_si128(hits16(p, offset[0], want[0]), hits16(p + 16, offset[0], want[0])),
            _mm_or_si128(hits16(p + 32, offset[0], want[0]), hits16(p + 48, offset[0], want[0])));
        if (_mm_movemask_epi8(first) == 0)
            continue;
        __m128i hits[4];
        for (ptrdiff_t q = 0; q < 4; q++)
            hits[q] = _mm_and_si128(hits16(p + 16 * q, offset[0], want[0]),
                                    hits16(p + 16 * q, offset[1], want[1]));
        __m128i any = _mm_or_si128(_mm_or_si128(hits[0], hits[1]), _mm_or_si128(hits[2], hits[3]));
        if (_mm_movemask_epi8(any) == 0)
            continue;
        uint64_t bits = 0;
        for (ptrdiff_t q = 0; q < 4; q++) {
            for (int i = 2; i < n; i++)
                hits[q] = _mm_and_si128(hits[q], hits16(p + 16 * q, offset[i], want[i]));
            bits |= static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits[q])))
                    << (16 * q);
        }
        int at = first_match(pattern, len, buf + from, bits);
        if (at >= 0)
            return from + at;
    }
    return -1;
}
#endif

#if defined(SKIP_AVX2)
// The same with 32-byte vectors, where the first two fixed elements alone
// pass a block over: twice the work of one element costs no more than one
// element does with SSE2, and a byte that starts a header now and then (a
// '-' in random bytes) sends no block down the slower path.
__attribute__((target("avx2"))) static int find_avx2(const int *pattern, int len,
                                                     const uint8_t *buf, int &from, int last)
{
    int offset[4];
    int n = fixed_elements(pattern, len, offset);
    if (n < 2)
        return -1;
    __m256i want[4];
    for (int i = 0; i < n; i++)
        want[i] = _mm256_set1_epi8(static_cast<char>(pattern[offset[i]]));
    auto hits32 = [&](const uint8_t *at, int i) __attribute__((target("avx2")))
    {
        return _mm256_cmpeq_epi8(
            _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + offset[i])), want[i]);
    };
    // As with SSE2, the last byte read is at most buf[last + len - 1].
    for (; from + 63 <= last; from += 64) {
        const uint8_t *p = buf + from;
        __m256i lo = _mm256_and_si256(hits32(p, 0), hits32(p, 1));
        __m256i hi = _mm256_and_si256(hits32(p + 32, 0), hits32(p + 32, 1));
        __m256i any = _mm256_or_si256(lo, hi);
        if (_mm256_testz_si256(any, any) != 0)
            continue;
        for (int i = 2; i < n; i++) {
            lo = _mm256_and_si256(lo, hits32(p, i));
            hi = _mm256_and_si256(hi, hits32(p + 32, i));
        }
        uint64_t bits = static_cast<uint32_t>(_mm256_movemask_epi8(lo)) |
                        static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(hi)))
                            << 32;
        int at = first_match(pattern, len, buf + from, bits);
        if (at >= 0)
            return from + at;
    }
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

static int find_start(const int *pattern, int len, const uint8_t *buf, int last)
{
    int from = 0;
    int at = -1;
#if defined(SKIP_AVX2)
    if (has_avx2())
        at = find_avx2(pattern, len, buf, from, last);
    else
#endif
    {
#if defined(SKIP_SSE2)
        at = find_sse2(pattern, len, buf, from, last);
#endif
    }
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
