#include "impute/engine/ibs/IndexSet.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {
// Blocks of 16 bytes compared with the values met so far: the number of
// distinct values sets the work per block, not the number of values.
const int MaxBlockValues = 8;

__m128i broadcast(uint8_t v) { return _mm_set1_epi8(char(v)); }
__m128i broadcast(uint16_t v) { return _mm_set1_epi16(short(v)); }
__m128i broadcast(uint32_t v) { return _mm_set1_epi32(int(v)); }
__m128i equal(__m128i a, __m128i b, uint8_t) { return _mm_cmpeq_epi8(a, b); }
__m128i equal(__m128i a, __m128i b, uint16_t) { return _mm_cmpeq_epi16(a, b); }
__m128i equal(__m128i a, __m128i b, uint32_t) { return _mm_cmpeq_epi32(a, b); }

// The first index from i on whose value is none of met[0..nMet), or n.
template <typename T>
int firstUnmet(const T* values, int i, int n, const T* met, const __m128i* metBlocks, int nMet)
{
    if (nMet == 0)
        return i;
    const int lanes = int(16 / sizeof(T));
    for (; i + lanes <= n; i += lanes) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        __m128i hit = equal(block, metBlocks[0], T());
        for (int j = 1; j < nMet; ++j)
            hit = _mm_or_si128(hit, equal(block, metBlocks[j], T()));
        const unsigned fresh = unsigned(_mm_movemask_epi8(hit)) ^ 0xFFFFu;
        if (fresh)
            return i + int(unsigned(__builtin_ctz(fresh)) / sizeof(T));
    }
    for (; i < n; ++i) {
        int j = 0;
        while (j < nMet && met[j] != values[i])
            ++j;
        if (j == nMet)
            return i;
    }
    return n;
}
}
#endif

void IndexSet::resize(int n)
{
    // Already that size: clearing is cheaper than refilling n flags.
    if (int(m_flags.size()) == n + 1) {
        clear();
        return;
    }
    m_flags.assign(size_t(n + 1), 0);
    // One more than values: addEach writes one past the members.
    m_members.assign(size_t(n + 2), 0);
    m_size = 0;
}

void IndexSet::clear()
{
    for (int i = 0; i < m_size; ++i)
        m_flags[size_t(m_members[size_t(i)])] = 0;
    m_size = 0;
}

// A value is tested against the flags only when it differs from every value
// met before it, found a block at a time; past MaxBlockValues distinct
// values the rest go through addEach.
template <typename T>
void IndexSet::addAllOf(const T* values, int n)
{
#if !defined(__SSE2__)
    addEach([&](auto addOne) {
        for (int i = 0; i < n; ++i)
            addOne(int(values[i]));
    });
#else
    T met[MaxBlockValues];
    __m128i metBlocks[MaxBlockValues];
    int nMet = 0;
    int i = 0;
    while ((i = firstUnmet(values, i, n, met, metBlocks, nMet)) < n) {
        const T v = values[i++];
        add(int(v));
        if (nMet == MaxBlockValues) {
            addEach([&](auto addOne) {
                for (; i < n; ++i)
                    addOne(int(values[i]));
            });
            return;
        }
        met[nMet] = v;
        metBlocks[nMet++] = broadcast(v);
    }
#endif
}

void IndexSet::addAll(const uint8_t* values, int n)
{
    addAllOf(values, n);
}

void IndexSet::addAll(const uint16_t* values, int n)
{
    addAllOf(values, n);
}

void IndexSet::addAll(const uint32_t* values, int n)
{
    addAllOf(values, n);
}
