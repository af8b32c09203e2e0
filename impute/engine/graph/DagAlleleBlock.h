#pragma once

#include "impute/io/model/HapPairs.h"

#include <QtGlobal>

#include <vector>

// The alleles of every haplotype at a run of consecutive markers, decoded
// haplotype by haplotype. Building a graph level reads one allele of every
// haplotype at one marker; read from the pairs one at a time, each is a
// chain of loads through a different pair, while a run of one haplotype's
// markers is decoded from data already in cache.
class DagAlleleBlock
{
public:
    // Without a block length, blocks of 64 markers where every marker takes
    // one bit, else blocks of up to 64 markers that hold at most a megabyte:
    // at tens of thousands of haplotypes a 64-marker block of alleles would
    // be several megabytes beside the build's look-ahead.
    explicit DagAlleleBlock(const HapPairs& pairs, int blockMarkers = 0);

    // The alleles at marker m, by haplotype, valid until the next call.
    // Markers are asked for in increasing order; a marker past the block
    // decodes the next one.
    const quint16* row(int m);

private:
    void decode(int firstMarker);
    // The block as one run of bits per haplotype, if every haplotype's
    // markers of the block take a bit each.
    bool decodeRuns();
    void decodeAlleles();

    const HapPairs& m_pairs;
    int m_nHaplotypes;
    int m_runMarkers;
    int m_blockMarkers;
    int m_first = -1;
    int m_nMarkers = 0;
    bool m_isRuns = false;
    std::vector<quint16> m_alleles;  // marker-major within a block of alleles
    // In a block of runs, each haplotype's alleles over the block, a bit
    // per marker, and the row last spread from them.
    std::vector<quint64> m_runs;
    std::vector<quint16> m_row;
};
