/*
 * Drives a VudiLink through positions in its virtual table. callSlot() turns a number into a
 * member pointer and calls through it; SlotEngine gives each number a named, typed method. The
 * numbers run without a gap from 2 to 71, so an operation inserted in the middle of the link's
 * table shifts the numbers behind it here as well. The compiler can't check a slot against its
 * operation, so numbers, parameter types and their order must be kept in step with VudiLink by
 * hand.
 */
#pragma once

#include "vudi/VudiLink.h"

#include <cstddef>
#include <cstring>

// Calls a link the way a separately compiled engine does: by the position of
// the operation in the table of virtual operations, never by its name. A
// pointer to a virtual member is built from the slot's byte offset (the
// platform's C++ ABI writes it as 1 + offset), so the compiler emits the
// ordinary virtual call through the object's table.
template <typename R, typename... A>
R callSlot(VudiLink* link, int slot, A... args)
{
    using Member = R (VudiLink::*)(A...);
    // Same layout as a pointer to member function under this ABI: two words, the first odd for a
    // virtual function.
    struct Representation
    {
        std::ptrdiff_t pointer;
        // Would be added to the object address before the call; 0 keeps the link's address as it
        // is.
        std::ptrdiff_t adjustment;
    };
    // Stops the build where member pointers have another size, since the copy below would then be
    // wrong. It compares sizes, not the encoding.
    static_assert(sizeof(Member) == sizeof(Representation), "Itanium member pointers");
    // With 8-byte pointers slot 2 becomes 1 + 2 * 8 = 17 and slot 71 becomes 569.
    const Representation rep{1 + slot * std::ptrdiff_t(sizeof(void*)), 0};
    Member member;
    // The bytes are copied because the language has no conversion from integers to a member
    // pointer.
    std::memcpy(&member, &rep, sizeof member);
    // A is deduced from the arguments, so the parameter types of each wrapper fix the signature
    // that is called.
    return (link->*member)(args...);
}

// The fake engine of the tests: every operation of the link by its slot.
class SlotEngine
{
public:
    // Keeps the bare pointer without owning the link, which therefore has to outlive the engine.
    explicit SlotEngine(VudiLink* link) : m_link(link) {}

    bool hasData() { return callSlot<bool>(m_link, 2); }
    const char* dataFilePath() { return callSlot<const char*>(m_link, 3); }
    bool isCnvAnalysis() { return callSlot<bool>(m_link, 4); }
    bool isQcAnalysis() { return callSlot<bool>(m_link, 5); }
    int markerCount() { return callSlot<int>(m_link, 6); }
    int individualCount() { return callSlot<int>(m_link, 7); }
    void fillPedigree(int* blocks) { callSlot<void>(m_link, 8, blocks); }
    const int* markerGenotypes(int m) { return callSlot<const int*>(m_link, 9, m); }
    const double* phenotypeValues(int p) { return callSlot<const double*>(m_link, 10, p); }
    const double* markerValues(int m) { return callSlot<const double*>(m_link, 11, m); }
    const char* markerName(int m) { return callSlot<const char*>(m_link, 12, m); }
    const char* individualLabel(int i) { return callSlot<const char*>(m_link, 13, i); }
    const char* familyLabel(int c) { return callSlot<const char*>(m_link, 14, c); }
    const char* alleleName(int a, int m) { return callSlot<const char*>(m_link, 15, a, m); }
    const char* phenotypeName(int p) { return callSlot<const char*>(m_link, 16, p); }
    int phenotypeCount() { return callSlot<int>(m_link, 17); }

    bool beginPhenoSources() { return callSlot<bool>(m_link, 18); }
    bool beginPredictorSources() { return callSlot<bool>(m_link, 19); }
    bool beginPredictorOrders() { return callSlot<bool>(m_link, 20); }
    bool beginInteractionSources() { return callSlot<bool>(m_link, 21); }
    void rewindList() { callSlot<void>(m_link, 22); }
    bool beginGroupingSource() { return callSlot<bool>(m_link, 23); }
    bool beginGroupValues() { return callSlot<bool>(m_link, 24); }
    bool beginCensoringSource() { return callSlot<bool>(m_link, 25); }
    bool nextListValue(int* v) { return callSlot<bool>(m_link, 26, v); }
    bool nextOffsetValue(bool* missing, double* v) { return callSlot<bool>(m_link, 27, missing, v); }
    int listLength() { return callSlot<int>(m_link, 28); }
    void setErrorText(const char* text) { callSlot<void>(m_link, 29, text); }
    void setFailed() { callSlot<void>(m_link, 30); }

    void setProgressTotal(int total) { callSlot<void>(m_link, 31, total); }
    bool reportProgress(int step) { return callSlot<bool>(m_link, 32, step); }
    int progressQuery(const char* q) { return callSlot<int>(m_link, 33, q); }
    void progressNotice(const char* t) { callSlot<void>(m_link, 34, t); }

    void beginResultTable(const char* n) { callSlot<void>(m_link, 35, n); }
    void addStringColumn(const char* n) { callSlot<void>(m_link, 36, n); }
    void addIntColumn(const char* n) { callSlot<void>(m_link, 37, n); }
    void addDoubleColumn(const char* n) { callSlot<void>(m_link, 38, n); }
    void addGroupingColumn(const char* n) { callSlot<void>(m_link, 39, n); }
    void addPValueColumn(const char* n) { callSlot<void>(m_link, 40, n); }
    void beginResultRow(const char* l) { callSlot<void>(m_link, 41, l); }
    void addStringCell(const char* t) { callSlot<void>(m_link, 42, t); }
    void addIntCell(int v) { callSlot<void>(m_link, 43, v); }
    void addDoubleCell(double v) { callSlot<void>(m_link, 44, v); }
    void addGroupingCell(double v) { callSlot<void>(m_link, 45, v); }
    void addPValueCell(double p) { callSlot<void>(m_link, 46, p); }
    void addMissingCell() { callSlot<void>(m_link, 47); }

    // The nine results come back through pointers; the fourth is a double among ints. Swapping two
    // int pointers would still compile, so the order here has to follow the operation exactly.
    void phenotypeModelParameters(int* a, int* b, int* c, double* d, int* e, int* f, int* g,
                                  int* h, int* i)
    {
        callSlot<void>(m_link, 48, a, b, c, d, e, f, g, h, i);
    }
    // Nine results again, with the double in third place instead of fourth.
    void haplotypeParameters(int* a, int* b, double* c, int* d, int* e, int* f, int* g, int* h,
                             int* i)
    {
        callSlot<void>(m_link, 49, a, b, c, d, e, f, g, h, i);
    }
    void mfbatParameters(int* a, int* b, int* c, int* d, int* e, int* f, int* g, int* h)
    {
        callSlot<void>(m_link, 50, a, b, c, d, e, f, g, h);
    }
    // Sixteen results, fifteen of them int; the double is the tenth.
    void fbatParameters(int* a, int* b, int* c, int* d, int* e, int* f, int* g, int* h, int* i,
                        double* j, int* k, int* l, int* m, int* n, int* o, int* p)
    {
        callSlot<void>(m_link, 51, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p);
    }

    bool isFamilyDesign() { return callSlot<bool>(m_link, 52); }
    bool isBinaryTraitDesign() { return callSlot<bool>(m_link, 53); }
    int familyConfigurationCount() { return callSlot<int>(m_link, 54); }
    int conditionRangeCount() { return callSlot<int>(m_link, 55); }
    // Yields one configuration a call; once the list is used up the result is false and the
    // outputs keep their values.
    bool nextFamilyConfiguration(int* a, int* b, int* c, int* d, int* e)
    {
        return callSlot<bool>(m_link, 56, a, b, c, d, e);
    }
    bool nextConditionRange(double* a, double* b, double* c, double* d)
    {
        return callSlot<bool>(m_link, 57, a, b, c, d);
    }
    // Seventeen results; the ints are third, fourth, fifteenth and last.
    void binaryFamilyDesignParameters(double* a, double* b, int* c, int* d, double* e, double* f,
                                      double* g, double* h, double* i, double* j, double* k,
                                      double* l, double* m, double* n, int* o, double* p, int* q)
    {
        callSlot<void>(m_link, 58, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q);
    }
    void continuousFamilyDesignParameters(double* a, double* b, int* c, double* d, double* e,
                                          double* f, double* g, double* h, int* i, int* j)
    {
        callSlot<void>(m_link, 59, a, b, c, d, e, f, g, h, i, j);
    }
    // Eighteen results; the ints are second, third, eighth, tenth and last.
    void caseControlDesignParameters(double* a, int* b, int* c, double* d, double* e, double* f,
                                     double* g, int* h, double* i, int* j, double* k, double* l,
                                     double* m, double* n, double* o, double* p, double* q, int* r)
    {
        callSlot<void>(m_link, 60, a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r);
    }
    // Twelve results; the ints are second, ninth and tenth.
    void quantitativeDesignParameters(double* a, int* b, double* c, double* d, double* e,
                                      double* f, double* g, double* h, int* i, int* j, double* k,
                                      double* l)
    {
        callSlot<void>(m_link, 61, a, b, c, d, e, f, g, h, i, j, k, l);
    }

    void addReportLine(const char* t) { callSlot<void>(m_link, 62, t); }
    void beginReportSection(const char* t) { callSlot<void>(m_link, 63, t); }
    // The parameter stays unsigned int: it decides the deduced signature, so an int here would
    // describe a different operation.
    void addReportValueUInt(const char* n, unsigned int v) { callSlot<void>(m_link, 64, n, v); }
    void addReportValueDouble(const char* n, double v) { callSlot<void>(m_link, 65, n, v); }
    void addReportValueText(const char* n, const char* v) { callSlot<void>(m_link, 66, n, v); }
    void addReportColumn(const char* n) { callSlot<void>(m_link, 67, n); }
    void addReportCellUInt(unsigned int v) { callSlot<void>(m_link, 68, v); }
    void addReportCellDouble(double v) { callSlot<void>(m_link, 69, v); }
    void addReportCellText(const char* t) { callSlot<void>(m_link, 70, t); }

    // QString has a destructor, so it comes back through a hidden address; giving it as the return
    // type makes the compiler pass that address.
    QString outputDataSetPath() { return callSlot<QString>(m_link, 71); }

private:
    VudiLink* m_link;
};
