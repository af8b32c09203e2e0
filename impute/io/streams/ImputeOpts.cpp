/*
 * Turns the command line into a checked set of run options. parse resets everything to the
 * defaults, sends each --key=value to setOption, collects bare arguments as panel paths, and then
 * has checkPaths and checkRanges accept or refuse the result. A refusal returns false with a
 * message in error, while a help request also returns false but leaves error as it was. The
 * getters hand out the parsed values along with some constants that no option can change.
 */
#include "impute/io/streams/ImputeOpts.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// The control channel is line based: a TAB, CR or LF inside a field would
// let outside text start a line of its own.
bool hasLineBreakChars(const QString& text)
{
    return text.contains(QLatin1Char('\t')) || text.contains(QLatin1Char('\r'))
           || text.contains(QLatin1Char('\n'));
}

// Replaces characters one for one, so the length is kept and a TAB between two words becomes a
// space. setOption uses it to quote an unknown key in its message, since that key is outside text.
QString withoutLineBreakChars(QString text)
{
    for (QChar& c : text) {
        if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

// The field is written only after a successful parse, so a bad value leaves the earlier one in
// place. Base 10 is fixed: 0x10, 1.5 and numbers too large for an int are all refused.
bool setInt(const QString& value, int* field, const char* name, QString* error)
{
    bool ok = false;
    const int parsed = value.toInt(&ok, 10);
    if (!ok) {
        *error = QStringLiteral("Param %1 must be an integer.").arg(QLatin1String(name));
        return false;
    }
    *field = parsed;
    return true;
}

// Works like setInt, but toFloat also accepts the word nan, which is why the range checks have to
// cope with it.
bool setFloat(const QString& value, float* field, const char* name, QString* error)
{
    bool ok = false;
    const float parsed = value.toFloat(&ok);
    if (!ok) {
        *error = QStringLiteral("Param %1 must be a float.").arg(QLatin1String(name));
        return false;
    }
    *field = parsed;
    return true;
}

// Case does not matter, so TRUE passes, but 1, 0, yes and no are refused.
bool setBool(const QString& value, bool* field, const char* name, QString* error)
{
    const QString word = value.toLower();
    if (word == QLatin1String("true")) {
        *field = true;
        return true;
    }
    if (word == QLatin1String("false")) {
        *field = false;
        return true;
    }
    *error = QStringLiteral("Param %1 must be either \"true\" or \"false\".").arg(QLatin1String(name));
    return false;
}

// Returns false so that a check can store its message and leave in a single statement.
bool fail(QString* error, const char* text)
{
    *error = QString::fromLatin1(text);
    return false;
}

}  // namespace

ImputeOpts::ImputeOpts()
{
    setDefaults();
}

// parse calls this first, so nothing survives from an earlier parse. printUsage spells out many of
// these values by hand, so a default changed here must be changed there too.
void ImputeOpts::setDefaults()
{
    out.clear();
    ped.clear();
    refFilePath.clear();
    targetFilePath.clear();
    // A negative port passes checkRanges, which sets only an upper limit, so this default is
    // accepted.
    ipcport = -1;
    m_window = 50000;
    m_overlap = 3000;
    m_nthreads = 4;
    m_nsamplingsperindividual = 4;
    m_lowmem = true;
    m_burninits = 5;
    m_phase40its = 5;
    m_niterations = 5;
    m_impute = true;
    m_cluster = 0.005f;
    m_ne = 1000000.0f;
    m_err = 0.0001f;
    m_gprobs = false;
    m_usepedigree = false;
    m_keeptargmismatches = false;
}

bool ImputeOpts::parse(QStringList arguments, QString* error)
{
    QString unused;
    // Callers may pass null; pointing error at a local string lets the helpers write to it without
    // testing.
    if (!error)
        error = &unused;
    setDefaults();
    // The first argument is dropped as the program name; kept, it would be taken for a panel path.
    if (!arguments.isEmpty())
        arguments.removeFirst();

    for (const QString& argument : qAsConst(arguments)) {
        // Tested before the bare arguments, because -h has a single dash and would otherwise end
        // up as a path.
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help")) {
            printUsage(stdout);
            return false;
        }
        if (argument.startsWith(QLatin1String("--"))) {
            // The first equals sign splits key from value, so --out=a=b gives key out and value
            // a=b. A double-dash word without one is skipped and never becomes a path.
            const int equals = argument.indexOf(QLatin1Char('='), 2);
            if (equals < 0)
                continue;
            QString value = argument.mid(equals + 1);
            // One pair of enclosing quotes is removed. A lone quote character both starts and ends
            // with a quote, so the size test turns it into an empty value.
            if (value.startsWith(QLatin1Char('"')) && value.endsWith(QLatin1Char('"')))
                value = value.size() < 2 ? QString() : value.mid(1, value.size() - 2);
            if (!setOption(argument.mid(2, equals - 2), value, error))
                return false;
            continue;
        }
        // The first bare argument goes to the reference and the second to the target; further ones
        // are ignored. A single one lands in the reference for now, and checkPaths moves it.
        if (refFilePath.isEmpty())
            refFilePath = argument;
        else if (targetFilePath.isEmpty())
            targetFilePath = argument;
    }

    // The paths are checked first, and a failure there skips the ranges, so error holds one
    // message.
    return checkPaths(error) && checkRanges(error);
}

// Keys are matched in lower case, so --nThreads and --nthreads are the same option. When an option
// is repeated, the last value wins, as each call overwrites the field.
bool ImputeOpts::setOption(const QString& writtenKey, const QString& value, QString* error)
{
    const QString key = writtenKey.toLower();
    if (key == QLatin1String("out")) {
        out = value;
        return true;
    }
    if (key == QLatin1String("ped")) {
        ped = value;
        return true;
    }
    if (key == QLatin1String("ipcport"))
        return setInt(value, &ipcport, "ipcPort", error);
    if (key == QLatin1String("window"))
        return setInt(value, &m_window, "window", error);
    if (key == QLatin1String("overlap"))
        return setInt(value, &m_overlap, "overlap", error);
    if (key == QLatin1String("nthreads"))
        return setInt(value, &m_nthreads, "nthreads", error);
    if (key == QLatin1String("nsamplingsperindividual"))
        return setInt(value, &m_nsamplingsperindividual, "nsamplingsperindividual", error);
    if (key == QLatin1String("lowmem"))
        return setBool(value, &m_lowmem, "lowmem", error);
    if (key == QLatin1String("burninits"))
        return setInt(value, &m_burninits, "burninits", error);
    if (key == QLatin1String("phase40its"))
        return setInt(value, &m_phase40its, "phase40its", error);
    if (key == QLatin1String("niterations"))
        return setInt(value, &m_niterations, "niterations", error);
    if (key == QLatin1String("impute"))
        return setBool(value, &m_impute, "impute", error);
    if (key == QLatin1String("cluster"))
        return setFloat(value, &m_cluster, "cluster", error);
    if (key == QLatin1String("ne"))
        return setFloat(value, &m_ne, "ne", error);
    if (key == QLatin1String("err"))
        return setFloat(value, &m_err, "err", error);
    if (key == QLatin1String("gprobs"))
        return setBool(value, &m_gprobs, "gprobs", error);
    if (key == QLatin1String("usepedigree"))
        return setBool(value, &m_usepedigree, "usepedigree", error);
    if (key == QLatin1String("keeptargmismatches"))
        return setBool(value, &m_keeptargmismatches, "keeptargmismatches", error);

    *error = QStringLiteral("Bad parameter %1.").arg(withoutLineBreakChars(writtenKey));
    return false;
}

bool ImputeOpts::checkPaths(QString* error)
{
    if (refFilePath.isEmpty() && targetFilePath.isEmpty())
        return fail(error, "No refFilePath or targetFilePath specified.");
    // A single path is the target, not the reference, so it is moved over. As impute defaults to
    // true, a run with one panel is refused unless --impute=false is given.
    if (targetFilePath.isEmpty()) {
        targetFilePath = refFilePath;
        refFilePath.clear();
        if (m_impute)
            return fail(error, "Need both reference and target to impute.");
    }
    // Panel paths travel in control lines to the host.
    if (hasLineBreakChars(refFilePath) || hasLineBreakChars(targetFilePath))
        return fail(error, "Panel paths must not contain TAB, CR or LF characters.");
    return true;
}

// Values the engine cannot work with (it would crash or never finish).
// Comparisons are written so that a NaN fails them.
bool ImputeOpts::checkRanges(QString* error) const
{
    if (ipcport > 65535)
        return fail(error, "Param ipcPort must be a port number no greater than 65535.");
    if (m_window <= 0)
        return fail(error, "Param window must be a positive integer.");
    // The limit depends on the window in use: --window=3000 alone fails, because the default
    // overlap of 3000 is not less than it.
    if (m_overlap < 0 || m_overlap >= m_window)
        return fail(error, "Param overlap must be a non-negative integer less than window.");
    if (m_nthreads < 1)
        return fail(error, "Param nthreads must be a positive integer.");
    if (m_nsamplingsperindividual < 1)
        return fail(error, "Param nsamplingsperindividual must be a positive integer.");
    // The three iteration counts may be zero, unlike the thread and sampling counts above.
    if (m_burninits < 0)
        return fail(error, "Param burninits must be a non-negative integer.");
    if (m_phase40its < 0)
        return fail(error, "Param phase40its must be a non-negative integer.");
    if (m_niterations < 0)
        return fail(error, "Param niterations must be a non-negative integer.");
    if (!(m_cluster >= 0.0f))
        return fail(error, "Param cluster must be a non-negative float.");
    if (!(m_ne > 0.0f))
        return fail(error, "Param ne must be a positive float.");
    // Both ends are excluded: 0 and 1 are refused, while the default 0.0001 passes.
    if (!(m_err > 0.0f && m_err < 1.0f))
        return fail(error, "Param err must be a float greater than 0 and less than 1.");
    return true;
}

int ImputeOpts::window() const { return m_window; }
int ImputeOpts::overlap() const { return m_overlap; }
int ImputeOpts::nthreads() const { return m_nthreads; }
int ImputeOpts::nsamplingsperindividual() const { return m_nsamplingsperindividual; }
// No option reaches this value, so the seed is the same in every run.
int ImputeOpts::seed() const { return 12345; }
bool ImputeOpts::lowmem() const { return m_lowmem; }
int ImputeOpts::burninits() const { return m_burninits; }
int ImputeOpts::phase40its() const { return m_phase40its; }
int ImputeOpts::niterations() const { return m_niterations; }
// Fixed as well, like the scale, step and margin getters below that return a literal.
int ImputeOpts::dagLookAhead() const { return 500; }
float ImputeOpts::singleDagScale() const { return 0.8f; }
bool ImputeOpts::impute() const { return m_impute; }
bool ImputeOpts::gprobs() const { return m_gprobs; }
float ImputeOpts::cluster() const { return m_cluster; }
float ImputeOpts::ne() const { return m_ne; }
float ImputeOpts::err() const { return m_err; }
float ImputeOpts::recombScale() const { return 1.0f; }
float ImputeOpts::ibsStep() const { return 0.07f; }
float ImputeOpts::ibsMargin() const { return 0.13f; }
bool ImputeOpts::usepedigree() const { return m_usepedigree; }
bool ImputeOpts::keeptargmismatches() const { return m_keeptargmismatches; }
float ImputeOpts::duoDagScale() const { return 1.0f; }
float ImputeOpts::trioDagScale() const { return 1.0f; }

void printUsage(FILE* stream)
{
    // The list is empty when no application object exists, so first() may be called only after the
    // test below.
    const QStringList arguments = QCoreApplication::arguments();
    const QString program = arguments.isEmpty() ? QString() : arguments.first();
    QTextStream text(stream, QIODevice::WriteOnly);
    text << "\n"
         << "Usage: " << program << " [params] refpanel.vcf targetpanel.vcf\n"
         << "         or\n"
         << "       " << program << " [params] targetpanel.vcf\n\n"
         << "Params:\n"
         << "  --out=file_name       Sends output to file (default: stdout)\n"
         << "  --ped=pedFileName\n"
         << "  --window=50000\n"
         << "  --overlap=3000\n"
         << "  --nThreads=4\n"
         << "  --nSamplingsPerIndividual=4\n"
         << "  --lowmem=true\n"
         << "  --burninits=5\n"
         << "  --phase40its=5\n"
         << "  --niterations=5\n"
         << "  --impute=true\n"
         << "  --cluster=0.005\n"
         << "  --ne=1000000.0\n"
         << "  --err=0.0001\n"
         << "  --gprobs=false\n"
         << "  --usepedigree=false\n"
         << "  --keeptargmismatches=false\n"
         << "\n";
    // Pushes the buffered text out to the stream before returning.
    text.flush();
}
