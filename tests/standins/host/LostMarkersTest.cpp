/*
 * Simulates a small reference panel and target, runs imputehost on that target or an edited copy,
 * and compares the JSON summary, the stderr text and often the output VCF with counts the test
 * works out for itself. The fixture's setup fills reference and target first, and the expected
 * numbers derive from those rows. Each host() call writes the same summary.json, so a test must
 * read the summary before its next run replaces it. The last test does without the fixture and
 * gives the simulator only a seed.
 */
#include "tests/standins/host/HostTestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// imputehost with the real imputeworker: what the run leaves out or makes up
// far from the data is counted, and the counts add up.
namespace {

// A file that is absent or does not parse gives an empty object rather than an error. Values read
// from it then fall back to 0 or an empty string, so the status checks are what show that a
// summary was really written.
QJsonObject readSummary(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QJsonDocument::fromJson(file.readAll()).object();
}

// The cause is a key inside the nested targetRecordsNotCarried object. An absent key reads as 0,
// so a misspelt cause shows up only where the expected count is above zero.
int notCarried(const QJsonObject& summary, const char* cause)
{
    return summary.value("targetRecordsNotCarried").toObject().value(cause).toInt();
}

class LostMarkers : public ::testing::Test
{
protected:
    // The fixed seed makes the files the same on each run, which the edits by record index rely
    // on. A fatal assertion here keeps the test body from running on half-filled reference and
    // target contents.
    void SetUp() override
    {
        const HostRun sim = runProgram(IMPUTESIM_PATH, {"--out=" + dir.path(), "--seed=7", "--markers=300",
                                                        "--reference=40", "--target=8", "--trios=1",
                                                        "--duos=1", "--array-every=3"});
        ASSERT_EQ(sim.exitCode, 0) << sim.err.toStdString();
        QString error;
        ASSERT_TRUE(readVcf(path("reference.vcf"), &reference, &error)) << error.toStdString();
        ASSERT_TRUE(readVcf(path("target-phased.vcf"), &target, &error)) << error.toStdString();
    }

    // Appends the worker, thread and summary options to a copy of the caller's list. The worker
    // option is joined from adjacent literals, so IMPUTEWORKER_PATH has to expand to a string
    // literal.
    HostRun host(const QStringList& arguments)
    {
        return runProgram(IMPUTEHOST_PATH, QStringList(arguments) << "--worker=" IMPUTEWORKER_PATH << "--nthreads=2"
                                                                  << "--summary=" + path("summary.json"));
    }

    // Index of each target position among the reference markers.
    QList<int> typedReferenceIndices() const
    {
        QSet<int> positions;
        for (const VcfRow& row : target.rows)
            positions.insert(row.pos);
        // Walking the reference in its own order gives ascending indices. Matching is by position
        // alone, which is enough while the simulated data stays on one chromosome.
        QList<int> indices;
        for (int r = 0; r < reference.rows.size(); ++r)
            if (positions.contains(reference.rows[r].pos))
                indices.append(r);
        return indices;
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Deleted with its contents when the fixture is destroyed, so each test starts with an empty
    // directory and no summary or output from another test.
    QTemporaryDir dir;
    VcfContent reference, target;
};

// The simulated target, with records the worker cannot align: REF and ALT
// swapped, an ALT the reference lacks, positions between reference markers, and a
// chromosome the reference lacks.
TEST_F(LostMarkers, UnmatchedTargetRecordsAreCountedByCauseAndWarnedAbout)
{
    // Needed when records are placed between markers: a shifted position that hit a reference
    // marker would count as an allele mismatch or a match instead of a missing marker.
    QSet<int> referencePositions;
    for (const VcfRow& row : reference.rows)
        referencePositions.insert(row.pos);
    // The newline at the end of the file leaves an empty last element after the split. It is
    // removed so that body holds records only and its indices agree with the record count.
    QList<QByteArray> lines = readAll(path("target-phased.vcf")).split('\n');
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    QList<QByteArray> header, body;
    for (const QByteArray& line : lines)
        (line.startsWith('#') ? header : body).append(line);
    int contig = 0;
    while (contig < header.size() && !header[contig].startsWith("##contig"))
        ++contig;
    // The added chromosome is declared right after the first contig line, which keeps it among the
    // ## lines and ahead of the column header.
    header.insert(contig + 1, "##contig=<ID=21,length=100000>");
    int swapped = 0, otherAlt = 0, between = 0;
    QList<QByteArray> edited;
    for (int i = 0; i < body.size(); ++i) {
        QList<QByteArray> fields = body[i].split('\t');
        // Picks records 5, 15, 25 and so on, skipping those with several ALT alleles, since a
        // comma list moved into REF would not be a valid allele. The first three picked are
        // swapped and the next two get a new ALT, so no record is altered twice.
        if (i % 10 == 5 && !fields[4].contains(',')) {
            if (swapped < 3) {
                std::swap(fields[3], fields[4]);
                ++swapped;
            } else if (otherAlt < 2) {
                // An insertion no reference record there carries.
                fields[4] = fields[3] + "TTTTT";
                ++otherAlt;
            }
        }
        edited.append(fields.join('\t'));
        const int pos = fields[1].toInt();
        // Uses a different remainder from the allele edits, so the record copied here is an
        // unaltered one. The copy goes in directly after its source at the next position, which
        // keeps the positions in order, and the source itself still counts as matched.
        if (i % 10 == 7 && between < 4 && !referencePositions.contains(pos + 1)) {
            fields[1] = QByteArray::number(pos + 1);
            fields[2] = "between" + QByteArray::number(between++);
            edited.append(fields.join('\t'));
        }
    }
    // 3 swapped, 2 with another ALT and 4 between markers make 9. The check stops the test if the
    // simulated data offered too few suitable records, because the counts below would then cover
    // fewer cases than intended.
    ASSERT_EQ(swapped + otherAlt + between, 9);
    // Five records are copied to chromosome 21 at positions 1000 to 1004. They go at the end so
    // that the records of each chromosome stay together.
    for (int i = 0; i < 5; ++i) {
        QList<QByteArray> fields = body[i].split('\t');
        fields[0] = "21";
        fields[1] = QByteArray::number(1000 + i);
        edited.append(fields.join('\t'));
    }
    const QByteArray targetText = (header + edited).join('\n') + '\n';
    writeFile(dir.path(), "target-edited.vcf", targetText);
    // The edited file gains 4 + 5 records, while 5 of the original ones stop matching. With 100
    // simulated records that makes 109 in the target, 95 matched and 14 not carried, and the 14
    // holds for any starting size.
    const int nTarget = edited.size();
    const int nMatched = target.rows.size() - swapped - otherAlt;
    const int nReference = reference.rows.size();

    const HostRun run = host({"--target=" + path("target-edited.vcf"), "--reference=" + path("reference.vcf"),
                              "--out=" + path("out.vcf")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The host has to leave its input file byte for byte as it was.
    EXPECT_EQ(readAll(path("target-edited.vcf")), targetText);
    QJsonObject summary = readSummary(path("summary.json"));
    EXPECT_EQ(summary.value("status").toString(), QString("warning"));
    EXPECT_EQ(summary.value("targetRecords").toInt(), nTarget);
    EXPECT_EQ(summary.value("targetRecordsCarried").toInt(), nMatched);
    // The 4 records between markers and the 5 on chromosome 21 share one cause, as neither kind
    // has a reference marker at its position: 9 in all. The 5 with edited alleles fall under the
    // other cause, and none is left for the worker to have set aside.
    EXPECT_EQ(notCarried(summary, "noReferenceMarker"), between + 5);
    EXPECT_EQ(notCarried(summary, "allelesDoNotMatch"), swapped + otherAlt);
    EXPECT_EQ(notCarried(summary, "setAsideByWorker"), 0);
    EXPECT_EQ(summary.value("markersSent").toInt(), nReference);
    EXPECT_EQ(summary.value("markersReturned").toInt(), nReference);
    // A reference marker whose target record was swapped or given another ALT counts as imputed,
    // because its genotypes could not be taken from the target.
    EXPECT_EQ(summary.value("imputedMarkers").toInt(), nReference - nMatched);
    // Only the last line of stderr is matched in full, so the warning has to come after any
    // progress text.
    const QList<QByteArray> lines2 = run.err.trimmed().split('\n');
    EXPECT_TRUE(lines2.last().startsWith("imputehost: warning: " + QByteArray::number(nTarget - nMatched) + " of "
                                         + QByteArray::number(nTarget) + " target records are not in the output"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("the reference panel has no chromosome 21")) << run.err.toStdString();
    VcfContent output;
    QString error;
    ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
    EXPECT_EQ(output.rows.size(), nReference);

    // Kept as target-only records, nothing is lost; --strict then has nothing to refuse.
    const HostRun kept = host({"--target=" + path("target-edited.vcf"), "--reference=" + path("reference.vcf"),
                               "--out=" + path("kept.vcf"), "--keeptargmismatches=true", "--strict"});
    ASSERT_EQ(kept.exitCode, 0) << kept.err.toStdString();
    summary = readSummary(path("summary.json"));
    EXPECT_EQ(summary.value("status").toString(), QString("ok"));
    EXPECT_EQ(summary.value("targetRecordsCarried").toInt(), nTarget);
    // The 14 unmatched records are written beside the reference markers and replace none of them,
    // so the output grows by exactly that number.
    EXPECT_EQ(summary.value("markersWritten").toInt(), nReference + nTarget - nMatched);
    EXPECT_FALSE(kept.err.contains("warning")) << kept.err.toStdString();

    // --strict refuses the first run: status 1, no output.
    const HostRun strict = host({"--target=" + path("target-edited.vcf"), "--reference=" + path("reference.vcf"),
                                 "--out=" + path("strict.vcf"), "--strict", "--quiet"});
    EXPECT_EQ(strict.exitCode, 1);
    EXPECT_TRUE(strict.err.trimmed().split('\n').last().startsWith("imputehost: error: ")) << strict.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("strict.vcf")));
    // The summary is written for a refused run too. Reading "failed" here also proves that it
    // replaced the "ok" left by the run before.
    EXPECT_EQ(readSummary(path("summary.json")).value("status").toString(), QString("failed"));
}

// Windows of two markers without overlap over a target typed at every third
// reference marker: every third window holds no target marker, and every
// reference marker still comes back.
TEST_F(LostMarkers, WindowsWithoutTargetMarkersReturnEveryReferenceMarker)
{
    // If markers 0, 3, 6 and 9 are typed, the windows {0,1}, {2,3}, {6,7} and {8,9} hold one each
    // and {4,5} holds none. The run is quiet, yet the warning checked at the end must still reach
    // stderr.
    const HostRun run = host({"--target=" + path("target-phased.vcf"), "--reference=" + path("reference.vcf"),
                              "--out=" + path("out.vcf"), "--window=2", "--overlap=0", "--gprobs=true", "--quiet"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject summary = readSummary(path("summary.json"));
    const int nReference = reference.rows.size();
    EXPECT_EQ(summary.value("markersSent").toInt(), nReference);
    EXPECT_EQ(summary.value("markersReturned").toInt(), nReference);
    EXPECT_EQ(summary.value("targetRecordsCarried").toInt(), target.rows.size());
    EXPECT_GT(summary.value("imputedInWindowsWithoutTypedMarkers").toInt(), 0);
    VcfContent output;
    QString error;
    ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
    // A fatal check, since the loop below indexes the output by reference row. Comparing the
    // positions one by one also catches a marker that is repeated while another is dropped, which
    // equal totals would hide.
    ASSERT_EQ(output.rows.size(), nReference);
    for (int r = 0; r < nReference; ++r)
        ASSERT_EQ(output.rows[r].pos, reference.rows[r].pos) << "marker " << r;
    // The warning names what rests on the reference frequencies alone.
    EXPECT_TRUE(run.err.contains("in windows without a typed marker")) << run.err.toStdString();
}

// A target typed over the first half of the reference region only: the
// imputed markers past the last typed one are counted as far from the data.
TEST_F(LostMarkers, MarkersImputedFarFromTheTargetAreCounted)
{
    const QList<int> typed = typedReferenceIndices();
    // With 300 reference markers this is index 150, and target records beyond that marker's
    // position are dropped below.
    const int half = reference.rows.size() / 2;
    QList<QByteArray> lines = readAll(path("target-phased.vcf")).split('\n');
    QList<QByteArray> kept;
    int lastTyped = -1;
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        if (!line.startsWith('#')) {
            const int pos = line.split('\t').value(1).toInt();
            if (pos > reference.rows[half].pos)
                continue;
            // Turns the position of a kept record into its reference index. The records come in
            // ascending order, so after the loop lastTyped is the index of the last typed marker.
            for (int t : typed)
                if (reference.rows[t].pos == pos)
                    lastTyped = t;
        }
        kept.append(line);
    }
    writeFile(dir.path(), "half.vcf", kept.join('\n') + '\n');
    // The same number sets the window overlap and the distance beyond which a marker counts as
    // far. The warning text expected below spells out 10, so the two have to change together.
    const int overlap = 10;
    const HostRun run = host({"--target=" + path("half.vcf"), "--reference=" + path("reference.vcf"),
                              "--out=" + path("out.vcf"), "--window=50", "--overlap=" + QString::number(overlap)});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject summary = readSummary(path("summary.json"));
    const int nReference = reference.rows.size();
    // Typed markers are at most three apart, so only the tail lies far.
    EXPECT_EQ(summary.value("imputedFarFromTypedMarkers").toInt(), nReference - 1 - lastTyped - overlap);
    EXPECT_EQ(summary.value("markersReturned").toInt(), nReference);
    EXPECT_EQ(summary.value("status").toString(), QString("warning"));
    EXPECT_TRUE(run.err.trimmed().split('\n').last().contains("imputed markers lie more than 10 markers from the "
                                                              "nearest typed marker"))
        << run.err.toStdString();
}

// The bundled example: every count adds up and nothing is reported.
TEST(LostMarkersOnTheExample, CountsAddUp)
{
    // A plain test has no fixture members, so it keeps its own directory, alive until the last
    // file has been read.
    QTemporaryDir dir;
    const HostRun sim = runProgram(IMPUTESIM_PATH, {"--out=" + dir.path(), "--seed=1"});
    ASSERT_EQ(sim.exitCode, 0) << sim.err.toStdString();
    VcfContent reference, target;
    QString error;
    ASSERT_TRUE(readVcf(dir.filePath("reference.vcf"), &reference, &error)) << error.toStdString();
    ASSERT_TRUE(readVcf(dir.filePath("target-phased.vcf"), &target, &error)) << error.toStdString();
    // Neither --quiet nor --strict is given: the record report on stderr is itself checked below,
    // and "ok" has to come from the counts alone.
    const HostRun run = runProgram(IMPUTEHOST_PATH, {"--target=" + dir.filePath("target-phased.vcf"),
                                                     "--reference=" + dir.filePath("reference.vcf"),
                                                     "--out=" + dir.filePath("out.vcf.gz"), "--nthreads=2",
                                                     "--summary=" + dir.filePath("summary.json"),
                                                     "--worker=" IMPUTEWORKER_PATH});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject summary = readSummary(dir.filePath("summary.json"));
    EXPECT_EQ(summary.value("status").toString(), QString("ok"));
    EXPECT_EQ(summary.value("targetRecords").toInt(), target.rows.size());
    EXPECT_EQ(summary.value("targetRecordsCarried").toInt(), target.rows.size());
    EXPECT_EQ(summary.value("targetRecordsNotCarried").toObject().value("total").toInt(), 0);
    EXPECT_EQ(summary.value("markersSent").toInt(), reference.rows.size());
    EXPECT_EQ(summary.value("markersReturned").toInt(), reference.rows.size());
    EXPECT_EQ(summary.value("markersWritten").toInt(), reference.rows.size());
    // This difference holds only because each target record is carried at a reference marker. A
    // record kept as target-only would be carried without lowering the imputed count.
    EXPECT_EQ(summary.value("imputedMarkers").toInt(), reference.rows.size() - target.rows.size());
    EXPECT_FALSE(run.err.contains("warning")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(QByteArray("target records: ") + QByteArray::number(target.rows.size()) + " read, "
                                 + QByteArray::number(target.rows.size()) + " carried into the output, 0 not"))
        << run.err.toStdString();
}

} // namespace
