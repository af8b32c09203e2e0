/*
 * Exercises the target and reference readers against a host that answers from a scripted queue. A
 * constructor requests the samples or pedigree and then the first batch of records, so the replies
 * must be queued beforehand and in the order in which the readers are built. The tests then follow
 * the head record through nextRecord(), the family check and advance(), and compare the control
 * lines that the host saw. Empty sample answers must end the process, so they run as death tests.
 */
#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/streams/StreamRefDataReader.h"
#include "impute/io/streams/StreamTargetDataReader.h"
#include "tests/support/HostPayloads.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHost.h"

#include <gtest/gtest.h>

namespace {

using Lines = QList<QByteArray>;

// Father (0,0), mother (0,0), child: consistent with child (0,0).
StreamRecord trioRecord(qint32 pos, int childAllele)
{
    // The calls stand in the sample order father, mother, child, which the pedigree reply must
    // match. With childAllele 1 the child is 1/1, which two 0/0 parents cannot produce.
    return hostRecord("chrT", pos, {"A", "C"},
                      {{0, 0, true}, {0, 0, true}, {childAllele, childAllele, true}});
}

}  // namespace

TEST(StreamTargetDataReader, SamplesThenFirstRecords)
{
    TestHost host;
    host.reply(samplesPayload({"tgA", "tgB"}));
    host.reply(recordsPayload({hostRecord("chrS", 10, {"A", "C"}, {{0, 1, true}, {-1, 1, false}})}));
    StreamTargetDataReader reader(host.port(), host.control(), "t.vcf", false, false);
    // The record request is already out before hasNext() is called: the reader holds its head
    // record from construction on.
    EXPECT_EQ(host.controlLines(), (Lines{"READ_SAMPLES\tt.vcf", "DEBUG_OUTPUT\tReceived 2 samples",
                                          "READ_RECORDS\tt.vcf"}));
    ASSERT_EQ(reader.samples().size(), 2);
    EXPECT_EQ(reader.samples().sampleName(1), QByteArray("tgB"));
    EXPECT_FALSE(reader.samples().hasParents());
    ASSERT_TRUE(reader.hasNext());
    const TargRecord head = reader.nextRecord();
    EXPECT_EQ(ChromosomeRegistry::name(head.chromosome()), QByteArray("chrS"));
    EXPECT_EQ(head.position(), 10);
    // A half-missing call keeps its known allele: the first is -1, the second stays 1. This one
    // call is enough to make the record not complete and phased.
    EXPECT_EQ(head.allele1(1), -1);
    EXPECT_EQ(head.allele2(1), 1);
    EXPECT_FALSE(head.isCompleteAndPhased());
}

TEST(StreamReaders, PanelWithoutRecordsHasNoNext)
{
    TestHost host;
    host.reply(pedigreePayload({{"emP", "?", "?"}}));
    host.reply(noMoreRecords());
    host.reply(samplesPayload({"emR"}));
    host.reply(noMoreRecords());
    // Both readers draw on one queue of replies, so building the reference first would hand it the
    // pedigree answer.
    StreamTargetDataReader target(host.port(), host.control(), "t.vcf", true, false);
    StreamRefDataReader reference(host.port(), host.control(), "r.vcf");
    EXPECT_FALSE(target.hasNext());
    EXPECT_FALSE(reference.hasNext());
    EXPECT_EQ(target.samples().size(), 1);
    // A pedigree request gives the samples parent information even when both parents are unknown.
    EXPECT_TRUE(target.samples().hasParents());
    EXPECT_EQ(reference.samples().size(), 1);
    // Target requests first, each panel naming its own path.
    EXPECT_EQ(host.controlLines(),
              (Lines{"READ_PEDIGREE\tt.vcf", "DEBUG_OUTPUT\tReceived 1 sample/father/mother triples",
                     "READ_RECORDS\tt.vcf", "READ_SAMPLES\tr.vcf", "DEBUG_OUTPUT\tReceived 1 samples",
                     "READ_RECORDS\tr.vcf"}));
}

TEST(StreamReadersDeathTest, EmptySampleAnswersEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Echoing the control lines to stderr lets the pattern check them. It ends right after the
    // ERROR line, so a record request sent after the empty answer would fail the test.
    EXPECT_EXIT(
        {
            TestHost host;
            host.echoControlToStderr(true);
            host.reply(samplesPayload({}));
            StreamTargetDataReader(host.port(), host.control(), "t.vcf", false, false);
        },
        testing::ExitedWithCode(1), "^READ_SAMPLES\tt.vcf\nERROR\tExpected sample names\n$");
    EXPECT_EXIT(
        {
            TestHost host;
            host.echoControlToStderr(true);
            host.reply(pedigreePayload({}));
            StreamTargetDataReader(host.port(), host.control(), "t.vcf", true, false);
        },
        testing::ExitedWithCode(1),
        "^READ_PEDIGREE\tt.vcf\nERROR\tExpected sample/father/mother triples\n$");
    EXPECT_EXIT(
        {
            TestHost host;
            host.echoControlToStderr(true);
            host.reply(samplesPayload({}));
            StreamRefDataReader(host.port(), host.control(), "r.vcf");
        },
        testing::ExitedWithCode(1), "^READ_SAMPLES\tr.vcf\nERROR\tExpected sample names\n$");
}

TEST(StreamTargetDataReader, MendelianErrorsCountWhenTheReaderMovesPast)
{
    TestHost host;
    host.reply(pedigreePayload({{"mdF", "?", "?"}, {"mdM", "?", "?"}, {"mdC", "mdF", "mdM"}}));
    // Records 1 and 2 violate inheritance, record 3 does not. The second batch makes the reader
    // cross a batch border between the two kinds.
    host.reply(recordsPayload({trioRecord(1, 1), trioRecord(2, 1)}));
    host.reply(recordsPayload({trioRecord(3, 0)}));
    host.reply(noMoreRecords());
    StreamTargetDataReader reader(host.port(), host.control(), "t.vcf", true, false);
    FamilyTable families(reader.samples(), true);
    // Trios are listed by the child's sample index, and errors are counted under the same index.
    ASSERT_EQ(families.trios(), QList<int>{2});

    const TargRecord before = reader.nextRecord();
    // The check leaves the error pending; it is counted when the reader moves past the record.
    reader.applyFamilies(families);
    EXPECT_EQ(families.pendingErrors(), QList<int>{2});
    EXPECT_EQ(families.mendelErrors(), (QVector<int>{0, 0, 0}));
    // The check changed the head only, not a copy handed out before.
    EXPECT_EQ(before.allele1(2), 1);
    // The father's call is set to missing along with the child's, although his alleles alone are
    // valid.
    EXPECT_EQ(reader.nextRecord().allele1(2), -1);
    EXPECT_EQ(reader.nextRecord().allele1(0), -1);

    reader.advance(families);  // past record 1; record 2 is checked
    EXPECT_EQ(families.mendelErrors(), (QVector<int>{0, 0, 1}));
    EXPECT_EQ(families.pendingErrors(), QList<int>{2});
    reader.advance(families);  // past record 2; record 3 is consistent
    EXPECT_EQ(families.mendelErrors(), (QVector<int>{0, 0, 2}));
    EXPECT_TRUE(families.pendingErrors().isEmpty());
    EXPECT_EQ(reader.nextRecord().allele1(2), 0);
    // The child was sent as phased and its alleles are kept, but after the check the call is
    // unphased.
    EXPECT_FALSE(reader.nextRecord().isPhased(2));
    reader.advance(families);
    EXPECT_FALSE(reader.hasNext());
    EXPECT_EQ(families.mendelErrors(), (QVector<int>{0, 0, 2}));
    // Two requests brought records; the third got the empty answer that ends the stream.
    EXPECT_EQ(host.controlLines("READ_RECORDS").size(), 3);
}

TEST(StreamTargetDataReader, HeldMarkersKeepThePrintableIdAndAlleles)
{
    TestHost host;
    host.reply(samplesPayload({"hdA"}));
    host.reply(recordsPayload({hostRecord("chrH", 1234, {"A", "G"}, {{0, 1, true}}),
                               hostRecord("chrH", 1300, {}, {{-1, -1, false}}, "rsBare")}));
    StreamTargetDataReader reader(host.port(), host.control(), "t.vcf", false, true);
    FamilyTable families(reader.samples(), false);
    // holdUnmatched() stores the head record's marker and does not consume it, so it must come
    // before advance().
    reader.holdUnmatched();
    reader.advance(families);
    // Kept although it has no alleles: keeptargmismatches is set.
    ASSERT_TRUE(reader.hasNext());
    EXPECT_EQ(reader.nextRecord().nAlleles(), 0);
    reader.holdUnmatched();
    ASSERT_EQ(reader.heldMarkers().size(), 2);

    // Held markers leave in the order they came in. A record without an ID gets
    // chromosome:position, while rsBare keeps its own.
    const Marker first = reader.takeHeldMarker();
    EXPECT_EQ(first.id(), QByteArray("chrH:1234"));
    EXPECT_EQ(first.position(), 1234);
    EXPECT_EQ(first.alleles(), (Lines{"A", "G"}));
    EXPECT_EQ(reader.takeHeldMarker().id(), QByteArray("rsBare"));
    EXPECT_TRUE(reader.heldMarkers().isEmpty());
}
