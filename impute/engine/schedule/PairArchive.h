#pragma once

#include "impute/io/model/HapPair.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QVector>

#include <vector>

// The sampled pairs of a run of iterations, kept packed until their
// consensus. A pass's consecutive pairs of one sample are deflated
// together: a sample's draws agree over long stretches, which the deflate
// window finds, so on a real panel the pack is about a sixth of the bits,
// where one pair alone packs to half. Pairs come back with the same bits,
// markers, samples and sample number, per sample in the order appended.
class PairArchive {
public:
    // Packs the pairs on the calling thread.
    void append(const QList<HapPair>& pairs);
    // Another archive's pairs, as if appended in its order; the packed
    // bytes are shared, not packed again.
    void append(const PairArchive& other);

    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    // Bytes the packed bits hold, counted by capacity.
    qint64 packedBytes() const;
    // The samples with pairs here, ascending.
    QList<int> samples() const { return m_chunksBySample.keys(); }
    // A sample's pairs in the order appended. Safe on any thread while
    // nothing is appended.
    QList<HapPair> pairsOf(int sample) const;
    // The markers of the sample's first pair, without unpacking it.
    MarkerList markersOf(int sample) const;

private:
    // What a pair holds besides its bits.
    struct Shape {
        MarkerList markers;
        SampleSet samples;
        int nBits;
    };
    struct Chunk {
        int sample;
        std::vector<Shape> shapes;
        QByteArray packed;
    };
    void pack(const QList<HapPair>& pairs, int begin, int end);

    std::vector<Chunk> m_chunks;
    QMap<int, QVector<int>> m_chunksBySample;
    int m_size = 0;
};
