/*
 * Supplies what a VtrVudiLink needs from outside, so that tests can build one without a data file:
 * an in-memory data source and a concrete link. The source answers the link's questions about
 * counts, names and categories, while TestLink fills in the remaining operations with fixed
 * answers and stores nothing in them. Tests drive the link and then read its collected members
 * directly, as TestLink makes them public.
 */
#pragma once

#include "vudi/VtrVudiLink.h"
#include "vudi/VudiDataAccess.h"

#include "core/datasets/DataView.h"

#include <QVector>

#include <memory>

// The data side of a link in memory: a number of phenotype columns named
// P1, P2, ..., of which the listed ones are categorical with the given texts.
class MemoryDataAccess : public VudiDataAccess
{
public:
    MemoryDataAccess(int phenotypes, int markers) : m_phenotypes(phenotypes), m_markers(markers) {}

    // With no individuals there is nothing to put into value arrays, so the accessors for them
    // return null.
    int individualCount() override { return 0; }
    int markerCount() override { return m_markers; }
    int phenotypeCount() override { return m_phenotypes; }
    int markerRowCount() override { return 0; }
    void fillPedigree(int*) override {}
    const int* markerGenotypes(int) override { return nullptr; }
    const double* phenotypeValues(int) override { return nullptr; }
    const double* markerValues(int) override { return nullptr; }
    const char* markerName(int) override { return ""; }
    const char* individualLabel(int) override { return ""; }
    const char* familyLabel(int) override { return ""; }
    const char* alleleName(int, int) override { return ""; }
    const char* phenotypeName(int p) override
    {
        // The text lives in m_name, so a returned pointer lasts until the next phenotypeName()
        // call. The number is used as passed: 2 gives P2.
        m_name = "P" + QByteArray::number(p);
        return m_name.constData();
    }
    bool phenotypeCategories(int column, QVector<QByteArray>* categories) override
    {
        // A refusal leaves the caller's list untouched.
        if (column != categoricalColumn)
            return false;
        *categories = categoricalTexts;
        return true;
    }

    // -1 is no column number, so unless this is set no phenotype is categorical.
    int categoricalColumn = -1;
    QVector<QByteArray> categoricalTexts;

private:
    int m_phenotypes;
    int m_markers;
    QByteArray m_name;
};

// A link with the operations the base leaves open, and its collected state
// open to the tests.
class TestLink : public VtrVudiLink
{
public:
    // For tests of design blocks and reports, which need no data source.
    explicit TestLink(const VudiDesignOptions& design) : VtrVudiLink(design) {}
    // Takes over the data source and adds design options with their default values.
    TestLink(std::unique_ptr<VudiDataAccess> data, const VudiDataOptions& dataOptions,
             const VudiPhenoOptions& pheno, const VudiCompOptions& comp)
        : VtrVudiLink(std::move(data), true, dataOptions, pheno, comp,
                      VudiDesignOptions(new VudiDesignOptionsData))
    {
    }

    // Runs over real views, such as those of FamilyFixture.
    TestLink(const DataView& base, const DataView& pheno, const DataView& marker,
             const VudiDataOptions& dataOptions, const VudiPhenoOptions& phenoOptions,
             const VudiCompOptions& compOptions)
        : VtrVudiLink(base, pheno, marker, dataOptions, phenoOptions, compOptions)
    {
    }

    const char* dataFilePath() override { return ""; }
    void setProgressTotal(int) override {}
    bool reportProgress(int) override { return true; }
    int progressQuery(const char*) override { return 0; }
    void progressNotice(const char*) override {}
    QString outputDataSetPath() override { return QString(); }

    using VtrVudiLink::ColumnSpec;
    using VtrVudiLink::m_columns;
    using VtrVudiLink::m_currentCell;
    using VtrVudiLink::m_dataOptions;
    using VtrVudiLink::m_doubleColumns;
    using VtrVudiLink::m_intColumns;
    using VtrVudiLink::m_listValues;
    using VtrVudiLink::m_rowLabels;
    using VtrVudiLink::m_tableName;
    using VtrVudiLink::m_textColumns;
};
