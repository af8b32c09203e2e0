/*
 * Writes a small DSF file into the fixture's temporary directory, reopens it as a data set and
 * cuts three views from it. A failure at any stage leaves ok false and the views without a data
 * set, so tests check ok first.
 */
#include "FamilyFixture.h"

#include "core/datasets/DsfWriter.h"

#include <cmath>

namespace {

QVector<int> padded(QVector<int> indexes)
{
    while (indexes.size() < FamilyFixture::rows)
        indexes.append(0); // category 0 is "?"
    return indexes;
}

QVector<QByteArray> genotypes(int alleles)
{
    QVector<QByteArray> texts;
    // Two neighbouring alleles go into each row: 50 alleles give x0_x1 to x48_x49 and 49 end in
    // x48_x48, so both fill exactly 25 rows.
    for (int k = 0; k < alleles; k += 2)
        texts.append("x" + QByteArray::number(k) + "_x" + QByteArray::number(qMin(k + 1, alleles - 1)));
    while (texts.size() < FamilyFixture::rows)
        texts.append("?_?");
    return texts;
}

} // namespace

FamilyFixture::FamilyFixture()
{
    const QString path = dir.filePath("family.dsf");
    {
        // The inner block destroys the writer before the file is opened for reading.
        DsfWriter w(path, "Data", rows);
        QVector<QByteArray> labels;
        for (int i = 0; i < rows; ++i)
            labels.append("r" + QByteArray::number(i + 1));
        QVector<double> height(rows, -INFINITY);
        height[0] = 1.5;
        height[2] = 2.5;
        QVector<QByteArray> group(rows, "g1");
        group[1] = "g2";
        QVector<QByteArray> m1 = genotypes(0);
        m1[0] = "A_G";
        m1[2] = "G_G";
        // The numbers index the category lists below: 2, 0, 1 reads F2, ?, F1.
        const QVector<int> family = padded({2, 0, 1});
        const QVector<int> individual = padded({1, 2, 0});
        const QVector<int> father = padded({0, 1, 2});
        const QVector<int> mother = padded({0, 1, 0});
        // Column order matters, since the views select by position: height is 4 and m1 is 6.
        ok = w.isOpen() && w.writeRowLabels("Individual", labels, false) &&
             w.writeCategoricalColumn("family", family.constData(), rows, {"?", "F1", "F2"}, 0) &&
             w.writeCategoricalColumn("id", individual.constData(), rows, {"?", "A", "B"}, 0) &&
             w.writeCategoricalColumn("father", father.constData(), rows, {"?", "A", "C"}, 0) &&
             w.writeCategoricalColumn("mother", mother.constData(), rows, {"?", "B"}, 0) &&
             w.writeDoubleColumn("height", height.constData(), 0) &&
             w.writeCategoricalColumn("group", group, 0) &&
             w.writeCategoricalColumn("m1", m1, 1) &&
             w.writeCategoricalColumn("m49", genotypes(49), 1) &&
             w.writeCategoricalColumn("m50", genotypes(50), 1) && w.finish();
    }
    QString error;
    set.reset(openDsfDataSet("Data", path, &error));
    ok = ok && set && set->open();
    if (!ok)
        return;
    base.setDataSet(set.get());
    pheno = base;
    pheno.selectColumns({4, 5});
    marker = base;
    marker.selectColumns({6, 7, 8});
}

FamilyFixture::~FamilyFixture()
{
    // The views go first, as they refer to the set that is closed and destroyed next.
    base = DataView();
    pheno = DataView();
    marker = DataView();
    if (set)
        set->close();
    set.reset();
    closeAllDsfFiles();
}
