/*
 * Reads a tab-separated VCF in one pass, taking the sample names from the column header line,
 * which must precede the records.
 */
#include "PlainVcf.h"

#include <QFile>

PlainVcf readPlainVcf(const QString& path)
{
    PlainVcf vcf;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return vcf;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith("##") || line.isEmpty())
            continue;
        const QList<QByteArray> fields = line.split('\t');
        if (line.startsWith('#')) {
            vcf.samples = fields.mid(9);
            continue;
        }
        // ok stays false here, while the records read so far are kept.
        if (fields.size() != 9 + vcf.samples.size())
            return vcf;
        vcf.positions.append(fields.at(1).toInt());
        vcf.cells.append(fields.mid(9));
        vcf.body.append(line);
    }
    vcf.ok = true;
    return vcf;
}
