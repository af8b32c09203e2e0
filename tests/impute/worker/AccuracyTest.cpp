// imputeworker's results against the simulator's truth, through the stand-in
// host with the worker's default model: switch error of unrelated samples,
// the phase of trio and duo children against the truth and against their
// parents, and imputation r^2 by frequency band. The bounds sit far from what
// a wrong engine scores: random phase gives switch errors near 0.5, and
// imputation from the wrong sample an r^2 near 0.
#include "PlainVcf.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

struct Genotype {
    int a = -1, b = -1;  // -1 when missing
};

struct Panel {
    QList<QByteArray> samples;
    QHash<int, QVector<Genotype>> byPosition;
    QList<int> positions;
    bool ok = false;
};

Panel readPanel(const QString& path)
{
    const PlainVcf vcf = readPlainVcf(path);
    Panel panel;
    panel.samples = vcf.samples;
    for (int r = 0; r < vcf.positions.size(); ++r) {
        QVector<Genotype> row;
        for (const QByteArray& cell : vcf.cells.at(r)) {
            const QByteArray gt = cell.split(':').first();
            const QList<QByteArray> parts = gt.split(gt.contains('|') ? '|' : '/');
            Genotype g;
            if (parts.size() == 2 && !parts.contains(".")) {
                g.a = parts.at(0).toInt();
                g.b = parts.at(1).toInt();
            }
            row.append(g);
        }
        const int pos = vcf.positions.at(r);
        panel.positions.append(pos);
        panel.byPosition.insert(pos, row);
    }
    panel.ok = vcf.ok;
    return panel;
}

int run(const QString& program, const QStringList& args, QByteArray* err)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(1800000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    *err = process.readAllStandardError();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

struct Rate {
    int errors = 0, total = 0;
    double value() const { return total ? double(errors) / total : 1.0; }
};

// Share of consecutive true heterozygotes (genotype right in the output)
// whose relative phase the output gets wrong, over the samples picked.
Rate switchError(const Panel& out, const Panel& truth, bool (*picked)(const QByteArray&))
{
    Rate rate;
    for (int so = 0; so < out.samples.size(); ++so) {
        if (!picked(out.samples.at(so)))
            continue;
        const int st = truth.samples.indexOf(out.samples.at(so));
        int previous = -1;
        for (int pos : out.positions) {
            const Genotype t = truth.byPosition.value(pos).value(st);
            const Genotype o = out.byPosition.value(pos).at(so);
            if (t.a == t.b || o.a == o.b || std::minmax(o.a, o.b) != std::minmax(t.a, t.b))
                continue;
            const int same = o.a == t.a;
            if (previous != -1) {
                ++rate.total;
                rate.errors += same != previous;
            }
            previous = same;
        }
    }
    return rate;
}

// How often, between consecutive informative markers, the output changes
// which of a child's haplotypes carries the parent's allele: a marker is
// informative where the parent is homozygous in the output and the child
// heterozygous with one copy of the parent's allele.
Rate transmissionSwitches(const Panel& out, const QByteArray& child, const QByteArray& parent)
{
    Rate rate;
    const int c = out.samples.indexOf(child);
    const int p = out.samples.indexOf(parent);
    int previous = -1;
    for (int pos : out.positions) {
        const Genotype g = out.byPosition.value(pos).at(c);
        const Genotype q = out.byPosition.value(pos).at(p);
        if (q.a != q.b || g.a == g.b || (g.a != q.a && g.b != q.a))
            continue;
        const int carrier = g.a == q.a ? 0 : 1;
        if (previous != -1) {
            ++rate.total;
            rate.errors += carrier != previous;
        }
        previous = carrier;
    }
    return rate;
}

struct Band {
    int markers = 0;
    double r2 = 0.0;
};

// r^2 of output allele counts against the truth, pooled over the untyped
// markers whose minor-allele frequency (in the truth) falls in [low, high).
Band imputationR2(const Panel& out, const Panel& truth, const Panel& typed, double low, double high)
{
    QVector<double> x, y;
    Band band;
    for (int pos : out.positions) {
        if (typed.byPosition.contains(pos) || !truth.byPosition.contains(pos))
            continue;
        QVector<double> xs, ys;
        for (int so = 0; so < out.samples.size(); ++so) {
            const Genotype t = truth.byPosition.value(pos).value(truth.samples.indexOf(out.samples.at(so)));
            const Genotype o = out.byPosition.value(pos).at(so);
            if (t.a < 0 || o.a < 0)
                continue;
            xs.append((o.a > 0) + (o.b > 0));
            ys.append((t.a > 0) + (t.b > 0));
        }
        double sum = 0;
        for (double v : ys)
            sum += v;
        const double freq = ys.isEmpty() ? 0.0 : sum / (2.0 * ys.size());
        const double maf = std::min(freq, 1.0 - freq);
        if (maf <= 0.0 || maf < low || maf >= high)
            continue;
        ++band.markers;
        x += xs;
        y += ys;
    }
    const int n = x.size();
    double mx = 0, my = 0;
    for (int i = 0; i < n; ++i) {
        mx += x[i] / n;
        my += y[i] / n;
    }
    double sxy = 0, sxx = 0, syy = 0;
    for (int i = 0; i < n; ++i) {
        sxy += (x[i] - mx) * (y[i] - my);
        sxx += (x[i] - mx) * (x[i] - mx);
        syy += (y[i] - my) * (y[i] - my);
    }
    band.r2 = sxx > 0 && syy > 0 ? sxy * sxy / (sxx * syy) : 0.0;
    return band;
}

bool unrelated(const QByteArray& name) { return name.startsWith("TGT"); }
bool trioChild(const QByteArray& name) { return name.startsWith("TRIO") && name.endsWith("_C"); }
bool duoChild(const QByteArray& name) { return name.startsWith("DUO") && name.endsWith("_C"); }

// Transmission switches of every child of the kind, against each parent in
// the output: the simulator names them FAMILY_C, FAMILY_F, FAMILY_M (trios)
// and FAMILY_P (duos).
Rate transmissionSwitchesOfChildren(const Panel& out, bool (*picked)(const QByteArray&))
{
    Rate total;
    for (const QByteArray& name : out.samples) {
        if (!picked(name))
            continue;
        const QByteArray family = name.left(name.size() - 1);
        for (const char* parent : {"F", "M", "P"}) {
            if (!out.samples.contains(family + parent))
                continue;
            const Rate rate = transmissionSwitches(out, name, family + parent);
            total.errors += rate.errors;
            total.total += rate.total;
        }
    }
    return total;
}

class Accuracy : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        ASSERT_TRUE(dir->isValid());
        QByteArray err;
        // A small population keeps the simulation quick; the reference panel
        // is large enough for the default model. The bounds below were set on
        // founders in linkage equilibrium.
        ASSERT_EQ(run(QStringLiteral(IMPUTESIM_PATH),
                      {"--out=" + dir->path(), "--seed=3", "--markers=1000", "--reference=150",
                       "--target=40", "--trios=4", "--duos=4", "--array-every=3",
                       "--population=1500", "--generations=250", "--ancestors=0"},
                      &err),
                  0)
            << err.constData();
        truth = new Panel(readPanel(path("truth.vcf")));
        ASSERT_TRUE(truth->ok);
    }
    static void TearDownTestSuite()
    {
        delete truth;
        delete dir;
    }

    static QString path(const QString& name) { return dir->path() + '/' + name; }

    static Panel host(const QString& outName, QStringList args)
    {
        // One thread: the output is then the same in every run, so the
        // thresholds hold or fail for good instead of by the luck of which
        // pool thread drew which sample.
        args << "--out=" + path(outName) << "--quiet" << "--nthreads=1";
        QByteArray err;
        const int status = run(QStringLiteral(IMPUTEHOST_PATH), args, &err);
        EXPECT_EQ(status, 0) << err.constData();
        const Panel out = readPanel(path(outName));
        EXPECT_TRUE(out.ok);
        return out;
    }

    static QTemporaryDir* dir;
    static Panel* truth;
};

QTemporaryDir* Accuracy::dir = nullptr;
Panel* Accuracy::truth = nullptr;

}  // namespace

TEST_F(Accuracy, UnrelatedSamplesArePhasedWithFewSwitches)
{
    const Panel out = host("phased.vcf", {"--target=" + path("target.vcf"), "--impute=false"});
    const Rate rate = switchError(out, *truth, unrelated);
    std::cout << "switch error, unrelated: " << rate.value() << " (" << rate.errors << " of " << rate.total << ")\n";
    ASSERT_GT(rate.total, 1000);
    EXPECT_LT(rate.value(), 0.08);
}

TEST_F(Accuracy, ChildrenArePhasedByTheirParents)
{
    const Panel out = host("pedigree.vcf", {"--target=" + path("target.vcf"), "--impute=false",
                                            "--pedigree=" + path("target.fam")});
    struct Kind {
        const char* name;
        bool (*picked)(const QByteArray&);
        double maxSwitchError;
    };
    for (const Kind& kind : {Kind{"trio", trioChild, 0.02}, Kind{"duo", duoChild, 0.06}}) {
        SCOPED_TRACE(kind.name);
        const Rate truthSwitches = switchError(out, *truth, kind.picked);
        const Rate parentSwitches = transmissionSwitchesOfChildren(out, kind.picked);
        std::cout << kind.name << " children: switch error " << truthSwitches.value() << " ("
                  << truthSwitches.errors << " of " << truthSwitches.total << "), against the parents "
                  << parentSwitches.value() << " (" << parentSwitches.errors << " of "
                  << parentSwitches.total << ")\n";
        ASSERT_GT(truthSwitches.total, 150);
        ASSERT_GT(parentSwitches.total, 60);
        EXPECT_LT(truthSwitches.value(), kind.maxSwitchError);
        EXPECT_LT(parentSwitches.value(), kind.maxSwitchError);
    }
    EXPECT_LT(switchError(out, *truth, unrelated).value(), 0.08);
}

TEST_F(Accuracy, ImputedMarkersFollowTheTruthInEveryFrequencyBand)
{
    const Panel out = host("imputed.vcf", {"--target=" + path("target.vcf"),
                                           "--reference=" + path("reference.vcf"), "--impute=true"});
    const Panel typed = readPanel(path("target.vcf"));
    const Band low = imputationR2(out, *truth, typed, 0.01, 0.05);
    const Band common = imputationR2(out, *truth, typed, 0.05, 1.0);
    std::cout << "imputation r2, MAF 1-5%: " << low.r2 << " (" << low.markers << " markers), MAF > 5%: "
              << common.r2 << " (" << common.markers << " markers)\n";
    ASSERT_GT(low.markers, 20);
    ASSERT_GT(common.markers, 100);
    EXPECT_GT(low.r2, 0.5);
    EXPECT_GT(common.r2, 0.8);
}
