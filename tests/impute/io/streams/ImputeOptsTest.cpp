/*
 * Runs the option parser on argument lists and checks values, error texts and the returned flag.
 * Two table-driven tests share OptionCase: a row gives the arguments, the expected error and, for
 * success, a Getter that reads one result as a QVariant. parseArgs prepends the program name, and
 * withPaths adds the two panel paths that a default run requires. Arguments are read in order up
 * to the first malformed one; range rules apply to the final values.
 */
#include "impute/io/streams/ImputeOpts.h"
#include "tests/support/QtPrinters.h"

#include <QVariant>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Lets defaults be compared bit for bit, so even a difference in the last digit is noticed. memcpy
// avoids the aliasing problem of a pointer cast.
quint32 bitsOf(float value)
{
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// parse skips the first entry as the program name, so an empty args list really means no
// arguments.
bool parseArgs(ImputeOpts* options, const QStringList& args, QString* error)
{
    return options->parse(QStringList{QStringLiteral("imputeworker")} + args, error);
}

using Getter = std::function<QVariant(const ImputeOpts&)>;

// A default-constructed get is empty and tests as false; rows that expect an error leave it so,
// and the loops call it after a successful parse.
struct OptionCase
{
    QStringList args;
    QString error;  // empty: parsing succeeds
    Getter get;     // checked on success
    QVariant expected;
};

const QStringList twoPaths{QStringLiteral("ref.vcf"), QStringLiteral("targ.vcf")};

// The first path is the reference and the second the target, so the order in twoPaths matters; the
// options in args end up ahead of both.
QStringList withPaths(QStringList args)
{
    return args + twoPaths;
}

// Wraps a member function pointer so that getters with different return types fit one table
// column. The pointer is captured by value and stays valid inside the returned lambda.
Getter intOf(int (ImputeOpts::*getter)() const)
{
    return [getter](const ImputeOpts& o) { return QVariant((o.*getter)()); };
}
Getter floatOf(float (ImputeOpts::*getter)() const)
{
    return [getter](const ImputeOpts& o) { return QVariant((o.*getter)()); };
}
Getter boolOf(bool (ImputeOpts::*getter)() const)
{
    return [getter](const ImputeOpts& o) { return QVariant((o.*getter)()); };
}
Getter port()
{
    return [](const ImputeOpts& o) { return QVariant(o.ipcport); };
}
Getter paths()
{
    return [](const ImputeOpts& o) { return QVariant(QStringList{o.refFilePath, o.targetFilePath}); };
}

QString mustBeBool(const char* key)
{
    return QStringLiteral("Param %1 must be either \"true\" or \"false\".").arg(QLatin1String(key));
}

}  // namespace

// Parsing two paths alone leaves the defaults in place. Floats are compared as bit patterns, for
// instance 0x3F800000 for 1.0f. An ipcport of -1 is the value when none was given.
TEST(ImputeOpts, DefaultsAndFixedGettersInSlotOrder)
{
    ImputeOpts o;
    QString error;
    ASSERT_TRUE(parseArgs(&o, twoPaths, &error)) << error.toStdString();
    EXPECT_EQ(o.window(), 50000);
    EXPECT_EQ(o.overlap(), 3000);
    EXPECT_EQ(o.nthreads(), 4);
    EXPECT_EQ(o.nsamplingsperindividual(), 4);
    EXPECT_EQ(o.seed(), 12345);
    EXPECT_TRUE(o.lowmem());
    EXPECT_EQ(o.burninits(), 5);
    EXPECT_EQ(o.phase40its(), 5);
    EXPECT_EQ(o.niterations(), 5);
    EXPECT_EQ(o.dagLookAhead(), 500);
    EXPECT_EQ(bitsOf(o.singleDagScale()), 0x3F4CCCCDu);
    EXPECT_TRUE(o.impute());
    EXPECT_FALSE(o.gprobs());
    EXPECT_EQ(bitsOf(o.cluster()), 0x3BA3D70Au);
    EXPECT_EQ(bitsOf(o.ne()), 0x49742400u);
    EXPECT_EQ(bitsOf(o.err()), 0x38D1B717u);
    EXPECT_EQ(bitsOf(o.recombScale()), 0x3F800000u);
    EXPECT_EQ(bitsOf(o.ibsStep()), 0x3D8F5C29u);
    EXPECT_EQ(bitsOf(o.ibsMargin()), 0x3E051EB8u);
    EXPECT_FALSE(o.usepedigree());
    EXPECT_FALSE(o.keeptargmismatches());
    EXPECT_EQ(bitsOf(o.duoDagScale()), 0x3F800000u);
    EXPECT_EQ(bitsOf(o.trioDagScale()), 0x3F800000u);
    EXPECT_EQ(o.ipcport, -1);
    EXPECT_EQ(o.refFilePath, QStringLiteral("ref.vcf"));
    EXPECT_EQ(o.targetFilePath, QStringLiteral("targ.vcf"));
    EXPECT_TRUE(o.out.isEmpty());
    EXPECT_TRUE(o.ped.isEmpty());
}

TEST(ImputeOpts, EveryKeyWithItsTypeRulesAndErrors)
{
    // Rows with --window=100 also set --overlap=10, because the default overlap of 3000 must be
    // less than the window. --window without = sets nothing, so the default 50000 stays. -x with
    // one dash is a path, an empty argument is skipped, and a third path is ignored. A single path
    // is taken as the target; it is accepted when imputation is off, and the reference path stays
    // empty.
    const OptionCase cases[] = {
        // integer keys
        {withPaths({"--ipcport=4567"}), "", port(), 4567},
        {withPaths({"--ipcport=x"}), "Param ipcPort must be an integer.", {}, {}},
        {withPaths({"--window=100", "--overlap=10"}), "", intOf(&ImputeOpts::window), 100},
        {withPaths({"--WINDOW=100", "--overlap=10"}), "", intOf(&ImputeOpts::window), 100},
        {withPaths({"--window=1e3"}), "Param window must be an integer.", {}, {}},
        {withPaths({"--overlap=10"}), "", intOf(&ImputeOpts::overlap), 10},
        {withPaths({"--overlap=1.5"}), "Param overlap must be an integer.", {}, {}},
        {withPaths({"--nthreads=2"}), "", intOf(&ImputeOpts::nthreads), 2},
        {withPaths({"--nThreads=2"}), "", intOf(&ImputeOpts::nthreads), 2},
        {withPaths({"--nthreads="}), "Param nthreads must be an integer.", {}, {}},
        {withPaths({"--nSamplingsPerIndividual=7"}), "", intOf(&ImputeOpts::nsamplingsperindividual), 7},
        {withPaths({"--nsamplingsperindividual=0x10"}), "Param nsamplingsperindividual must be an integer.", {}, {}},
        {withPaths({"--burninits=0"}), "", intOf(&ImputeOpts::burninits), 0},
        {withPaths({"--burninits=a"}), "Param burninits must be an integer.", {}, {}},
        {withPaths({"--phase40its=3"}), "", intOf(&ImputeOpts::phase40its), 3},
        {withPaths({"--phase40its=3x"}), "Param phase40its must be an integer.", {}, {}},
        {withPaths({"--niterations=0"}), "", intOf(&ImputeOpts::niterations), 0},
        {withPaths({"--niterations=99999999999"}), "Param niterations must be an integer.", {}, {}},
        // float keys
        {withPaths({"--cluster=0.01"}), "", floatOf(&ImputeOpts::cluster), 0.01f},
        {withPaths({"--cluster=\"0.01\""}), "", floatOf(&ImputeOpts::cluster), 0.01f},
        {withPaths({"--cluster=0"}), "", floatOf(&ImputeOpts::cluster), 0.0f},
        {withPaths({"--cluster=0,01"}), "Param cluster must be a float.", {}, {}},
        {withPaths({"--ne=2e4"}), "", floatOf(&ImputeOpts::ne), 20000.0f},
        {withPaths({"--ne=many"}), "Param ne must be a float.", {}, {}},
        {withPaths({"--err=0.25"}), "", floatOf(&ImputeOpts::err), 0.25f},
        {withPaths({"--err=\""}), "Param err must be a float.", {}, {}},
        // boolean keys
        {withPaths({"--lowmem=FALSE"}), "", boolOf(&ImputeOpts::lowmem), false},
        {withPaths({"--lowmem=1"}), mustBeBool("lowmem"), {}, {}},
        {withPaths({"--impute=TRUE"}), "", boolOf(&ImputeOpts::impute), true},
        {withPaths({"--impute=yes"}), mustBeBool("impute"), {}, {}},
        {withPaths({"--gprobs=True"}), "", boolOf(&ImputeOpts::gprobs), true},
        {withPaths({"--gprobs="}), mustBeBool("gprobs"), {}, {}},
        {withPaths({"--usepedigree=true"}), "", boolOf(&ImputeOpts::usepedigree), true},
        {withPaths({"--usepedigree=t"}), mustBeBool("usepedigree"), {}, {}},
        {withPaths({"--keeptargmismatches=\"true\""}), "", boolOf(&ImputeOpts::keeptargmismatches), true},
        {withPaths({"--keeptargmismatches=0"}), mustBeBool("keeptargmismatches"), {}, {}},
        // accepted and ignored
        {withPaths({"--out=o.txt", "--ped=p.ped"}), "", paths(), twoPaths},
        // unknown keys echo the key as written
        {withPaths({"--foo=1"}), "Bad parameter foo.", {}, {}},
        {withPaths({"--FooBar=1"}), "Bad parameter FooBar.", {}, {}},
        {withPaths({"--=1"}), "Bad parameter .", {}, {}},
        // later values win; the first error ends parsing
        {withPaths({"--window=10", "--window=20", "--overlap=1"}), "", intOf(&ImputeOpts::window), 20},
        {withPaths({"--foo=1", "-h"}), "Bad parameter foo.", {}, {}},
        {withPaths({"--window=x", "--foo=1"}), "Param window must be an integer.", {}, {}},
        // arguments that are no option
        {withPaths({"--window"}), "", intOf(&ImputeOpts::window), 50000},
        {{"-x", "targ.vcf"}, "", paths(), QStringList{"-x", "targ.vcf"}},
        {{"a", "b", "c"}, "", paths(), QStringList{"a", "b"}},
        {{"", "a", "b"}, "", paths(), QStringList{"a", "b"}},
        // paths
        {{}, "No refFilePath or targetFilePath specified.", {}, {}},
        {{"--impute=false"}, "No refFilePath or targetFilePath specified.", {}, {}},
        {{"targ.vcf"}, "Need both reference and target to impute.", {}, {}},
        {{"targ.vcf", "--impute=false"}, "", paths(), QStringList{"", "targ.vcf"}},
    };
    for (const OptionCase& c : cases) {
        // Names the row in failure output, as all rows share the same assertions.
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        ImputeOpts o;
        QString error;
        const bool ok = parseArgs(&o, c.args, &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ok, c.error.isEmpty());
        if (ok && c.get) {
            EXPECT_EQ(c.get(o), c.expected);
        }
    }
}

// Range rules look at the values left after the last argument: --window=0 followed by --window=10
// passes, whereas a value of the wrong type ends parsing at once.
TEST(ImputeOpts, RejectsValuesTheEngineCannotRunWith)
{
    // Limits are probed on both sides: with the default overlap of 3000, a window of 3000 fails
    // and 3001 passes. nan is refused for cluster although it does not compare as less than 0, so
    // a bare test for negative values would not do. err excludes both 0 and 1, while cluster may
    // be 0 and ne may not.
    const OptionCase cases[] = {
        {{"--window=0"}, "Param window must be a positive integer.", {}, {}},
        {{"--window=-5"}, "Param window must be a positive integer.", {}, {}},
        {{"--window=3000"}, "Param overlap must be a non-negative integer less than window.", {}, {}},
        {{"--overlap=-1"}, "Param overlap must be a non-negative integer less than window.", {}, {}},
        {{"--overlap=0"}, "", intOf(&ImputeOpts::overlap), 0},
        {{"--window=3001"}, "", intOf(&ImputeOpts::window), 3001},
        {{"--nthreads=0"}, "Param nthreads must be a positive integer.", {}, {}},
        {{"--nsamplingsperindividual=0"}, "Param nsamplingsperindividual must be a positive integer.", {}, {}},
        {{"--burninits=-1"}, "Param burninits must be a non-negative integer.", {}, {}},
        {{"--phase40its=-1"}, "Param phase40its must be a non-negative integer.", {}, {}},
        {{"--niterations=-1"}, "Param niterations must be a non-negative integer.", {}, {}},
        {{"--cluster=-0.001"}, "Param cluster must be a non-negative float.", {}, {}},
        {{"--cluster=nan"}, "Param cluster must be a non-negative float.", {}, {}},
        {{"--ne=0"}, "Param ne must be a positive float.", {}, {}},
        {{"--ne=-10"}, "Param ne must be a positive float.", {}, {}},
        {{"--err=0"}, "Param err must be a float greater than 0 and less than 1.", {}, {}},
        {{"--err=1"}, "Param err must be a float greater than 0 and less than 1.", {}, {}},
        {{"--err=-0.5"}, "Param err must be a float greater than 0 and less than 1.", {}, {}},
        {{"--err=0.999"}, "", floatOf(&ImputeOpts::err), 0.999f},
        {{"--ipcport=65536"}, "Param ipcPort must be a port number no greater than 65535.", {}, {}},
        {{"--ipcport=65535"}, "", port(), 65535},
        {{"--ipcport=-7"}, "", port(), -7},  // main reports the missing port
        // only the final value counts
        {{"--window=0", "--window=10", "--overlap=5"}, "", intOf(&ImputeOpts::window), 10},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        ImputeOpts o;
        QString error;
        const bool ok = parseArgs(&o, withPaths(c.args), &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(ok, c.error.isEmpty());
        if (ok && c.get) {
            EXPECT_EQ(c.get(o), c.expected);
        }
    }
}

// Paths with TAB, CR or LF are refused, because such a character would break up line-based text:
// the second bad path would otherwise start a line of its own with READ_RECORDS. The three calls
// in the loop put the bad path in the reference slot, in the target slot and as the lone target.
TEST(ImputeOpts, LineBreakCharactersCannotReachControlLines)
{
    const QString pathError = QStringLiteral("Panel paths must not contain TAB, CR or LF characters.");
    const QStringList badPaths{"a\tb.vcf", "a\nREAD_RECORDS\tx", "a\rb.vcf"};
    for (const QString& bad : badPaths) {
        SCOPED_TRACE(bad.toStdString());
        ImputeOpts o;
        QString error;
        EXPECT_FALSE(parseArgs(&o, {bad, "targ.vcf"}, &error));
        EXPECT_EQ(error, pathError);
        EXPECT_FALSE(parseArgs(&o, {"ref.vcf", bad}, &error));
        EXPECT_EQ(error, pathError);
        EXPECT_FALSE(parseArgs(&o, {bad, "--impute=false"}, &error));
        EXPECT_EQ(error, pathError);
    }
    // A third path is ignored, so it cannot harm.
    ImputeOpts o;
    QString error;
    EXPECT_TRUE(parseArgs(&o, {"r", "t", "x\ny"}, &error));

    // The error text echoes the key, so its control characters are turned into spaces: a, b, c and
    // d separated by TAB, CR and LF come out as "a b c d".
    EXPECT_FALSE(parseArgs(&o, withPaths({"--a\tb\rc\nd=1"}), &error));
    EXPECT_EQ(error, QStringLiteral("Bad parameter a b c d."));
}

// Help returns false without touching error, which lets a caller tell it from a failure. -h stops
// parsing before the unknown --foo=1 is reached; in the reverse order the key table expects "Bad
// parameter foo."
TEST(ImputeOpts, HelpStopsParsingAndLeavesErrorUnchanged)
{
    ImputeOpts o;
    QString error = QStringLiteral("untouched");
    // Capturing lasts until GetCapturedStdout, which also hands over the text, so both help calls
    // must stand between the two.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(parseArgs(&o, {"-h", "--foo=1"}, &error));
    EXPECT_FALSE(parseArgs(&o, withPaths({"--help"}), &error));
    const std::string usage = testing::internal::GetCapturedStdout();
    EXPECT_EQ(error, QStringLiteral("untouched"));
    EXPECT_NE(usage.find("Usage: "), std::string::npos);
    // Case matters for the help switches; "-H" is a path.
    EXPECT_TRUE(parseArgs(&o, {"-H", "t", "--impute=false"}, &error));
}
