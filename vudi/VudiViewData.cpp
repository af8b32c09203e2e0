/*
 * Turns columns of the three views into the plain arrays and C strings that VudiDataAccess hands
 * out. Family and allele codes are looked up from 1, so the label methods subtract 1 to reach the
 * category. Several methods share a buffer: phenotype and marker values use one, phenotype and
 * marker names another, so a caller must finish with or copy a result before asking for the next.
 * markerGenotypes also remembers the allele list of its marker, which alleleName then reuses.
 */
#include "vudi/VudiViewData.h"

#include "core/datasets/ColumnView.h"
#include "core/datasets/GenotypeColumnView.h"

#include <QHash>

#include <cmath>

namespace {

const char* const emptyText = "";

} // namespace

VudiViewData::VudiViewData(const DataView* baseView, const DataView& phenoView,
                           const DataView& markerView, bool reserveGenotypes)
    : m_baseView(baseView), m_markerView(markerView), m_phenoView(phenoView)
{
    if (reserveGenotypes)
        m_genotypeBuffer.reserve(2 * individualCount());
}

int VudiViewData::individualCount()
{
    return m_baseView ? m_baseView->rowCount() : 0;
}

int VudiViewData::markerCount()
{
    return m_markerView.columnCount();
}

int VudiViewData::phenotypeCount()
{
    return m_phenoView.columnCount();
}

int VudiViewData::markerRowCount()
{
    return m_markerView.rowCount();
}

void VudiViewData::fillPedigree(int* blocks)
{
    const int n = individualCount();
    // Also the way out for a null base view, whose count is 0.
    if (n == 0)
        return;
    const int columns = m_baseView->columnCount();
    // The caller provides room for 4 * n ints, one column after another: with n = 3, families
    // start at 0, individuals at 3, fathers at 6 and mothers at 9.
    std::fill(blocks, blocks + 4 * size_t(n), 0); // absent pedigree columns read as missing

    if (columns > 0) {
        // The category index is raised by 1 to keep 0 for missing; familyLabel reverses this.
        const ColumnView<int> family(*m_baseView, 0);
        for (int i = 0; i < n; ++i)
            blocks[i] = family.rowMissing(i) ? 0 : family.value(i) + 1;
    }

    // Individuals, fathers and mothers share one id per category text, in
    // order of first appearance over the three category lists.
    QHash<QByteArray, int> ids;
    // With individual categories A, B, C and father categories A, D, the ids are 1, 2, 3 and 1, 4,
    // so a father has the same id as in his own row.
    int nextId = 1;
    for (int c = 1; c <= 3 && c < columns; ++c) {
        const QVector<QByteArray> texts = m_baseView->columnCategories(c);
        QVector<int> idOfCategory(texts.size());
        for (int k = 0; k < texts.size(); ++k) {
            auto found = ids.constFind(texts[k]);
            if (found == ids.constEnd())
                found = ids.insert(texts[k], nextId++);
            idOfCategory[k] = found.value();
        }
        const ColumnView<int> column(*m_baseView, c);
        int* block = blocks + size_t(c) * n;
        for (int i = 0; i < n; ++i) {
            const int category = column.rowMissing(i) ? -1 : column.value(i);
            block[i] = category >= 0 && category < idOfCategory.size() ? idOfCategory[category] : 0;
        }
    }
}

const int* VudiViewData::markerGenotypes(int marker)
{
    if (marker < 0 || marker >= markerCount())
        return nullptr;
    const GenotypeColumnView view(m_markerView, marker);
    // 49 alleles pass, 50 do not. A null result leaves the previous codes and the current marker
    // unchanged.
    if (view.alleles.size() >= alleleLimit)
        return nullptr;
    m_currentAlleles = view.alleles;
    m_currentMarker = marker;
    const int r = m_markerView.rowCount();
    // Sized by the rows of the marker view: one column of r codes, then a second one from index r.
    m_genotypeBuffer.resize(2 * r);
    int* codes = m_genotypeBuffer.data();
    view.alleleCodeColumns(codes, codes + r);
    return codes;
}

const double* VudiViewData::columnValues(const DataView& view, int column)
{
    if (column < 0 || column >= view.columnCount())
        m_valueBuffer = QVector<double>(view.rowCount(), -INFINITY); // an unknown column is all missing
    else
        m_valueBuffer = ColumnView<double>(view, column).toVector();
    return m_valueBuffer.constData();
}

const double* VudiViewData::phenotypeValues(int phenotype)
{
    return columnValues(m_phenoView, phenotype);
}

const double* VudiViewData::markerValues(int marker)
{
    return columnValues(m_markerView, marker);
}

const char* VudiViewData::keep(QByteArray* buffer, const QByteArray& text)
{
    *buffer = text;
    return buffer->constData();
}

const char* VudiViewData::markerName(int marker)
{
    if (marker < 0 || marker >= markerCount())
        return keep(&m_nameText, QByteArray());
    return keep(&m_nameText, m_markerView.columnName(marker));
}

const char* VudiViewData::phenotypeName(int phenotypeFromOne)
{
    // Counts from 1, unlike markerName: phenotype 1 is column 0.
    if (phenotypeFromOne < 1 || phenotypeFromOne > phenotypeCount())
        return keep(&m_nameText, QByteArray());
    return keep(&m_nameText, m_phenoView.columnName(phenotypeFromOne - 1));
}

const char* VudiViewData::individualLabel(int individual)
{
    // The limit and the labels come from the marker view, not from the base view.
    if (individual < 0 || individual >= m_markerView.rowCount())
        return keep(&m_labelText, QByteArray());
    return keep(&m_labelText, m_markerView.rowLabel(individual));
}

const char* VudiViewData::familyLabel(int familyCode)
{
    // Held in a member because the returned pointer refers into this list; the next call replaces
    // it.
    m_familyLabels =
        m_baseView && m_baseView->columnCount() > 0 ? m_baseView->columnCategories(0) : QVector<QByteArray>();
    if (familyCode < 1 || familyCode > m_familyLabels.size())
        return emptyText;
    return m_familyLabels[familyCode - 1].constData();
}

const char* VudiViewData::alleleName(int allele, int marker)
{
    // Changing the marker here replaces the allele list but not the genotype buffer, so codes from
    // markerGenotypes stay readable while earlier allele names do not.
    if (marker != m_currentMarker) {
        if (marker < 0 || marker >= markerCount())
            return emptyText;
        const GenotypeColumnView view(m_markerView, marker);
        if (view.alleles.isEmpty() || view.alleles.size() >= alleleLimit)
            return emptyText;
        m_currentAlleles = view.alleles;
        m_currentMarker = marker;
    }
    if (allele < 1 || allele > m_currentAlleles.size())
        return emptyText;
    return m_currentAlleles[allele - 1].constData();
}

bool VudiViewData::phenotypeCategories(int column, QVector<QByteArray>* categories)
{
    // Counts from 0, and on false the caller's list is left untouched.
    if (column < 0 || column >= phenotypeCount() || m_phenoView.columnStorageKind(column) != 4)
        return false;
    *categories = m_phenoView.columnCategories(column);
    return true;
}
