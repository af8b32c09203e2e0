#pragma once

#include <QtGlobal>

#include <algorithm>
#include <vector>

class DagLookAhead;

// Each haplotype's alleles over the markers of a look-ahead as bits (allele
// 0 or not), 64 markers a word, so that where two haplotypes first differ
// is found a word at a time.
class DagAlleleBits
{
public:
    explicit DagAlleleBits(int nHaplotypes) : m_nHaplotypes(nHaplotypes) {}

    // Markers are added in increasing order, from marker 0.
    void addMarker(int marker, const quint16* alleles);
    // Frees the words wholly before the marker.
    void dropBefore(int marker);
    bool bit(int hap, int marker) const
    {
        return (word(marker >> 6)[hap] >> (marker & 63)) & 1;
    }
    // The first marker in [from, limit) where the two haplotypes' bits
    // differ, or limit. Asked for every jump along a chain, most within a
    // word or two: kept inline, each word found by one index.
    int firstDifference(int hap1, int hap2, int from, int limit) const
    {
        int w = from >> 6;
        quint64 below = ~quint64(0) << (from & 63);  // the bits from `from` on
        for (; w * 64 < limit; ++w, below = ~quint64(0)) {
            const quint64* bits = word(w);
            const quint64 differ = (bits[hap1] ^ bits[hap2]) & below;
            if (differ)
                return std::min(limit, w * 64 + __builtin_ctzll(differ));
        }
        return limit;
    }

private:
    // Word w's array lies in slot w & mask of a ring of arrays, which
    // grows when the look-ahead does: a word is found without the
    // arithmetic of a deque.
    const quint64* word(int w) const { return m_ring[size_t(w & m_mask)].data(); }
    void grow();

    int m_nHaplotypes;
    int m_firstWord = 0;
    int m_endWord = 0;
    int m_mask = -1;
    std::vector<std::vector<quint64>> m_ring;  // by word, then haplotype
};

// Where the chains of single-edge nodes of a look-ahead end. A node of a
// level passes when its only edge keeps the weight of its in-edge at a
// marker of two alleles, above the tail: a traversal that reaches it with
// both nodes of a pair passing, on the same allele, visits it to no effect.
// A node's chain end is the first node on its way down that does not pass,
// so a traversal over two chains jumps to the nearer end or to where their
// alleles first differ. An end may lie short of the true one (a chain that
// grew at the tail since); jumping there is still exact.
class DagChainEnds
{
public:
    // Chain ends of every node of the levels firstDepth .. lastDepth (at
    // least 1), from the lowest level up, each from the level below.
    static void refresh(const DagLookAhead& lookAhead, int firstDepth, int lastDepth);
    // After levels were added below the old tail (at oldTailDepth): the ends
    // of the old tail and the new levels made afresh, and those of the
    // levels firstDepth .. oldTailDepth - 1 that ended at the old tail
    // (chains that go on there) taken from the level below.
    static void extend(const DagLookAhead& lookAhead, int firstDepth, int oldTailDepth);
};
