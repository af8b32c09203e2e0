// imputeworker end to end through the stand-in host on simulated panels:
// phasing without and with a reference, pedigrees, imputation, the thread
// count, and families whose parents carry pairs across windows.
#include "PlainVcf.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Vcf = PlainVcf;

Vcf readVcf(const QString& path) { return readPlainVcf(path); }

// GT is the first colon-separated field of a cell; a cell with no colon comes back whole.
QByteArray gtOf(const QByteArray& cell)
{
    return cell.split(':').first();
}

// Unordered genotype of a GT text, "" when missing.
QByteArray genotype(const QByteArray& gt)
{
    // A phased 1|0 and an unphased 0/1 both come out as 0/1, so input and output can be compared
    // whatever the phase. A text without exactly two alleles counts as missing too.
    QList<QByteArray> parts = gt.split(gt.contains('|') ? '|' : '/');
    if (parts.size() != 2 || parts.contains("."))
        return QByteArray();
    // The order is that of the text, not of the numbers, which is enough because both sides of a
    // comparison pass through here.
    std::sort(parts.begin(), parts.end());
    return parts.at(0) + '/' + parts.at(1);
}

// Returns the exit code, or -1 when the program does not start, crashes or runs longer than ten
// minutes. On a failed wait err is left as it was, so the message a test prints may be empty.
int runProcess(const QString& program, const QStringList& args, QByteArray* err = nullptr)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(600000)) {
        // kill() does not wait for the process to end, so the second wait lets it go before the
        // QProcess is destroyed.
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (err)
        *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// One simulated panel in a temporary directory serves every test of the suite. The tests only read
// the simulated files and each run writes an output name of its own, so their order does not
// matter.
class PhasingEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        // The fixed seed keeps the panel the same from run to run, so a failure can be repeated.
        const int status = runProcess(QStringLiteral(IMPUTESIM_PATH),
                                      {"--out=" + dir->path(), "--seed=7", "--markers=240",
                                       "--reference=30", "--target=10", "--trios=2", "--duos=2",
                                       "--array-every=2", "--population=1000", "--generations=200"});
        ASSERT_EQ(status, 0);
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
    }

    // Valid only between SetUpTestSuite and TearDownTestSuite, since it dereferences dir.
    static QString path(const QString& name) { return dir->path() + '/' + name; }

    // Runs imputehost; returns its status, the output read back in *out.
    static int host(const QString& outName, QStringList args, Vcf* out, QByteArray* err = nullptr)
    {
        // args is a copy, so the caller's list stays as it was. The short windows and low
        // iteration counts apply to every test of the suite; a test passes only what sets it
        // apart.
        args << "--target=" + path("target.vcf") << "--out=" + path(outName) << "--quiet"
             << "--window=50" << "--overlap=8" << "--burninits=2" << "--phase40its=2"
             << "--niterations=2";
        // The output is read back even after a failed run; a file that was never written leaves
        // out->ok false. Callers assert the status first.
        const int status = runProcess(QStringLiteral(IMPUTEHOST_PATH), args, err);
        *out = readVcf(path(outName));
        return status;
    }

    // Every sample phased, and its genotype that of the input wherever the
    // input called one.
    static void expectPhasedAndUnchanged(const Vcf& out, const Vcf& input)
    {
        // A failed ASSERT leaves only this helper, not the test that called it. The sample lists
        // must match in order as well, because s indexes both files below.
        ASSERT_TRUE(out.ok);
        ASSERT_EQ(out.samples, input.samples);
        int checked = 0;
        for (int r = 0; r < input.positions.size(); ++r) {
            // Records are matched by position rather than by index, so extra records in the output
            // do no harm. Two input records at one position would both be compared with the first
            // output record there.
            const int o = out.positions.indexOf(input.positions.at(r));
            ASSERT_GE(o, 0) << "record at " << input.positions.at(r) << " not output";
            for (int s = 0; s < input.samples.size(); ++s) {
                const QByteArray inGt = gtOf(input.cells.at(r).at(s));
                const QByteArray outGt = gtOf(out.cells.at(o).at(s));
                ASSERT_TRUE(outGt.contains('|')) << outGt.constData();
                // A missing input genotype has nothing to be compared with, but its output must
                // still have been phased by the check above.
                if (!genotype(inGt).isEmpty()) {
                    EXPECT_EQ(genotype(outGt), genotype(inGt)) << "at " << input.positions.at(r);
                    ++checked;
                }
            }
        }
        // Without this the test would pass on an input whose genotypes are all missing.
        EXPECT_GT(checked, 0);
    }

    static QTemporaryDir* dir;
};

QTemporaryDir* PhasingEndToEnd::dir = nullptr;

}  // namespace

TEST_F(PhasingEndToEnd, UnphasedTargetWithoutReferenceIsPhasedReproducibly)
{
    Vcf first, second, threaded;
    ASSERT_EQ(host("noref1.vcf", {"--impute=false", "--nthreads=1"}, &first), 0);
    ASSERT_EQ(host("noref2.vcf", {"--impute=false", "--nthreads=1"}, &second), 0);
    const Vcf input = readVcf(path("target.vcf"));
    expectPhasedAndUnchanged(first, input);
    // body holds the record lines alone, so a difference in the header lines does not count.
    EXPECT_EQ(first.body, second.body);  // bit for bit with one thread

    // With four threads the records are not compared with the earlier runs; only the phasing and
    // the genotypes are checked.
    ASSERT_EQ(host("noref4.vcf", {"--impute=false", "--nthreads=4"}, &threaded), 0);
    expectPhasedAndUnchanged(threaded, input);
}

TEST_F(PhasingEndToEnd, WithReferencePanelAndWithPedigree)
{
    const Vcf input = readVcf(path("target.vcf"));
    Vcf withRef, pedigree;
    ASSERT_EQ(host("ref.vcf", {"--reference=" + path("reference.vcf"), "--impute=false",
                               "--nthreads=3"},
                   &withRef),
              0);
    expectPhasedAndUnchanged(withRef, input);

    QByteArray err;
    ASSERT_EQ(host("ped.vcf", {"--pedigree=" + path("target.fam"), "--impute=false",
                               "--nthreads=2"},
                   &pedigree, &err),
              0)
        << err.constData();
    expectPhasedAndUnchanged(pedigree, input);
}

TEST_F(PhasingEndToEnd, ImputationWithGenotypeProbabilities)
{
    Vcf imputed;
    QByteArray err;
    ASSERT_EQ(host("imputed.vcf", {"--reference=" + path("reference.vcf"), "--impute=true",
                                   "--gprobs=true", "--nthreads=3"},
                   &imputed, &err),
              0)
        << err.constData();
    const Vcf reference = readVcf(path("reference.vcf"));
    ASSERT_TRUE(imputed.ok);
    // Imputation must yield one record for each marker of the reference, in the same order, not
    // just the markers of the target.
    EXPECT_EQ(imputed.positions, reference.positions);
    const Vcf input = readVcf(path("target.vcf"));
    for (const QList<QByteArray>& row : imputed.cells)
        for (const QByteArray& cell : row) {
            ASSERT_TRUE(gtOf(cell).contains('|')) << cell.constData();
            // The colon shows that some field follows GT; its values are not examined.
            ASSERT_TRUE(cell.contains(':')) << "no probability in " << cell.constData();
        }
    EXPECT_EQ(imputed.samples, input.samples);
}

namespace {

// A father and mother with two children who inherit different haplotypes of
// each parent, plus unrelated samples; markers over several windows.
void writeFamilyPanel(const QString& dir, int nMarkers)
{
    // The generator's sequence is fixed by the standard, so this seed gives the same panel on
    // every platform.
    std::mt19937 random(11);
    const int nUnrelated = 6;
    auto haplotype = [&] {
        QVector<int> h(nMarkers);
        // Allele 1 is drawn with a chance of about one in three, independently at each marker.
        for (int& a : h)
            a = int(random() % 3 == 0);
        return h;
    };
    struct Person {
        QByteArray name;
        QVector<int> h1, h2;
    };
    QList<Person> people;
    // Braced initialisers are evaluated from left to right, so h1 is drawn before h2 with every
    // compiler.
    const Person father{"DAD", haplotype(), haplotype()};
    const Person mother{"MUM", haplotype(), haplotype()};
    // Each child takes one whole haplotype from each parent, with no crossover.
    // ChildrenFollowTheirParentsAcrossWindows relies on this when it expects the parent's allele
    // to stay on one side throughout.
    people << father << mother << Person{"KID1", father.h1, mother.h1}
           << Person{"KID2", father.h2, mother.h2};
    for (int i = 0; i < nUnrelated; ++i)
        people << Person{"U" + QByteArray::number(i), haplotype(), haplotype()};

    QFile vcf(dir + "/family.vcf");
    ASSERT_TRUE(vcf.open(QIODevice::WriteOnly));
    QByteArray text = "##fileformat=VCFv4.2\n##contig=<ID=1,length=100000>\n"
                      "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">\n"
                      "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT";
    for (const Person& p : people)
        text += '\t' + p.name;
    text += '\n';
    for (int m = 0; m < nMarkers; ++m) {
        // With 60 markers the positions run from 1000 to 6900, well inside the contig length of
        // 100000 declared in the header.
        text += "1\t" + QByteArray::number(1000 + 100 * m) + "\tm" + QByteArray::number(m)
            + "\tA\tG\t.\tPASS\t.\tGT";
        for (const Person& p : people) {
            // Writing the smaller allele first hides the phase: haplotypes 1 and 0 give 0/1 just
            // as 0 and 1 do, so the input does not reveal which parent an allele came from.
            const int a = qMin(p.h1.at(m), p.h2.at(m));
            const int b = qMax(p.h1.at(m), p.h2.at(m));
            text += '\t' + QByteArray::number(a) + '/' + QByteArray::number(b);
        }
        text += '\n';
    }
    vcf.write(text);
    // Names here must match the sample columns of the VCF. Both files are flushed and closed when
    // the function returns, before the caller starts the host.
    QFile fam(dir + "/family.fam");
    ASSERT_TRUE(fam.open(QIODevice::WriteOnly));
    fam.write("F DAD 0 0 0 -9\nF MUM 0 0 0 -9\nF KID1 DAD MUM 0 -9\nF KID2 DAD MUM 0 -9\n");
    for (int i = 0; i < nUnrelated; ++i)
        fam.write("U" + QByteArray::number(i) + " U" + QByteArray::number(i) + " 0 0 0 -9\n");
}

}  // namespace

TEST(PedigreeWindows, TwoChildFamilyPhasesAcrossWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFamilyPanel(dir.path(), 60);
    // Both rounds write the same output file, so the status is asserted before the file is read.
    for (const char* threads : {"--nthreads=1", "--nthreads=3"}) {
        QByteArray err;
        const int status = runProcess(
            QStringLiteral(IMPUTEHOST_PATH),
            {"--target=" + dir.path() + "/family.vcf", "--pedigree=" + dir.path() + "/family.fam",
             "--out=" + dir.path() + "/family.out.vcf", "--quiet", "--impute=false", threads,
             "--window=30", "--overlap=6", "--burninits=1", "--phase40its=1", "--niterations=1"},
            &err);
        ASSERT_EQ(status, 0) << threads << ": " << err.constData();
        const Vcf out = readVcf(dir.path() + "/family.out.vcf");
        const Vcf input = readVcf(dir.path() + "/family.vcf");
        ASSERT_TRUE(out.ok);
        // Equal positions let r index both files in the loop below.
        ASSERT_EQ(out.positions, input.positions);
        // Every sample phased with its input genotype.
        for (int r = 0; r < out.positions.size(); ++r)
            for (int s = 0; s < input.samples.size(); ++s) {
                const QByteArray gt = gtOf(out.cells.at(r).at(s));
                EXPECT_TRUE(gt.contains('|')) << gt.constData();
                EXPECT_EQ(genotype(gt), genotype(gtOf(input.cells.at(r).at(s)))) << "record " << r;
            }
    }
}

// Consensus phasing merges each sample alone; a child must still keep
// following its parents, whether the run ends with the family iterations or
// with the recombination iterations that sample everyone as unrelated.
TEST(PedigreeWindows, ChildrenFollowTheirParentsAcrossWindows)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFamilyPanel(dir.path(), 60);
    // The first two runs differ only in thread count and stop without a final iteration, the third
    // sets all three iteration counts to zero under a wider window, and the fourth adds one final
    // iteration.
    const QList<QStringList> runs = {
        {"--nthreads=1", "--window=30", "--overlap=6", "--burninits=1", "--phase40its=1",
         "--niterations=0"},
        {"--nthreads=3", "--window=30", "--overlap=6", "--burninits=1", "--phase40its=1",
         "--niterations=0"},
        {"--nthreads=1", "--window=100", "--overlap=10", "--burninits=0", "--phase40its=0",
         "--niterations=0"},
        {"--nthreads=3", "--window=30", "--overlap=6", "--burninits=1", "--phase40its=1",
         "--niterations=1"},
    };
    for (const QStringList& run : runs) {
        const std::string options = run.join(' ').toStdString();
        QByteArray err;
        const int status = runProcess(
            QStringLiteral(IMPUTEHOST_PATH),
            QStringList{"--target=" + dir.path() + "/family.vcf",
                        "--pedigree=" + dir.path() + "/family.fam",
                        "--out=" + dir.path() + "/family.out.vcf", "--quiet", "--impute=false"}
                + run,
            &err);
        ASSERT_EQ(status, 0) << options << ": " << err.constData();
        const Vcf out = readVcf(dir.path() + "/family.out.vcf");
        ASSERT_TRUE(out.ok);
        // At markers where a parent is homozygous and the child heterozygous,
        // the parent's allele stays on the same haplotype of the child.
        for (const char* kid : {"KID1", "KID2"})
            for (const char* parent : {"DAD", "MUM"}) {
                const int k = out.samples.indexOf(kid), p = out.samples.indexOf(parent);
                int carrier = -1, informative = 0;
                for (int r = 0; r < out.positions.size(); ++r) {
                    const QList<QByteArray> child = gtOf(out.cells.at(r).at(k)).split('|');
                    const QList<QByteArray> par = gtOf(out.cells.at(r).at(p)).split('|');
                    // Elsewhere the marker cannot tell which haplotype came from this parent: a
                    // heterozygous parent could have passed on either allele, and a homozygous
                    // child carries the same one twice.
                    if (par.at(0) != par.at(1) || child.at(0) == child.at(1))
                        continue;
                    // For a parent 1|1 and a child 0|1 the carrier is 1; a later parent 0|0 with a
                    // child 1|0 gives 1 again, while a child 0|1 there would be a switch.
                    const int c = child.at(0) == par.at(0) ? 0 : 1;
                    ++informative;
                    // Which side a parent lands on is arbitrary, so the first informative marker
                    // sets it and the later ones must agree.
                    if (carrier == -1)
                        carrier = c;
                    EXPECT_EQ(c, carrier)
                        << options << " " << kid << " " << parent << " record " << r;
                }
                // Guards against passing on too few markers. About 2 in 9 should be informative
                // (1/9 * 2/3 + 4/9 * 1/3), some 13 of the 60.
                EXPECT_GT(informative, 5) << kid << " " << parent;
            }
    }
}
