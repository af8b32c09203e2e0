/*
 * Turns a serialized output payload into an OutputWindow while its bytes are still arriving. Bytes
 * from add or addFrom gather in one pending buffer; decodeAvailable reads the entry count and then
 * each complete entry from it, leaving an unfinished one for the next call. Entries can be drained
 * with takeEntries between calls, and finish, called last, decides whether the payload was
 * complete. Running out of bytes means waiting before finish and an error in it. The first failure
 * is final: later calls return false.
 */
#include "standins/host/OutputWindow.h"

#include <QIODevice>
#include <QtEndian>

#include <cstring>

// Reads QDataStream's little-endian layouts from bytes in memory. Reading
// past the end gives zeros and marks the cursor, as QDataStream's
// ReadPastEnd does; the caller decides whether more bytes may come.
class OutputWindowDecoder::Cursor
{
public:
    Cursor(const char* begin, const char* end) : m_at(begin), m_end(end) {}

    // Once set, the mark stays, and every later read gives zero, false or an empty array. A caller
    // can therefore read several fields in a row and test once, before it uses the values.
    bool pastEnd() const { return m_pastEnd; }
    qint64 remaining() const { return m_end - m_at; }
    // What follows needs more bytes than there are.
    void needMore(qint64 n)
    {
        if (remaining() < n)
            m_pastEnd = true;
    }

    qint32 int32()
    {
        if (!take(4))
            return 0;
        return qFromLittleEndian<qint32>(m_at - 4);
    }
    bool boolean()
    {
        if (!take(1))
            return false;
        return m_at[-1] != 0;
    }
    double real()
    {
        if (!take(8))
            return 0.0;
        // The eight bytes are put in host order as an integer first, then copied bit for bit into
        // the double, which avoids an aliasing or misaligned access.
        const quint64 bits = qFromLittleEndian<quint64>(m_at - 8);
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    // A length of 0xffffffff is the null array.
    QByteArray bytes()
    {
        // A length cut short comes back as 0, so the mark has to be tested as well to tell it from
        // a real empty array.
        const quint32 length = quint32(int32());
        if (m_pastEnd || length == 0xffffffffu)
            return QByteArray();
        if (!take(length))
            return QByteArray();
        return QByteArray(m_at - length, int(length));
    }

private:
    bool take(quint64 n)
    {
        // Compared as unsigned 64-bit values, so a huge length from a malformed payload is refused
        // and cannot wrap round. A refused take leaves the position where it was; a granted one
        // moves it first, which is why the readers look back from m_at.
        if (m_pastEnd || quint64(m_end - m_at) < n) {
            m_pastEnd = true;
            return false;
        }
        m_at += n;
        return true;
    }

    const char* m_at;
    const char* m_end;
    bool m_pastEnd = false;
};

bool OutputWindow::decode(const QByteArray& bytes, const Layout& layout, QString* error)
{
    OutputWindowDecoder decoder(layout);
    // The window is written only when finish succeeds; after a failure the caller's object is
    // unchanged.
    return decoder.add(bytes, error) && decoder.finish(this, error);
}

OutputWindowDecoder::OutputWindowDecoder(const OutputWindow::Layout& layout) : m_layout(layout) {}

bool OutputWindowDecoder::add(const QByteArray& bytes, QString* error)
{
    if (m_failed)
        return false;
    // Bytes taken whole when nothing is pending: no copy.
    if (m_pending.isEmpty())
        m_pending = bytes;
    else
        m_pending += bytes;
    return decodeAvailable(false, error) != Failed;
}

bool OutputWindowDecoder::addFrom(QIODevice* device, QString* error)
{
    // Small enough to stay in cache between the read and the decoding.
    constexpr qint64 Piece = 256 * 1024;
    if (m_failed)
        return false;
    if (m_pending.capacity() < Piece)
        m_pending.reserve(int(2 * Piece));
    qint64 available = device->bytesAvailable();
    while (available > 0) {
        const int kept = m_pending.size();
        const int wanted = int(qMin(available, Piece));
        m_pending.resize(kept + wanted);
        const qint64 got = device->read(m_pending.data() + kept, wanted);
        // Cuts the buffer back to what was really read. A read error gives -1, which counts as 0
        // here so that the kept bytes of an unfinished entry survive.
        m_pending.resize(kept + int(qMax<qint64>(got, 0)));
        if (got <= 0)
            break;
        if (decodeAvailable(false, error) == Failed)
            return false;
        available = device->bytesAvailable();
    }
    return true;
}

// Hands over the entries decoded so far. They will be absent from the window that finish gives,
// but m_decodedEntries still counts them, so the check against the entry count holds.
QList<OutputWindow::Entry> OutputWindowDecoder::takeEntries()
{
    QList<OutputWindow::Entry> entries;
    entries.swap(m_window.entries);
    return entries;
}

bool OutputWindowDecoder::finish(OutputWindow* window, QString* error)
{
    // After an earlier failure the error text is not set again; it was given by the call that
    // failed.
    if (m_failed || decodeAvailable(true, error) != Done)
        return false;
    *window = m_window;
    m_window = OutputWindow();
    return true;
}

// Until the last byte has come, running out of bytes means waiting: decoding
// starts again where the unfinished part began.
OutputWindowDecoder::Step OutputWindowDecoder::decodeAvailable(bool last, QString* error)
{
    const char* begin = m_pending.constData();
    Cursor in(begin, begin + m_pending.size());
    qint64 consumed = 0;
    Step step = Done;
    // A negative m_count means that the count has not been read yet; afterwards decoding resumes
    // directly at an entry.
    if (m_count < 0) {
        const qint32 n = in.int32();
        if (in.pastEnd() && !last) {
            step = NeedBytes;
        } else if (in.pastEnd() || n < 0) {
            *error = QString("output payload of %1 bytes has no valid entry count")
                         .arg(m_decodedBytes + m_pending.size());
            step = Failed;
        } else {
            m_count = n;
            consumed = 4;
        }
    }
    while (step == Done && m_decodedEntries < m_count) {
        step = decodeEntry(in, last, error);
        // Moves on only past whole entries. With a count of 2, a first entry of 40 bytes and 30
        // bytes of the second, consumed is 4 + 40 = 44 and the 30 bytes stay pending.
        if (step == Done)
            consumed = m_pending.size() - in.remaining();
    }
    // Reached only when all entries are decoded. The counts are not added to consumed, so they
    // stay in the buffer until the last call stores them.
    if (step == Done && m_layout.familyCounts) {
        QVector<int> counts(m_layout.nSamples);
        for (int s = 0; s < m_layout.nSamples; ++s)
            counts[s] = in.int32();
        if (in.pastEnd() && !last) {
            step = NeedBytes;
        } else if (in.pastEnd()) {
            *error = QString("output payload ends before its Mendelian error counts");
            step = Failed;
        } else if (last) {
            m_window.familyCounts = counts;
        }
    }
    // Surplus bytes can be judged only at the end.
    if (step == Done && last && in.remaining() > 0) {
        *error = QString("output payload has %1 unexpected bytes after its last entry").arg(in.remaining());
        step = Failed;
    }
    if (step == Failed) {
        m_failed = true;
        m_pending.clear();
        return step;
    }
    // Family counts are read again from the kept bytes at the end.
    // Removed in place: the allocation stays for the next bytes.
    if (consumed > 0)
        m_pending.remove(0, int(consumed));
    m_decodedBytes += consumed;
    return step;
}

OutputWindowDecoder::Step OutputWindowDecoder::decodeEntry(Cursor& in, bool last, QString* error)
{
    const int e = m_decodedEntries;
    const qint32 n = m_count;
    OutputWindow::Entry entry;
    const bool isMarker = m_layout.entryFlags ? in.boolean() : true;
    entry.targetOnly = !isMarker;
    if (isMarker) {
        const int nSamples = m_layout.nSamples;
        // Two 4-byte allele codes, plus an 8-byte probability if the layout has them: 1000 samples
        // need 16000 or 8000 bytes. Checking this first avoids sizing and filling the arrays for
        // an entry that must be read again.
        const qint64 perSample = m_layout.probabilities ? 16 : 8;
        // Too few bytes for the genotypes: the entry waits for more, or is
        // cut; either way its allele list below cannot be read.
        in.needMore(perSample * nSamples);
        if (!in.pastEnd()) {
            entry.allele1.resize(nSamples);
            entry.allele2.resize(nSamples);
            if (m_layout.probabilities)
                entry.probability.resize(nSamples);
            int* a1 = entry.allele1.data();
            int* a2 = entry.allele2.data();
            double* p = entry.probability.data();
            for (int s = 0; s < nSamples; ++s) {
                a1[s] = in.int32();
                a2[s] = in.int32();
                if (m_layout.probabilities)
                    p[s] = in.real();
            }
        }
    }
    entry.chrom = in.bytes();
    entry.pos = in.int32();
    entry.id = in.bytes();
    const qint32 nAlleles = in.int32();
    for (qint32 a = 0; a < nAlleles && !in.pastEnd(); ++a)
        entry.alleles.append(in.bytes());
    // A negative allele count fails at once, even if more bytes may come, since waiting cannot
    // mend it.
    if (in.pastEnd() || nAlleles < 0) {
        if (in.pastEnd() && !last)
            return NeedBytes;
        *error = QString("output entry %1 of %2 is truncated or malformed").arg(e + 1).arg(n);
        return Failed;
    }
    if (isMarker) {
        if (m_layout.probabilities) {
            entry.r2 = in.real();
            entry.varianceRatio = in.real();
        }
        entry.imputed = in.boolean();
    }
    if (in.pastEnd()) {
        if (!last)
            return NeedBytes;
        *error = QString("output entry %1 of %2 is truncated").arg(e + 1).arg(n);
        return Failed;
    }
    // Codes index the entry's allele list, with -1 also accepted: for two alleles -1, 0 and 1 pass
    // and 2 fails. A target-only entry has no codes, so the loop does nothing.
    const int codes = entry.alleles.size();
    for (int s = 0; s < entry.allele1.size(); ++s) {
        if (entry.allele1[s] < -1 || entry.allele1[s] >= codes || entry.allele2[s] < -1
            || entry.allele2[s] >= codes) {
            *error = QString("output entry %1 (%2:%3) has an allele code out of range")
                         .arg(e + 1).arg(QString::fromUtf8(entry.chrom)).arg(entry.pos);
            return Failed;
        }
    }
    m_window.entries.append(entry);
    ++m_decodedEntries;
    return Done;
}
