/*
 * Reads a genotype column against a reference allele and turns it into numeric codes, a variant
 * type or a text report. ReferenceAlleleView::build takes the reference from the marker map,
 * splits the categories that occur into allele pairs and numbers the alleles with the reference as
 * 0; the type, counts and codes all rest on that numbering. genotypeCodes uses this view when
 * given a reference field and otherwise falls back to MajorAlleleView. Missing or uncodable
 * genotypes come out as minus infinity.
 */
#include "core/datasets/ReferenceAlleleView.h"

#include "core/datasets/DataView.h"
#include "core/datasets/GenotypeCoding.h"
#include "core/datasets/MetaDataOptions.h"

#include <cmath>

// Only the first underscore cuts: "A_C_G" gives "A" and "C_G".
bool splitAlleles(const QString& text, QString* first, QString* second)
{
    const int cut = text.indexOf(QLatin1Char('_'));
    if (cut < 0) {
        *first = text;
        *second = text;
    } else {
        *first = text.left(cut);
        *second = text.mid(cut + 1);
    }
    return true;
}

bool splitAlleles(const QString& text, QStringList* parts)
{
    QString first, second;
    splitAlleles(text, &first, &second);
    parts->clear();
    *parts << first << second;
    return true;
}

ReferenceAlleleView::ReferenceAlleleView(const DataView& view, int column, int field)
{
    build(view, column, field);
}

ReferenceAlleleView::ReferenceAlleleView(const DataView& view, int column, const QString& fieldName)
{
    // The value -1 stays when there is no marker map or no such field, while build leaves 0 when
    // the marker has no reference text. Callers treat both as having no alleles.
    alleleCount = -1;
    MetaDataOptions* meta = view.markerMap();
    if (!meta)
        return;
    const int field = meta->fieldNames().indexOf(fieldName);
    if (field >= 0)
        build(view, column, field);
}

// Resets the results first, so a repeated call cannot keep alleles or counts from an earlier
// column.
void ReferenceAlleleView::build(const DataView& view, int column, int field)
{
    valid = false;
    multiAllelic = false;
    alleleCount = 0;
    alleles.clear();
    firstAllele.clear();
    secondAllele.clear();
    alleleCounts.clear();
    alleleLengths.clear();
    maxAlleleLength = 0;
    calledCount = 0;
    textView = ColumnView<QByteArray>(view, column);
    indexView = ColumnView<int>(view, column);
    categories = view.columnCategories(column);
    categoryCount = categories.size();
    rowCount = view.rowCount();

    QByteArray reference;
    MetaDataOptions* meta = view.markerMap();
    if (meta && field >= 0 && field < meta->fieldCount()) {
        const ColumnView<QByteArray> texts = meta->fieldTextView(field, nullptr);
        // The marker map holds one record per genotype column, so the column number is the record
        // index here. Upper case matches the treatment of the genotype texts below.
        if (column >= 0 && column < texts.size() && !texts.isMissing(column))
            reference = texts.value(column).toUpper();
    }
    if (reference.isEmpty())
        return;

    // Marks the categories that rows really use, so that a listed but unused category adds no
    // allele.
    presentCategories = QVector<char>(categoryCount, 0);
    for (int row = 0; row < rowCount; ++row) {
        const int b = categoryOf(row);
        if (b >= 0)
            presentCategories[b] = 1;
    }

    QVector<QString> firsts(categoryCount), seconds(categoryCount);
    QStringList seen;
    for (int i = 0; i < categoryCount; ++i) {
        if (!presentCategories[i])
            continue;
        QString first, second;
        splitAlleles(QString::fromLatin1(categories[i]), &first, &second);
        firsts[i] = first.toUpper();
        seconds[i] = second.toUpper();
        if (!seen.contains(firsts[i]))
            seen << firsts[i];
        if (!seen.contains(seconds[i]))
            seen << seconds[i];
    }
    const QString referenceText = QString::fromLatin1(reference);
    // The reference goes in first and is index 0 even if no row carries it. With reference G and
    // categories "A_G" and "A_?", the alleles become G, A.
    alleles << reference;
    for (const QString& text : seen)
        if (text != referenceText && text != QLatin1String("?"))
            alleles << text.toUtf8();
    alleleCount = alleles.size();

    firstAllele = QVector<int>(categoryCount, 0);
    secondAllele = QVector<int>(categoryCount, 0);
    for (int i = 0; i < categoryCount; ++i) {
        if (!presentCategories[i])
            continue;
        // An allele absent from the list gets -1, as "?" does unless it is the reference itself.
        // In the example "A_?" becomes 1 and -1, and the count below skips it.
        firstAllele[i] = alleles.indexOf(firsts[i].toUtf8());
        secondAllele[i] = alleles.indexOf(seconds[i].toUtf8());
    }

    alleleCounts = QVector<int>(alleleCount, 0);
    for (int row = 0; row < rowCount; ++row) {
        if (indexView.rowMissing(row))
            continue;
        const int b = categoryOf(row);
        if (b < 0 || firstAllele[b] < 0 || secondAllele[b] < 0)
            continue;
        ++alleleCounts[firstAllele[b]];
        ++alleleCounts[secondAllele[b]];
        // Counts genotypes, not alleles, so the allele counts add up to twice this number.
        ++calledCount;
    }

    for (const QByteArray& allele : alleles) {
        // A text with "-" or "?" has length 0, which variantType reads as an absent sequence.
        const int length = allele.contains('-') || allele.contains('?') ? 0 : QString::fromUtf8(allele).size();
        alleleLengths << length;
        maxAlleleLength = qMax(maxAlleleLength, length);
    }
    // One or two alleles are valid; with three or more the lists stay filled but variantType gives
    // Unknown.
    valid = alleleCount < 3;
}

// Compares the reference length with that of the other allele. Reference "AT" against "-" is a
// Deletion, "-" against "AT" an Insertion, and "A" against "AT" a Substitution because neither
// length is 0.
int ReferenceAlleleView::variantType() const
{
    if (!valid || alleleLengths.isEmpty())
        return Unknown;
    const int l0 = alleleLengths[0];
    // Only the reference was seen, so its length alone decides.
    if (alleleLengths.size() == 1)
        return l0 == 1 ? SNV : l0 > 1 ? Substitution : Insertion;
    const int l1 = alleleLengths[1];
    if (l0 == 0)
        return Insertion;
    if (l0 == 1 && l1 == 1)
        return SNV;
    if (l1 == 0)
        return Deletion;
    return Substitution;
}

QString ReferenceAlleleView::variantTypeName() const
{
    // The order must follow the VariantType values, which index this array directly.
    static const char* const names[] = {"Unknown", "Substitution", "SNV", "Insertion", "Deletion"};
    return QString::fromLatin1(names[variantType()]);
}

namespace {

// Rows are the coding, columns the genotype class; class 3 stands for missing. Class 1 gives 1, 1
// or 0 under codings 0, 1 and 2, and class 2 gives 2, 1 or 1.
const double kCodes[3][4] = {
    {0.0, 1.0, 2.0, -INFINITY},
    {0.0, 1.0, 1.0, -INFINITY},
    {0.0, 0.0, 1.0, -INFINITY},
};

double code(int coding, int genotypeClass)
{
    if (coding < 0 || coding > 2 || genotypeClass < 0 || genotypeClass > 3)
        return -INFINITY;
    return kCodes[coding][genotypeClass];
}

// Joins the alleles from index from up to but not including to, leaving out index skip; a skip of
// -1 leaves out none.
QString joined(const QVector<QByteArray>& alleles, int from, int to, int skip)
{
    QStringList parts;
    for (int i = from; i < to && i < alleles.size(); ++i)
        if (i != skip)
            parts << QString::fromUtf8(alleles[i]);
    return parts.join(QLatin1Char(','));
}

} // namespace

// The two allele strings are written only when classCounts is given, and then both pointers must
// be valid. classCounts receives four totals: classes 0 to 2, then missing.
QVector<double> genotypeCodes(const DataView& view, int column, int coding, int referenceField,
                              bool allowMultiAllelic, QString* otherAlleles, QString* referenceAllele,
                              QVector<int>* classCounts)
{
    const int rows = view.rowCount();
    QVector<double> result(rows, -INFINITY);
    if (referenceField < 0) {
        MajorAlleleView g(view, column);
        const bool coded = g.alleleCount >= 1 && (g.alleleCount <= 2 || allowMultiAllelic);
        if (coded) {
            // Both steps come before any genotypeClass call, here and in the count below.
            g.chooseMajorAllele();
            g.classifyCategories();
            for (int i = 0; i < rows; ++i)
                result[i] = code(coding, g.genotypeClass(i));
        }
        if (classCounts) {
            *classCounts = QVector<int>(4, 0);
            for (int i = 0; i < rows; ++i) {
                // A column that was not coded, such as one with three alleles when
                // allowMultiAllelic is false, has all its rows counted as class 3.
                const int c = g.isMissing(i) ? 3 : coded ? g.genotypeClass(i) : 3;
                ++(*classCounts)[c >= 0 && c <= 3 ? c : 3];
            }
            if (g.valid) {
                *referenceAllele = g.majorAllele >= 0 ? QString::fromUtf8(g.alleles[g.majorAllele]) : "?";
                *otherAlleles = joined(g.alleles, 0, g.alleleCount, g.majorAllele);
            } else {
                referenceAllele->clear();
                otherAlleles->clear();
            }
        }
        return result;
    }

    ReferenceAlleleView r(view, column, referenceField);
    const int n = r.alleleCount;
    if (n <= 0) {
        if (classCounts) {
            *classCounts = {0, 0, 0, rows};
            referenceAllele->clear();
            otherAlleles->clear();
        }
        return result;
    }
    if (n <= 2) {
        // A lone reference allele with no called genotype leaves every row at minus infinity.
        if (!(n == 1 && r.alleleCounts.value(0) == 0))
            for (int i = 0; i < rows; ++i)
                result[i] = code(coding, r.isMissing(i) ? 3 : r.alleleIndexSum(i));
    } else if (allowMultiAllelic) {
        // Beyond two alleles a sum of indexes no longer works as a class: indexes 1 and 2 add up
        // to 3, which means missing.
        for (int i = 0; i < rows; ++i)
            result[i] = code(coding, r.isMissing(i) ? 3 : r.nonReferenceCount(i));
    }
    if (classCounts) {
        *classCounts = QVector<int>(4, 0);
        // Runs whether or not the column was coded, so a multi-allelic column still gets its class
        // totals.
        for (int i = 0; i < rows; ++i)
            ++(*classCounts)[r.isMissing(i) ? 3 : r.nonReferenceCount(i)];
        *referenceAllele = QString::fromUtf8(r.alleles[0]);
        *otherAlleles = joined(r.alleles, 1, r.alleles.size(), -1);
    }
    return result;
}

QString describeGenotypeColumns(const DataView& view)
{
    QString out;
    for (int c = 0; c < view.columnCount(); ++c) {
        // Metadata field 3 is taken as the reference allele for each column. Without usable text
        // there, the report shows "Unknown", "no" and "?" and has empty lists.
        const ReferenceAlleleView r(view, c, 3);
        out += QStringLiteral("   < Column %1 >  \n").arg(QString::fromUtf8(view.columnName(c)));
        out += QStringLiteral("Type: %1\n").arg(r.variantTypeName());
        out += QStringLiteral("Valid: %1\n").arg(r.valid ? "yes" : "no");
        out += QStringLiteral("Ref Allele: %1\n").arg(r.alleles.isEmpty() ? "?" : QString::fromUtf8(r.alleles[0]));
        // Shows just the first non-reference allele; the Alleles line lists them all.
        out += QStringLiteral("Alt Allele: %1\n").arg(r.alleles.size() < 2 ? "?" : QString::fromUtf8(r.alleles[1]));
        out += QStringLiteral("Size: %1\n").arg(r.maxAlleleLength);
        out += QStringLiteral("Alleles: ");
        for (const QByteArray& allele : r.alleles)
            out += QStringLiteral("%1, ").arg(QString::fromUtf8(allele));
        out += QStringLiteral("\nAllele Counts: ");
        for (int count : r.alleleCounts)
            out += QStringLiteral("%1, ").arg(count);
        out += QStringLiteral("\n\n");
    }
    return out;
}
