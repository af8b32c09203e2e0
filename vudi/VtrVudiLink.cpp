/*
 * Answers the engine's questions about data and options, and keeps the failure state of the run.
 * The constructors here all end in the common one, which takes over the data source and the option
 * sets; a link without data answers with zero counts, null arrays and empty names. Option lists
 * are read through one cursor: a begin call selects the list, after a range check if it holds
 * columns, and nextListValue steps through it until it returns false. A wrong column number or an
 * error text from the engine also turns m_ok off.
 */
#include "vudi/VtrVudiLink.h"

#include "vudi/VudiViewData.h"

#include <cmath>

namespace {

// The fbatGee flag wins over fbatPc when both are set; with neither the code is 3.
int testStatisticOf(const VudiCompOptionsData* comp)
{
    if (comp->fbatGee())
        return 1;
    if (comp->fbatPc())
        return 2;
    return 3;
}

} // namespace

VtrVudiLink::VtrVudiLink(std::unique_ptr<VudiDataAccess> data, bool hasData,
                         const VudiDataOptions& dataOptions, const VudiPhenoOptions& phenoOptions,
                         const VudiCompOptions& compOptions, const VudiDesignOptions& designOptions)
    : m_hasData(hasData)
    , m_data(std::move(data))
    , m_dataOptions(dataOptions)
    , m_phenoOptions(phenoOptions)
    , m_compOptions(compOptions)
    , m_designOptions(designOptions)
{
    m_testStatistic = testStatisticOf(m_compOptions.constData());
}

// The null data source is what makes each data query fall back to its empty answer.
VtrVudiLink::VtrVudiLink(const VudiDesignOptions& design)
    : VtrVudiLink(nullptr, false, VudiDataOptions(new VudiDataOptionsData),
                  VudiPhenoOptions(new VudiPhenoOptionsData), VudiCompOptions(new VudiCompOptionsData),
                  design)
{
}

VtrVudiLink::VtrVudiLink(const DataView& baseView, const DataView& phenoView,
                         const DataView& markerView, const VudiDataOptions& dataOptions,
                         const VudiPhenoOptions& phenoOptions, const VudiCompOptions& compOptions)
    : VtrVudiLink(std::make_unique<VudiViewData>(&baseView, phenoView, markerView,
                                                 !dataOptions.constData()->isCnv()),
                  true, dataOptions, phenoOptions, compOptions,
                  VudiDesignOptions(new VudiDesignOptionsData))
{
}

VtrVudiLink::~VtrVudiLink() = default;

bool VtrVudiLink::hasData()
{
    return m_hasData;
}

bool VtrVudiLink::qcMode() const
{
    return m_dataOptions.constData()->transmissionQc();
}

bool VtrVudiLink::cnvMode() const
{
    return m_dataOptions.constData()->isCnv();
}

// ---- data access

bool VtrVudiLink::isCnvAnalysis()
{
    // The transmissionQc flag wins: with both flags set this is false and isQcAnalysis is true.
    return !qcMode() && cnvMode();
}

bool VtrVudiLink::isQcAnalysis()
{
    return qcMode();
}

int VtrVudiLink::markerCount()
{
    return m_data ? m_data->markerCount() : 0;
}

int VtrVudiLink::individualCount()
{
    return m_data ? m_data->individualCount() : 0;
}

void VtrVudiLink::fillPedigree(int* blocks)
{
    // Without data the caller's buffer stays as it was.
    if (m_data && blocks)
        m_data->fillPedigree(blocks);
}

const int* VtrVudiLink::markerGenotypes(int marker)
{
    return m_data ? m_data->markerGenotypes(marker) : nullptr;
}

const double* VtrVudiLink::phenotypeValues(int phenotype)
{
    return m_data ? m_data->phenotypeValues(phenotype) : nullptr;
}

const double* VtrVudiLink::markerValues(int marker)
{
    return m_data ? m_data->markerValues(marker) : nullptr;
}

const char* VtrVudiLink::markerName(int marker)
{
    // An empty string instead of null, so the caller can read the result as a C string.
    return m_data ? m_data->markerName(marker) : "";
}

const char* VtrVudiLink::individualLabel(int individual)
{
    return m_data ? m_data->individualLabel(individual) : "";
}

const char* VtrVudiLink::familyLabel(int familyCode)
{
    return m_data ? m_data->familyLabel(familyCode) : "";
}

const char* VtrVudiLink::alleleName(int allele, int marker)
{
    return m_data ? m_data->alleleName(allele, marker) : "";
}

const char* VtrVudiLink::phenotypeName(int phenotypeFromOne)
{
    return m_data ? m_data->phenotypeName(phenotypeFromOne) : "";
}

int VtrVudiLink::phenotypeCount()
{
    return m_data ? m_data->phenotypeCount() : 0;
}

// ---- option lists

bool VtrVudiLink::sourcesValid(const QVector<int>& sources, const char* field)
{
    // With 3 phenotype columns, 0 to 2 pass, while 3 stores the message and fails the link. An
    // empty list passes even without data; startList then turns it down without an error.
    const int columns = phenotypeCount();
    for (int column : sources) {
        if (column < 0 || column >= columns) {
            m_errorText = QStringLiteral("The option %1 names the phenotype column %2, but there are "
                                         "only %3 phenotype columns (counted from 0).")
                              .arg(QLatin1String(field))
                              .arg(column)
                              .arg(columns);
            setFailed();
            return false;
        }
    }
    return true;
}

bool VtrVudiLink::startList(const QVector<int>& list, bool addOne)
{
    // An empty list leaves the previous list and position selected, so after a false begin
    // nextListValue would go on in the old list.
    if (list.isEmpty())
        return false;
    // Only the address is kept, so the list must stay in place while it is read.
    m_listValues = &list;
    m_listPosition = 0;
    m_listAddOne = addOne;
    return true;
}

// Each begin detaches first: from then on the link reads its own copy of the
// data options, and the reference to the list stays valid.
bool VtrVudiLink::beginPhenoSources()
{
    const VudiDataOptionsData* data = m_dataOptions.detach();
    // The check runs first, so a list with a bad column does not become the current one.
    return sourcesValid(data->phenoSources(), "phenoSources") && startList(data->phenoSources(), true);
}

bool VtrVudiLink::beginPredictorSources()
{
    const VudiDataOptionsData* data = m_dataOptions.detach();
    return sourcesValid(data->predictorSources(), "predictorSources") &&
           startList(data->predictorSources(), true);
}

bool VtrVudiLink::beginPredictorOrders()
{
    // Orders are plain values, not columns, so they get no range check and no added 1.
    return startList(m_dataOptions.detach()->predictorOrders(), false);
}

bool VtrVudiLink::beginInteractionSources()
{
    const VudiDataOptionsData* data = m_dataOptions.detach();
    return sourcesValid(data->interactionSources(), "interactionSources") &&
           startList(data->interactionSources(), true);
}

void VtrVudiLink::rewindList()
{
    m_listPosition = 0;
}

bool VtrVudiLink::beginGroupingSource()
{
    const VudiDataOptionsData* data = m_dataOptions.detach();
    return sourcesValid(data->groupingSource(), "groupingSource") &&
           startList(data->groupingSource(), true);
}

bool VtrVudiLink::beginGroupValues()
{
    return startList(m_dataOptions.detach()->groupValues(), false);
}

bool VtrVudiLink::beginCensoringSource()
{
    const VudiDataOptionsData* data = m_dataOptions.detach();
    return sourcesValid(data->censoringSource(), "censoringSource") &&
           startList(data->censoringSource(), true);
}

bool VtrVudiLink::nextListValue(int* value)
{
    // At the end, or before any list was started, value is left untouched. Source columns go out
    // counted from 1: a stored 2 gives 3, while an order or group value of 2 stays 2.
    if (!m_listValues || m_listPosition >= m_listValues->size())
        return false;
    *value = m_listValues->at(m_listPosition) + (m_listAddOne ? 1 : 0);
    ++m_listPosition;
    return true;
}

bool VtrVudiLink::nextOffsetValue(bool* missing, double* value)
{
    const QVector<double>& offsets = m_dataOptions.detach()->offsetValues();
    // The position is shared with the option lists. After two list values were read, the offsets
    // would start at their third entry unless rewindList came first.
    const int r = m_listPosition;
    if (r >= offsets.size())
        return false;
    ++m_listPosition;
    const double x = offsets.at(r);
    // Negative infinity marks a missing offset, which reads as 0.0 with the flag set. NaN fails
    // this comparison and goes out as a value.
    if (x <= -INFINITY) {
        *missing = true;
        *value = 0.0;
    } else {
        *missing = false;
        *value = x;
    }
    return true;
}

int VtrVudiLink::listLength()
{
    // The full length of the list last started, whatever the position in it.
    return m_listValues ? m_listValues->size() : 0;
}

// ---- failures

void VtrVudiLink::setErrorText(const char* text)
{
    // A null text clears the message but still counts as a failure.
    m_errorText = text ? QString::fromLocal8Bit(text) : QString();
    setFailed();
}

void VtrVudiLink::setFailed()
{
    // Nothing here turns the flag on again, so a later success does not hide an earlier failure.
    m_ok = false;
}
