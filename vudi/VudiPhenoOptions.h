/*
 * Holds the phenotype settings in two layers: a data object with the current values, and a shared
 * meta object that defines the default, range and texts of each value. The data class exposes its
 * members as Qt properties, so generic code can read, write and reset them by name. A data object
 * finds its definitions through the virtual metaClass, and a meta object makes matching data
 * objects through create, so a new pair of classes must override both. The CNV pair inherits the
 * fields and changes one default.
 */
#pragma once

#include "core/framework/MetaTypeList.h"
#include "core/framework/MetaTypeScalar.h"
#include "core/framework/VMetaClass.h"
#include "core/framework/VOptionsData.h"

#include <QVector>

// Phenotype model, haplotype analysis, multi-marker test, pedigree handling
// and permutations of a VUDI analysis.

class VudiPhenoOptionsData : public VOptionsData
{
    Q_OBJECT
    Q_PROPERTY(bool isCnv READ isCnv WRITE setIsCnv RESET resetIsCnv)
    Q_PROPERTY(int minPhenosGroup READ minPhenosGroup WRITE setMinPhenosGroup RESET resetMinPhenosGroup)
    Q_PROPERTY(int maxPhenosGroup READ maxPhenosGroup WRITE setMaxPhenosGroup RESET resetMaxPhenosGroup)
    Q_PROPERTY(int phenoOffsetType READ phenoOffsetType WRITE setPhenoOffsetType RESET resetPhenoOffsetType)
    Q_PROPERTY(double phenoOffset READ phenoOffset WRITE setPhenoOffset RESET resetPhenoOffset)
    Q_PROPERTY(int phenotypeTrans READ phenotypeTrans WRITE setPhenotypeTrans RESET resetPhenotypeTrans)
    Q_PROPERTY(int predictorTrans READ predictorTrans WRITE setPredictorTrans RESET resetPredictorTrans)
    Q_PROPERTY(int interactionTrans READ interactionTrans WRITE setInteractionTrans RESET resetInteractionTrans)
    Q_PROPERTY(bool allPredSubModels READ allPredSubModels WRITE setAllPredSubModels RESET resetAllPredSubModels)
    Q_PROPERTY(bool allInterSubModels READ allInterSubModels WRITE setAllInterSubModels RESET resetAllInterSubModels)
    Q_PROPERTY(bool haploAnalysis READ haploAnalysis WRITE setHaploAnalysis RESET resetHaploAnalysis)
    Q_PROPERTY(bool overallHaploTest READ overallHaploTest WRITE setOverallHaploTest RESET resetOverallHaploTest)
    Q_PROPERTY(double haploCutoffFreq READ haploCutoffFreq WRITE setHaploCutoffFreq RESET resetHaploCutoffFreq)
    Q_PROPERTY(bool analyzeAllSubHaplos READ analyzeAllSubHaplos WRITE setAnalyzeAllSubHaplos RESET resetAnalyzeAllSubHaplos)
    Q_PROPERTY(int subHaploLength READ subHaploLength WRITE setSubHaploLength RESET resetSubHaploLength)
    Q_PROPERTY(bool onlyAdjacentSnps READ onlyAdjacentSnps WRITE setOnlyAdjacentSnps RESET resetOnlyAdjacentSnps)
    Q_PROPERTY(bool inferMissingGenotypes READ inferMissingGenotypes WRITE setInferMissingGenotypes RESET resetInferMissingGenotypes)
    Q_PROPERTY(bool removeAmbiguousHaplos READ removeAmbiguousHaplos WRITE setRemoveAmbiguousHaplos RESET resetRemoveAmbiguousHaplos)
    Q_PROPERTY(int maxMatingTypes READ maxMatingTypes WRITE setMaxMatingTypes RESET resetMaxMatingTypes)
    Q_PROPERTY(bool performMfbat READ performMfbat WRITE setPerformMfbat RESET resetPerformMfbat)
    Q_PROPERTY(int mminPhenos READ mminPhenos WRITE setMminPhenos RESET resetMminPhenos)
    Q_PROPERTY(int mmaxPhenos READ mmaxPhenos WRITE setMmaxPhenos RESET resetMmaxPhenos)
    Q_PROPERTY(int mminMarkers READ mminMarkers WRITE setMminMarkers RESET resetMminMarkers)
    Q_PROPERTY(int mmaxMarkers READ mmaxMarkers WRITE setMmaxMarkers RESET resetMmaxMarkers)
    Q_PROPERTY(bool mfbatcov READ mfbatcov WRITE setMfbatcov RESET resetMfbatcov)
    Q_PROPERTY(bool rapidPedigree READ rapidPedigree WRITE setRapidPedigree RESET resetRapidPedigree)
    Q_PROPERTY(bool rapidAnalysis READ rapidAnalysis WRITE setRapidAnalysis RESET resetRapidAnalysis)
    Q_PROPERTY(bool permutationTesting READ permutationTesting WRITE setPermutationTesting RESET resetPermutationTesting)
    Q_PROPERTY(int numPermutations READ numPermutations WRITE setNumPermutations RESET resetNumPermutations)
public:
    // After construction the fields hold the defaults of the meta class, not the initialisers
    // below. Explicit keeps a QObject pointer from turning into an options object unnoticed.
    explicit VudiPhenoOptionsData(QObject* parent = nullptr);
    // Virtual because the resets are written once, in this class, but have to reach the definition
    // of the actual object.
    VMetaClassBase* metaClass() const override;

    bool isCnv() const { return m_isCnv; }
    // Like the other setters here, this stores the value as given: it neither checks the range in
    // the meta class nor emits a signal. A call with 5000000 permutations, for example, is stored
    // although the upper bound is 1000000, so a caller that needs the range has to check it first.
    void setIsCnv(bool value) { m_isCnv = value; }
    // The resets are defined in the source file because they need the meta class, which is
    // declared only further down.
    void resetIsCnv();
    int minPhenosGroup() const { return m_minPhenosGroup; }
    void setMinPhenosGroup(int value) { m_minPhenosGroup = value; }
    void resetMinPhenosGroup();
    int maxPhenosGroup() const { return m_maxPhenosGroup; }
    void setMaxPhenosGroup(int value) { m_maxPhenosGroup = value; }
    void resetMaxPhenosGroup();
    int phenoOffsetType() const { return m_phenoOffsetType; }
    // Choosing a type does not touch phenoOffset, so the number survives a switch to another type
    // and back.
    void setPhenoOffsetType(int value) { m_phenoOffsetType = value; }
    void resetPhenoOffsetType();
    double phenoOffset() const { return m_phenoOffset; }
    void setPhenoOffset(double value) { m_phenoOffset = value; }
    void resetPhenoOffset();
    int phenotypeTrans() const { return m_phenotypeTrans; }
    void setPhenotypeTrans(int value) { m_phenotypeTrans = value; }
    void resetPhenotypeTrans();
    int predictorTrans() const { return m_predictorTrans; }
    void setPredictorTrans(int value) { m_predictorTrans = value; }
    void resetPredictorTrans();
    int interactionTrans() const { return m_interactionTrans; }
    void setInteractionTrans(int value) { m_interactionTrans = value; }
    void resetInteractionTrans();
    bool allPredSubModels() const { return m_allPredSubModels; }
    void setAllPredSubModels(bool value) { m_allPredSubModels = value; }
    void resetAllPredSubModels();
    bool allInterSubModels() const { return m_allInterSubModels; }
    void setAllInterSubModels(bool value) { m_allInterSubModels = value; }
    void resetAllInterSubModels();
    bool haploAnalysis() const { return m_haploAnalysis; }
    void setHaploAnalysis(bool value) { m_haploAnalysis = value; }
    void resetHaploAnalysis();
    bool overallHaploTest() const { return m_overallHaploTest; }
    void setOverallHaploTest(bool value) { m_overallHaploTest = value; }
    void resetOverallHaploTest();
    double haploCutoffFreq() const { return m_haploCutoffFreq; }
    void setHaploCutoffFreq(double value) { m_haploCutoffFreq = value; }
    void resetHaploCutoffFreq();
    bool analyzeAllSubHaplos() const { return m_analyzeAllSubHaplos; }
    void setAnalyzeAllSubHaplos(bool value) { m_analyzeAllSubHaplos = value; }
    void resetAnalyzeAllSubHaplos();
    int subHaploLength() const { return m_subHaploLength; }
    void setSubHaploLength(int value) { m_subHaploLength = value; }
    void resetSubHaploLength();
    bool onlyAdjacentSnps() const { return m_onlyAdjacentSnps; }
    void setOnlyAdjacentSnps(bool value) { m_onlyAdjacentSnps = value; }
    void resetOnlyAdjacentSnps();
    bool inferMissingGenotypes() const { return m_inferMissingGenotypes; }
    void setInferMissingGenotypes(bool value) { m_inferMissingGenotypes = value; }
    void resetInferMissingGenotypes();
    bool removeAmbiguousHaplos() const { return m_removeAmbiguousHaplos; }
    void setRemoveAmbiguousHaplos(bool value) { m_removeAmbiguousHaplos = value; }
    void resetRemoveAmbiguousHaplos();
    int maxMatingTypes() const { return m_maxMatingTypes; }
    void setMaxMatingTypes(int value) { m_maxMatingTypes = value; }
    void resetMaxMatingTypes();
    bool performMfbat() const { return m_performMfbat; }
    // Switching the test on or off leaves the four mmin and mmax limits as they are.
    void setPerformMfbat(bool value) { m_performMfbat = value; }
    void resetPerformMfbat();
    int mminPhenos() const { return m_mminPhenos; }
    void setMminPhenos(int value) { m_mminPhenos = value; }
    void resetMminPhenos();
    int mmaxPhenos() const { return m_mmaxPhenos; }
    void setMmaxPhenos(int value) { m_mmaxPhenos = value; }
    void resetMmaxPhenos();
    int mminMarkers() const { return m_mminMarkers; }
    void setMminMarkers(int value) { m_mminMarkers = value; }
    void resetMminMarkers();
    int mmaxMarkers() const { return m_mmaxMarkers; }
    void setMmaxMarkers(int value) { m_mmaxMarkers = value; }
    void resetMmaxMarkers();
    bool mfbatcov() const { return m_mfbatcov; }
    void setMfbatcov(bool value) { m_mfbatcov = value; }
    void resetMfbatcov();
    bool rapidPedigree() const { return m_rapidPedigree; }
    void setRapidPedigree(bool value) { m_rapidPedigree = value; }
    void resetRapidPedigree();
    bool rapidAnalysis() const { return m_rapidAnalysis; }
    void setRapidAnalysis(bool value) { m_rapidAnalysis = value; }
    void resetRapidAnalysis();
    bool permutationTesting() const { return m_permutationTesting; }
    void setPermutationTesting(bool value) { m_permutationTesting = value; }
    void resetPermutationTesting();
    int numPermutations() const { return m_numPermutations; }
    void setNumPermutations(int value) { m_numPermutations = value; }
    void resetNumPermutations();

private:
    // The initialisers only give the members a defined value until the constructor calls resetAll.
    // Several differ from the real defaults, so a default is changed in the meta class
    // constructor, not here.
    bool m_isCnv = false;
    // Lower and upper number of phenotypes in one statistic. Both become 1 on reset, so by default
    // each phenotype is tested alone.
    int m_minPhenosGroup = 0;
    int m_maxPhenosGroup = 0;
    // A plain int, so the compiler does not hold it to the choices listed in the definition. The
    // default is 3, not this 0.
    int m_phenoOffsetType = 0;
    // By its description this counts only when the specified offset is chosen; with another type
    // it is merely kept.
    double m_phenoOffset = 0.0;
    // The three transformation codes are independent of each other: phenotypes can be transformed
    // while predictors and interaction variables are not.
    int m_phenotypeTrans = 0;
    int m_predictorTrans = 0;
    int m_interactionTrans = 0;
    bool m_allPredSubModels = false;
    bool m_allInterSubModels = false;
    bool m_haploAnalysis = false;
    bool m_overallHaploTest = false;
    // A fraction, not a percentage: the default 0.01 means one in a hundred.
    double m_haploCutoffFreq = 0.0;
    bool m_analyzeAllSubHaplos = false;
    // 0 is a real setting here, so it cannot serve as a mark for a value not yet set.
    int m_subHaploLength = 0;
    bool m_onlyAdjacentSnps = false;
    bool m_inferMissingGenotypes = false;
    bool m_removeAmbiguousHaplos = false;
    // The range begins at 1, so this initial 0 is valid only until the constructor's reset puts 16
    // in its place.
    int m_maxMatingTypes = 0;
    bool m_performMfbat = false;
    // These limits belong to the multi-marker test and are separate from minPhenosGroup and
    // maxPhenosGroup; changing one pair leaves the other alone.
    int m_mminPhenos = 0;
    int m_mmaxPhenos = 0;
    int m_mminMarkers = 0;
    int m_mmaxMarkers = 0;
    bool m_mfbatcov = false;
    bool m_rapidPedigree = false;
    bool m_rapidAnalysis = false;
    bool m_permutationTesting = false;
    // Kept while permutationTesting is false, so switching the test off and on again does not lose
    // the count.
    int m_numPermutations = 0;
};

// Describes the fields instead of holding their values. The shared object is handed out as a
// non-const reference with public members, so a default changed through it affects every later
// reset of objects of that class.
class VudiPhenoOptionsMeta : public VMetaOptionsBase
{
public:
    // Static, not virtual: the class named in the call decides which object comes back. For the
    // definition that belongs to a given data object, ask its metaClass.
    static VudiPhenoOptionsMeta& instance();
    const char* className() const override;
    int classVersion() const override;
    const char* description() const override;
    // Lets code that knows only a meta class make the matching data object, which is why it
    // returns the common base type.
    VOptionsData* create() const override;

    // The order of these members fixes the order of their construction, whatever the initialiser
    // list says, so keep the two alike. The resets use the members by name, so renaming one also
    // means changing its reset.
    MetaTypeBool isCnv;
    MetaTypeInt minPhenosGroup;
    MetaTypeInt maxPhenosGroup;
    MetaTypeInt phenoOffsetType;
    MetaTypeDouble phenoOffset;
    MetaTypeInt phenotypeTrans;
    MetaTypeInt predictorTrans;
    MetaTypeInt interactionTrans;
    MetaTypeBool allPredSubModels;
    MetaTypeBool allInterSubModels;
    MetaTypeBool haploAnalysis;
    MetaTypeBool overallHaploTest;
    MetaTypeDouble haploCutoffFreq;
    MetaTypeBool analyzeAllSubHaplos;
    MetaTypeInt subHaploLength;
    MetaTypeBool onlyAdjacentSnps;
    MetaTypeBool inferMissingGenotypes;
    MetaTypeBool removeAmbiguousHaplos;
    MetaTypeInt maxMatingTypes;
    MetaTypeBool performMfbat;
    MetaTypeInt mminPhenos;
    MetaTypeInt mmaxPhenos;
    MetaTypeInt mminMarkers;
    MetaTypeInt mmaxMarkers;
    MetaTypeBool mfbatcov;
    MetaTypeBool rapidPedigree;
    MetaTypeBool rapidAnalysis;
    MetaTypeBool permutationTesting;
    MetaTypeInt numPermutations;

protected:
    // Protected, not private, because the CNV meta class derives from this one. Other code cannot
    // make a second instance and has to go through instance().
    VudiPhenoOptionsMeta();
    // Keeps outside code from deleting the shared object. The static can still be destroyed at
    // exit because it is declared inside a member function.
    ~VudiPhenoOptionsMeta() = default;
};

// The CNV variant: the same fields, isCnv true by default.
class VudiCnvPhenoOptionsData : public VudiPhenoOptionsData
{
    Q_OBJECT
public:
    // Each field is set twice during construction; the second pass is the one that turns isCnv on.
    explicit VudiCnvPhenoOptionsData(QObject* parent = nullptr);
    VMetaClassBase* metaClass() const override;
};

// Has its own set of the inherited field definitions, so its defaults can differ from those of the
// plain object. The class version is inherited; the name, the description and the factory are
// replaced.
class VudiCnvPhenoOptionsMeta : public VudiPhenoOptionsMeta
{
public:
    // Hides the base function of the same name, which goes on returning the plain object.
    static VudiCnvPhenoOptionsMeta& instance();
    const char* className() const override;
    const char* description() const override;
    VOptionsData* create() const override;

private:
    // Private, so no further class can derive from this one.
    VudiCnvPhenoOptionsMeta();
    ~VudiCnvPhenoOptionsMeta() = default;
};

// Gives the typed wrapper a name of its own and inherits its constructors, without adding state.
// The template argument is the plain data class; the CNV class has no accessors beyond it.
class VudiPhenoOptions : public VTypedOptionsValue<VudiPhenoOptionsData>
{
public:
    using VTypedOptionsValue<VudiPhenoOptionsData>::VTypedOptionsValue;
};
