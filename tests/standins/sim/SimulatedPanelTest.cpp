// imputesim's reference panel against what real panels show and what the
// imputation model relies on: neighbouring markers in linkage disequilibrium
// that decays with distance.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <iostream>
#include <vector>

namespace {

struct Panel
{
    std::vector<int> positions;
    std::vector<std::vector<int>> carriers;  // per marker, per haplotype: 1 for a non-reference allele
};

Panel simulate(const QTemporaryDir& dir, const QStringList& extra)
{
    QProcess sim;
    sim.start(QStringLiteral(IMPUTESIM_PATH),
              QStringList{"--out=" + dir.path(), "--seed=9", "--markers=1500", "--reference=100",
                          "--target=4", "--trios=0", "--duos=0", "--population=2000",
                          "--generations=50"}
                  + extra);
    EXPECT_TRUE(sim.waitForFinished(120000));
    EXPECT_EQ(sim.exitCode(), 0) << sim.readAllStandardError().constData();
    Panel panel;
    QFile file(dir.path() + "/reference.vcf");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.startsWith('#'))
            continue;
        const QList<QByteArray> fields = line.split('\t');
        panel.positions.push_back(fields[1].toInt());
        std::vector<int> row;
        for (int i = 9; i < fields.size(); ++i)
            for (const QByteArray& allele : fields[i].split('|'))
                row.push_back(allele != "0");
        panel.carriers.push_back(row);
    }
    return panel;
}

double r2(const std::vector<int>& x, const std::vector<int>& y)
{
    const double n = double(x.size());
    double sx = 0, sy = 0, sxy = 0;
    for (size_t i = 0; i < x.size(); ++i) {
        sx += x[i];
        sy += y[i];
        sxy += x[i] * y[i];
    }
    const double cov = sxy / n - sx / n * (sy / n);
    const double vx = sx / n * (1 - sx / n), vy = sy / n * (1 - sy / n);
    return cov * cov / (vx * vy);
}

// Mean r^2 between each common marker and the first common marker at least
// `from` base pairs after it, as long as that one lies within `to`.
double meanR2(const Panel& p, int from, int to)
{
    std::vector<int> common;
    for (size_t m = 0; m < p.carriers.size(); ++m) {
        double freq = 0;
        for (int a : p.carriers[m])
            freq += a;
        freq /= double(p.carriers[m].size());
        if (freq >= 0.1 && freq <= 0.9)
            common.push_back(int(m));
    }
    double total = 0;
    int pairs = 0;
    for (size_t i = 0; i < common.size(); ++i) {
        for (size_t j = i + 1; j < common.size(); ++j) {
            const int d = p.positions[common[j]] - p.positions[common[i]];
            if (d < from)
                continue;
            if (d <= to) {
                total += r2(p.carriers[common[i]], p.carriers[common[j]]);
                ++pairs;
            }
            break;
        }
    }
    EXPECT_GT(pairs, 50);
    return pairs ? total / pairs : 0.0;
}

}  // namespace

TEST(SimulatedPanel, LinkageDisequilibriumDecaysWithDistance)
{
    struct Case {
        const char* name;
        QStringList extra;
        double minNear, maxNear;  // mean r^2 of neighbouring common markers
        bool decays;              // far pairs below half of that
    };
    const Case cases[] = {
        {"ancestral blocks (default)", {}, 0.2, 1.0, true},
        {"founders in linkage equilibrium", {"--ancestors=0"}, 0.0, 0.1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const Panel panel = simulate(dir, c.extra);
        ASSERT_GT(panel.positions.size(), 1000u);
        const double near = meanR2(panel, 0, 2000);
        const double far = meanR2(panel, 150000, 250000);
        std::cout << c.name << ": mean r2 near " << near << ", far " << far << "\n";
        EXPECT_GE(near, c.minNear);
        EXPECT_LE(near, c.maxNear);
        if (c.decays) {
            EXPECT_LT(far, near / 2);
        }
    }
}
