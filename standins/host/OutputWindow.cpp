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
    entries.clear();
    familyCounts.clear();
    QDataStream stream(bytes);
    stream.setByteOrder(QDataStream::LittleEndian);
    qint32 n = 0;
    stream >> n;
    if (stream.status() != QDataStream::Ok || n < 0) {
        *error = QString("output payload of %1 bytes has no valid entry count").arg(bytes.size());
        return false;
    }
    for (qint32 e = 0; e < n; ++e) {
        Entry entry;
        bool isMarker = true;
        if (layout.entryFlags)
            stream >> isMarker;
        entry.targetOnly = !isMarker;
        if (isMarker) {
            entry.allele1.resize(layout.nSamples);
            entry.allele2.resize(layout.nSamples);
            if (layout.probabilities)
                entry.probability.resize(layout.nSamples);
            for (int s = 0; s < layout.nSamples; ++s) {
                qint32 a1 = 0, a2 = 0;
                stream >> a1 >> a2;
                entry.allele1[s] = a1;
                entry.allele2[s] = a2;
                if (layout.probabilities)
                    stream >> entry.probability[s];
            }
        }
        stream >> entry.chrom >> entry.pos >> entry.id;
        if (!readAlleles(stream, &entry.alleles)) {
            *error = QString("output entry %1 of %2 is truncated or malformed").arg(e + 1).arg(n);
            return false;
        }
        if (isMarker) {
            if (layout.probabilities)
                stream >> entry.r2 >> entry.varianceRatio;
            stream >> entry.imputed;
        }
        if (stream.status() != QDataStream::Ok) {
            *error = QString("output entry %1 of %2 is truncated").arg(e + 1).arg(n);
            return false;
        }
        for (int s = 0; s < entry.allele1.size(); ++s) {
            const int nAlleles = entry.alleles.size();
            if (entry.allele1[s] < -1 || entry.allele1[s] >= nAlleles || entry.allele2[s] < -1
                || entry.allele2[s] >= nAlleles) {
                *error = QString("output entry %1 (%2:%3) has an allele code out of range")
                             .arg(e + 1).arg(QString::fromUtf8(entry.chrom)).arg(entry.pos);
                return false;
            }
        }
        entries.append(entry);
    }
    if (layout.familyCounts) {
        familyCounts.resize(layout.nSamples);
        for (int s = 0; s < layout.nSamples; ++s) {
            qint32 count = 0;
            stream >> count;
            familyCounts[s] = count;
        }
        if (stream.status() != QDataStream::Ok) {
            *error = QString("output payload ends before its Mendelian error counts");
            return false;
        }
    }
    if (!stream.atEnd()) {
        *error = QString("output payload has %1 unexpected bytes after its last entry")
                     .arg(bytes.size() - stream.device()->pos());
        return false;
    }
    return true;
}
