/*
 * Checks that a call made through SlotEngine lands on the intended virtual function of VudiLink,
 * so that the positions of those functions stay as listed. RecordingLink overrides the operations
 * with stubs that store their own name in last; a table of SlotCase rows makes one call per
 * operation and compares the stored name with the expected one. A second test reads the virtual
 * table directly and calls entry 1, which has to run the destructor and free the object. A new
 * operation needs a stub, a row and a higher expected count.
 */
#include "SlotEngine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records which operation a slot reached.
class RecordingLink : public VudiLink
{
public:
    // The string behind destroyed is borrowed, not owned: it has to outlive this object because
    // the destructor writes to it. With the default null the destructor writes nothing.
    explicit RecordingLink(std::string* destroyed = nullptr) : m_destroyed(destroyed) {}
    // The base destructor is virtual, so a call through the base's table entry reaches this body,
    // and the text written here is the evidence that it ran.
    ~RecordingLink() override
    {
        if (m_destroyed)
            *m_destroyed = "destroyed";
    }

    // Name of the latest operation called. It keeps its value until the next call, so the test
    // clears it before each row.
    std::string last;

    // The returned values carry no meaning, apart from the output path. hit returns true, which
    // becomes 1 in the functions that return int, and the test looks at last instead.
    bool hasData() override { return hit("hasData"); }
    // text returns the name it was given, a string literal, so the pointer stays valid after the
    // call.
    const char* dataFilePath() override { return text("dataFilePath"); }
    bool isCnvAnalysis() override { return hit("isCnvAnalysis"); }
    bool isQcAnalysis() override { return hit("isQcAnalysis"); }
    int markerCount() override { return hit("markerCount"); }
    int individualCount() override { return hit("individualCount"); }
    void fillPedigree(int*) override { hit("fillPedigree"); }
    // The comma operator records the name first and then yields null, so nothing may be read
    // through the result.
    const int* markerGenotypes(int) override { return hit("markerGenotypes"), nullptr; }
    const double* phenotypeValues(int) override { return hit("phenotypeValues"), nullptr; }
    const double* markerValues(int) override { return hit("markerValues"), nullptr; }
    const char* markerName(int) override { return text("markerName"); }
    const char* individualLabel(int) override { return text("individualLabel"); }
    const char* familyLabel(int) override { return text("familyLabel"); }
    const char* alleleName(int, int) override { return text("alleleName"); }
    const char* phenotypeName(int) override { return text("phenotypeName"); }
    int phenotypeCount() override { return hit("phenotypeCount"); }
    bool beginPhenoSources() override { return hit("beginPhenoSources"); }
    bool beginPredictorSources() override { return hit("beginPredictorSources"); }
    bool beginPredictorOrders() override { return hit("beginPredictorOrders"); }
    bool beginInteractionSources() override { return hit("beginInteractionSources"); }
    void rewindList() override { hit("rewindList"); }
    bool beginGroupingSource() override { return hit("beginGroupingSource"); }
    bool beginGroupValues() override { return hit("beginGroupValues"); }
    bool beginCensoringSource() override { return hit("beginCensoringSource"); }
    // The output pointers are unnamed and never written, so the caller's variables keep their
    // values.
    bool nextListValue(int*) override { return hit("nextListValue"); }
    bool nextOffsetValue(bool*, double*) override { return hit("nextOffsetValue"); }
    int listLength() override { return hit("listLength"); }
    void setErrorText(const char*) override { hit("setErrorText"); }
    void setFailed() override { hit("setFailed"); }
    void setProgressTotal(int) override { hit("setProgressTotal"); }
    bool reportProgress(int) override { return hit("reportProgress"); }
    int progressQuery(const char*) override { return hit("progressQuery"); }
    void progressNotice(const char*) override { hit("progressNotice"); }
    void beginResultTable(const char*) override { hit("beginResultTable"); }
    void addStringColumn(const char*) override { hit("addStringColumn"); }
    void addIntColumn(const char*) override { hit("addIntColumn"); }
    void addDoubleColumn(const char*) override { hit("addDoubleColumn"); }
    void addGroupingColumn(const char*) override { hit("addGroupingColumn"); }
    void addPValueColumn(const char*) override { hit("addPValueColumn"); }
    void beginResultRow(const char*) override { hit("beginResultRow"); }
    void addStringCell(const char*) override { hit("addStringCell"); }
    void addIntCell(int) override { hit("addIntCell"); }
    void addDoubleCell(double) override { hit("addDoubleCell"); }
    void addGroupingCell(double) override { hit("addGroupingCell"); }
    void addPValueCell(double) override { hit("addPValueCell"); }
    void addMissingCell() override { hit("addMissingCell"); }
    // The parameter types have to repeat those of the base exactly. One int pointer in place of a
    // double pointer would declare a different function, and override turns that into a compile
    // error.
    void phenotypeModelParameters(int*, int*, int*, double*, int*, int*, int*, int*,
                                  int*) override
    {
        hit("phenotypeModelParameters");
    }
    void haplotypeParameters(int*, int*, double*, int*, int*, int*, int*, int*, int*) override
    {
        hit("haplotypeParameters");
    }
    void mfbatParameters(int*, int*, int*, int*, int*, int*, int*, int*) override
    {
        hit("mfbatParameters");
    }
    void fbatParameters(int*, int*, int*, int*, int*, int*, int*, int*, int*, double*, int*, int*,
                        int*, int*, int*, int*) override
    {
        hit("fbatParameters");
    }
    bool isFamilyDesign() override { return hit("isFamilyDesign"); }
    bool isBinaryTraitDesign() override { return hit("isBinaryTraitDesign"); }
    int familyConfigurationCount() override { return hit("familyConfigurationCount"); }
    int conditionRangeCount() override { return hit("conditionRangeCount"); }
    bool nextFamilyConfiguration(int*, int*, int*, int*, int*) override
    {
        return hit("nextFamilyConfiguration");
    }
    bool nextConditionRange(double*, double*, double*, double*) override
    {
        return hit("nextConditionRange");
    }
    // 17 pointers: two double, two int, ten double, then int, double and int. The compiler checks
    // this type pattern only; two neighbours of the same type could be swapped without an error.
    void binaryFamilyDesignParameters(double*, double*, int*, int*, double*, double*, double*,
                                      double*, double*, double*, double*, double*, double*,
                                      double*, int*, double*, int*) override
    {
        hit("binaryFamilyDesignParameters");
    }
    void continuousFamilyDesignParameters(double*, double*, int*, double*, double*, double*,
                                          double*, double*, int*, int*) override
    {
        hit("continuousFamilyDesignParameters");
    }
    // 18 pointers, with int at positions 2, 3, 8, 10 and 18 and double elsewhere.
    void caseControlDesignParameters(double*, int*, int*, double*, double*, double*, double*,
                                     int*, double*, int*, double*, double*, double*, double*,
                                     double*, double*, double*, int*) override
    {
        hit("caseControlDesignParameters");
    }
    // 12 pointers, with int at positions 2, 9 and 10 and double elsewhere.
    void quantitativeDesignParameters(double*, int*, double*, double*, double*, double*, double*,
                                      double*, int*, int*, double*, double*) override
    {
        hit("quantitativeDesignParameters");
    }
    void addReportLine(const char*) override { hit("addReportLine"); }
    void beginReportSection(const char*) override { hit("beginReportSection"); }
    void addReportValueUInt(const char*, unsigned int) override { hit("addReportValueUInt"); }
    void addReportValueDouble(const char*, double) override { hit("addReportValueDouble"); }
    void addReportValueText(const char*, const char*) override { hit("addReportValueText"); }
    void addReportColumn(const char*) override { hit("addReportColumn"); }
    void addReportCellUInt(unsigned int) override { hit("addReportCellUInt"); }
    void addReportCellDouble(double) override { hit("addReportCellDouble"); }
    void addReportCellText(const char*) override { hit("addReportCellText"); }
    // This operation returns an object by value, not a number or a pointer, so caller and function
    // also have to agree on how the result is passed back. The fixed text lets the test check that
    // the string arrives whole.
    QString outputDataSetPath() override
    {
        hit("outputDataSetPath");
        return QStringLiteral("out.dsf");
    }

private:
    // Returns true so that a stub can record and answer in one expression; the stubs that return
    // void drop the result.
    bool hit(const char* name)
    {
        last = name;
        return true;
    }
    // Counterpart of hit for the operations that return const char*, where the bool from hit would
    // not convert to the return type.
    const char* text(const char* name)
    {
        last = name;
        return name;
    }
    // Null unless a test wants to see the destructor run.
    std::string* m_destroyed;
};

// One row of the table: a call to make through the engine and the name that RecordingLink must
// have stored afterwards.
struct SlotCase
{
    // Printed in the failure message only. The check itself compares names, so this number has to
    // be kept right by hand.
    int slot;
    const char* operation;
    // A plain function pointer would not do, because some of the lambdas capture the scratch
    // variables of the test.
    std::function<void(SlotEngine&)> call;
};

} // namespace

TEST(VudiLinkSlots, EveryOperationSitsAtItsPosition)
{
    // Scratch targets for the output pointers. The table captures them by reference, so they have
    // to live as long as cases. One variable can stand in for several parameters because the stubs
    // write nothing.
    int i = 0;
    double d = 0;
    bool b = false;
    // Numbering starts at 2 because the entries before it belong to the destructor: under the
    // Itanium C++ ABI a virtual destructor takes two entries, here the complete one at 0 and the
    // deleting one at 1. The rows then follow in ascending order up to 71.
    const std::vector<SlotCase> cases = {
        {2, "hasData", [](SlotEngine& e) { e.hasData(); }},
        {3, "dataFilePath", [](SlotEngine& e) { e.dataFilePath(); }},
        {4, "isCnvAnalysis", [](SlotEngine& e) { e.isCnvAnalysis(); }},
        {5, "isQcAnalysis", [](SlotEngine& e) { e.isQcAnalysis(); }},
        {6, "markerCount", [](SlotEngine& e) { e.markerCount(); }},
        {7, "individualCount", [](SlotEngine& e) { e.individualCount(); }},
        {8, "fillPedigree", [&](SlotEngine& e) { e.fillPedigree(&i); }},
        {9, "markerGenotypes", [](SlotEngine& e) { e.markerGenotypes(0); }},
        {10, "phenotypeValues", [](SlotEngine& e) { e.phenotypeValues(0); }},
        {11, "markerValues", [](SlotEngine& e) { e.markerValues(0); }},
        {12, "markerName", [](SlotEngine& e) { e.markerName(0); }},
        {13, "individualLabel", [](SlotEngine& e) { e.individualLabel(0); }},
        {14, "familyLabel", [](SlotEngine& e) { e.familyLabel(1); }},
        {15, "alleleName", [](SlotEngine& e) { e.alleleName(1, 0); }},
        {16, "phenotypeName", [](SlotEngine& e) { e.phenotypeName(1); }},
        {17, "phenotypeCount", [](SlotEngine& e) { e.phenotypeCount(); }},
        {18, "beginPhenoSources", [](SlotEngine& e) { e.beginPhenoSources(); }},
        {19, "beginPredictorSources", [](SlotEngine& e) { e.beginPredictorSources(); }},
        {20, "beginPredictorOrders", [](SlotEngine& e) { e.beginPredictorOrders(); }},
        {21, "beginInteractionSources", [](SlotEngine& e) { e.beginInteractionSources(); }},
        {22, "rewindList", [](SlotEngine& e) { e.rewindList(); }},
        {23, "beginGroupingSource", [](SlotEngine& e) { e.beginGroupingSource(); }},
        {24, "beginGroupValues", [](SlotEngine& e) { e.beginGroupValues(); }},
        {25, "beginCensoringSource", [](SlotEngine& e) { e.beginCensoringSource(); }},
        {26, "nextListValue", [&](SlotEngine& e) { e.nextListValue(&i); }},
        {27, "nextOffsetValue", [&](SlotEngine& e) { e.nextOffsetValue(&b, &d); }},
        {28, "listLength", [](SlotEngine& e) { e.listLength(); }},
        {29, "setErrorText", [](SlotEngine& e) { e.setErrorText("x"); }},
        {30, "setFailed", [](SlotEngine& e) { e.setFailed(); }},
        {31, "setProgressTotal", [](SlotEngine& e) { e.setProgressTotal(3); }},
        {32, "reportProgress", [](SlotEngine& e) { e.reportProgress(1); }},
        {33, "progressQuery", [](SlotEngine& e) { e.progressQuery("q"); }},
        {34, "progressNotice", [](SlotEngine& e) { e.progressNotice("n"); }},
        {35, "beginResultTable", [](SlotEngine& e) { e.beginResultTable("t"); }},
        {36, "addStringColumn", [](SlotEngine& e) { e.addStringColumn("c"); }},
        {37, "addIntColumn", [](SlotEngine& e) { e.addIntColumn("c"); }},
        {38, "addDoubleColumn", [](SlotEngine& e) { e.addDoubleColumn("c"); }},
        {39, "addGroupingColumn", [](SlotEngine& e) { e.addGroupingColumn("c"); }},
        {40, "addPValueColumn", [](SlotEngine& e) { e.addPValueColumn("c"); }},
        {41, "beginResultRow", [](SlotEngine& e) { e.beginResultRow("r"); }},
        {42, "addStringCell", [](SlotEngine& e) { e.addStringCell("s"); }},
        {43, "addIntCell", [](SlotEngine& e) { e.addIntCell(1); }},
        {44, "addDoubleCell", [](SlotEngine& e) { e.addDoubleCell(1.0); }},
        {45, "addGroupingCell", [](SlotEngine& e) { e.addGroupingCell(1.0); }},
        {46, "addPValueCell", [](SlotEngine& e) { e.addPValueCell(0.5); }},
        {47, "addMissingCell", [](SlotEngine& e) { e.addMissingCell(); }},
        {48, "phenotypeModelParameters",
         [&](SlotEngine& e) { e.phenotypeModelParameters(&i, &i, &i, &d, &i, &i, &i, &i, &i); }},
        {49, "haplotypeParameters",
         [&](SlotEngine& e) { e.haplotypeParameters(&i, &i, &d, &i, &i, &i, &i, &i, &i); }},
        {50, "mfbatParameters",
         [&](SlotEngine& e) { e.mfbatParameters(&i, &i, &i, &i, &i, &i, &i, &i); }},
        {51, "fbatParameters",
         [&](SlotEngine& e) {
             // Nine int pointers, one double pointer at position ten, then six more int pointers,
             // matching the fbatParameters stub.
             e.fbatParameters(&i, &i, &i, &i, &i, &i, &i, &i, &i, &d, &i, &i, &i, &i, &i, &i);
         }},
        {52, "isFamilyDesign", [](SlotEngine& e) { e.isFamilyDesign(); }},
        {53, "isBinaryTraitDesign", [](SlotEngine& e) { e.isBinaryTraitDesign(); }},
        {54, "familyConfigurationCount", [](SlotEngine& e) { e.familyConfigurationCount(); }},
        {55, "conditionRangeCount", [](SlotEngine& e) { e.conditionRangeCount(); }},
        {56, "nextFamilyConfiguration",
         [&](SlotEngine& e) { e.nextFamilyConfiguration(&i, &i, &i, &i, &i); }},
        {57, "nextConditionRange", [&](SlotEngine& e) { e.nextConditionRange(&d, &d, &d, &d); }},
        {58, "binaryFamilyDesignParameters",
         [&](SlotEngine& e) {
             e.binaryFamilyDesignParameters(&d, &d, &i, &i, &d, &d, &d, &d, &d, &d, &d, &d, &d,
                                            &d, &i, &d, &i);
         }},
        {59, "continuousFamilyDesignParameters",
         [&](SlotEngine& e) {
             e.continuousFamilyDesignParameters(&d, &d, &i, &d, &d, &d, &d, &d, &i, &i);
         }},
        {60, "caseControlDesignParameters",
         [&](SlotEngine& e) {
             e.caseControlDesignParameters(&d, &i, &i, &d, &d, &d, &d, &i, &d, &i, &d, &d, &d, &d,
                                           &d, &d, &d, &i);
         }},
        {61, "quantitativeDesignParameters",
         [&](SlotEngine& e) {
             e.quantitativeDesignParameters(&d, &i, &d, &d, &d, &d, &d, &d, &i, &i, &d, &d);
         }},
        {62, "addReportLine", [](SlotEngine& e) { e.addReportLine("l"); }},
        {63, "beginReportSection", [](SlotEngine& e) { e.beginReportSection("s"); }},
        {64, "addReportValueUInt", [](SlotEngine& e) { e.addReportValueUInt("n", 1u); }},
        {65, "addReportValueDouble", [](SlotEngine& e) { e.addReportValueDouble("n", 1.0); }},
        {66, "addReportValueText", [](SlotEngine& e) { e.addReportValueText("n", "v"); }},
        {67, "addReportColumn", [](SlotEngine& e) { e.addReportColumn("c"); }},
        {68, "addReportCellUInt", [](SlotEngine& e) { e.addReportCellUInt(1u); }},
        {69, "addReportCellDouble", [](SlotEngine& e) { e.addReportCellDouble(1.0); }},
        {70, "addReportCellText", [](SlotEngine& e) { e.addReportCellText("t"); }},
        {71, "outputDataSetPath", [](SlotEngine& e) { EXPECT_EQ(e.outputDataSetPath(), "out.dsf"); }},
    };
    // Slots 2 to 71 inclusive give 71 - 2 + 1 = 70 rows. The test stops here, before the loop, if
    // a row was dropped or added without adjusting the count.
    ASSERT_EQ(cases.size(), 70u);

    RecordingLink link;
    SlotEngine engine(&link);
    for (const SlotCase& c : cases) {
        // Without this, a call that reached no stub would leave the previous row's name behind,
        // and the failure would point at the wrong operation.
        link.last.clear();
        c.call(engine);
        // A mismatch does not stop the loop, so a shift in the positions shows up as a run of
        // failures beginning at the first wrong slot.
        EXPECT_EQ(link.last, c.operation) << "slot " << c.slot;
    }
}

TEST(VudiLinkSlots, SlotOneIsTheDeletingDestructor)
{
    // Lives outside the object, so it can still be read after the object has been freed.
    std::string state;
    // The object must come from new, because the deleting destructor ends by releasing the memory.
    // No smart pointer holds it, as that would free it a second time.
    VudiLink* link = new RecordingLink(&state);
    using Destructor = void (*)(VudiLink*);
    // Under the Itanium ABI the first word of a polymorphic object like this one is the pointer to
    // its virtual table. Reading link as void*** and dereferencing once gives that table, which is
    // then viewed as an array of Destructor so that entry 1 can be taken. The object is passed
    // explicitly as the argument, in the place of this.
    Destructor deleting = reinterpret_cast<Destructor*>(*reinterpret_cast<void***>(link))[1];
    deleting(link); // frees the object; the address sanitizer checks it was the deleting entry
    EXPECT_EQ(state, "destroyed");
}
