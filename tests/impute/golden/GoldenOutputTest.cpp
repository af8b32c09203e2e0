// With one thread the worker's draws come in a fixed order, so its output for
// a fixed input is fixed to the byte. These cases pin today's output of the
// stand-in host and the worker on small stored panels, so that speed work
// (storage, buffers, recomputation) cannot change a result unnoticed.
// Where a change is meant to alter the output (a mended fault), regenerate the
// expected files with IMPUTE_GOLDEN_UPDATE=1 and say why in the commit.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <ostream>

namespace {

const QString dataDir = QStringLiteral(GOLDEN_DATA_DIR);

// The output without the header line that records the command (it names
// temporary paths).
QByteArray comparableOutput(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray kept;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.startsWith("##imputehostCommand="))
            kept += line;
    }
    return kept;
}

// First differing line, for a readable failure.
std::string firstDifference(const QByteArray& got, const QByteArray& want)
{
    const QList<QByteArray> a = got.split('\n');
    const QList<QByteArray> b = want.split('\n');
    for (int i = 0; i < qMax(a.size(), b.size()); ++i) {
        const QByteArray x = a.value(i), y = b.value(i);
        if (x != y)
            return "line " + std::to_string(i + 1) + "\n  got:  " + x.left(300).toStdString()
                + "\n  want: " + y.left(300).toStdString();
    }
    return "no difference";
}

struct GoldenCase {
    const char* name;      // expected output: data/<name>.vcf
    QStringList arguments; // besides --out and the fixed run options; @DATA@ is the data folder
};

void PrintTo(const GoldenCase& c, std::ostream* os)
{
    *os << c.name << ' ' << c.arguments.join(' ').toStdString();
}

class GoldenOutput : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(GoldenOutput, OneThreadOutputIsUnchanged)
{
    const GoldenCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString out = dir.path() + "/out.vcf";
    QStringList args = c.arguments;
    for (QString& a : args)
        a.replace("@DATA@", dataDir);
    args << "--out=" + out << "--quiet" << "--nthreads=1"
         << "--window=60" << "--overlap=10" << "--burninits=2" << "--phase40its=2" << "--niterations=2";
    QProcess host;
    host.start(QStringLiteral(IMPUTEHOST_PATH), args);
    ASSERT_TRUE(host.waitForFinished(300000));
    ASSERT_EQ(host.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(host.exitCode(), 0) << host.readAllStandardError().constData();

    const QByteArray got = comparableOutput(out);
    ASSERT_FALSE(got.isEmpty());
    const QString expectedPath = dataDir + "/" + c.name + ".vcf";
    if (qEnvironmentVariableIsSet("IMPUTE_GOLDEN_UPDATE")) {
        QFile file(expectedPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(got);
        GTEST_SKIP() << "wrote " << expectedPath.toStdString();
    }
    const QByteArray want = comparableOutput(expectedPath);
    ASSERT_FALSE(want.isEmpty()) << "no expected output " << expectedPath.toStdString();
    EXPECT_TRUE(got == want) << firstDifference(got, want);
}

// Low-memory recomputation and kept levels must draw the same haplotypes, so
// both settings share one expected file.
INSTANTIATE_TEST_SUITE_P(
    Panels, GoldenOutput,
    ::testing::Values(
        GoldenCase{"phase_pedigree", {"--target=@DATA@/target.vcf", "--pedigree=@DATA@/target.fam", "--impute=false"}},
        GoldenCase{"phase_pedigree", {"--target=@DATA@/target.vcf", "--pedigree=@DATA@/target.fam", "--impute=false", "--lowmem=false"}},
        GoldenCase{"phase_reference", {"--target=@DATA@/target.vcf", "--reference=@DATA@/reference.vcf", "--impute=false"}},
        GoldenCase{"impute_array", {"--target=@DATA@/array.vcf", "--reference=@DATA@/reference.vcf", "--impute=true", "--gprobs=true"}},
        GoldenCase{"impute_array", {"--target=@DATA@/array.vcf", "--reference=@DATA@/reference.vcf", "--impute=true", "--gprobs=true", "--lowmem=false"}}),
    [](const ::testing::TestParamInfo<GoldenCase>& info) {
        return std::string(info.param.name) + "_" + std::to_string(info.index);
    });

}  // namespace
