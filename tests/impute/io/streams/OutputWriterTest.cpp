// The output writer's calls, statistics and payload bytes, and the stream
// writer's failure paths.
#include "tests/impute/io/GenotypeFixtures.h"
#include "tests/support/HostPayloads.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/TestHost.h"

#include "impute/io/model/ChromosomeRegistry.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/HapPair.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/model/WindowOutput.h"
#include "impute/io/streams/DosageStats.h"
#include "impute/io/streams/ImputeDataWriter.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/io/streams/StreamDataWriter.h"
#include "impute/io/streams/StreamTargetDataReader.h"

#include <gtest/gtest.h>

namespace {

// argmaxNormalize works in place: it returns the index of the largest entry and divides the vector
// by its sum, so {0.2, 0.3} with sum 0.5 becomes {0.4, 0.6} and gives index 1.
TEST(OutputWriter, ArgmaxNormalizeTakesTheFirstMaximumAndScalesToOne)
{
    struct Case {
        QVector<double> in;
        int argmax;
        QVector<double> out;
    };
    // Equal maxima must resolve to the lower index: {0.1, 0.5, 0.5} gives 1, not 2, and is divided
    // by 1.1.
    const Case cases[] = {
        {{0.2, 0.3}, 1, {0.4, 0.6}},
        {{0.5, 0.5}, 0, {0.5, 0.5}},
        {{0.25, 0.75}, 1, {0.25, 0.75}},
        {{0.1, 0.5, 0.5}, 1, {0.1 / 1.1, 0.5 / 1.1, 0.5 / 1.1}},
        {{0.0, 0.0}, 0, {0.0, 0.0}},  // nothing to scale: no NaN
    };
    for (const Case& c : cases) {
        QVector<double> v = c.in;
        EXPECT_EQ(argmaxNormalize(v), c.argmax);
        ASSERT_EQ(v.size(), c.out.size());
        for (int i = 0; i < v.size(); ++i)
            EXPECT_DOUBLE_EQ(v.at(i), c.out.at(i));
    }
}

// The call is the likeliest genotype, the dosage E = q1 + 2*q2. The two points of the ties case
// would give a plain correlation of 1; the expected 0.5 fits a dosage variance that also counts
// the uncertainty within a sample. With q1 + 4*q2 = 0.5 and 2.5 that sum is 3 - 2*2/2 = 1, the
// covariance sum 1.5 - 1 = 0.5 and the call sum 1 - 0.5 = 0.5, so r2 = 0.25 / (0.5 * 1) = 0.5.
TEST(OutputWriter, DosageStatistics)
{
    struct Case {
        const char* name;
        QList<QVector<double>> dosages;  // q0, q1, q2 per sample
        double r2;
        double ratio;
    };
    // In the last three cases the calls have no spread, which would turn a correlation into 0/0;
    // the expected result is 0, not NaN.
    const Case cases[] = {
        {"crisp calls", {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, 1.0, 1.0},
        // ties call the lower count: b = 0 and 1; E = 0.5 and 1.5
        {"ties", {{0.5, 0.5, 0}, {0, 0.5, 0.5}}, 0.5, 0.5},
        {"equal dosages", {{0.2, 0.5, 0.3}, {0.2, 0.5, 0.3}}, 0.0, 0.0},
        {"one sample", {{0.1, 0.2, 0.7}}, 0.0, 0.0},
        {"no sample", {}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DosageStats stats;
        for (const QVector<double>& q : c.dosages)
            stats.accumulate(q[0], q[1], q[2]);
        EXPECT_DOUBLE_EQ(stats.squaredCorrelation(), c.r2);
        EXPECT_DOUBLE_EQ(stats.varianceRatio(), c.ratio);
    }
}

// Parses a minimal command line with the given flags added. A parse failure is reported but does
// not stop the test, so the first error printed is the one to read.
ImputeOpts parsedOptions(const QStringList& extra)
{
    ImputeOpts options;
    QString error;
    EXPECT_TRUE(options.parse(QStringList{"imputeworker", "r.vcf", "t.vcf", "--ipcport=1"} + extra,
                              &error))
        << error.toStdString();
    return options;
}

// Keeps each window's payload instead of sending it.
class CapturingWriter : public StreamDataWriter {
public:
    using StreamDataWriter::StreamDataWriter;
    // One entry per window, joined from its parts, so a payload can be compared however it was
    // split.
    QList<QByteArray> sent;
    // Counts send() calls over the writer's whole life, not per window.
    int parts = 0;
    bool closed = true;

protected:
    // A part may be first exactly when the previous one was last; closed starts as true so that
    // this also holds for the very first part.
    void send(const QByteArray& part, bool first, bool last) override
    {
        EXPECT_EQ(first, closed);
        if (first)
            sent.append(QByteArray());
        sent.last() += part;
        ++parts;
        closed = last;
    }
};

// One target sample; window markers 0 (reference only) and 1 (target).
TEST(OutputWriter, ImputedWindowWithProbabilitiesAndHeldRecordsGoldenBytes)
{
    TestHost host;
    // Replies are queued before the reader exists because its constructor already asks for the
    // samples and the first batch of records.
    host.reply(samplesPayload({"writer-s1"}));
    host.reply(noMoreRecords());
    StreamTargetDataReader target(host.port(), host.control(), "t.vcf", false, true);
    target.setHoldUnmatchedRecords(true);
    const SampleSet samples = target.samples();
    const int chrom = ChromosomeRegistry::indexOf("9");
    const Marker m0 = makeMarker(chrom, 100, {"A", "C"}, "rs100");
    const Marker m1 = makeMarker(chrom, 200, {"A", "C"});
    // Position 150 lies between the markers at 100 and 200, and held index 1 places the record
    // ahead of window marker 1 in the payload.
    target.holdMarker(makeMarker(chrom, 150, {"G", "T"}));
    target.heldPositions() = {1};

    const MarkerList outputMarkers({m0, m1});
    const MarkerList targetMarkers({m1});
    // The pair carries allele 1 on the first haplotype and 0 on the second, so marker 1 must be
    // written as 1, 0.
    const SampleHapPairs pairs(samples, {HapPair(targetMarkers, samples, 0, {1}, {0})}, false);
    // Weights (1, 1) and (1, 0) at marker 0; marker 1 comes from the pairs.
    const QList<HapAlleleProbs> probs{HapAlleleProbs(outputMarkers, samples, 0, {1, 1, 0, 1}),
                                      HapAlleleProbs(outputMarkers, samples, 1, {1, 0, 1, 0})};
    const WindowOutput output(pairs, probs, {1});

    FamilyTable families(samples, false);
    WindowData window(&families);
    // Markers [0, 2) and held records [0, 1) are due for output, which makes three records.
    window.halfIncomingOverlap = 0;
    window.overlapMidpoint = 2;
    window.heldStart = 0;
    window.heldEnd = 1;
    window.windowMarkers = outputMarkers;
    window.targetMarkers = targetMarkers;
    window.markerIndices = {1};

    CapturingWriter writer(host.port(), host.control(), samples, &target);
    writer.writeWindow(window, parsedOptions({"--gprobs=true", "--keeptargmismatches=true"}),
                       target, families, output);

    // The weights alone would give 0.5 and 1. The expected values are 128.5/256 and 255.5/256,
    // midpoints of steps 1/256 wide, because the stored probabilities are coarser than the
    // weights.
    const double h1 = 0.501953125, h2 = 0.998046875;  // allele-0 probabilities at marker 0
    const float called = float(h1 * h2);
    const QByteArray expected = hostBytes([&](QDataStream& out) {
        out << qint32(3);
        // The leading true marks a marker record with calls; the held record below starts with
        // false and has neither calls nor statistics.
        out << true << qint32(0) << qint32(0) << double(called);
        out << QByteArray("9") << qint32(100) << QByteArray("rs100") << qint32(2) << QByteArray("A")
            << QByteArray("C") << 0.0 << 0.0 << true;
        // A marker without an ID is written as chromosome:position, here 9:150.
        out << false << QByteArray("9") << qint32(150) << QByteArray("9:150") << qint32(2)
            << QByteArray("G") << QByteArray("T");
        // The probability is exactly 1.0, not a stored value such as 0.998, because the calls come
        // from the haplotype pair.
        out << true << qint32(1) << qint32(0) << 1.0;
        out << QByteArray("9") << qint32(200) << QByteArray("9:200") << qint32(2) << QByteArray("A")
            << QByteArray("C") << 0.0 << 0.0 << false;
    });
    ASSERT_EQ(writer.sent.size(), 1);
    EXPECT_EQ(writer.sent.at(0).toHex(), expected.toHex());
    const QList<QByteArray> lines = host.controlLines();
    ASSERT_GE(lines.size(), 2);
    // The reader's own requests come earlier, so just the last two lines count. The 3 equals the
    // payload's record count, held record included.
    EXPECT_EQ(lines.mid(lines.size() - 2),
              (QList<QByteArray>{"DEBUG_OUTPUT\tInit window 3", "WRITE_RECORDS"}));
}

// The called genotype's probability goes out as an 8-byte double holding a
// float value.
TEST(OutputWriter, GenotypeProbabilityIsAnEightByteDoubleOfFloatPrecision)
{
    TestHost host;
    host.reply(samplesPayload({"writer-s2"}));
    host.reply(noMoreRecords());
    StreamTargetDataReader target(host.port(), host.control(), "t.vcf", false, false);
    const SampleSet samples = target.samples();
    const MarkerList markers({makeMarker(ChromosomeRegistry::indexOf("9"), 5, {"A", "C"}, "x")});
    const SampleHapPairs pairs(samples, {}, false);
    // Calls 1 and 0: genotype 0/1.
    const QList<HapAlleleProbs> probs{HapAlleleProbs(markers, samples, 0, {0.1f, 0.9f}),
                                      HapAlleleProbs(markers, samples, 1, {1, 0})};
    const WindowOutput output(pairs, probs, {});
    FamilyTable families(samples, false);
    WindowData window(&families);
    window.overlapMidpoint = 1;
    window.windowMarkers = markers;

    CapturingWriter writer(host.port(), host.control(), samples, &target);
    writer.writeWindow(window, parsedOptions({"--gprobs=true"}), target, families, output);
    ASSERT_EQ(writer.sent.size(), 1);
    QDataStream in(writer.sent.at(0));
    // QDataStream reads big-endian unless told otherwise, while the payload is little-endian.
    in.setByteOrder(QDataStream::LittleEndian);
    // Without keeptargmismatches no flag byte stands between the count and the first call, unlike
    // in the golden bytes above.
    qint32 n, a1, a2;
    double p;
    in >> n >> a1 >> a2 >> p;
    auto prob = [&](int h, int a) { return double(probs.at(h).alleleProb(0, a)); };
    // Either haplotype may carry the 1, so both orders are summed: nominally 0.1 * 0 + 0.9 * 1 =
    // 0.9. Stored probabilities are read back because they differ slightly from the weights.
    const double genotype = prob(0, 0) * prob(1, 1) + prob(0, 1) * prob(1, 0);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(a1, 1);
    EXPECT_EQ(a2, 0);
    EXPECT_EQ(p, double(float(genotype)));
}

// A window larger than a part goes out in parts while it is written, on one
// connection, and the host receives exactly the window's payload.
TEST(OutputWriter, LargeWindowGoesOutInPartsOnOneConnection)
{
    TestHost host;
    host.reply(samplesPayload({"parts-s1"}));
    host.reply(noMoreRecords());
    // The first two connections get scripted answers; this one takes in the output of the
    // StreamDataWriter below.
    host.receive();
    StreamTargetDataReader target(host.port(), host.control(), "t.vcf", false, false);
    const SampleSet samples = makeSamples("parts-", 64);
    QList<Marker> markerList;
    for (int m = 0; m < 1500; ++m)
        markerList.append(makeMarker(ChromosomeRegistry::indexOf("9"), 10 * (m + 1), {"A", "C"}));
    const MarkerList markers(markerList);
    QList<HapAlleleProbs> probs;
    for (int h = 0; h < 2 * samples.size(); ++h) {
        QVector<float> weights;
        // Allele 0 weighs 0 to 4 against a constant 1, so calls and probabilities vary between
        // markers and haplotypes and no pair of weights sums to zero.
        for (int m = 0; m < markers.nMarkers(); ++m)
            weights << float((m + h) % 5) << 1.0f;
        probs.append(HapAlleleProbs(markers, samples, h, weights));
    }
    const SampleHapPairs pairs(samples, {}, false);
    const WindowOutput output(pairs, probs, {});
    FamilyTable families(samples, false);
    WindowData window(&families);
    window.overlapMidpoint = markers.nMarkers();
    window.windowMarkers = markers;
    const ImputeOpts options = parsedOptions({"--gprobs=true"});

    CapturingWriter capture(host.port(), host.control(), samples, &target);
    capture.writeWindow(window, options, target, families, output);
    ASSERT_EQ(capture.sent.size(), 1);
    EXPECT_TRUE(capture.closed);
    // 16 bytes per sample and marker: 1.5 MB.
    EXPECT_GT(capture.sent.at(0).size(), 16 * 64 * 1500);
    // This pins the part size as well: a limit above the payload size would give one part, a much
    // smaller one more than two.
    EXPECT_EQ(capture.parts, 2);

    StreamDataWriter writer(host.port(), host.control(), samples, &target);
    // The target reader has already used connections, so the check is on the increase.
    const int connectionsBefore = host.connectionCount();
    writer.writeWindow(window, options, target, families, output);
    ASSERT_TRUE(host.waitForReceived(1));
    EXPECT_EQ(host.connectionCount(), connectionsBefore + 1);
    // EXPECT_TRUE keeps a mismatch from printing both arrays of more than 1.5 MB.
    EXPECT_TRUE(host.received().value(0) == capture.sent.at(0));
}

TEST(StreamDataWriterDeathTest, RefusedOrBrokenOutputConnectionEndsTheRun)
{
    // In this style the child process runs the test binary afresh instead of continuing from a
    // fork, which matters when threads may be running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TestHost host;
            host.stopListening();
            StreamDataWriter writer(host.port(), nullptr, SampleSet(), nullptr);
            writer.beginWindow(0);
            writer.endWindow();
        },
        testing::ExitedWithCode(1), "^ERROR\tcannot connect to the host");
    // The vector holds 64 MiB of integers, far more than socket buffers usually take in, so the
    // writer must notice the closed connection while it is still sending.
    EXPECT_EXIT(
        {
            TestHost host;  // no reply scripted: closes the connection at once
            StreamDataWriter writer(host.port(), nullptr, SampleSet(), nullptr);
            writer.beginWindow(0);
            writer.writeFamilyCounts(QVector<int>(16 * 1024 * 1024, 7));
            writer.endWindow();
        },
        testing::ExitedWithCode(1), "^ERROR\tsending to the host failed");
}

}  // namespace
