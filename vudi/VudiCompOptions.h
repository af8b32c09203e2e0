/*
 * Keeps one set of analysis settings as plain values and pairs it with a shared object that
 * defines them. A data object carries the current values as Qt properties and leads through
 * metaClass() to its meta object, which has a field of the same name for each property. The CNV
 * pair derives from the plain pair and adds no fields, so code written for the plain types also
 * accepts CNV objects, and the virtual metaClass() tells the two apart. Setters store what they
 * are given, without range checks or change signals.
 */
#pragma once

#include "core/framework/MetaTypeList.h"
#include "core/framework/MetaTypeScalar.h"
#include "core/framework/VMetaClass.h"
#include "core/framework/VOptionsData.h"

#include <QVector>

// The FBAT test, screening, output form and the outputs of the transmission
// quality-control analysis.

class VudiCompOptionsData : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(bool isCnv READ isCnv WRITE setIsCnv RESET resetIsCnv)
    Q_PROPERTY(bool fbatGee READ fbatGee WRITE setFbatGee RESET resetFbatGee)
    Q_PROPERTY(bool fbatPc READ fbatPc WRITE setFbatPc RESET resetFbatPc)
    Q_PROPERTY(bool fbatLogrank READ fbatLogrank WRITE setFbatLogrank RESET resetFbatLogrank)
    Q_PROPERTY(int fbatGeneticModel READ fbatGeneticModel WRITE setFbatGeneticModel RESET resetFbatGeneticModel)
    Q_PROPERTY(int nullHypothesis READ nullHypothesis WRITE setNullHypothesis RESET resetNullHypothesis)
    Q_PROPERTY(bool screenPower READ screenPower WRITE setScreenPower RESET resetScreenPower)
    Q_PROPERTY(bool screenParametric READ screenParametric WRITE setScreenParametric RESET resetScreenParametric)
    Q_PROPERTY(bool gfbat READ gfbat WRITE setGfbat RESET resetGfbat)
    Q_PROPERTY(int maxNonFounders READ maxNonFounders WRITE setMaxNonFounders RESET resetMaxNonFounders)
    Q_PROPERTY(int empiricalDistribution READ empiricalDistribution WRITE setEmpiricalDistribution RESET resetEmpiricalDistribution)
    Q_PROPERTY(int minFamilies READ minFamilies WRITE setMinFamilies RESET resetMinFamilies)
    Q_PROPERTY(int maxGeeIterations READ maxGeeIterations WRITE setMaxGeeIterations RESET resetMaxGeeIterations)
    Q_PROPERTY(double fbatSignificanceLevel READ fbatSignificanceLevel WRITE setFbatSignificanceLevel RESET resetFbatSignificanceLevel)
    Q_PROPERTY(bool useCompactOutput READ useCompactOutput WRITE setUseCompactOutput RESET resetUseCompactOutput)
    Q_PROPERTY(bool useSignedPValues READ useSignedPValues WRITE setUseSignedPValues RESET resetUseSignedPValues)
    Q_PROPERTY(bool outputNegLog10P READ outputNegLog10P WRITE setOutputNegLog10P RESET resetOutputNegLog10P)
    Q_PROPERTY(bool transmissionMarkerOut READ transmissionMarkerOut WRITE setTransmissionMarkerOut RESET resetTransmissionMarkerOut)
    Q_PROPERTY(bool transmissionProbandOut READ transmissionProbandOut WRITE setTransmissionProbandOut RESET resetTransmissionProbandOut)
    Q_PROPERTY(bool transmissionAllOut READ transmissionAllOut WRITE setTransmissionAllOut RESET resetTransmissionAllOut)
    Q_PROPERTY(bool infoFamList READ infoFamList WRITE setInfoFamList RESET resetInfoFamList)
    Q_PROPERTY(bool detailedStats READ detailedStats WRITE setDetailedStats RESET resetDetailedStats)
public:
    explicit VudiCompOptionsData(QObject* parent = nullptr);
    // Virtual, so that code holding a VudiCompOptionsData pointer reaches the CNV definition when
    // the object is the CNV variant.
    VMetaClassBase* metaClass() const override;

    bool isCnv() const { return m_isCnv; }
    // VudiDataOptionsData stores an isCnv of its own, and setting this one leaves that one as it
    // is.
    void setIsCnv(bool value) { m_isCnv = value; }
    void resetIsCnv();
    bool fbatGee() const { return m_fbatGee; }
    // The three fbat flags are independent, not one choice: setFbatPc(true) after setFbatGee(true)
    // leaves both true. A caller that wants a single test has to clear the others.
    void setFbatGee(bool value) { m_fbatGee = value; }
    void resetFbatGee();
    bool fbatPc() const { return m_fbatPc; }
    void setFbatPc(bool value) { m_fbatPc = value; }
    void resetFbatPc();
    bool fbatLogrank() const { return m_fbatLogrank; }
    void setFbatLogrank(bool value) { m_fbatLogrank = value; }
    void resetFbatLogrank();
    int fbatGeneticModel() const { return m_fbatGeneticModel; }
    void setFbatGeneticModel(int value) { m_fbatGeneticModel = value; }
    void resetFbatGeneticModel();
    int nullHypothesis() const { return m_nullHypothesis; }
    void setNullHypothesis(int value) { m_nullHypothesis = value; }
    void resetNullHypothesis();
    bool screenPower() const { return m_screenPower; }
    void setScreenPower(bool value) { m_screenPower = value; }
    void resetScreenPower();
    bool screenParametric() const { return m_screenParametric; }
    void setScreenParametric(bool value) { m_screenParametric = value; }
    void resetScreenParametric();
    bool gfbat() const { return m_gfbat; }
    void setGfbat(bool value) { m_gfbat = value; }
    void resetGfbat();
    int maxNonFounders() const { return m_maxNonFounders; }
    // A zero or negative count is stored as given; setMinFamilies() and setMaxGeeIterations()
    // behave the same way.
    void setMaxNonFounders(int value) { m_maxNonFounders = value; }
    void resetMaxNonFounders();
    int empiricalDistribution() const { return m_empiricalDistribution; }
    void setEmpiricalDistribution(int value) { m_empiricalDistribution = value; }
    void resetEmpiricalDistribution();
    int minFamilies() const { return m_minFamilies; }
    void setMinFamilies(int value) { m_minFamilies = value; }
    void resetMinFamilies();
    int maxGeeIterations() const { return m_maxGeeIterations; }
    void setMaxGeeIterations(int value) { m_maxGeeIterations = value; }
    void resetMaxGeeIterations();
    double fbatSignificanceLevel() const { return m_fbatSignificanceLevel; }
    // The level is a plain fraction with no conversion: 5 meant as 5 percent is stored as 5.0, not
    // as 0.05.
    void setFbatSignificanceLevel(double value) { m_fbatSignificanceLevel = value; }
    void resetFbatSignificanceLevel();
    bool useCompactOutput() const { return m_useCompactOutput; }
    void setUseCompactOutput(bool value) { m_useCompactOutput = value; }
    void resetUseCompactOutput();
    bool useSignedPValues() const { return m_useSignedPValues; }
    void setUseSignedPValues(bool value) { m_useSignedPValues = value; }
    void resetUseSignedPValues();
    bool outputNegLog10P() const { return m_outputNegLog10P; }
    void setOutputNegLog10P(bool value) { m_outputNegLog10P = value; }
    void resetOutputNegLog10P();
    bool transmissionMarkerOut() const { return m_transmissionMarkerOut; }
    // The transmission outputs are separate flags too. Setting transmissionAllOut does not turn on
    // the marker or proband output, so readers have to test each flag.
    void setTransmissionMarkerOut(bool value) { m_transmissionMarkerOut = value; }
    void resetTransmissionMarkerOut();
    bool transmissionProbandOut() const { return m_transmissionProbandOut; }
    void setTransmissionProbandOut(bool value) { m_transmissionProbandOut = value; }
    void resetTransmissionProbandOut();
    bool transmissionAllOut() const { return m_transmissionAllOut; }
    void setTransmissionAllOut(bool value) { m_transmissionAllOut = value; }
    void resetTransmissionAllOut();
    bool infoFamList() const { return m_infoFamList; }
    void setInfoFamList(bool value) { m_infoFamList = value; }
    void resetInfoFamList();
    bool detailedStats() const { return m_detailedStats; }
    void setDetailedStats(bool value) { m_detailedStats = value; }
    void resetDetailedStats();

private:
    // The initialisers only keep the members defined until a constructor or reset supplies the
    // real default, which can differ: the CNV variant is meant to start with isCnv true.
    bool m_isCnv = false;
    bool m_fbatGee = false;
    bool m_fbatPc = false;
    bool m_fbatLogrank = false;
    int m_fbatGeneticModel = 0;
    int m_nullHypothesis = 0;
    bool m_screenPower = false;
    bool m_screenParametric = false;
    bool m_gfbat = false;
    int m_maxNonFounders = 0;
    int m_empiricalDistribution = 0;
    int m_minFamilies = 0;
    int m_maxGeeIterations = 0;
    double m_fbatSignificanceLevel = 0.0;
    bool m_useCompactOutput = false;
    bool m_useSignedPValues = false;
    bool m_outputNegLog10P = false;
    bool m_transmissionMarkerOut = false;
    bool m_transmissionProbandOut = false;
    bool m_transmissionAllOut = false;
    bool m_infoFamList = false;
    bool m_detailedStats = false;
};

// Describes the fields of VudiCompOptionsData. A new option needs a member here as well as the
// property, accessors, reset method and stored member in the data class.
class VudiCompOptionsMeta : public VMetaOptionsBase
{
public:
    // The reference is not const, so a caller that writes to a field changes the definition for
    // every user of the shared object.
    static VudiCompOptionsMeta& instance();
    const char* className() const override;
    // The CNV meta class does not override this, so changing the version changes it for both
    // classes.
    int classVersion() const override;
    const char* description() const override;
    VOptionsData* create() const override;

    MetaTypeBool isCnv;
    MetaTypeBool fbatGee;
    MetaTypeBool fbatPc;
    MetaTypeBool fbatLogrank;
    MetaTypeInt fbatGeneticModel;
    MetaTypeInt nullHypothesis;
    MetaTypeBool screenPower;
    MetaTypeBool screenParametric;
    MetaTypeBool gfbat;
    MetaTypeInt maxNonFounders;
    MetaTypeInt empiricalDistribution;
    MetaTypeInt minFamilies;
    MetaTypeInt maxGeeIterations;
    MetaTypeDouble fbatSignificanceLevel;
    MetaTypeBool useCompactOutput;
    MetaTypeBool useSignedPValues;
    MetaTypeBool outputNegLog10P;
    MetaTypeBool transmissionMarkerOut;
    MetaTypeBool transmissionProbandOut;
    MetaTypeBool transmissionAllOut;
    MetaTypeBool infoFamList;
    MetaTypeBool detailedStats;

protected:
    // Protected rather than private because VudiCnvCompOptionsMeta has to run this constructor for
    // the fields it inherits.
    VudiCompOptionsMeta();
    ~VudiCompOptionsMeta() = default;
};

// The CNV variant: the same fields, isCnv true by default.
class VudiCnvCompOptionsData : public VudiCompOptionsData
{
    Q_OBJECT
public:
    // While the base constructor runs, metaClass() still resolves to the plain class, by the C++
    // rule for virtual calls during construction. Defaults looked up that way become the CNV ones
    // only once this constructor's own body runs.
    explicit VudiCnvCompOptionsData(QObject* parent = nullptr);
    VMetaClassBase* metaClass() const override;
};

// Inherits the fields and replaces only the name, the description and the factory, which is what
// separates the two definitions.
class VudiCnvCompOptionsMeta : public VudiCompOptionsMeta
{
public:
    // Hides the static instance() of the base class: the class named in the call decides which
    // object is returned.
    static VudiCnvCompOptionsMeta& instance();
    const char* className() const override;
    const char* description() const override;
    VOptionsData* create() const override;

private:
    VudiCnvCompOptionsMeta();
    ~VudiCnvCompOptionsMeta() = default;
};

// Adds nothing to the template but a distinct type name; the using line passes on its
// constructors. A CNV data object also fits the template argument, being derived from it.
class VudiCompOptions : public VTypedOptionsValue<VudiCompOptionsData>
{
public:
    using VTypedOptionsValue<VudiCompOptionsData>::VTypedOptionsValue;
};
