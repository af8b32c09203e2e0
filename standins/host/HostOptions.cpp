/*
 * Turns the command line into checked settings for the host and an argument list for the worker.
 * Each argument is read by itself first, and worker options are stored in a normal form as they
 * pass; what depends on several options together is judged only after all have been read without a
 * mistake. The warnings and the worker's arguments rest on the impute setting that this last step
 * settles, so they are to be asked for after a successful parse. Open-file limits are part of the
 * checks, both for the host itself and for the number of worker threads.
 */
#include "standins/host/HostOptions.h"

#include <QFileInfo>

#include <cmath>
#include <fcntl.h>
#include <sys/resource.h>

// Spelled in lower case, because a key is lowered before it is looked up here. A key in this list
// is passed on to the worker; one in the host's list is not.
static const QStringList workerKeys = {
    "window", "overlap", "nthreads", "nsamplingsperindividual", "lowmem", "burninits",
    "phase40its", "niterations", "impute", "cluster", "ne", "err", "gprobs", "keeptargmismatches"};
static const QStringList hostKeys = {"target", "reference", "pedigree", "out", "worker", "summary"};

// Takes off one pair of quotes, so "4" in quotes reads as 4. A lone quote mark has no partner and
// counts as empty, which the checks of numbers and booleans then refuse.
static QString unquoted(const QString& value)
{
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        return value.mid(1, value.size() - 2);
    return value == "\"" ? QString() : value;
}

// Letter case and one pair of quotes do not matter. On a mistake the result keeps its former value
// and only the error is set.
static bool parseBool(const QString& key, const QString& value, bool* result, QString* error)
{
    const QString text = unquoted(value).toLower();
    if (text != "true" && text != "false") {
        *error = QString("--%1 must be true or false").arg(key);
        return false;
    }
    *result = text == "true";
    return true;
}

static QString tooManyOpenFiles(int threads);

// The values the worker accepts, checked here so that a mistake is told in
// the host's words before anything is read. The upper bounds are the host's:
// each of these options scales the worker's time or memory, and no real run
// comes near them.
namespace {
struct NumberRule
{
    const char* key;
    bool whole;
    double least;    // the smallest value allowed (or, with above, exceeded)
    bool above;      // the value must be greater than least
    double most;     // 0: no upper bound but the type's; -1: HostOptions::maxThreads()
    bool below;      // the value must be less than most
    const char* wording;
};

// The row for overlap sets no upper bound, since its real bound is the window, which may come
// later on the command line; checkWhole compares the two. The %1 in the wording of nthreads is
// filled in when the message is made, as the limit can differ between runs.
const NumberRule numberRules[] = {
    {"window", true, 1, false, 10000000, false, "a whole number from 1 to 10000000"},
    {"overlap", true, 0, false, 0, false, "a whole number of 0 or more, less than --window"},
    {"nthreads", true, 1, false, -1, false, "a whole number from 1 to %1"},
    {"nsamplingsperindividual", true, 1, false, 100, false, "a whole number from 1 to 100"},
    {"burninits", true, 0, false, 100, false, "a whole number from 0 to 100"},
    {"phase40its", true, 0, false, 100, false, "a whole number from 0 to 100"},
    {"niterations", true, 0, false, 100, false, "a whole number from 0 to 100"},
    {"cluster", false, 0, false, 0, false, "a finite number of 0 or more"},
    {"ne", false, 0, true, 0, false, "a finite number greater than 0"},
    {"err", false, 0, true, 1, true, "a number greater than 0 and less than 1"},
};

// A null answer means the key has no numeric range, as for impute or gprobs, whose values are read
// as booleans instead.
const NumberRule* numberRule(const QString& key)
{
    for (const NumberRule& rule : numberRules)
        if (key == rule.key)
            return &rule;
    return nullptr;
}

// Read as the worker reads it (QString::toInt in base 10, toFloat); a number
// is first read as a double, so that inf, nan and what a float cannot hold
// (1e-50 would become 0) are told as such.
bool checkNumber(const NumberRule& rule, const QString& value, double* number, QString* error)
{
    // The bare text is what gets tested, but the message quotes the value as it was typed.
    const QString text = unquoted(value);
    bool ok = false;
    double n = 0;
    if (rule.whole) {
        n = double(text.toInt(&ok));
    } else {
        n = text.toDouble(&ok);
        bool fits = false;
        const float asFloat = text.toFloat(&fits);
        // Both readings must succeed: 1e39 is a finite double but too large for a float, so it is
        // refused. A true 0 is let through here and left to the range test.
        ok = ok && std::isfinite(n) && fits && (n == 0 || asFloat != 0);
    }
    const bool bounded = rule.most != 0;
    const double most = rule.most < 0 ? HostOptions::maxThreads() : rule.most;
    // Comparisons written so that a NaN fails them.
    ok = ok && (rule.above ? n > rule.least : n >= rule.least)
        && (!bounded || (rule.below ? n < most : n <= most));
    // A whole number from 1 to 1024 can fail here only because of the open-file limit, so the
    // message names that limit. With a limit of 64 at most 48 threads fit: 50 is answered with the
    // limit, 2000 with the plain range. Text that is no number leaves n at 0 and gets the range
    // too.
    if (!ok && rule.most < 0 && n >= 1 && n <= 1024 && std::floor(n) == n) {
        *error = tooManyOpenFiles(int(n));
        return false;
    }
    if (!ok) {
        QString wording = rule.wording;
        if (rule.most < 0)
            wording = wording.arg(HostOptions::maxThreads());
        *error = QString("--%1 must be %2, not \"%3\"").arg(rule.key, wording, value);
        return false;
    }
    *number = n;
    return true;
}
} // namespace

// The bounds and defaults are plain text here, so a change to the number rules needs the same
// change in this text. An option the user leaves out is not sent to the worker, except impute,
// which workerArguments adds.
QString HostOptions::usage(const QString& program)
{
    return QString(
               "Usage: %1 --target=T.vcf.gz [--reference=R.vcf.gz] [--pedigree=P.fam] --out=OUT.vcf.gz\n"
               "          [worker options] [--quiet] [--strict] [--summary=FILE.json] [--worker=PATH]\n"
               "\n"
               "Phases the target panel and, with a reference panel, imputes the reference markers.\n"
               "Inputs are VCF or BCF files (plain or bgzipped); the output type follows the name\n"
               "(.vcf, .vcf.gz or .bcf). The pedigree is PLINK .fam/.ped text (family, individual,\n"
               "father, mother, ...; 0 for a missing parent).\n"
               "\n"
               "No genetic map is read (there is no --map): phasing takes its distances from the\n"
               "haplotype graph it builds, imputation from the base-pair positions.\n"
               "\n"
               "Worker options (passed on as given; defaults shown):\n"
               "  --window=50000       markers per window (at most 10000000)\n"
               "  --overlap=3000       markers shared by neighbouring windows\n"
               "  --nthreads=4         worker threads (at most 1024, fewer under a low open-file limit)\n"
               "  --nsamplingsperindividual=4  haplotype pairs sampled per sample and iteration (at most 100)\n"
               "  --lowmem=true        hold few of the samplers' levels, recompute the rest (same calls, less memory)\n"
               "  --burninits=5        burn-in iterations (at most 100, as for the next two)\n"
               "  --phase40its=5       phasing iterations before the first consensus\n"
               "  --niterations=5      phasing iterations after it (0: stop at the first consensus)\n"
               "  --impute=true        impute the reference markers (default false without --reference)\n"
               "  --cluster=0.005      imputation: target markers within this many megabases form one step\n"
               "  --ne=1000000.0       effective population size; scales the switch rate with distance\n"
               "  --err=0.0001         allele error rate per marker\n"
               "  --gprobs=false       write each call's probability (FORMAT/CGP) and each marker's INFO/AR2\n"
               "                       and INFO/DR2 (imputing runs only); without it none of them is written\n"
               "  --keeptargmismatches=false  write target records without a matching reference marker unchanged\n"
               "\n"
               "  --quiet            no progress display (the report at the end is still printed)\n"
               "  --strict           fail (status 1) when markers or target records are lost\n"
               "  --summary=FILE     write a JSON summary of the run to FILE\n"
               "  --worker=PATH      the imputeworker program; without it imputehost runs the\n"
               "                     imputeworker beside itself, else the one of its build tree,\n"
               "                     else imputeworker found on PATH\n")
        .arg(program);
}

bool HostOptions::parse(const QStringList& arguments, QString* error)
{
    // Read on past a mistake, so that the run's files (its summary) are
    // known also when it fails; the first mistake is the one told.
    QString first;
    // Asked first, so that a shortage of descriptors is told ahead of any mistake in the options.
    // Reading starts at 1 because argument 0 is the program.
    hostHasRoom(&first);
    for (int i = 1; i < arguments.size(); ++i) {
        QString mistake;
        if (parseArgument(arguments, &i, &mistake))
            continue;
        // Help ends the parse with false and an untouched error; the help flag is what tells the
        // caller the difference from a mistake.
        if (help && first.isEmpty())
            return false;
        // After a mistake a request for help is dropped, so that the mistake is told: --bogus=1
        // --help reports the unknown option.
        help = false;
        if (first.isEmpty())
            first = mistake;
    }
    if (!first.isEmpty()) {
        *error = first;
        return false;
    }
    // Reached only when each argument was read well, so a missing target is not reported on top of
    // a mistyped option.
    return checkWhole(error);
}

// Reads one option and moves the index on when its value is a separate argument, so the loop in
// parse does not read that value again. False with an empty error means help was asked for.
bool HostOptions::parseArgument(const QStringList& arguments, int* index, QString* error)
{
    int& i = *index;
    const QString arg = arguments.at(i);
    if (arg == "-h" || arg == "--help") {
        help = true;
        return false;
    }
    if (arg == "-q" || arg == "--quiet") {
        quiet = true;
        return true;
    }
    if (arg == "--strict") {
        strict = true;
        return true;
    }
    // Without this test --quiet=true would go on to the key lookup and be called an unknown
    // option, though the flag exists.
    for (const char* flag : {"--help", "--quiet", "--strict"}) {
        if (arg.startsWith(QString(flag) + "=")) {
            *error = QString("%1 takes no value").arg(flag);
            return false;
        }
    }
    if (!arg.startsWith("--")) {
        *error = QString("unexpected argument %1 (inputs are given with --target and --reference)").arg(arg);
        return false;
    }
    const int eq = arg.indexOf('=');
    // The name lies between the dashes and the first equals sign: in --window=500 that sign is at
    // 8, so six characters are taken. Without one, -1 takes the rest. Messages use the name as
    // typed, lookups the lowered key.
    const QString written = arg.mid(2, eq < 0 ? -1 : eq - 2);
    const QString key = written.toLower();
    QString value;
    if (eq >= 0) {
        // Only the first equals sign splits, so --out=a=b.vcf names the file a=b.vcf.
        value = arg.mid(eq + 1);
    } else if (!hostKeys.contains(key) && !workerKeys.contains(key)) {
        *error = QString("unknown option --%1").arg(written);
        // Refused before the next argument is taken as its value, so that argument is still read
        // in its own right.
        return false;
    } else if (i + 1 < arguments.size()) {
        value = arguments.at(++i);
    } else {
        *error = QString("option --%1 needs a value").arg(written);
        return false;
    }
    if (key == "target") {
        target = value;
    } else if (key == "reference") {
        reference = value;
    } else if (key == "pedigree") {
        pedigree = value;
    } else if (key == "out") {
        out = value;
    } else if (key == "worker") {
        worker = value;
    } else if (key == "summary") {
        summary = value;
    } else if (workerKeys.contains(key)) {
        // In this chain a valid gprobs or keeptargmismatches makes its own condition false and
        // falls through the later branches, which do not match it. So each accepted worker option
        // ends at the append below, and a refused one returns before it.
        if (key == "impute") {
            if (!parseBool(key, value, &impute, error))
                return false;
            // Keeps the typed choice: checkWhole then sets no default, and workerArguments adds no
            // second --impute.
            m_imputeGiven = true;
        } else if (key == "gprobs" && !parseBool(key, value, &gprobs, error)) {
            return false;
        } else if (key == "keeptargmismatches" && !parseBool(key, value, &keepTargetMismatches, error)) {
            return false;
        } else if (key == "lowmem") {
            // The host checks this value but has no use for it; only the worker is given it.
            bool ignored;
            if (!parseBool(key, value, &ignored, error))
                return false;
        } else if (const NumberRule* rule = numberRule(key)) {
            double number = 0;
            if (!checkNumber(*rule, value, &number, error))
                return false;
            // These two are kept because checkWhole compares them. The cast loses nothing, as both
            // were read as int.
            if (key == "overlap")
                overlap = int(number);
            else if (key == "window")
                window = int(number);
        }
        // Stored in one form whichever way it was typed: --Window 500 becomes --window=500. Quotes
        // in the value stay, and an option given twice is passed twice, in the order given.
        m_passed.append("--" + key + "=" + value);
    } else if (key == "usepedigree" || key == "ped") {
        *error = QString("--%1 is set by imputehost: give the pedigree with --pedigree=FILE").arg(written);
        return false;
    } else if (key == "ipcport") {
        *error = QString("--ipcport is chosen by imputehost");
        return false;
    } else {
        *error = QString("unknown option --%1").arg(written);
        return false;
    }
    return true;
}

// What the options say together, once each has been read.
bool HostOptions::checkWhole(QString* error)
{
    // Target and output are required; a reference and a pedigree are not.
    if (target.isEmpty()) {
        *error = QString("no target panel: give --target=FILE");
        return false;
    }
    if (out.isEmpty()) {
        *error = QString("no output file: give --out=FILE");
        return false;
    }
    // The worker is given the panels' full paths on lines of text.
    for (const QString* panel : {&target, &reference}) {
        // The full path is tested because a relative name can be harmless while its folder holds a
        // TAB. A reference that was not given stays empty instead of being resolved.
        const QString full = panel->isEmpty() ? QString() : QFileInfo(*panel).absoluteFilePath();
        if (full.contains('\t') || full.contains('\r') || full.contains('\n')) {
            *error = QString("the panel path %1 holds a TAB, CR or LF, which the worker cannot be given; rename "
                             "it or its folder")
                         .arg(full);
            return false;
        }
    }
    // Equal values are refused too: a window of 500 with an overlap of 500 would share all its
    // markers with its neighbour.
    if (overlap >= window) {
        *error = QString("--overlap must be less than --window (%1 is not less than %2)").arg(overlap).arg(window);
        return false;
    }
    // Without a typed choice, a run imputes exactly when it has a reference. This must come before
    // the next test, which can then fail only for an explicit --impute=true.
    if (!m_imputeGiven)
        impute = !reference.isEmpty();
    if (impute && reference.isEmpty()) {
        *error = QString("--impute=true needs a reference panel (--reference=FILE)");
        return false;
    }
    return true;
}

// Measured: the worker holds 9 descriptors of its own and one per thread (its
// event loop's wake-up), plus a socket per transfer in flight; beyond what the
// open-file limit leaves, it aborts on "Too many open files".
static const int workerDescriptors = 16;

// Takes the soft open-file limit less the worker's own descriptors, at most 1024: a limit of 256
// allows 240 threads. At 16 or less the result is 0, and then no thread count passes.
int HostOptions::maxThreads()
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    // Compared before subtracting, because rlim_t is unsigned and a limit below 16 would wrap
    // round to a huge number.
    const rlim_t room = limit.rlim_cur > rlim_t(workerDescriptors) ? limit.rlim_cur - workerDescriptors : 0;
    return int(qMin<rlim_t>(room, 1024));
}

// Measured: beyond the descriptors open when it reads its options, the host
// holds up to 21 at once (three inputs read from FIFOs through relays, the
// worker's start, the transfers in flight).
static const int hostDescriptors = 24;

bool HostOptions::hostHasRoom(QString* error)
{
    rlimit limit;
    // The count below makes one system call per possible descriptor, so it is done only for limits
    // up to 4096.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 4096)
        return true;
    // New descriptors take the lowest free numbers below the limit; one
    // inherited above it takes none of them.
    int open = 0;
    // F_GETFD fails on a number that is not open, which makes it a test that changes nothing.
    for (int fd = 0; fd < int(limit.rlim_cur); ++fd)
        if (fcntl(fd, F_GETFD) >= 0)
            ++open;
    // With a limit of 26 and 3 open, 23 are left and the run is refused; the message then suggests
    // 27, the 3 held plus the 24 needed.
    if (int(limit.rlim_cur) - open >= hostDescriptors)
        return true;
    *error = QString("too many open files: the open-file limit of %1 is too low for imputehost, which holds "
                     "%2 descriptors already and needs %3 more (raise it with ulimit -n %4)")
                 .arg(qulonglong(limit.rlim_cur))
                 .arg(open)
                 .arg(hostDescriptors)
                 .arg(open + hostDescriptors);
    return false;
}

static QString tooManyOpenFiles(int threads)
{
    rlimit limit;
    // A refused count from 1 to 1024 means that maxThreads has read a finite limit, so there is a
    // number to show here.
    getrlimit(RLIMIT_NOFILE, &limit);
    // For 50 threads under a limit of 64 it says that 66 are needed and offers --nthreads=48. The
    // offer is left out for a single thread, or when not even one would fit.
    return QString("too many open files: the open-file limit of %1 is too low for %2 worker %3 (it needs "
                   "%4; raise it with ulimit -n%5)")
        .arg(qulonglong(limit.rlim_cur))
        .arg(threads)
        .arg(threads == 1 ? "thread" : "threads")
        .arg(workerDescriptors + threads)
        .arg(threads > 1 && HostOptions::maxThreads() >= 1
                 ? QString(" or give --nthreads=%1").arg(HostOptions::maxThreads())
                 : QString());
}

// Tells which accepted options have no effect because the run does not impute. These options are
// still in the worker's arguments; the list only informs the user.
QStringList HostOptions::ignoredOptions() const
{
    QStringList warnings;
    if (impute)
        return warnings;
    // Tells a run that cannot impute from one where imputation was switched off, so that the
    // warning names the real cause.
    const QString why = reference.isEmpty() ? "this run has no reference panel" : "this run has --impute=false";
    if (gprobs)
        warnings.append(QString("--gprobs=true was ignored: it applies to imputation, and %1 (no AR2, DR2 "
                                "or CGP is written)")
                            .arg(why));
    if (keepTargetMismatches)
        warnings.append(QString("--keeptargmismatches=true was ignored: it applies to imputation, and %1")
                            .arg(why));
    return warnings;
}

// Options come first, then the panel paths, which carry no option name: the reference, if there is
// one, goes before the target, so their order matters.
QStringList HostOptions::workerArguments() const
{
    QStringList args = m_passed;
    // The default chosen by checkWhole is spelled out, so the worker does not fall back on a
    // default of its own.
    if (!m_imputeGiven)
        args.append(impute ? "--impute=true" : "--impute=false");
    // Only the switch is passed; the path of the pedigree file is not among these arguments.
    if (usePedigree())
        args.append("--usepedigree=true");
    if (!reference.isEmpty())
        args.append(QFileInfo(reference).absoluteFilePath());
    // Absolute paths keep their meaning whatever folder the worker runs in.
    args.append(QFileInfo(target).absoluteFilePath());
    return args;
}
