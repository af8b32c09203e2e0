/*
 * Simulates fresh panels into a temporary folder for each test, runs the host on them as a
 * separate process, and reads input and output back with readVcf to compare them. A phased target
 * must return unchanged, an unphased one must keep its genotypes while gaining phase, and a
 * reference must add its other markers as imputed records. The exit code is asserted before any
 * output is read, so a failed run shows the host's standard error.
 */
#include "tests/standins/host/HostTestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

// imputehost with the real imputeworker over a real socket, on simulated data.
namespace {

class RealWorker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const HostRun sim = runProgram(IMPUTESIM_PATH, {"--out=" + dir.path(), "--seed=7", "--markers=300",
                                                        "--reference=40", "--target=8", "--trios=1",
                                                        "--duos=1", "--array-every=3", "--population=1000",
                                                        "--generations=200"});
        // A fatal failure here keeps the test body from running, so no test works on panels that
        // were not written.
        ASSERT_EQ(sim.exitCode, 0) << sim.err.toStdString();
    }

    HostRun host(const QStringList& arguments)
    {
        return runProgram(IMPUTEHOST_PATH, QStringList(arguments) << "--worker=" IMPUTEWORKER_PATH << "--quiet"
                                                                  << "--nthreads=2");
    }

    QString path(const QString& name) const { return dir.filePath(name); }
    // GoogleTest builds a new fixture object for each test, so no two tests share this folder, and
    // its destructor removes it.
    QTemporaryDir dir;
};

TEST_F(RealWorker, PhasedTargetRoundTripsUnchanged)
{
    const HostRun run = host({"--target=" + path("target-phased.vcf"), "--out=" + path("out.vcf.gz")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    VcfContent input, output;
    QString error;
    ASSERT_TRUE(readVcf(path("target-phased.vcf"), &input, &error)) << error.toStdString();
    ASSERT_TRUE(readVcf(path("out.vcf.gz"), &output, &error)) << error.toStdString();
    EXPECT_EQ(output.samples, input.samples);
    // The loop indexes the output by the input's record numbers, so a differing count has to stop
    // the test here.
    ASSERT_EQ(output.rows.size(), input.rows.size());
    for (int r = 0; r < input.rows.size(); ++r) {
        const VcfRow& in = input.rows.at(r);
        const VcfRow& out = output.rows.at(r);
        ASSERT_EQ(out.pos, in.pos) << "record " << r;
        EXPECT_EQ(out.chrom, in.chrom);
        EXPECT_EQ(out.id, in.id);
        EXPECT_EQ(out.alleles, in.alleles);
        // Each allele column is compared by itself, so the haplotype order counts: 0|1 coming back
        // as 1|0 fails both lines.
        EXPECT_EQ(out.allele1, in.allele1) << "at " << in.pos;
        EXPECT_EQ(out.allele2, in.allele2) << "at " << in.pos;
        EXPECT_EQ(out.phased, in.phased);
    }
}

TEST_F(RealWorker, UnphasedTargetIsPhased)
{
    const HostRun run = host({"--target=" + path("target.vcf"), "--out=" + path("out.vcf")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    VcfContent input, output;
    QString error;
    ASSERT_TRUE(readVcf(path("target.vcf"), &input, &error)) << error.toStdString();
    ASSERT_TRUE(readVcf(path("out.vcf"), &output, &error)) << error.toStdString();
    ASSERT_EQ(output.rows.size(), input.rows.size());
    for (int r = 0; r < input.rows.size(); ++r) {
        EXPECT_EQ(output.rows[r].pos, input.rows[r].pos);
        EXPECT_EQ(output.rows[r].phased, QVector<bool>(input.samples.size(), true));
        // The simulated target has no missing calls: every genotype is kept.
        for (int s = 0; s < input.samples.size(); ++s) {
            const VcfRow& in = input.rows[r];
            const VcfRow& out = output.rows[r];
            // Phasing may swap a sample's two alleles, so only the unordered pair is compared: 1/0
            // read and 0|1 written both give 0 and 1, while 0|0 written fails at the maximum.
            EXPECT_EQ(qMin(out.allele1[s], out.allele2[s]), qMin(in.allele1[s], in.allele2[s]));
            EXPECT_EQ(qMax(out.allele1[s], out.allele2[s]), qMax(in.allele1[s], in.allele2[s]));
        }
    }
}

TEST_F(RealWorker, ImputesEveryReferenceMarker)
{
    const HostRun run = host({"--target=" + path("target-phased.vcf"), "--reference=" + path("reference.vcf"),
                              "--out=" + path("out.bcf"), "--gprobs=true"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    VcfContent reference, target, output;
    QString error;
    ASSERT_TRUE(readVcf(path("reference.vcf"), &reference, &error)) << error.toStdString();
    ASSERT_TRUE(readVcf(path("target-phased.vcf"), &target, &error)) << error.toStdString();
    ASSERT_TRUE(readVcf(path("out.bcf"), &output, &error)) << error.toStdString();
    ASSERT_EQ(output.rows.size(), reference.rows.size());
    int imputed = 0;
    for (const VcfRow& row : output.rows) {
        imputed += row.imputed;
        EXPECT_TRUE(row.hasStats);
        EXPECT_EQ(row.calledProbability.size(), target.samples.size());
    }
    // Holds when each target marker is also a reference marker: the typed rows are then the
    // target's and the rest are imputed, so 300 reference and 100 target rows would give 200.
    EXPECT_EQ(imputed, reference.rows.size() - target.rows.size());
}

} // namespace
