/*
 * Fills the data-role options with their defaults and defines those defaults. Each reset method
 * asks the object for its meta object and copies the default of the field with the same name, so
 * the values live in one place, the meta constructor. The meta object in turn makes new data
 * objects through create().
 */
#include "vudi/VudiDataOptions.h"

VudiDataOptionsData::VudiDataOptionsData(QObject* parent) : VOptionsData(parent)
{
    // Virtual calls made from here stop at this class, even while a derived object is being built.
    // A derived class with other defaults has to reset again in its own constructor.
    resetAll();
}

VMetaClassBase* VudiDataOptionsData::metaClass() const
{
    return &VudiDataOptionsMeta::instance();
}

namespace {

// Defaults come from the meta class of the object's most derived class.
const VudiDataOptionsMeta& definitionOf(const VudiDataOptionsData* object)
{
    // The cast is unchecked, so an override of metaClass() in a derived class must return a
    // VudiDataOptionsMeta or a type derived from it.
    return *static_cast<const VudiDataOptionsMeta*>(object->metaClass());
}

} // namespace

void VudiDataOptionsData::resetIsCnv()
{
    m_isCnv = definitionOf(this).isCnv.defaultValue;
}

void VudiDataOptionsData::resetUseMultiProc()
{
    m_useMultiProc = definitionOf(this).useMultiProc.defaultValue;
}

void VudiDataOptionsData::resetTransmissionQc()
{
    m_transmissionQc = definitionOf(this).transmissionQc.defaultValue;
}

void VudiDataOptionsData::resetPhenoSources()
{
    // The list is assigned by value, so later changes to the member leave the shared default
    // untouched.
    m_phenoSources = definitionOf(this).phenoSources.defaultValue;
}

void VudiDataOptionsData::resetPredictorSources()
{
    m_predictorSources = definitionOf(this).predictorSources.defaultValue;
}

void VudiDataOptionsData::resetInteractionSources()
{
    m_interactionSources = definitionOf(this).interactionSources.defaultValue;
}

void VudiDataOptionsData::resetGroupingSource()
{
    m_groupingSource = definitionOf(this).groupingSource.defaultValue;
}

void VudiDataOptionsData::resetCensoringSource()
{
    m_censoringSource = definitionOf(this).censoringSource.defaultValue;
}

void VudiDataOptionsData::resetPredictorOrders()
{
    m_predictorOrders = definitionOf(this).predictorOrders.defaultValue;
}

void VudiDataOptionsData::resetOffsetValues()
{
    m_offsetValues = definitionOf(this).offsetValues.defaultValue;
}

void VudiDataOptionsData::resetGroupValues()
{
    m_groupValues = definitionOf(this).groupValues.defaultValue;
}

VudiDataOptionsMeta::VudiDataOptionsMeta()
    : isCnv("isCnv", "", "", false)
    , useMultiProc("useMultiProc", "", "", false)
    , transmissionQc("transmissionQc", "", "", false)
    , phenoSources("phenoSources", "", "")
    , predictorSources("predictorSources", "", "")
    , interactionSources("interactionSources", "", "")
    , groupingSource("groupingSource", "", "")
    , censoringSource("censoringSource", "", "")
    , predictorOrders("predictorOrders", "", "")
    , offsetValues("offsetValues", "", "")
    , groupValues("groupValues", "", "")
{
    // Fields are passed by address, so the meta object has to stay where it was built.
    addField(&isCnv);
    addField(&useMultiProc);
    addField(&transmissionQc);
    addField(&phenoSources);
    addField(&predictorSources);
    addField(&interactionSources);
    addField(&groupingSource);
    addField(&censoringSource);
    addField(&predictorOrders);
    addField(&offsetValues);
    addField(&groupValues);
}

const char* VudiDataOptionsMeta::className() const
{
    return "VudiDataOptions";
}

int VudiDataOptionsMeta::classVersion() const
{
    return 1;
}

const char* VudiDataOptionsMeta::description() const
{
    return "VUDI Data";
}

// The new object has no Qt parent, so the caller has to delete it or give it one.
VOptionsData* VudiDataOptionsMeta::create() const
{
    return new VudiDataOptionsData;
}
