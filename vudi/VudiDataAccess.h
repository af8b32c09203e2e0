#pragma once

#include <QByteArray>
#include <QVector>

// The data side of a link: the pedigree, marker and phenotype columns of its
// views, and the buffers through which they are handed to the engine. A link
// without data (the design-only link) has none. Indexes outside the counts
// are answered safely: an empty text, a null genotype array, or an array of
// missing values.
class VudiDataAccess
{
public:
    virtual ~VudiDataAccess() = default;

    virtual int individualCount() = 0;
    virtual int markerCount() = 0;
    virtual int phenotypeCount() = 0;
    // Rows of the marker view (the proband count of the QC output).
    virtual int markerRowCount() = 0;

    virtual void fillPedigree(int* blocks) = 0;
    virtual const int* markerGenotypes(int marker) = 0;
    virtual const double* phenotypeValues(int phenotype) = 0;
    virtual const double* markerValues(int marker) = 0;
    virtual const char* markerName(int marker) = 0;
    virtual const char* individualLabel(int individual) = 0;
    virtual const char* familyLabel(int familyCode) = 0;
    virtual const char* alleleName(int allele, int marker) = 0;
    virtual const char* phenotypeName(int phenotypeFromOne) = 0;

    // Whether phenotype-view column is categorical; its category texts then.
    virtual bool phenotypeCategories(int column, QVector<QByteArray>* categories) = 0;
};
