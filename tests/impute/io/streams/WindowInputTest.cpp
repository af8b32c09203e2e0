// Window input: the overlap start, target-to-reference alignment and the
// window bounds of a run with a reference panel.
#include "tests/impute/io/GenotypeFixtures.h"
#include "tests/support/QtPrinters.h"

#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/AllData.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/io/streams/RefDataReader.h"
#include "impute/io/streams/TargDataReader.h"
#include "impute/io/streams/TargetData.h"

#include <gtest/gtest.h>

namespace {

// Reference reader over a list; nextRecord() may be called only while hasNext() is true.
class ListRefReader : public RefDataReader {
public:
    ListRefReader(const SampleSet& samples, const QList<RefRecord>& records) : m_records(records)
    {
        m_samples = samples;
    }
    bool hasNext() const override { return m_next < m_records.size(); }
    bool hasNextRecord() const override { return hasNext(); }
    RefRecord nextRecord() const override { return m_records.at(m_next); }
    void advance() override { ++m_next; }

private:
    QList<RefRecord> m_records;
    int m_next = 0;
};

// Target reader over a list that leaves the family table untouched, so these tests see window
// building without inheritance checks.
class ListTargetReader : public TargDataReader {
public:
    ListTargetReader(const SampleSet& samples, const QList<TargRecord>& records)
        : m_records(records)
    {
        m_samples = samples;
    }
    bool hasNext() const override { return m_next < m_records.size(); }
    bool hasNextRecord() const override { return hasNext(); }
    TargRecord nextRecord() const override { return m_records.at(m_next); }
    void advance(FamilyTable&) override { ++m_next; }
    void applyFamilies(FamilyTable&) override {}
    void holdUnmatched() override { holdMarker(m_records.at(m_next)); }
    // Held markers are noted as labels instead of being stored for output, so a test can read
    // afterwards which records were given up.
    void holdMarker(const Marker& marker) override { held.append(label(marker)); }

    static QByteArray label(const Marker& m)
    {
        return ChromosomeRegistry::name(m.chromosome()) + ":" + QByteArray::number(m.position());
    }
    QList<QByteArray> held;

private:
    QList<TargRecord> m_records;
    int m_next = 0;
};

// One static set serves the records and the readers alike, so they agree on sample count and
// order.
const SampleSet& targetSamples()
{
    static const SampleSet set = makeSamples("window-t", 2);
    return set;
}

const SampleSet& refSamples()
{
    static const SampleSet set = makeSamples("window-r", 1);
    return set;
}

// The default calls are one per target sample. The second is unphased, so a window with such a
// record does not count as phased.
TargRecord targ(const QByteArray& chrom, int pos, const QList<QByteArray>& alleles = {"A", "C"},
                const QList<Call>& calls = {{0, 1, true}, {1, 1, false}})
{
    TargRecord record(targetSamples());
    EXPECT_TRUE(record.fromStreamRecord(streamRecord(alleles, calls, pos, chrom)));
    return record;
}

// The single reference sample is 0|0 and phased; the allele list is what the alignment tests vary.
RefRecord ref(const QByteArray& chrom, int pos, const QList<QByteArray>& alleles = {"A", "C"},
              const QByteArray& id = QByteArray())
{
    StreamRecord stream = streamRecord(alleles, {{0, 0, true}}, pos, chrom);
    stream.id = id;
    RefRecord record(refSamples());
    EXPECT_TRUE(record.fromStreamRecord(stream));
    return record;
}

QList<QByteArray> labels(const QList<Marker>& markers)
{
    QList<QByteArray> out;
    for (const Marker& m : markers)
        out.append(ListTargetReader::label(m));
    return out;
}

// The panel's markers, in both orders, are those of its records.
void expectPanelMarkersOfItsRecords(const RefHapPairs& panel, const QList<QByteArray>& expected)
{
    QList<Marker> fromRecords;
    // Appending a record to a list of markers keeps its marker part alone, which is what labels()
    // needs.
    for (const RefRecord& record : panel.records())
        fromRecords.append(record);
    EXPECT_EQ(labels(fromRecords), expected);
    EXPECT_EQ(labels(panel.markers().markers()), expected);
    // The reversed expectation is built from the same list, so the backward view is held to the
    // same markers as the forward one.
    QList<QByteArray> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(labels(MarkerList::oriented(panel.markers(), true).markers()), reversed);
}

TEST(WindowInput, OverlapStartNeverSplitsAPosition)
{
    QList<RefRecord> records;
    for (int pos : {1, 2, 3, 3, 3, 4, 5})
        records.append(ref("w1", pos));
    ListRefReader reader(refSamples(), records);
    reader.advanceWindow(6);  // 1..4; 5 waits on the same chromosome
    ASSERT_EQ(reader.nRecords(), 6);
    // The last 2 of 6 records begin at index 4, inside the run of 3s at indices 2 to 4, so the
    // start moves back to 2.
    EXPECT_EQ(nextOverlapStart(2, reader), 2);
    EXPECT_EQ(nextOverlapStart(1, reader), 5);
    // An overlap of 0 or less starts at 6, the record count, meaning no overlap; one larger than
    // the window starts at 0.
    EXPECT_EQ(nextOverlapStart(0, reader), 6);
    EXPECT_EQ(nextOverlapStart(-3, reader), 6);
    EXPECT_EQ(nextOverlapStart(50, reader), 0);

    ListRefReader last(refSamples(), records.mid(0, 6));
    last.advanceWindow(6);  // nothing follows: last window on the chromosome
    // On the chromosome's last window nothing is carried over, whatever overlap is asked for.
    EXPECT_EQ(nextOverlapStart(2, last), 6);
}

// Results of one alignment, copied out so that they outlive the readers and the input object.
struct Aligned {
    QList<QByteArray> window;
    QList<int> targetToRef;
    QList<int> heldPositions;
    QList<QByteArray> held;
    QList<TargRecord> records;
};

// Builds a single window without overlap; the size of 100 exceeds these short lists, so the
// reference data alone ends the window.
Aligned alignOnce(const QList<TargRecord>& target, const QList<RefRecord>& reference, bool hold)
{
    ListTargetReader t(targetSamples(), target);
    t.setHoldUnmatchedRecords(hold);
    ListRefReader r(refSamples(), reference);
    FamilyTable families(targetSamples(), false);
    AllData input;
    input.nextWindow(0, 100, t, r, families);
    return {labels(t.markers().markers()), input.targetToRef(), t.heldPositions(), t.held,
            t.windowRecords()};
}

// Target 15 has no reference partner. The next reference marker is 20 at index 1, so 1 is its held
// position, while 10 and 30 map to indices 0 and 2.
TEST(WindowInput, RecordBetweenReferenceMarkersIsHeldWithTheNextIndex)
{
    const Aligned a = alignOnce({targ("a1", 10), targ("a1", 15), targ("a1", 30)},
                                {ref("a1", 10), ref("a1", 20), ref("a1", 30)}, true);
    EXPECT_EQ(a.window, (QList<QByteArray>{"a1:10", "a1:30"}));
    EXPECT_EQ(a.targetToRef, (QList<int>{0, 2}));
    EXPECT_EQ(a.heldPositions, QList<int>{1});
    EXPECT_EQ(a.held, QList<QByteArray>{"a1:15"});
}

// T is allele 1 in the target list A, T and allele 2 in the reference list A, C, T, so the call 0,
// 1 becomes 0, 2. Missing alleles stay -1, phase is kept, and the ID is taken from the reference.
TEST(WindowInput, FittingAllelesAreRecodedToTheReferenceList)
{
    const Aligned a = alignOnce({targ("a2", 10, {"A", "T"}, {{0, 1, true}, {-1, 1, false}})},
                                {ref("a2", 10, {"A", "C", "T"}, "rs1")}, false);
    ASSERT_EQ(a.records.size(), 1);
    const TargRecord& r = a.records.at(0);
    EXPECT_EQ(r.alleles(), (QList<QByteArray>{"A", "C", "T"}));
    EXPECT_EQ(r.id(), QByteArray("rs1"));
    EXPECT_EQ(r.allele1(0), 0);
    EXPECT_EQ(r.allele2(0), 2);
    EXPECT_TRUE(r.isPhased(0));
    EXPECT_EQ(r.allele1(1), -1);
    EXPECT_EQ(r.allele2(1), 2);
    EXPECT_FALSE(r.isPhased(1));
}

// The first two markers contain both A and T and score the same, so index 1 wins over 0. The third
// lacks T and cannot take the record.
TEST(WindowInput, EqualScoresTakeTheLaterReferenceMarker)
{
    const Aligned a = alignOnce({targ("a3", 10, {"A", "T"})},
                                {ref("a3", 10, {"A", "C", "T"}), ref("a3", 10, {"A", "C", "T"}),
                                 ref("a3", 10, {"A", "G"})},
                                false);
    EXPECT_EQ(a.targetToRef, QList<int>{1});
    EXPECT_TRUE(a.heldPositions.isEmpty());
}

TEST(WindowInput, RecordsBeyondTheWindowWaitAtTheReader)
{
    // The first window ends at a4:20 because the reference moves on to a5, so target 50 cannot be
    // placed yet and must neither be dropped nor held.
    ListTargetReader t(targetSamples(), {targ("a4", 10), targ("a4", 50), targ("a5", 10)});
    ListRefReader r(refSamples(), {ref("a4", 10), ref("a4", 20), ref("a5", 10)});
    FamilyTable families(targetSamples(), false);
    AllData input;
    input.nextWindow(0, 100, t, r, families);
    EXPECT_EQ(labels(t.markers().markers()), QList<QByteArray>{"a4:10"});
    ASSERT_TRUE(t.hasNextRecord());
    EXPECT_EQ(ListTargetReader::label(t.nextRecord()), "a4:50");
    // The next window (chromosome a5) has passed a4: 50 is held with its
    // first new index.
    input.nextWindow(0, 100, t, r, families);
    EXPECT_EQ(labels(t.markers().markers()), QList<QByteArray>{"a5:10"});
    EXPECT_EQ(t.heldPositions(), QList<int>{0});
    EXPECT_FALSE(t.hasNextRecord());
}

TEST(WindowInput, ChromosomesInDifferentOrdersAllMeet)
{
    // Target b1, b2, b3; reference b3, b1, b2: nothing may be lost.
    ListTargetReader t(targetSamples(), {targ("b1", 10), targ("b1", 20), targ("b2", 10),
                                         targ("b3", 10), targ("b3", 20)});
    // The reference starts with b3, so the target's b1 and b2 records must be set aside and found
    // again when their chromosomes come up.
    ListRefReader r(refSamples(), {ref("b3", 10), ref("b3", 20), ref("b1", 10), ref("b1", 20),
                                   ref("b2", 10)});
    FamilyTable families(targetSamples(), false);
    AllData input;
    QList<QByteArray> aligned;
    while (input.hasNextWindow(t, r)) {
        input.nextWindow(0, 100, t, r, families);
        aligned += labels(t.markers().markers());
    }
    // Windows follow the chromosome order of the reference, not that of the target.
    EXPECT_EQ(aligned, (QList<QByteArray>{"b3:10", "b3:20", "b1:10", "b1:20", "b2:10"}));
    EXPECT_TRUE(t.heldPositions().isEmpty());
}

// The reference never reaches c2, so its record cannot be given up before the input runs out. By
// contrast c1 is merely late and still has to be aligned.
TEST(WindowInput, ChromosomeMissingFromTheReferenceIsHeldAtTheEnd)
{
    ListTargetReader t(targetSamples(), {targ("c1", 10), targ("c2", 10), targ("c3", 10)});
    ListRefReader r(refSamples(), {ref("c3", 10), ref("c1", 10)});
    t.setHoldUnmatchedRecords(true);
    FamilyTable families(targetSamples(), false);
    AllData input;
    QList<QByteArray> aligned;
    while (input.hasNextWindow(t, r)) {
        input.nextWindow(0, 100, t, r, families);
        aligned += labels(t.markers().markers());
    }
    EXPECT_EQ(aligned, (QList<QByteArray>{"c3:10", "c1:10"}));
    EXPECT_EQ(t.held, QList<QByteArray>{"c2:10"});
}

// The e1 records are set aside while the reference is on e2. Its e1 part then ends at 10, so 20
// and 30 fit no window and are handed over by takeLeftoverRecords(), which empties the store: a
// second call returns nothing.
TEST(WindowInput, SetAsideRecordsBeyondTheLastWindowAreLeftOver)
{
    ListTargetReader t(targetSamples(), {targ("e1", 10), targ("e1", 20), targ("e1", 30), targ("e2", 10)});
    ListRefReader r(refSamples(), {ref("e2", 10), ref("e1", 10)});
    FamilyTable families(targetSamples(), false);
    AllData input;
    while (input.hasNextWindow(t, r))
        input.nextWindow(0, 100, t, r, families);
    EXPECT_EQ(labels(t.markers().markers()), QList<QByteArray>{"e1:10"});
    EXPECT_EQ(labels(input.takeLeftoverRecords()), (QList<QByteArray>{"e1:20", "e1:30"}));
    EXPECT_TRUE(input.takeLeftoverRecords().isEmpty());
}

// Reference 100..800 in windows of 4 with overlap 2; target 250 falls
// between reference markers.
TEST(WindowInput, WindowBoundsWithAReferencePanel)
{
    QList<RefRecord> reference;
    for (int pos = 100; pos <= 800; pos += 100)
        reference.append(ref("d1", pos));
    ListTargetReader t(targetSamples(), {targ("d1", 100), targ("d1", 250), targ("d1", 300),
                                         targ("d1", 500), targ("d1", 600), targ("d1", 700)});
    ListRefReader r(refSamples(), reference);
    FamilyTable families(targetSamples(), false);
    ImputeOpts options;
    QString error;
    ASSERT_TRUE(options.parse({"w", "r", "t", "--ipcport=1", "--overlap=2"}, &error));
    AllData input;
    WindowData w(&families);

    // nextWindow() loads and aligns the records; setupWindow() then derives the bounds from that
    // state, so the two go in this order for each window.
    input.nextWindow(0, 4, t, r, families);
    expectPanelMarkersOfItsRecords(input.refPairs(), {"d1:100", "d1:200", "d1:300", "d1:400"});
    EXPECT_EQ(labels(input.gl().markers().markers()), (QList<QByteArray>{"d1:100", "d1:300"}));
    input.setupWindow(w, options, SampleHapPairs(), t, r, families);
    EXPECT_EQ(input.targetToRef(), (QList<int>{0, 2}));
    EXPECT_EQ(w.windowNumber, 1);
    // Window 1 has 4 markers and overlap 2, so the overlap starts at 2 and its midpoint is 2 + (4
    // - 2) / 2 = 3.
    EXPECT_EQ(w.overlapStart, 2);
    EXPECT_EQ(w.overlapMidpoint, 3);
    // These two count target markers. 100 and 300 sit at reference indices 0 and 2: the first at
    // or after index 2 is target marker 1, and both lie before the midpoint 3.
    EXPECT_EQ(w.targetOverlapStart, 1);
    EXPECT_EQ(w.outputEnd, 2);
    EXPECT_EQ(w.heldStart, 0);
    // Target 250 is held at index 2, ahead of reference 300 and before the midpoint, so it goes
    // out with this window.
    EXPECT_EQ(w.heldEnd, 1);
    EXPECT_EQ(w.refSampleCount, 1);
    // One reference sample and two target samples.
    EXPECT_EQ(w.allSamples.size(), 3);
    EXPECT_EQ(w.refPairsOnTarget.nMarkers(), 2);

    // The first argument is the number of reference markers carried over, 4 - 2 = 2, so 300 and
    // 400 stay and 500 and 600 are added.
    input.nextWindow(w.windowMarkers.nMarkers() - w.overlapStart, 4, t, r, families);
    expectPanelMarkersOfItsRecords(input.refPairs(), {"d1:300", "d1:400", "d1:500", "d1:600"});
    EXPECT_EQ(labels(input.gl().markers().markers()), (QList<QByteArray>{"d1:300", "d1:500", "d1:600"}));
    input.setupWindow(w, options, SampleHapPairs(), t, r, families);
    EXPECT_EQ(labels(w.targetMarkers.markers()), (QList<QByteArray>{"d1:300", "d1:500", "d1:600"}));
    EXPECT_EQ(input.targetToRef(), (QList<int>{0, 2, 3}));
    // The held index moves with the window: 2 less the 2 markers dropped gives 0.
    EXPECT_EQ(t.heldPositions(), QList<int>{0});
    // The previous midpoint 3 becomes 3 - 2 = 1 here. Output resumes there, so no marker is
    // written twice or skipped.
    EXPECT_EQ(w.halfIncomingOverlap, 1);
    EXPECT_EQ(w.targetOverlapStart, 1);
    EXPECT_EQ(w.outputEnd, 2);
    EXPECT_EQ(w.heldStart, 1);  // already out with the first window
    EXPECT_EQ(w.heldEnd, 1);
}

// Without a reference the likelihood view's markers are the target window's.
TEST(WindowInput, TargetOnlyViewFollowsItsWindow)
{
    // Both samples are phased here, unlike in the default calls, so the record at 50 is the one
    // that makes a window unphased.
    auto phased = [](int pos) { return targ("g1", pos, {"A", "C"}, {{0, 1, true}, {1, 1, true}}); };
    ListTargetReader t(targetSamples(), {phased(10), phased(20), phased(30), phased(40), targ("g1", 50)});
    // A plain RefDataReader has no records and stands for a run without a reference panel.
    RefDataReader noReference;
    FamilyTable families(targetSamples(), false);
    TargetData input;
    input.nextWindow(0, 3, t, noReference, families);
    EXPECT_EQ(labels(input.gl().markers().markers()), (QList<QByteArray>{"g1:10", "g1:20", "g1:30"}));
    EXPECT_EQ(labels(input.gl().markers().markers()), labels(t.markers().markers()));
    EXPECT_TRUE(input.gl().isPhased());
    // An overlap of 1 keeps 30, and 40 and 50 fill the window up to 3. The phased state must be
    // worked out anew, as 50 brings an unphased call.
    input.nextWindow(1, 3, t, noReference, families);
    EXPECT_EQ(labels(input.gl().markers().markers()), (QList<QByteArray>{"g1:30", "g1:40", "g1:50"}));
    EXPECT_FALSE(input.gl().isPhased());
}

}  // namespace
