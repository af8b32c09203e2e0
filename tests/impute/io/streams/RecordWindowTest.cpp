/*
 * Checks how a reader groups a stream of records into windows, first over records in memory and
 * then over the scripted host. The cycle is keepLast(), which trims the window to its overlap,
 * followed by advanceWindow(), which refills it up to a total size. A window may exceed that size
 * to finish a run of equal positions, and it stops early at a chromosome change. windowPositions()
 * compares the window's markers with its records whenever a test reads a window.
 */
#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/streams/RefDataReader.h"
#include "impute/io/streams/StreamTargetDataReader.h"
#include "tests/support/HostPayloads.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

namespace {

struct Site {
    QByteArray chrom;
    int pos;
};

// A reference reader over records held in memory.
class ListReader : public RefDataReader {
public:
    explicit ListReader(const QList<Site>& sites)
    {
        for (const Site& site : sites) {
            // The records carry no calls, which fits the sample set that this reader leaves as the
            // base class made it.
            RefRecord record(m_samples);
            record.fromStreamRecord(hostRecord(site.chrom, site.pos, {"A", "C"}, {}));
            m_source.append(record);
        }
    }
    bool hasNext() const override { return m_next < m_source.size(); }
    bool hasNextRecord() const override { return hasNext(); }
    // Returns the head without consuming it, so it may be called repeatedly but needs hasNext() to
    // be true; advance() moves on.
    RefRecord nextRecord() const override { return m_source.at(m_next); }
    void advance() override { ++m_next; }

private:
    QList<RefRecord> m_source;
    int m_next = 0;
};

template <typename Reader>
QList<int> windowPositions(const Reader& reader)
{
    QList<int> positions;
    for (const auto& record : reader.windowRecords())
        positions.append(record.position());
    // The window's markers are the window's records.
    EXPECT_EQ(reader.markers().nMarkers(), positions.size());
    for (int m = 0; m < reader.markers().nMarkers(); ++m)
        EXPECT_EQ(reader.markers().marker(m).position(), positions.at(m));
    return positions;
}

}  // namespace

// The size 3 is reached at the second 20, but the third 20 is at the same position and joins too,
// giving 4 records. The 30 still waits on w1, so this is not the chromosome's last window.
TEST(RecordWindow, OnePositionIsNeverSplit)
{
    ListReader reader({{"w1", 10}, {"w1", 20}, {"w1", 20}, {"w1", 20}, {"w1", 30}});
    reader.keepLast(0);
    reader.advanceWindow(3);
    EXPECT_EQ(windowPositions(reader), (QList<int>{10, 20, 20, 20}));
    EXPECT_EQ(reader.nRecords(), 4);
    EXPECT_FALSE(reader.lastWindowOnChrom());
    reader.keepLast(0);
    reader.advanceWindow(3);
    EXPECT_EQ(windowPositions(reader), QList<int>{30});
    EXPECT_TRUE(reader.lastWindowOnChrom());
}

// A size of 10 is never reached: the first window stops at w2b, whose first record stays at the
// reader for the next window.
TEST(RecordWindow, ChromosomeChangeEndsTheWindow)
{
    ListReader reader({{"w2a", 10}, {"w2a", 20}, {"w2b", 5}, {"w2b", 6}});
    reader.advanceWindow(10);
    EXPECT_EQ(windowPositions(reader), (QList<int>{10, 20}));
    EXPECT_TRUE(reader.lastWindowOnChrom());
    reader.keepLast(0);
    reader.advanceWindow(10);
    EXPECT_EQ(windowPositions(reader), (QList<int>{5, 6}));
    EXPECT_EQ(ChromosomeRegistry::name(reader.markers().marker(0)), QByteArray("w2b"));
    EXPECT_TRUE(reader.lastWindowOnChrom());
    EXPECT_FALSE(reader.hasNext());
}

// The requested size includes the overlap: keeping 30 and asking for 3 adds two records, 40 and
// 40.
TEST(RecordWindow, OverlapIsKeptAndRefilled)
{
    ListReader reader({{"w3", 10}, {"w3", 20}, {"w3", 30}, {"w3", 40}, {"w3", 40}, {"w3", 50}});
    reader.advanceWindow(3);
    EXPECT_EQ(windowPositions(reader), (QList<int>{10, 20, 30}));
    reader.keepLast(1);
    EXPECT_EQ(reader.overlapRecords().size(), 1);
    EXPECT_EQ(reader.overlapRecords().first().position(), 30);
    reader.advanceWindow(3);
    EXPECT_EQ(windowPositions(reader), (QList<int>{30, 40, 40}));
    // An overlap as large as the window: only the last position's run is added.
    reader.keepLast(5);
    // Asking for 5 of 3 records keeps them all. The window is then already larger than the
    // requested 2, and 50 is not at position 40, so nothing is added.
    EXPECT_EQ(reader.overlapRecords().size(), 3);
    reader.advanceWindow(2);
    EXPECT_EQ(windowPositions(reader), (QList<int>{30, 40, 40}));
    // A negative count acts like 0, and trimming an empty window again does no harm.
    reader.keepLast(-1);
    EXPECT_EQ(reader.nRecords(), 0);
    reader.keepLast(0);
    reader.advanceWindow(2);
    EXPECT_EQ(windowPositions(reader), QList<int>{50});
}

TEST(RecordWindow, KeepLastZeroEmptiesTheWindow)
{
    ListReader reader({{"w4", 1}, {"w4", 2}});
    reader.advanceWindow(5);
    ASSERT_EQ(reader.nRecords(), 2);
    reader.keepLast(0);
    EXPECT_EQ(reader.nRecords(), 0);
    EXPECT_TRUE(reader.overlapRecords().isEmpty());
}

// The base class serves as the reader for runs without a reference: trimming and advancing leave
// it empty, and it reports the last window on the chromosome.
TEST(RecordWindow, PlainReferenceReaderStaysEmpty)
{
    RefDataReader reader;
    EXPECT_FALSE(reader.hasNext());
    reader.keepLast(3);
    reader.advanceWindow(10);
    EXPECT_EQ(reader.nRecords(), 0);
    EXPECT_EQ(reader.markers().nMarkers(), 0);
    EXPECT_TRUE(reader.lastWindowOnChrom());
}

TEST(RecordWindow, TargetWindowsOverTheHostChannel)
{
    TestHost host;
    host.reply(samplesPayload({"twA"}));
    QList<StreamRecord> records;
    for (int pos : {10, 20, 20, 20, 30})
        records.append(hostRecord("w5", pos, {"A", "C"}, {{0, 1, true}}));
    // The batches split the run at position 20 after its first record, so the reader must fetch
    // the next batch before it can close the window.
    host.reply(recordsPayload(records.mid(0, 2)));
    host.reply(recordsPayload(records.mid(2)));
    host.reply(noMoreRecords());
    StreamTargetDataReader reader(host.port(), host.control(), "t.vcf", false, false);
    FamilyTable families(reader.samples(), false);
    reader.advanceWindow(3, families);
    EXPECT_EQ(windowPositions(reader), (QList<int>{10, 20, 20, 20}));
    EXPECT_FALSE(reader.lastWindowOnChrom());
    reader.keepLast(1);
    reader.advanceWindow(3, families);
    EXPECT_EQ(windowPositions(reader), (QList<int>{20, 30}));
    EXPECT_TRUE(reader.lastWindowOnChrom());
    EXPECT_FALSE(reader.hasNext());
}
