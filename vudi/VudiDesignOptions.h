/*
 * Holds the settings of one power or sample-size design as plain stored values, together with a
 * descriptor class for those settings and a typed option value built on the data class. Qt's
 * property system exposes each setting by name, beside an ordinary getter, setter and reset
 * method. The setters store what they are given and touch no other setting, so keeping a design
 * consistent is up to the code that fills the object. The descriptor class is reached through one
 * shared instance and repeats the settings by name, in the same order. A setting therefore lives
 * in several places that have to change together: property, accessors, stored member and
 * descriptor.
 */
#pragma once

#include "core/framework/MetaTypeList.h"
#include "core/framework/MetaTypeScalar.h"
#include "core/framework/VMetaClass.h"
#include "core/framework/VOptionsData.h"

#include <QVector>

// A study design for power and sample-size calculations. The seven family
// configuration lists are parallel (one entry per configuration, counted by
// numFamiliesVect), and so are the four condition range lists (counted by
// condLower1). Never registered with the options document.

class VudiDesignOptionsData : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(bool powerBinary READ powerBinary WRITE setPowerBinary RESET resetPowerBinary)
    Q_PROPERTY(bool powerContinuous READ powerContinuous WRITE setPowerContinuous RESET resetPowerContinuous)
    Q_PROPERTY(bool powerCaseControl READ powerCaseControl WRITE setPowerCaseControl RESET resetPowerCaseControl)
    Q_PROPERTY(bool powerQuantitative READ powerQuantitative WRITE setPowerQuantitative RESET resetPowerQuantitative)
    Q_PROPERTY(double significanceLevel READ significanceLevel WRITE setSignificanceLevel RESET resetSignificanceLevel)
    Q_PROPERTY(double offset READ offset WRITE setOffset RESET resetOffset)
    Q_PROPERTY(bool methodNumericIntegration READ methodNumericIntegration WRITE setMethodNumericIntegration RESET resetMethodNumericIntegration)
    Q_PROPERTY(bool methodApproximation READ methodApproximation WRITE setMethodApproximation RESET resetMethodApproximation)
    Q_PROPERTY(bool methodSimulation READ methodSimulation WRITE setMethodSimulation RESET resetMethodSimulation)
    Q_PROPERTY(bool methodSampleSize READ methodSampleSize WRITE setMethodSampleSize RESET resetMethodSampleSize)
    Q_PROPERTY(bool methodPower READ methodPower WRITE setMethodPower RESET resetMethodPower)
    Q_PROPERTY(QVector<int> numFamiliesVect READ numFamiliesVect WRITE setNumFamiliesVect RESET resetNumFamiliesVect)
    Q_PROPERTY(QVector<int> numMissingParentsVect READ numMissingParentsVect WRITE setNumMissingParentsVect RESET resetNumMissingParentsVect)
    Q_PROPERTY(QVector<int> conditionProband1Vect READ conditionProband1Vect WRITE setConditionProband1Vect RESET resetConditionProband1Vect)
    Q_PROPERTY(QVector<int> conditionProband2Vect READ conditionProband2Vect WRITE setConditionProband2Vect RESET resetConditionProband2Vect)
    Q_PROPERTY(QVector<int> phenotypeAdditionalVect READ phenotypeAdditionalVect WRITE setPhenotypeAdditionalVect RESET resetPhenotypeAdditionalVect)
    Q_PROPERTY(QVector<int> numOffspringVect READ numOffspringVect WRITE setNumOffspringVect RESET resetNumOffspringVect)
    Q_PROPERTY(QVector<int> selectedConditionVect READ selectedConditionVect WRITE setSelectedConditionVect RESET resetSelectedConditionVect)
    Q_PROPERTY(QVector<double> condLower1 READ condLower1 WRITE setCondLower1 RESET resetCondLower1)
    Q_PROPERTY(QVector<double> condLower2 READ condLower2 WRITE setCondLower2 RESET resetCondLower2)
    Q_PROPERTY(QVector<double> condUpper1 READ condUpper1 WRITE setCondUpper1 RESET resetCondUpper1)
    Q_PROPERTY(QVector<double> condUpper2 READ condUpper2 WRITE setCondUpper2 RESET resetCondUpper2)
    Q_PROPERTY(bool basisAlleleFreq READ basisAlleleFreq WRITE setBasisAlleleFreq RESET resetBasisAlleleFreq)
    Q_PROPERTY(bool basisPenetrance READ basisPenetrance WRITE setBasisPenetrance RESET resetBasisPenetrance)
    Q_PROPERTY(bool basisOddsRatio READ basisOddsRatio WRITE setBasisOddsRatio RESET resetBasisOddsRatio)
    Q_PROPERTY(bool basisAllelicOddsRatio READ basisAllelicOddsRatio WRITE setBasisAllelicOddsRatio RESET resetBasisAllelicOddsRatio)
    Q_PROPERTY(bool basisHeritability READ basisHeritability WRITE setBasisHeritability RESET resetBasisHeritability)
    Q_PROPERTY(double penetranceAA READ penetranceAA WRITE setPenetranceAA RESET resetPenetranceAA)
    Q_PROPERTY(double penetranceAB READ penetranceAB WRITE setPenetranceAB RESET resetPenetranceAB)
    Q_PROPERTY(double penetranceBB READ penetranceBB WRITE setPenetranceBB RESET resetPenetranceBB)
    Q_PROPERTY(double markerAlleleFreq READ markerAlleleFreq WRITE setMarkerAlleleFreq RESET resetMarkerAlleleFreq)
    Q_PROPERTY(double diseaseAlleleFreq READ diseaseAlleleFreq WRITE setDiseaseAlleleFreq RESET resetDiseaseAlleleFreq)
    Q_PROPERTY(double minAlleleFreq READ minAlleleFreq WRITE setMinAlleleFreq RESET resetMinAlleleFreq)
    Q_PROPERTY(double geneticFraction READ geneticFraction WRITE setGeneticFraction RESET resetGeneticFraction)
    Q_PROPERTY(double alleleFreqIncrement READ alleleFreqIncrement WRITE setAlleleFreqIncrement RESET resetAlleleFreqIncrement)
    Q_PROPERTY(double pDiseaseGivenMarker READ pDiseaseGivenMarker WRITE setPDiseaseGivenMarker RESET resetPDiseaseGivenMarker)
    Q_PROPERTY(double oddsRatioOR1 READ oddsRatioOR1 WRITE setOddsRatioOR1 RESET resetOddsRatioOR1)
    Q_PROPERTY(double oddsRatio READ oddsRatio WRITE setOddsRatio RESET resetOddsRatio)
    Q_PROPERTY(double allelicOddsRatio READ allelicOddsRatio WRITE setAllelicOddsRatio RESET resetAllelicOddsRatio)
    Q_PROPERTY(double heritability READ heritability WRITE setHeritability RESET resetHeritability)
    Q_PROPERTY(int geneticModel READ geneticModel WRITE setGeneticModel RESET resetGeneticModel)
    Q_PROPERTY(double popPrevalence READ popPrevalence WRITE setPopPrevalence RESET resetPopPrevalence)
    Q_PROPERTY(bool sameLocus READ sameLocus WRITE setSameLocus RESET resetSameLocus)
    Q_PROPERTY(int numSimulations READ numSimulations WRITE setNumSimulations RESET resetNumSimulations)
    Q_PROPERTY(double achievedPower READ achievedPower WRITE setAchievedPower RESET resetAchievedPower)
    Q_PROPERTY(int numCases READ numCases WRITE setNumCases RESET resetNumCases)
    Q_PROPERTY(int numControls READ numControls WRITE setNumControls RESET resetNumControls)
    Q_PROPERTY(double caseControlRatio READ caseControlRatio WRITE setCaseControlRatio RESET resetCaseControlRatio)
    Q_PROPERTY(int numProbands READ numProbands WRITE setNumProbands RESET resetNumProbands)
    Q_PROPERTY(bool useGWAandQC READ useGWAandQC WRITE setUseGWAandQC RESET resetUseGWAandQC)
    Q_PROPERTY(int numGenotyped READ numGenotyped WRITE setNumGenotyped RESET resetNumGenotyped)
    Q_PROPERTY(double callRateCommon READ callRateCommon WRITE setCallRateCommon RESET resetCallRateCommon)
    Q_PROPERTY(double callRateHetero READ callRateHetero WRITE setCallRateHetero RESET resetCallRateHetero)
    Q_PROPERTY(double callRateRare READ callRateRare WRITE setCallRateRare RESET resetCallRateRare)
public:
    // Being a QObject, the object cannot be copied or assigned. Code that wants a second design
    // with the same settings has to create another object and carry the values over one by one.
    // The constructor is explicit so that a bare QObject pointer is not silently converted into a
    // design.
    explicit VudiDesignOptionsData(QObject* parent = nullptr);
    // Hands out the descriptor through a base type, so generic option code can work from a
    // VOptionsData without knowing this class. Code that needs the named descriptor fields has to
    // use VudiDesignOptionsMeta itself.
    VMetaClassBase* metaClass() const override;

    // The study type is held as four separate flags, and setting one does not clear the others.
    // Changing from binary to case-control thus takes two calls, setPowerBinary(false) and
    // setPowerCaseControl(true). VudiLink instead asks two yes/no questions, isFamilyDesign() and
    // isBinaryTraitDesign(), and offers four parameter blocks.
    bool powerBinary() const { return m_powerBinary; }
    void setPowerBinary(bool value) { m_powerBinary = value; }
    // Named as RESET in the property declaration, which lets generic code restore the setting
    // through QMetaProperty::reset() knowing only the property name. Qt requires such a method to
    // take no argument, so keep that signature here and in the other reset methods.
    void resetPowerBinary();
    bool powerContinuous() const { return m_powerContinuous; }
    void setPowerContinuous(bool value) { m_powerContinuous = value; }
    void resetPowerContinuous();
    bool powerCaseControl() const { return m_powerCaseControl; }
    void setPowerCaseControl(bool value) { m_powerCaseControl = value; }
    void resetPowerCaseControl();
    bool powerQuantitative() const { return m_powerQuantitative; }
    void setPowerQuantitative(bool value) { m_powerQuantitative = value; }
    void resetPowerQuantitative();
    // Needed whatever the study type: all four design parameter blocks of VudiLink carry a
    // significance level. The value is stored as given, without a range check, and no signal
    // announces the change, so a reader has to fetch it again after an update.
    double significanceLevel() const { return m_significanceLevel; }
    void setSignificanceLevel(double value) { m_significanceLevel = value; }
    void resetSignificanceLevel();
    // Only the two family design blocks of VudiLink have an offset parameter; the case-control and
    // quantitative blocks do not.
    double offset() const { return m_offset; }
    void setOffset(double value) { m_offset = value; }
    void resetOffset();
    // Five independent flags stand where each VudiLink design block has a single methodCode.
    // Several can be true at once, and with the in-class defaults none is. To go from power to
    // sample size, call setMethodPower(false) as well as setMethodSampleSize(true).
    bool methodNumericIntegration() const { return m_methodNumericIntegration; }
    void setMethodNumericIntegration(bool value) { m_methodNumericIntegration = value; }
    void resetMethodNumericIntegration();
    bool methodApproximation() const { return m_methodApproximation; }
    void setMethodApproximation(bool value) { m_methodApproximation = value; }
    void resetMethodApproximation();
    bool methodSimulation() const { return m_methodSimulation; }
    void setMethodSimulation(bool value) { m_methodSimulation = value; }
    void resetMethodSimulation();
    bool methodSampleSize() const { return m_methodSampleSize; }
    void setMethodSampleSize(bool value) { m_methodSampleSize = value; }
    void resetMethodSampleSize();
    bool methodPower() const { return m_methodPower; }
    void setMethodPower(bool value) { m_methodPower = value; }
    void resetMethodPower();
    // Returns a reference to the stored list, not a copy. It is valid only as long as this object
    // lives, and a later call of the setter changes what it shows. Copy the list if the old
    // contents are still needed. The other list getters work the same way.
    const QVector<int>& numFamiliesVect() const { return m_numFamiliesVect; }
    // Replaces the whole list; there is no call that changes one entry. QVector shares its data
    // until one side is modified, so the assignment itself is cheap. Because the seven lists are
    // set one after another, their lengths can differ between calls: read them only after all
    // seven are set. To drop configuration 1, remove index 1 from each list and set all seven
    // again.
    void setNumFamiliesVect(const QVector<int>& value) { m_numFamiliesVect = value; }
    void resetNumFamiliesVect();
    const QVector<int>& numMissingParentsVect() const { return m_numMissingParentsVect; }
    void setNumMissingParentsVect(const QVector<int>& value) { m_numMissingParentsVect = value; }
    void resetNumMissingParentsVect();
    // The two proband lists and selectedConditionVect are stored separately, while
    // nextFamilyConfiguration() in VudiLink passes a single conditionCode per configuration. That
    // call also takes the number of families last, although it comes first here, so match values
    // by name and not by position.
    const QVector<int>& conditionProband1Vect() const { return m_conditionProband1Vect; }
    void setConditionProband1Vect(const QVector<int>& value) { m_conditionProband1Vect = value; }
    void resetConditionProband1Vect();
    const QVector<int>& conditionProband2Vect() const { return m_conditionProband2Vect; }
    void setConditionProband2Vect(const QVector<int>& value) { m_conditionProband2Vect = value; }
    void resetConditionProband2Vect();
    const QVector<int>& phenotypeAdditionalVect() const { return m_phenotypeAdditionalVect; }
    void setPhenotypeAdditionalVect(const QVector<int>& value) { m_phenotypeAdditionalVect = value; }
    void resetPhenotypeAdditionalVect();
    const QVector<int>& numOffspringVect() const { return m_numOffspringVect; }
    void setNumOffspringVect(const QVector<int>& value) { m_numOffspringVect = value; }
    void resetNumOffspringVect();
    const QVector<int>& selectedConditionVect() const { return m_selectedConditionVect; }
    void setSelectedConditionVect(const QVector<int>& value) { m_selectedConditionVect = value; }
    void resetSelectedConditionVect();
    // One index across the four lists describes a pair of ranges. With lower1 = 0, lower2 = 5,
    // upper1 = 2 and upper2 = 9, the ranges are 0 to 2 and 5 to 9. nextConditionRange() in
    // VudiLink takes lower1, upper1, lower2, upper2, so passing the values in the order declared
    // here would turn them into 0 to 5 and 2 to 9.
    const QVector<double>& condLower1() const { return m_condLower1; }
    void setCondLower1(const QVector<double>& value) { m_condLower1 = value; }
    void resetCondLower1();
    const QVector<double>& condLower2() const { return m_condLower2; }
    void setCondLower2(const QVector<double>& value) { m_condLower2 = value; }
    void resetCondLower2();
    const QVector<double>& condUpper1() const { return m_condUpper1; }
    void setCondUpper1(const QVector<double>& value) { m_condUpper1 = value; }
    void resetCondUpper1();
    const QVector<double>& condUpper2() const { return m_condUpper2; }
    void setCondUpper2(const QVector<double>& value) { m_condUpper2 = value; }
    void resetCondUpper2();
    // These flags are independent too, and choosing a basis neither fills nor clears the numbers
    // that belong to the others. Values entered for one basis therefore survive a switch to
    // another and back. In VudiLink the basis is a single basisCode, present only in the binary
    // family and case-control blocks.
    bool basisAlleleFreq() const { return m_basisAlleleFreq; }
    void setBasisAlleleFreq(bool value) { m_basisAlleleFreq = value; }
    void resetBasisAlleleFreq();
    bool basisPenetrance() const { return m_basisPenetrance; }
    void setBasisPenetrance(bool value) { m_basisPenetrance = value; }
    void resetBasisPenetrance();
    bool basisOddsRatio() const { return m_basisOddsRatio; }
    void setBasisOddsRatio(bool value) { m_basisOddsRatio = value; }
    void resetBasisOddsRatio();
    bool basisAllelicOddsRatio() const { return m_basisAllelicOddsRatio; }
    void setBasisAllelicOddsRatio(bool value) { m_basisAllelicOddsRatio = value; }
    void resetBasisAllelicOddsRatio();
    bool basisHeritability() const { return m_basisHeritability; }
    void setBasisHeritability(bool value) { m_basisHeritability = value; }
    void resetBasisHeritability();
    // The three penetrances are stored independently: no ordering among them is enforced, and
    // changing one does not update the odds ratios, heritability or prevalence held here. In
    // VudiLink only the binary family block takes them.
    double penetranceAA() const { return m_penetranceAA; }
    void setPenetranceAA(double value) { m_penetranceAA = value; }
    void resetPenetranceAA();
    double penetranceAB() const { return m_penetranceAB; }
    void setPenetranceAB(double value) { m_penetranceAB = value; }
    void resetPenetranceAB();
    double penetranceBB() const { return m_penetranceBB; }
    void setPenetranceBB(double value) { m_penetranceBB = value; }
    void resetPenetranceBB();
    // The marker and disease allele frequencies appear in the two family blocks of VudiLink, while
    // minAlleleFreq appears in the case-control and quantitative blocks. Setting one does not
    // carry over to the others, so a change of study type needs the matching frequency filled in
    // as well.
    double markerAlleleFreq() const { return m_markerAlleleFreq; }
    void setMarkerAlleleFreq(double value) { m_markerAlleleFreq = value; }
    void resetMarkerAlleleFreq();
    double diseaseAlleleFreq() const { return m_diseaseAlleleFreq; }
    void setDiseaseAlleleFreq(double value) { m_diseaseAlleleFreq = value; }
    void resetDiseaseAlleleFreq();
    double minAlleleFreq() const { return m_minAlleleFreq; }
    void setMinAlleleFreq(double value) { m_minAlleleFreq = value; }
    void resetMinAlleleFreq();
    double geneticFraction() const { return m_geneticFraction; }
    void setGeneticFraction(double value) { m_geneticFraction = value; }
    void resetGeneticFraction();
    double alleleFreqIncrement() const { return m_alleleFreqIncrement; }
    void setAlleleFreqIncrement(double value) { m_alleleFreqIncrement = value; }
    void resetAlleleFreqIncrement();
    // The setter capitalises the leading p, giving setPDiseaseGivenMarker, but the property name
    // stays pDiseaseGivenMarker. Lookup by name is case-sensitive, and QObject::setProperty() with
    // an unknown name creates a dynamic property and returns false instead of reaching this
    // setter.
    double pDiseaseGivenMarker() const { return m_pDiseaseGivenMarker; }
    void setPDiseaseGivenMarker(double value) { m_pDiseaseGivenMarker = value; }
    void resetPDiseaseGivenMarker();
    // Kept apart from oddsRatio because VudiLink uses them in different places: oddsRatioOR1 in
    // the case-control block, oddsRatio in the binary family block. allelicOddsRatio is in both.
    // Mixing up the first two compiles without complaint, since all are doubles.
    double oddsRatioOR1() const { return m_oddsRatioOR1; }
    void setOddsRatioOR1(double value) { m_oddsRatioOR1 = value; }
    void resetOddsRatioOR1();
    double oddsRatio() const { return m_oddsRatio; }
    void setOddsRatio(double value) { m_oddsRatio = value; }
    void resetOddsRatio();
    double allelicOddsRatio() const { return m_allelicOddsRatio; }
    void setAllelicOddsRatio(double value) { m_allelicOddsRatio = value; }
    void resetAllelicOddsRatio();
    double heritability() const { return m_heritability; }
    void setHeritability(double value) { m_heritability = value; }
    void resetHeritability();
    // A bare int without an enum, so the compiler cannot catch a wrong code. All four design
    // blocks of VudiLink have a geneticModel parameter, which makes a change in numbering matter
    // to every study type.
    int geneticModel() const { return m_geneticModel; }
    void setGeneticModel(int value) { m_geneticModel = value; }
    void resetGeneticModel();
    double popPrevalence() const { return m_popPrevalence; }
    void setPopPrevalence(double value) { m_popPrevalence = value; }
    void resetPopPrevalence();
    // Turning this on does not make diseaseAlleleFreq equal to markerAlleleFreq; both keep their
    // stored values.
    bool sameLocus() const { return m_sameLocus; }
    void setSameLocus(bool value) { m_sameLocus = value; }
    void resetSameLocus();
    // Independent of the methodSimulation flag: turning simulation off keeps the count, so it is
    // still there when simulation is turned on again.
    int numSimulations() const { return m_numSimulations; }
    void setNumSimulations(int value) { m_numSimulations = value; }
    void resetNumSimulations();
    double achievedPower() const { return m_achievedPower; }
    void setAchievedPower(double value) { m_achievedPower = value; }
    void resetAchievedPower();
    // Counts are ints here, but VudiLink passes numCases, numControls and numProbands as doubles.
    // The conversion is exact for a 32-bit int; going back would cut off a fraction. The ratio is
    // stored on its own: setting 200 cases and 400 controls leaves caseControlRatio at its earlier
    // value.
    int numCases() const { return m_numCases; }
    void setNumCases(int value) { m_numCases = value; }
    void resetNumCases();
    int numControls() const { return m_numControls; }
    void setNumControls(int value) { m_numControls = value; }
    void resetNumControls();
    double caseControlRatio() const { return m_caseControlRatio; }
    void setCaseControlRatio(double value) { m_caseControlRatio = value; }
    void resetCaseControlRatio();
    int numProbands() const { return m_numProbands; }
    void setNumProbands(int value) { m_numProbands = value; }
    void resetNumProbands();
    // Switching this off leaves numGenotyped and the three call rates as they were. The design
    // blocks of VudiLink have no parameter of this name, so a caller reading only the numbers
    // cannot tell from them whether the switch was on.
    bool useGWAandQC() const { return m_useGWAandQC; }
    void setUseGWAandQC(bool value) { m_useGWAandQC = value; }
    void resetUseGWAandQC();
    int numGenotyped() const { return m_numGenotyped; }
    void setNumGenotyped(int value) { m_numGenotyped = value; }
    void resetNumGenotyped();
    double callRateCommon() const { return m_callRateCommon; }
    void setCallRateCommon(double value) { m_callRateCommon = value; }
    void resetCallRateCommon();
    double callRateHetero() const { return m_callRateHetero; }
    void setCallRateHetero(double value) { m_callRateHetero = value; }
    void resetCallRateHetero();
    double callRateRare() const { return m_callRateRare; }
    void setCallRateRare(double value) { m_callRateRare = value; }
    void resetCallRateRare();

private:
    // The initialisers give bools, ints and doubles a defined value even when a constructor does
    // not mention them. Zero or false is also a value a setter can store, and nothing here records
    // whether a setting was assigned, so the two cases look the same to a reader.
    bool m_powerBinary = false;
    bool m_powerContinuous = false;
    bool m_powerCaseControl = false;
    bool m_powerQuantitative = false;
    double m_significanceLevel = 0.0;
    double m_offset = 0.0;
    bool m_methodNumericIntegration = false;
    bool m_methodApproximation = false;
    bool m_methodSimulation = false;
    bool m_methodSampleSize = false;
    bool m_methodPower = false;
    // The lists need no initialiser, as a QVector starts empty. Empty lists agree in length and
    // describe no configurations, so a loop over them runs zero times.
    QVector<int> m_numFamiliesVect;
    QVector<int> m_numMissingParentsVect;
    QVector<int> m_conditionProband1Vect;
    QVector<int> m_conditionProband2Vect;
    QVector<int> m_phenotypeAdditionalVect;
    QVector<int> m_numOffspringVect;
    QVector<int> m_selectedConditionVect;
    QVector<double> m_condLower1;
    QVector<double> m_condLower2;
    QVector<double> m_condUpper1;
    QVector<double> m_condUpper2;
    bool m_basisAlleleFreq = false;
    bool m_basisPenetrance = false;
    bool m_basisOddsRatio = false;
    bool m_basisAllelicOddsRatio = false;
    bool m_basisHeritability = false;
    double m_penetranceAA = 0.0;
    double m_penetranceAB = 0.0;
    double m_penetranceBB = 0.0;
    double m_markerAlleleFreq = 0.0;
    double m_diseaseAlleleFreq = 0.0;
    double m_minAlleleFreq = 0.0;
    double m_geneticFraction = 0.0;
    double m_alleleFreqIncrement = 0.0;
    double m_pDiseaseGivenMarker = 0.0;
    double m_oddsRatioOR1 = 0.0;
    double m_oddsRatio = 0.0;
    double m_allelicOddsRatio = 0.0;
    double m_heritability = 0.0;
    int m_geneticModel = 0;
    double m_popPrevalence = 0.0;
    bool m_sameLocus = false;
    int m_numSimulations = 0;
    double m_achievedPower = 0.0;
    int m_numCases = 0;
    int m_numControls = 0;
    double m_caseControlRatio = 0.0;
    int m_numProbands = 0;
    bool m_useGWAandQC = false;
    int m_numGenotyped = 0;
    double m_callRateCommon = 0.0;
    double m_callRateHetero = 0.0;
    double m_callRateRare = 0.0;
};

// Describes the settings to generic option code, separately from the objects that hold the values.
// One descriptor serves every design object, so nothing that belongs to a single design should be
// stored here.
class VudiDesignOptionsMeta : public VMetaOptionsBase
{
public:
    // The way in for outside code, because the constructor is protected. It returns a reference,
    // so callers have no null case to handle.
    static VudiDesignOptionsMeta& instance();
    const char* className() const override;
    int classVersion() const override;
    const char* description() const override;
    // Returns the new object under its base type. A caller that needs the design settings can use
    // qobject_cast to VudiDesignOptionsData, which works because that class declares Q_OBJECT.
    VOptionsData* create() const override;

    // Each descriptor has the name of its property, and its type follows the value type: bool goes
    // with MetaTypeBool, int with MetaTypeInt and double with MetaTypeDouble. C++ constructs these
    // members in the order written here, whatever order an initialiser list uses, so keep them in
    // step with the data class.
    MetaTypeBool powerBinary;
    MetaTypeBool powerContinuous;
    MetaTypeBool powerCaseControl;
    MetaTypeBool powerQuantitative;
    MetaTypeDouble significanceLevel;
    MetaTypeDouble offset;
    MetaTypeBool methodNumericIntegration;
    MetaTypeBool methodApproximation;
    MetaTypeBool methodSimulation;
    MetaTypeBool methodSampleSize;
    MetaTypeBool methodPower;
    // List settings take the list descriptors: QVector<int> pairs with MetaTypeIntList and
    // QVector<double> with MetaTypeDoubleList. Changing the element type of a list means changing
    // its descriptor type too.
    MetaTypeIntList numFamiliesVect;
    MetaTypeIntList numMissingParentsVect;
    MetaTypeIntList conditionProband1Vect;
    MetaTypeIntList conditionProband2Vect;
    MetaTypeIntList phenotypeAdditionalVect;
    MetaTypeIntList numOffspringVect;
    MetaTypeIntList selectedConditionVect;
    MetaTypeDoubleList condLower1;
    MetaTypeDoubleList condLower2;
    MetaTypeDoubleList condUpper1;
    MetaTypeDoubleList condUpper2;
    MetaTypeBool basisAlleleFreq;
    MetaTypeBool basisPenetrance;
    MetaTypeBool basisOddsRatio;
    MetaTypeBool basisAllelicOddsRatio;
    MetaTypeBool basisHeritability;
    MetaTypeDouble penetranceAA;
    MetaTypeDouble penetranceAB;
    MetaTypeDouble penetranceBB;
    MetaTypeDouble markerAlleleFreq;
    MetaTypeDouble diseaseAlleleFreq;
    MetaTypeDouble minAlleleFreq;
    MetaTypeDouble geneticFraction;
    MetaTypeDouble alleleFreqIncrement;
    MetaTypeDouble pDiseaseGivenMarker;
    MetaTypeDouble oddsRatioOR1;
    MetaTypeDouble oddsRatio;
    MetaTypeDouble allelicOddsRatio;
    MetaTypeDouble heritability;
    MetaTypeInt geneticModel;
    MetaTypeDouble popPrevalence;
    MetaTypeBool sameLocus;
    MetaTypeInt numSimulations;
    MetaTypeDouble achievedPower;
    MetaTypeInt numCases;
    MetaTypeInt numControls;
    MetaTypeDouble caseControlRatio;
    MetaTypeInt numProbands;
    MetaTypeBool useGWAandQC;
    MetaTypeInt numGenotyped;
    MetaTypeDouble callRateCommon;
    MetaTypeDouble callRateHetero;
    MetaTypeDouble callRateRare;

protected:
    // Protected so that unrelated code cannot build a second descriptor set beside the shared one.
    VudiDesignOptionsMeta();
    // Protected as well, so outside code cannot delete the shared instance through this type.
    ~VudiDesignOptionsMeta() = default;
};

// Adds no state or behaviour, only a distinct type over the template. The using declaration brings
// in the base constructors, so new ones added there become usable here without edits. Default,
// copy and move constructors are not inherited this way; the compiler generates them where the
// base allows it.
class VudiDesignOptions : public VTypedOptionsValue<VudiDesignOptionsData>
{
public:
    using VTypedOptionsValue<VudiDesignOptionsData>::VTypedOptionsValue;
};
