/*
 * Records which columns feed the analysis and in which role, as lists of numbers rather than the
 * column data itself. VudiDataOptionsData holds the current choice, VudiDataOptionsMeta the field
 * definitions and defaults, and VudiDataOptions wraps the data class as an options value. The
 * lists are kept independently: replacing one never adjusts another, so a caller that changes the
 * predictors also has to bring the lists that go with them up to date.
 */
#pragma once

#include "core/framework/MetaTypeList.h"
#include "core/framework/MetaTypeScalar.h"
#include "core/framework/VMetaClass.h"
#include "core/framework/VOptionsData.h"

#include <QVector>

// Which analysis runs (CNV, transmission QC) and which columns of the link's
// phenotype view play which role. The five source lists hold 0-based column
// indexes; predictorOrders, offsetValues and groupValues hold values.

class VudiDataOptionsData : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(bool isCnv READ isCnv WRITE setIsCnv RESET resetIsCnv)
    Q_PROPERTY(bool useMultiProc READ useMultiProc WRITE setUseMultiProc RESET resetUseMultiProc)
    Q_PROPERTY(bool transmissionQc READ transmissionQc WRITE setTransmissionQc RESET resetTransmissionQc)
    Q_PROPERTY(QVector<int> phenoSources READ phenoSources WRITE setPhenoSources RESET resetPhenoSources)
    Q_PROPERTY(QVector<int> predictorSources READ predictorSources WRITE setPredictorSources RESET resetPredictorSources)
    Q_PROPERTY(QVector<int> interactionSources READ interactionSources WRITE setInteractionSources RESET resetInteractionSources)
    Q_PROPERTY(QVector<int> groupingSource READ groupingSource WRITE setGroupingSource RESET resetGroupingSource)
    Q_PROPERTY(QVector<int> censoringSource READ censoringSource WRITE setCensoringSource RESET resetCensoringSource)
    Q_PROPERTY(QVector<int> predictorOrders READ predictorOrders WRITE setPredictorOrders RESET resetPredictorOrders)
    Q_PROPERTY(QVector<double> offsetValues READ offsetValues WRITE setOffsetValues RESET resetOffsetValues)
    Q_PROPERTY(QVector<int> groupValues READ groupValues WRITE setGroupValues RESET resetGroupValues)
public:
    explicit VudiDataOptionsData(QObject* parent = nullptr);
    // The reset methods read their defaults through this call, so a derived class changes defaults
    // by overriding it, not by overriding the resets, which are not virtual.
    VMetaClassBase* metaClass() const override;

    bool isCnv() const { return m_isCnv; }
    void setIsCnv(bool value) { m_isCnv = value; }
    void resetIsCnv();
    bool useMultiProc() const { return m_useMultiProc; }
    void setUseMultiProc(bool value) { m_useMultiProc = value; }
    void resetUseMultiProc();
    bool transmissionQc() const { return m_transmissionQc; }
    void setTransmissionQc(bool value) { m_transmissionQc = value; }
    void resetTransmissionQc();
    // Returns a reference into this object, which a later set or reset changes; copy the list to
    // keep the old selection. The other list getters work the same way.
    const QVector<int>& phenoSources() const { return m_phenoSources; }
    // Indexes are not checked against the view. With five columns the valid values are 0 to 4, yet
    // a 5 is stored too.
    void setPhenoSources(const QVector<int>& value) { m_phenoSources = value; }
    void resetPhenoSources();
    const QVector<int>& predictorSources() const { return m_predictorSources; }
    void setPredictorSources(const QVector<int>& value) { m_predictorSources = value; }
    void resetPredictorSources();
    const QVector<int>& interactionSources() const { return m_interactionSources; }
    void setInteractionSources(const QVector<int>& value) { m_interactionSources = value; }
    void resetInteractionSources();
    const QVector<int>& groupingSource() const { return m_groupingSource; }
    // A list even though the name is singular, so the type allows no column as well as several;
    // setCensoringSource() is alike.
    void setGroupingSource(const QVector<int>& value) { m_groupingSource = value; }
    void resetGroupingSource();
    const QVector<int>& censoringSource() const { return m_censoringSource; }
    void setCensoringSource(const QVector<int>& value) { m_censoringSource = value; }
    void resetCensoringSource();
    const QVector<int>& predictorOrders() const { return m_predictorOrders; }
    void setPredictorOrders(const QVector<int>& value) { m_predictorOrders = value; }
    void resetPredictorOrders();
    const QVector<double>& offsetValues() const { return m_offsetValues; }
    // The only list of doubles here; the offsets keep their fractions, while orders and group
    // values are whole numbers.
    void setOffsetValues(const QVector<double>& value) { m_offsetValues = value; }
    void resetOffsetValues();
    const QVector<int>& groupValues() const { return m_groupValues; }
    void setGroupValues(const QVector<int>& value) { m_groupValues = value; }
    void resetGroupValues();

private:
    // These initial values are overwritten when the constructor resets the object, so a default is
    // changed in the meta constructor and not here.
    bool m_isCnv = false;
    bool m_useMultiProc = false;
    bool m_transmissionQc = false;
    QVector<int> m_phenoSources;
    QVector<int> m_predictorSources;
    QVector<int> m_interactionSources;
    QVector<int> m_groupingSource;
    QVector<int> m_censoringSource;
    QVector<int> m_predictorOrders;
    QVector<double> m_offsetValues;
    QVector<int> m_groupValues;
};

// Member names match the property names of the data class, and each reset method relies on the
// member of its own name.
class VudiDataOptionsMeta : public VMetaOptionsBase
{
public:
    static VudiDataOptionsMeta& instance();
    const char* className() const override;
    int classVersion() const override;
    const char* description() const override;
    VOptionsData* create() const override;

    MetaTypeBool isCnv;
    MetaTypeBool useMultiProc;
    MetaTypeBool transmissionQc;
    MetaTypeIntList phenoSources;
    MetaTypeIntList predictorSources;
    MetaTypeIntList interactionSources;
    MetaTypeIntList groupingSource;
    MetaTypeIntList censoringSource;
    MetaTypeIntList predictorOrders;
    // Has to be the double list type to match m_offsetValues, which takes its default from here.
    MetaTypeDoubleList offsetValues;
    MetaTypeIntList groupValues;

protected:
    // Protected, so that a derived definition can reuse these fields while outside code has to go
    // through instance().
    VudiDataOptionsMeta();
    ~VudiDataOptionsMeta() = default;
};

class VudiDataOptions : public VTypedOptionsValue<VudiDataOptionsData>
{
public:
    using VTypedOptionsValue<VudiDataOptionsData>::VTypedOptionsValue;
};
