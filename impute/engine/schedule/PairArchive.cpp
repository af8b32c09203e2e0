/*
 * Each run of consecutive pairs of one sample becomes a chunk: the bits of both haplotypes of each
 * pair are laid end to end in one buffer and compressed, while markers, samples and bit counts
 * stay beside it unpacked. Reading walks those shapes in the same order to find where each pair's
 * bits begin. The index by sample holds positions in the chunk list, so chunks are added at its
 * end and not moved.
 */
#include "impute/engine/schedule/PairArchive.h"

#include <QBitArray>

#include <cstring>

namespace {

int byteCount(int nBits)
{
    // Rounds up to whole bytes: 8 bits take 1, 9 take 2 and 0 take none.
    return (nBits + 7) / 8;
}

// The fastest level: the draws' shared stretches are long matches, which it
// finds as well as the slower ones.
const int deflateLevel = 1;

}  // namespace

void PairArchive::append(const QList<HapPair>& pairs)
{
    for (int begin = 0; begin < pairs.size();) {
        int end = begin + 1;
        // Only neighbours are joined: samples 3, 3, 5, 3 give three chunks, two of them listed
        // under sample 3.
        while (end < pairs.size() && pairs.at(end).sample() == pairs.at(begin).sample())
            ++end;
        pack(pairs, begin, end);
        begin = end;
    }
}

void PairArchive::append(const PairArchive& other)
{
    for (const Chunk& chunk : other.m_chunks) {
        // The size before the push is the position the chunk is about to get here, whatever it was
        // in the other archive.
        m_chunksBySample[chunk.sample].append(int(m_chunks.size()));
        m_chunks.push_back(chunk);
        m_size += int(chunk.shapes.size());
    }
}

void PairArchive::pack(const QList<HapPair>& pairs, int begin, int end)
{
    Chunk chunk;
    chunk.sample = pairs.at(begin).sample();
    chunk.shapes.reserve(size_t(end - begin));
    int bytes = 0;
    for (int i = begin; i < end; ++i) {
        const HapPair& pair = pairs.at(i);
        Q_ASSERT(pair.haplotype1().size() == pair.haplotype2().size());
        chunk.shapes.push_back({pair.markers(), pair.samples(), int(pair.haplotype1().size())});
        bytes += 2 * byteCount(int(pair.haplotype1().size()));
    }
    QByteArray raw(bytes, Qt::Uninitialized);
    char* out = raw.data();
    for (int i = begin; i < end; ++i) {
        const HapPair& pair = pairs.at(i);
        const int n = byteCount(int(pair.haplotype1().size()));
        std::memcpy(out, pair.haplotype1().bits(), size_t(n));
        std::memcpy(out + n, pair.haplotype2().bits(), size_t(n));
        out += 2 * n;
    }
    // With no bits the chunk keeps an empty buffer, which pairsOf does not try to uncompress; its
    // shapes still bring back the pairs, with zero length.
    if (bytes > 0) {
        chunk.packed = qCompress(raw, deflateLevel);
        // qCompress leaves room for input that does not compress at all.
        chunk.packed.squeeze();
    }
    m_chunksBySample[pairs.at(begin).sample()].append(int(m_chunks.size()));
    m_chunks.push_back(std::move(chunk));
    m_size += end - begin;
}

QList<HapPair> PairArchive::pairsOf(int sample) const
{
    QList<HapPair> result;
    for (int c : m_chunksBySample.value(sample)) {
        const Chunk& chunk = m_chunks[size_t(c)];
        const QByteArray raw = chunk.packed.isEmpty() ? QByteArray() : qUncompress(chunk.packed);
        const char* in = raw.constData();
        for (const Shape& shape : chunk.shapes) {
            const int n = byteCount(shape.nBits);
            result.append(HapPair::fromBits(shape.markers, shape.samples, sample,
                                            QBitArray::fromBits(in, shape.nBits),
                                            QBitArray::fromBits(in + n, shape.nBits)));
            in += 2 * n;
        }
    }
    return result;
}

qint64 PairArchive::packedBytes() const
{
    qint64 bytes = 0;
    for (const Chunk& chunk : m_chunks)
        bytes += chunk.packed.capacity();
    return bytes;
}

MarkerList PairArchive::markersOf(int sample) const
{
    const QVector<int> chunks = m_chunksBySample.value(sample);
    return chunks.isEmpty() ? MarkerList() : m_chunks[size_t(chunks.first())].shapes.front().markers;
}
