/*
 * Drives a HostChannel against a scripted TestHost, which serves its queued replies one per
 * connection, and compares the control lines the channel writes with the expected requests. Good
 * transfers are checked for names, parents, queue order and record contents. Bad ones must end the
 * process, so they run as death tests. Samples are read before records, because the vectors of a
 * record are checked against the panel's sample count.
 */
#include "tests/impute/io/GenotypeFixtures.h"

#include "impute/io/host/HostChannel.h"
#include "impute/io/model/SampleRegistry.h"
#include "impute/io/model/SampleSet.h"
#include "tests/support/HostPayloads.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHost.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

namespace {

using Lines = QList<QByteArray>;

// The line must end the worker's output: nothing follows a fatal error.
std::string endsWithError(const QString& message)
{
    // Escaping keeps characters such as the ? of a child name literal. The leading newline demands
    // that another line, the request, comes before the error.
    return ("\nERROR\t" + QRegularExpression::escape(message) + "\n$").toStdString();
}

// Codes index the allele list: 0 and 1 phased for the first sample, 1 and 1 unphased for the
// second. Tests that use it announce two samples, R1 and R2, to match its length.
const QList<SampleCall> twoSamples = {{0, 1, true}, {1, 1, false}};

// Compares field by field, so that a failure names the field that differs.
void expectSameRecord(const StreamRecord& got, const StreamRecord& sent)
{
    EXPECT_EQ(got.chrom, sent.chrom);
    EXPECT_EQ(got.pos, sent.pos);
    EXPECT_EQ(got.id, sent.id);
    EXPECT_EQ(got.alleles, sent.alleles);
    EXPECT_EQ(got.allele1, sent.allele1);
    EXPECT_EQ(got.allele2, sent.allele2);
    EXPECT_EQ(got.phased, sent.phased);
}

}  // namespace

TEST(HostChannel, SamplesArriveAfterTheirRequestLine)
{
    TestHost host;
    host.reply(samplesPayload({"S1", "S2", "S3"}));
    HostChannel channel("target.vcf", host.port(), host.control(), false);
    ASSERT_TRUE(channel.readSamples());
    EXPECT_EQ(channel.sampleNames(), (Lines{"S1", "S2", "S3"}));
    EXPECT_EQ(channel.count(), 3);
    // The debug line comes second because the count is known only once the payload has arrived.
    EXPECT_EQ(host.controlLines(),
              (Lines{"READ_SAMPLES\ttarget.vcf", "DEBUG_OUTPUT\tReceived 3 samples"}));
    EXPECT_EQ(host.connectionCount(), 1);
}

TEST(HostChannel, EmptySampleOrPedigreeAnswerIsFalseWithoutDebugLine)
{
    TestHost host;
    // A count of zero is a valid answer, unlike a negative count, which ends the process.
    host.reply(samplesPayload({}));
    host.reply(pedigreePayload({}));
    HostChannel channel("t.vcf", host.port(), host.control(), false);
    EXPECT_FALSE(channel.readSamples());
    EXPECT_FALSE(channel.readPedigree());
    EXPECT_EQ(host.controlLines(), (Lines{"READ_SAMPLES\tt.vcf", "READ_PEDIGREE\tt.vcf"}));
}

TEST(HostChannel, PedigreeTriplesBecomeSamplesWithParents)
{
    TestHost host;
    // Each triple is child, father, mother, and ? stands for an unknown parent. The name 0 has no
    // entry of its own, yet it must still get a registry index as a father.
    host.reply(pedigreePayload({{"pedF", "?", "?"}, {"pedC", "pedF", "?"}, {"pedD", "0", "pedM"}}));
    HostChannel channel("t.vcf", host.port(), host.control(), false);
    ASSERT_TRUE(channel.readPedigree());
    EXPECT_EQ(host.controlLines(), (Lines{"READ_PEDIGREE\tt.vcf",
                                          "DEBUG_OUTPUT\tReceived 3 sample/father/mother triples"}));
    EXPECT_EQ(channel.fatherNames(), (Lines{"?", "pedF", "0"}));
    EXPECT_EQ(channel.motherNames(), (Lines{"?", "?", "pedM"}));

    SampleSet samples;
    channel.addPedigreeSamples(samples);
    ASSERT_EQ(samples.size(), 3);
    EXPECT_TRUE(samples.hasParents());
    EXPECT_EQ(samples.sampleName(1), QByteArray("pedC"));
    EXPECT_EQ(samples.father(0), -1);
    // Parents are held as registry indices, not as positions in this set; an unknown parent is -1.
    EXPECT_EQ(samples.father(1), SampleRegistry::lookup("pedF"));
    EXPECT_EQ(samples.mother(1), -1);
    // "0" is an ordinary name here.
    EXPECT_EQ(samples.father(2), SampleRegistry::lookup("0"));
    // Without this check the comparison above would also pass if both sides were -1.
    EXPECT_GE(samples.father(2), 0);
}

TEST(HostChannel, RecordsComeFromTheQueueBeforeAnyNewRequest)
{
    TestHost host;
    host.reply(samplesPayload({"R1", "R2"}));
    const StreamRecord first = hostRecord("chr1", 100, {"A", "C"}, twoSamples, "rs1");
    // Three alleles make code 2 valid here. The -1 is a missing allele, which this channel accepts
    // because it is not set up to refuse them.
    const StreamRecord second = hostRecord("chr1", 200, {"G", "T", "TT"}, {{2, 0, true}, {-1, 1, false}});
    const StreamRecord third = hostRecord("chr1", 300, {"C", "G"}, {{1, 1, true}, {0, 0, true}}, "rs3");
    host.reply(recordsPayload({first, second}));
    host.reply(recordsPayload({third}));
    host.reply(noMoreRecords());
    HostChannel channel("t.vcf", host.port(), host.control(), false);
    ASSERT_TRUE(channel.readSamples());

    ASSERT_TRUE(channel.fetchRecords());
    EXPECT_EQ(channel.queuedRecords(), 2);
    const StreamRecord taken = channel.takeRecord();
    expectSameRecord(taken, first);

    // A record is still queued: no transfer.
    ASSERT_TRUE(channel.fetchRecords());
    EXPECT_EQ(host.controlLines("READ_RECORDS").size(), 1);
    EXPECT_EQ(channel.takeRecord().allele1, second.allele1);

    // An empty queue asks. The next batch is received into the room of the
    // last one: records taken before keep their own bytes.
    ASSERT_TRUE(channel.fetchRecords());
    const StreamRecord last = channel.takeRecord();
    EXPECT_EQ(last.id, third.id);
    EXPECT_EQ(last.allele1, third.allele1);
    expectSameRecord(taken, first);

    // A batch of 0 ends the panel.
    EXPECT_FALSE(channel.fetchRecords());
    // Three requests: two batches with records and the empty one that ends the panel. The sample
    // transfer makes the fourth connection.
    EXPECT_EQ(host.controlLines("READ_RECORDS").size(), 3);
    EXPECT_EQ(host.connectionCount(), 4);
}

TEST(HostChannel, BatchWithoutAllelesIsSkippedUnlessKept)
{
    // With no alleles there is no valid code to index, so both samples carry the missing code -1.
    const StreamRecord bare = hostRecord("chr1", 100, {}, {{-1, -1, false}, {-1, -1, false}});
    const StreamRecord full = hostRecord("chr1", 200, {"A", "C"}, twoSamples);
    for (bool keep : {false, true}) {
        // Each pass needs its own host because replies are used up. When bare records are kept,
        // the third reply is never asked for.
        TestHost host;
        host.reply(samplesPayload({"R1", "R2"}));
        host.reply(recordsPayload({bare, bare}));
        host.reply(recordsPayload({full}));
        HostChannel channel("t.vcf", host.port(), host.control(), keep);
        ASSERT_TRUE(channel.readSamples());
        ASSERT_TRUE(channel.fetchRecords());
        if (keep) {
            EXPECT_EQ(channel.queuedRecords(), 2);
            EXPECT_EQ(channel.takeRecord().pos, 100);
        } else {
            // The bare batch is dropped and the next one asked for.
            EXPECT_EQ(channel.queuedRecords(), 1);
            EXPECT_EQ(channel.takeRecord().pos, 200);
        }
        EXPECT_EQ(host.controlLines("READ_RECORDS").size(), keep ? 1 : 2);
    }
}

// Every failure ends the process with one ERROR line and status 1.
TEST(HostChannelDeathTest, BadTransfersAndDataEndTheProcess)
{
    // The threadsafe style runs the test program anew for each death test, instead of going on in
    // a forked copy of a process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* what;
        // Queues replies or closes the listener; it runs in the child process before the channel
        // connects.
        std::function<void(TestHost&)> script;
        // True for a panel that may not have missing alleles; it is passed negated as the
        // channel's last argument.
        bool reference;
        // A fragment of the expected ERROR line. The pattern allows text on either side, such as
        // the port that follows the address in the refused case.
        QString message;
    };
    // The inner lambda keeps its own copy of the records, since it runs after the argument is
    // gone.
    const auto samplesThen = [](const QByteArray& records) {
        return [records](TestHost& host) {
            host.reply(samplesPayload({"R1", "R2"}));
            host.reply(records);
        };
    };
    const QByteArray fullRecord = recordsPayload({hostRecord("chr1", 100, {"A", "C"}, twoSamples)});
    // One byte short at the end: the chromosome and position at the front still decode, so the
    // message can name chr1:100.
    QByteArray cutRecord = fullRecord;
    cutRecord.chop(1);

    // The cuts are chosen by layout. The count takes 4 bytes and each name a 4-byte length plus
    // its 2 characters, so left(10) holds the count and R1 alone, hence 1 of 2 entries; left(12)
    // stops inside the length of R2. The bad codes sit just outside the valid range: with two
    // alleles 0 and 1 are valid and -1 means missing, so 2 and -2 are the nearest wrong ones.
    const QList<Case> cases = {
        {"refused", [](TestHost& host) { host.stopListening(); }, false,
         "READ_SAMPLES transfer for t.vcf failed: cannot connect to the host at 127.0.0.1:"},
        {"closed early", [](TestHost& host) { host.reply(samplesPayload({"R1", "R2"}).left(10)); },
         false, "The READ_SAMPLES payload for t.vcf is incomplete: it ended after 1 of its 2 entries"},
        {"nothing sent", [](TestHost&) {}, false,
         "The READ_SAMPLES payload for t.vcf is incomplete: it has no count"},
        {"reset", [](TestHost& host) { host.replyAndReset(samplesPayload({"R1", "R2"}).left(12)); },
         false, "READ_SAMPLES"},
        {"negative samples",
         [](TestHost& host) { host.reply(hostBytes([](QDataStream& out) { out << qint32(-2); })); },
         false, "The host sent a negative sample count (-2) for t.vcf"},
        {"duplicate", [](TestHost& host) { host.reply(samplesPayload({"R1", "R2", "R1"})); }, false,
         "Duplicate sample name R1 from the host for t.vcf"},
        {"negative records",
         samplesThen(hostBytes([](QDataStream& out) { out << qint32(-1); })), false,
         "The host sent a negative record count (-1) for t.vcf"},
        {"cut record", samplesThen(cutRecord), false,
         "The READ_RECORDS payload for t.vcf is incomplete: record 1 of 1 (at chr1:100) is cut short"},
        {"huge vector", samplesThen(hostBytes([](QDataStream& out) {
             // The vector claims 0x40000000 elements but no bytes follow. The fields before it are
             // whole, so the record is reported as cut short with its position.
             out << qint32(1) << QByteArray("chr2") << qint32(7) << QByteArray()
                 << QList<QByteArray>{"A", "C"} << quint32(0x40000000);
         })),
         false, "The READ_RECORDS payload for t.vcf is incomplete: record 1 of 1 (at chr2:7) is cut short"},
        {"short vector",
         samplesThen(recordsPayload({hostRecord("chr1", 100, {"A", "C"}, {{0, 1, true}})})), false,
         "Record chr1:100 from t.vcf has 1 first alleles but the panel has 2 samples"},
        {"long vector",
         samplesThen(recordsPayload(
             {hostRecord("chr1", 100, {"A", "C"}, {{0, 1, true}, {0, 0, true}, {1, 1, true}})})),
         false, "Record chr1:100 from t.vcf has 3 first alleles but the panel has 2 samples"},
        {"allele code",
         samplesThen(recordsPayload({hostRecord("chr3", 5, {"A", "C"}, {{0, 1, true}, {2, 0, true}})})),
         false, "Record chr3:5 from t.vcf has allele code 2 for sample R2 but 2 alleles"},
        {"negative code",
         samplesThen(recordsPayload({hostRecord("chr3", 5, {"A", "C"}, {{0, -2, true}, {0, 0, true}})})),
         false, "Record chr3:5 from t.vcf has allele code -2 for sample R1 but 2 alleles"},
        {"too many alleles",
         samplesThen(recordsPayload({hostRecord("chr3", 6, alleleNames(65536), twoSamples)})), false,
         "Record chr3:6 from t.vcf has 65536 alleles; at most 65535 can be carried"},
        {"missing in reference",
         samplesThen(recordsPayload({hostRecord("chr3", 9, {"A", "C"}, {{0, 1, true}, {-1, 0, true}})})),
         true, "Reference record chr3:9 from t.vcf has a missing allele for sample R2"},
    };
    for (const Case& c : cases) {
        // Host and channel are built inside the statement because it runs in the child process.
        // The control lines are echoed to stderr, which is what the pattern is matched against. In
        // cases with bad samples the process ends inside readSamples, and fetchRecords is not
        // reached.
        EXPECT_EXIT(
            {
                TestHost host;
                host.echoControlToStderr(true);
                c.script(host);
                HostChannel channel("t.vcf", host.port(), host.control(), false, !c.reference);
                if (channel.readSamples())
                    channel.fetchRecords();
            },
            testing::ExitedWithCode(1),
            ("\nERROR\t[^\n]*" + QRegularExpression::escape(c.message) + "[^\n]*\n$").toStdString())
            << c.what;
    }
}

TEST(HostChannelDeathTest, BadPedigreesEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Entries are numbered from 1 in the message, so the second triple is entry 2. A ? is accepted
    // for a parent but not for a child, and a repeated child is refused even though its parents
    // differ.
    const QList<QPair<QList<PedigreeEntry>, QString>> cases = {
        {{{"K1", "?", "?"}, {"?", "K1", "?"}}, "Pedigree entry 2 for t.vcf names the child \"?\""},
        {{{"K1", "?", "?"}, {"K1", "K2", "?"}}, "Duplicate sample name K1 from the host for t.vcf"},
    };
    for (const auto& c : cases) {
        EXPECT_EXIT(
            {
                TestHost host;
                host.echoControlToStderr(true);
                host.reply(pedigreePayload(c.first));
                HostChannel("t.vcf", host.port(), host.control(), false).readPedigree();
            },
            testing::ExitedWithCode(1), endsWithError(c.second));
    }
}
