// vudiexample DIR: writes DIR/family.dsf (12 nuclear families of four with
// two phenotypes and five genotype markers, one of them with a Mendelian
// error) and DIR/options.xml selecting the phenotype "trait". Deterministic.
#include "core/datasets/DsfWriter.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <cstdio>

namespace {

// A small linear congruential generator: the same file on every build.
class Sequence
{
public:
    // The state steps first, then its bits from 16 upwards are reduced modulo bound, so results
    // run from 0 to bound - 1 and bound must be positive. The recurrence relies on unsigned
    // arithmetic wrapping, which signed overflow would not guarantee.
    int next(int bound)
    {
        m_state = m_state * 1103515245u + 12345u;
        return int((m_state >> 16) % unsigned(bound));
    }

private:
    // The seed is fixed and one sequence feeds every random value, so adding, dropping or moving a
    // draw changes all the data generated after it.
    unsigned m_state = 20261216u;
};

// Joins two alleles in the order given, so A and G become A_G, a different text from G_A.
QByteArray pair(const QByteArray& a, const QByteArray& b)
{
    return a + "_" + b;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: vudiexample DIR\n");
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    const int families = 12, members = 4, rows = families * members;
    const QVector<QByteArray> alleles = {"A", "C", "G", "T"};
    const int markers = 5;

    Sequence random;
    QVector<QByteArray> labels, family, id, father, mother;
    QVector<double> trait, age;
    QVector<QVector<QByteArray>> genotype(markers);
    for (int f = 0; f < families; ++f) {
        const QByteArray name = "FAM" + QByteArray::number(f + 1);
        // Parents' alleles per marker: each marker has two of the four alleles.
        QVector<QVector<int>> parents(markers);
        // Four draws per marker, each a code of 0 or 1: entries 0 and 1 are the father's alleles,
        // 2 and 3 the mother's.
        for (int m = 0; m < markers; ++m)
            for (int k = 0; k < 4; ++k)
                parents[m].append(random.next(2));
        for (int k = 0; k < members; ++k) {
            const QByteArray person = name + "_" + QByteArray::number(k + 1);
            labels.append(person);
            family.append(name);
            id.append(person);
            // Members 0 and 1 are the parents and have unknown parents themselves; the two
            // children name persons _1 and _2 of their own family.
            father.append(k < 2 ? QByteArray("?") : name + "_1");
            mother.append(k < 2 ? QByteArray("?") : name + "_2");
            // The last child of families 0, 5 and 10 gets the missing value, and no number is
            // drawn for it. Other values run from 10.0 to 19.9.
            trait.append(k == 3 && f % 5 == 0 ? -INFINITY : 10.0 + random.next(100) / 10.0);
            age.append(30.0 + random.next(40));
            for (int m = 0; m < markers; ++m) {
                // The modulo wraps the allele list: marker 3 has T and A, and marker 4 has A and C
                // again.
                const QByteArray a = alleles[m % 4], b = alleles[(m + 1) % 4];
                auto allele = [&](int code) { return code ? b : a; };
                const QVector<int>& p = parents[m];
                QByteArray text;
                // A parent shows its own two entries, 0 and 1 for k = 0 or 2 and 3 for k = 1. A
                // child takes one entry from each parent's pair.
                if (k < 2)
                    text = pair(allele(p[2 * k]), allele(p[2 * k + 1]));
                else
                    text = pair(allele(p[random.next(2)]), allele(p[2 + random.next(2)]));
                // Marker 4 carries only A and C, so T_T cannot be inherited here. The child's two
                // draws have already been made, which leaves the sequence in step.
                if (m == 4 && f == 2 && k == 3) // a child neither parent could have
                    text = pair(alleles[3], alleles[3]);
                if (random.next(20) == 0)
                    text = "?_?";
                genotype[m].append(text);
            }
        }
    }

    const QString dsf = dir.filePath(QStringLiteral("family.dsf"));
    DsfWriter writer(dsf, QStringLiteral("Families"), rows);
    // The chain stops at the first failing write, so no later column is attempted before the error
    // is reported.
    bool ok = writer.isOpen() && writer.writeRowLabels(QStringLiteral("Individual"), labels, false) &&
              writer.writeCategoricalColumn("family", family, 0) && writer.writeCategoricalColumn("id", id, 0) &&
              writer.writeCategoricalColumn("father", father, 0) &&
              writer.writeCategoricalColumn("mother", mother, 0) &&
              writer.writeDoubleColumn("trait", trait.constData(), 0) &&
              writer.writeDoubleColumn("age", age.constData(), 0);
    for (int m = 0; ok && m < markers; ++m)
        ok = writer.writeCategoricalColumn("snp" + QByteArray::number(m + 1), genotype[m], 1);
    // The file is finished only when every column was written.
    ok = ok && writer.finish();
    if (!ok) {
        std::fprintf(stderr, "vudiexample: %s\n", DsfWriter::lastError().toLocal8Bit().constData());
        return 1;
    }

    QFile options(dir.filePath(QStringLiteral("options.xml")));
    if (!options.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "vudiexample: cannot write %s\n", options.fileName().toLocal8Bit().constData());
        return 1;
    }
    options.write("<!DOCTYPE VTD><VTD>\n"
                  "    <VudiDataOptions>\n"
                  "        <phenoSources>\n"
                  "            <item>0</item>\n"
                  "        </phenoSources>\n"
                  "    </VudiDataOptions>\n"
                  "    <VudiCompOptions>\n"
                  "        <outputNegLog10P>1</outputNegLog10P>\n"
                  "    </VudiCompOptions>\n"
                  "</VTD>\n");
    return 0;
}
