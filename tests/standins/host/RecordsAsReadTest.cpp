/*
 * Takes small VCF fixtures as text, edits their records in memory, runs the host on them through
 * run() and checks the output rows and the JSON summary against what the same text holds. Input
 * and output are matched by position and alleles, because one position can hold several records.
 * editRecords serves both to rewrite records and merely to visit them; in the second use its
 * result is dropped.
 */
#include "tests/standins/host/HostTestSupport.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Records come out as the user has them: with the IDs they were read with,
// all records of one position matched however they are ordered or split,
// and every record still lost named. With the real imputeworker on a cut of
// the 1000 Genomes panels around 20:1235305, where the target has G>T and
// G>GT.
namespace {

const qint32 sharedSite = 1235305;

// Alleles are part of the key, REF first, so the two records at one position stay apart:
// "1235305:G,T" and "1235305:G,GT".
QByteArray siteKey(qint32 pos, const QList<QByteArray>& alleles)
{
    return QByteArray::number(pos) + ':' + alleles.join(',');
}

// The ID of every record by its position and alleles.
QHash<QByteArray, QByteArray> idsOf(const QByteArray& vcf)
{
    QHash<QByteArray, QByteArray> ids;
    editRecords(vcf, [&](int, const QByteArray& line) {
        const QList<QByteArray> f = line.split('\t');
        QList<QByteArray> alleles = {f.at(3)};
        alleles += f.at(4).split(',');
        // A "." is stored as an empty ID, the form in which the rows from readVcf are expected to
        // hold a missing one.
        ids.insert(siteKey(f.at(1).toInt(), alleles), f.at(2) == "." ? QByteArray() : f.at(2));
        return line;
    });
    return ids;
}

// IDs rewritten: CHROM:POS on every third record, "." on the next.
QByteArray withUserIds(const QByteArray& vcf, int offset)
{
    return editRecords(vcf, [&](int record, const QByteArray& line) {
        const QList<QByteArray> f = line.split('\t');
        // With offset 0, records 0, 3, 6 get CHROM:POS and 1, 4, 7 get "."; with offset 1 those
        // are records 2, 5, 8 and 0, 3, 6. The remaining third keeps its ID.
        const int kind = (record + offset) % 3;
        return kind == 0 ? withField(line, 2, f.at(0) + ':' + f.at(1)) : kind == 1 ? withField(line, 2, ".") : line;
    });
}

struct SiteRun
{
    HostRun host;
    VcfContent output;
    QJsonObject summary;
};

SiteRun run(const QByteArray& target, const QByteArray& reference, const QStringList& options)
{
    // The folder is removed when this function returns, so the output and summary are read into
    // the result before that.
    QTemporaryDir dir;
    QStringList args = {"--target=" + writeFile(dir.path(), "target.vcf", target),
                        "--out=" + dir.filePath("out.vcf"), "--summary=" + dir.filePath("summary.json"),
                        "--worker=" IMPUTEWORKER_PATH, "--quiet", "--nthreads=1", "--window=30", "--overlap=6"};
    if (!reference.isEmpty())
        args << "--reference=" + writeFile(dir.path(), "reference.vcf", reference);
    SiteRun result;
    result.host = runProgram(IMPUTEHOST_PATH, args + options);
    QString error;
    // Without an output file the rows stay empty, and the caller's check of the exit code tells
    // why. EXPECT is used because ASSERT cannot return from a function that has a return value.
    if (QFile::exists(dir.filePath("out.vcf")))
        EXPECT_TRUE(readVcf(dir.filePath("out.vcf"), &result.output, &error)) << error.toStdString();
    result.summary = readJson(dir.filePath("summary.json"));
    return result;
}

TEST(RecordsAsRead, EachOutputRecordCarriesTheIdItWasReadWith)
{
    const QByteArray target = withUserIds(fixture("site_target.vcf"), 0);
    const QByteArray reference = withUserIds(fixture("site_reference.vcf"), 1);
    ASSERT_FALSE(target.isEmpty());
    const QHash<QByteArray, QByteArray> targetIds = idsOf(target), referenceIds = idsOf(reference);
    const struct
    {
        const char* name;
        bool withReference;
        QStringList options;
    } cases[] = {
        {"phasing alone", false, {"--impute=false"}},
        {"phasing with a reference", true, {"--impute=false"}},
        {"imputing", true, {"--impute=true"}},
        {"imputing, keeping mismatches", true, {"--impute=true", "--keeptargmismatches=true", "--gprobs=true"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SiteRun r = run(target, c.withReference ? reference : QByteArray(), c.options);
        ASSERT_EQ(r.host.exitCode, 0) << r.host.err.toStdString();
        ASSERT_FALSE(r.output.rows.isEmpty());
        int colonIds = 0, missingIds = 0;
        for (const VcfRow& row : r.output.rows) {
            const QByteArray key = siteKey(row.pos, row.alleles);
            // A typed record is the target's; an imputed one the reference's.
            const QHash<QByteArray, QByteArray>& ids = row.imputed ? referenceIds : targetIds;
            // The lookup needs position and alleles exactly as read, so a record that came out
            // moved or with its alleles reordered fails here, before its ID is compared.
            ASSERT_TRUE(ids.contains(key)) << key.constData();
            EXPECT_EQ(row.id, ids.value(key)) << key.constData();
            colonIds += row.id.contains(':');
            missingIds += row.id.isEmpty();
        }
        // Without these counts the comparison could pass on output in which the rewritten IDs
        // hardly occur.
        EXPECT_GT(colonIds, 5);
        EXPECT_GT(missingIds, 5);
    }
}

// The unordered calls of one sample, "./." when either is missing.
QByteArray genotype(int a1, int a2)
{
    // A negative number stands for a missing allele, so a half-missing call such as 0|. counts as
    // missing altogether; 1 and 0 give "0/1".
    if (a1 < 0 || a2 < 0)
        return "./.";
    return QByteArray::number(qMin(a1, a2)) + '/' + QByteArray::number(qMax(a1, a2));
}

TEST(RecordsAsRead, EveryRecordOfOnePositionIsMatchedHoweverOrderedOrSplit)
{
    const QByteArray target = fixture("site_target.vcf");
    const QByteArray reference = fixture("site_reference.vcf");
    const QByteArray merged = fixture("site_reference_merged.vcf");
    ASSERT_FALSE(merged.isEmpty());
    // As bcftools sort may leave them: the two records at the site swapped.
    QByteArray held;
    // The first record at the site is held back and leaves an empty line, the second returns with
    // the first behind it, and the replace drops the empty line. This relies on exactly two
    // records there: a third would bring the held one out again.
    const QByteArray swapped = editRecords(target, [&](int, const QByteArray& line) {
        if (!line.startsWith("20\t" + QByteArray::number(sharedSite) + "\t"))
            return line;
        if (held.isEmpty()) {
            held = line;
            return QByteArray();
        }
        return line + '\n' + held;
    }).replace("\n\n", "\n");
    // Makes sure the swap took place; otherwise the swapped cases would only repeat the unswapped
    // ones.
    ASSERT_NE(swapped, target);
    // The target's calls at the site, per record, as read.
    QHash<QByteArray, QList<QByteArray>> calls;
    editRecords(target, [&](int, const QByteArray& line) {
        const QList<QByteArray> f = line.split('\t');
        // Sample columns start at index 9. Characters 0 and 2 are taken as the alleles, so this
        // reads diploid calls with one-digit alleles: "1|0" becomes "0/1". The lists keep sample
        // order, since the check below indexes them by sample.
        if (f.at(1).toInt() == sharedSite)
            for (int s = 9; s < f.size(); ++s)
                calls[f.at(4)].append(genotype(f.at(s).left(1) == "." ? -1 : f.at(s).left(1).toInt(),
                                               f.at(s).mid(2, 1) == "." ? -1 : f.at(s).mid(2, 1).toInt()));
        return line;
    });
    const struct
    {
        const char* name;
        QByteArray target, reference;
        QStringList options;
        int merged; // target positions served merged
    } cases[] = {
        {"target sorted otherwise, imputing", swapped, reference, {"--impute=true"}, 0},
        {"target sorted otherwise, phasing", swapped, reference, {"--impute=false"}, 0},
        {"split target, merged reference, imputing", target, merged, {"--impute=true", "--gprobs=true"}, 1},
        {"split target, merged reference, phasing", target, merged, {"--impute=false"}, 1},
        {"split and sorted otherwise, merged reference", swapped, merged, {"--impute=true"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SiteRun r = run(c.target, c.reference, c.options);
        ASSERT_EQ(r.host.exitCode, 0) << r.host.err.toStdString();
        EXPECT_EQ(r.summary.value("targetRecordsNotCarried").toObject().value("total").toInt(), 0)
            << r.host.err.toStdString();
        // The merged reference counts one position in either order of the target's records, the
        // split reference none.
        EXPECT_EQ(r.summary.value("targetSitesMerged").toInt(), c.merged);
        QHash<QByteArray, const VcfRow*> atSite;
        for (const VcfRow& row : r.output.rows)
            if (row.pos == sharedSite)
                atSite.insert(row.alleles.join(','), &row);
        // Both records must come back separately, even where the reference has them as one.
        ASSERT_EQ(atSite.size(), 2) << r.host.err.toStdString();
        for (const QByteArray& alt : {QByteArray("T"), QByteArray("GT")}) {
            const VcfRow* row = atSite.value("G," + alt);
            ASSERT_TRUE(row) << alt.constData();
            EXPECT_FALSE(row->imputed) << alt.constData();
            // Typed and complete: the target's genotype comes back unchanged.
            for (int s = 0; s < row->allele1.size(); ++s)
                if (calls.value(alt).value(s) != "./.")
                    EXPECT_EQ(genotype(row->allele1.at(s), row->allele2.at(s)), calls.value(alt).value(s))
                        << alt.constData() << " sample " << s;
        }
    }
}

TEST(RecordsAsRead, EveryRecordLostIsNamedWithItsCause)
{
    const QByteArray target = fixture("site_target.vcf");
    // Record 3 with an ALT the reference lacks, record 6 moved to a position without one.
    const QByteArray edited = editRecords(target, [](int record, const QByteArray& line) {
        if (record == 3)
            return withField(line, 4, line.split('\t').at(4) == "A" ? "C" : "A");
        if (record == 6)
            return withField(line, 1, QByteArray::number(line.split('\t').at(1).toInt() + 1));
        return line;
    });
    // Collected after the edit, so that the expected names show what the host was given, the moved
    // position and the changed ALT included.
    QList<QByteArray> records;
    editRecords(edited, [&](int, const QByteArray& line) {
        records.append(line);
        return line;
    });
    const auto named = [&](int record) {
        const QList<QByteArray> f = records.at(record).split('\t');
        return QString("20:%1 %2>%3").arg(QString(f.at(1)), QString(f.at(3)), QString(f.at(4)));
    };
    const SiteRun r = run(edited, fixture("site_reference.vcf"), {"--impute=true"});
    ASSERT_EQ(r.host.exitCode, 0) << r.host.err.toStdString();
    const QJsonArray lost = r.summary.value("targetRecordsLost").toArray();
    // Two and no more: the untouched records must not be reported, and the loop below reads both
    // entries by index, in file order.
    ASSERT_EQ(lost.size(), 2) << r.host.err.toStdString();
    const struct
    {
        int record;
        const char* cause;
        const char* text;
    } expected[] = {{3, "allelesDoNotMatch", "its alleles do not match the reference marker's"},
                    {6, "noReferenceMarker", "no reference marker at its position"}};
    for (int i = 0; i < 2; ++i) {
        const QJsonObject entry = lost.at(i).toObject();
        const QList<QByteArray> f = records.at(expected[i].record).split('\t');
        EXPECT_EQ(entry.value("pos").toInt(), f.at(1).toInt());
        EXPECT_EQ(entry.value("ref").toString(), QString(f.at(3)));
        EXPECT_EQ(entry.value("alt").toString(), QString(f.at(4)));
        EXPECT_EQ(entry.value("cause").toString(), QString(expected[i].cause));
        // Exactly one line on standard error, though run() passes --quiet, has to give the record
        // together with its cause, in the form "20:POS REF>ALT (cause)".
        EXPECT_EQ(linesContaining(r.host.err, (named(expected[i].record) + " (" + expected[i].text + ")").toUtf8()), 1)
            << r.host.err.toStdString();
    }
}

} // namespace
