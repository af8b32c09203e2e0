#pragma once

#include "vudi/VudiDataAccess.h"

#include "core/datasets/DataView.h"

#include <QByteArray>
#include <QVector>

// The data side of a link over three views: the caller's base view (columns
// 0 to 3 are family, individual, father and mother), and the link's own
// copies of the phenotype and marker views. Arrays and texts handed out live
// in buffers here until the next call that reuses them.
class VudiViewData : public VudiDataAccess
{
public:
    // The base view is not owned and must outlive this object; null leaves
    // the pedigree and the individual count empty.
    VudiViewData(const DataView* baseView, const DataView& phenoView, const DataView& markerView,
                 bool reserveGenotypes);

    int individualCount() override;
    int markerCount() override;
    int phenotypeCount() override;
    int markerRowCount() override;

    void fillPedigree(int* blocks) override;
    const int* markerGenotypes(int marker) override;
    const double* phenotypeValues(int phenotype) override;
    const double* markerValues(int marker) override;
    const char* markerName(int marker) override;
    const char* individualLabel(int individual) override;
    const char* familyLabel(int familyCode) override;
    const char* alleleName(int allele, int marker) override;
    const char* phenotypeName(int phenotypeFromOne) override;
    bool phenotypeCategories(int column, QVector<QByteArray>* categories) override;

    // Engines are handed no marker with this many alleles or more.
    static constexpr int alleleLimit = 50;

private:
    const double* columnValues(const DataView& view, int column);
    const char* keep(QByteArray* buffer, const QByteArray& text);

    const DataView* m_baseView;
    DataView m_markerView;
    DataView m_phenoView;
    QVector<int> m_genotypeBuffer;
    QVector<double> m_valueBuffer;
    QByteArray m_nameText;
    QByteArray m_labelText;
    int m_currentMarker = -1;
    QVector<QByteArray> m_currentAlleles;
    QVector<QByteArray> m_familyLabels;
};
