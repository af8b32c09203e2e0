#include "standins/host/OutputWindow.h"

#include <QDataStream>

static bool readAlleles(QDataStream& stream, QList<QByteArray>* alleles)
{
    qint32 n = 0;
    stream >> n;
    if (n < 0 || stream.status() != QDataStream::Ok)
        return false;
    alleles->clear();
    for (qint32 a = 0; a < n && stream.status() == QDataStream::Ok; ++a) {
        QByteArray allele;
        stream >> allele;
        alleles->append(allele);
    }
    return stream.status() == QDataStream::Ok;
}

bool OutputWindow::decode(const QByteArray& bytes, const Layout& layout, QString* error)
{
    OutputWindowDecoder decoder(layout);
    return decoder.add(bytes, error) && decoder.finish(this, error);
}

OutputWindowDecoder::OutputWindowDecoder(const OutputWindow::Layout& layout) : m_layout(layout) {}

bool OutputWindowDecoder::add(const QByteArray& bytes, QString* error)
{
    if (m_failed)
        return false;
    m_pending += bytes;
    return decodeAvailable(false, error) != Failed;
}

bool OutputWindowDecoder::finish(OutputWindow* window, QString* error)
{
    if (m_failed || decodeAvailable(true, error) != Done)
        return false;
    *window = m_window;
    m_window = OutputWindow();
    return true;
}

// Until the last byte has come, running out of bytes means waiting: the
// stream is set back to where the unfinished part began.
OutputWindowDecoder::Step OutputWindowDecoder::decodeAvailable(bool last, QString* error)
{
    QDataStream stream(m_pending);
    stream.setByteOrder(QDataStream::LittleEndian);
    Step step = Done;
    if (m_count < 0) {
        qint32 n = 0;
        stream >> n;
        if (stream.status() != QDataStream::Ok && !last) {
            step = NeedBytes;
        } else if (stream.status() != QDataStream::Ok || n < 0) {
            *error = QString("output payload of %1 bytes has no valid entry count")
                         .arg(m_decodedBytes + m_pending.size());
            step = Failed;
        } else {
            m_count = n;
        }
    }
    qint64 consumed = step == Done ? stream.device()->pos() : 0;
    while (step == Done && m_window.entries.size() < m_count) {
        step = decodeEntry(stream, last, error);
        if (step == Done)
            consumed = stream.device()->pos();
    }
    if (step == Done && m_layout.familyCounts) {
        QVector<int> counts(m_layout.nSamples);
        for (int s = 0; s < m_layout.nSamples; ++s) {
            qint32 count = 0;
            stream >> count;
            counts[s] = count;
        }
        if (stream.status() != QDataStream::Ok && !last) {
            step = NeedBytes;
        } else if (stream.status() != QDataStream::Ok) {
            *error = QString("output payload ends before its Mendelian error counts");
            step = Failed;
        } else if (last) {
            m_window.familyCounts = counts;
        }
    }
    if (step == Done && last && !stream.atEnd()) {
        *error = QString("output payload has %1 unexpected bytes after its last entry")
                     .arg(m_pending.size() - stream.device()->pos());
        step = Failed;
    }
    if (step == Failed) {
        m_failed = true;
        m_pending.clear();
        return step;
    }
    // Family counts are read again from the kept bytes at the end.
    m_pending.remove(0, int(consumed));
    m_decodedBytes += consumed;
    return step;
}

OutputWindowDecoder::Step OutputWindowDecoder::decodeEntry(QDataStream& stream, bool last,
                                                          QString* error)
{
    const int e = m_window.entries.size();
    const qint32 n = m_count;
    OutputWindow::Entry entry;
    bool isMarker = true;
    if (m_layout.entryFlags)
        stream >> isMarker;
    entry.targetOnly = !isMarker;
    if (isMarker) {
        entry.allele1.resize(m_layout.nSamples);
        entry.allele2.resize(m_layout.nSamples);
        if (m_layout.probabilities)
            entry.probability.resize(m_layout.nSamples);
        for (int s = 0; s < m_layout.nSamples; ++s) {
            qint32 a1 = 0, a2 = 0;
            stream >> a1 >> a2;
            entry.allele1[s] = a1;
            entry.allele2[s] = a2;
            if (m_layout.probabilities)
                stream >> entry.probability[s];
        }
    }
    stream >> entry.chrom >> entry.pos >> entry.id;
    if (!readAlleles(stream, &entry.alleles)) {
        if (stream.status() == QDataStream::ReadPastEnd && !last)
            return NeedBytes;
        *error = QString("output entry %1 of %2 is truncated or malformed").arg(e + 1).arg(n);
        return Failed;
    }
    if (isMarker) {
        if (m_layout.probabilities)
            stream >> entry.r2 >> entry.varianceRatio;
        stream >> entry.imputed;
    }
    if (stream.status() != QDataStream::Ok) {
        if (!last)
            return NeedBytes;
        *error = QString("output entry %1 of %2 is truncated").arg(e + 1).arg(n);
        return Failed;
    }
    for (int s = 0; s < entry.allele1.size(); ++s) {
        const int nAlleles = entry.alleles.size();
        if (entry.allele1[s] < -1 || entry.allele1[s] >= nAlleles || entry.allele2[s] < -1
            || entry.allele2[s] >= nAlleles) {
            *error = QString("output entry %1 (%2:%3) has an allele code out of range")
                         .arg(e + 1).arg(QString::fromUtf8(entry.chrom)).arg(entry.pos);
            return Failed;
        }
    }
    m_window.entries.append(entry);
    return Done;
}
