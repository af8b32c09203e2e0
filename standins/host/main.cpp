#include "standins/host/FilePaths.h"
#include "standins/host/HostOptions.h"
#include "standins/host/InterruptWatch.h"
#include "standins/host/MarkerAccount.h"
#include "standins/host/Pedigree.h"
#include "standins/host/ProgressDisplay.h"
#include "standins/host/RunFiles.h"
#include "standins/host/RunSummary.h"
#include "standins/host/StandardStreams.h"
#include "standins/host/VariantPanel.h"
#include "standins/host/VcfOutput.h"
#include "standins/host/WorkerSession.h"

#include "impute/io/host/PathBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>
#include <QStandardPaths>

#include <htslib/hts_log.h>
#include <htslib/vcf.h>

#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace {

QString findWorker(const QString& given)
{
    if (!given.isEmpty())
        return given;
    const QString beside = QDir(QCoreApplication::applicationDirPath()).filePath("imputeworker");
    if (QFileInfo(beside).isExecutable())
        return beside;
#ifdef IMPUTEWORKER_BUILD_PATH
    if (QFileInfo(IMPUTEWORKER_BUILD_PATH).isExecutable())
        return IMPUTEWORKER_BUILD_PATH;
#endif
    return "imputeworker";
}

// The file findWorker's program is run from: a bare name is looked up on PATH.
QString workerFile(const QString& given)
{
    const QString program = findWorker(given);
    return program.contains('/') ? program : QStandardPaths::findExecutable(program);
}

// What the panels read showed, a line per finding.
QStringList panelWarnings(const VariantPanel& target, const VariantPanel* reference)
{
    QStringList warnings;
    for (const VariantPanel* panel : {&target, reference}) {
        if (!panel)
            continue;
        if (!panel->undeclaredWarning().isEmpty())
            warnings.append(panel->undeclaredWarning());
        if (panel->duplicatesSkipped() > 0)
            warnings.append(QString("%1: %2 the CHROM, POS, REF and ALT of a record before; only the first "
                                    "was used")
                                .arg(panel->path(),
                                     panel->duplicatesSkipped() == 1
                                         ? QString("1 record repeats")
                                         : QString("%1 records repeat").arg(panel->duplicatesSkipped())));
    }
    if (target.recordsRead() == 0)
        warnings.append(QString("the target panel %1 has no records").arg(target.path()));
    else if (!target.anyCallRead())
        warnings.append(QString("every genotype of the target panel %1 is missing; the calls written rest on "
                                "no target data")
                            .arg(target.path()));
    return warnings;
}

enum class Outcome { Ok, Failed, Interrupted };

// How the run ended, the last keys of its summary.
void settleSummary(RunSummary* summary, Outcome outcome, const QString& error, const QElapsedTimer& timer)
{
    const bool warned = !summary->value("warnings").toArray().isEmpty();
    summary->set("status", outcome == Outcome::Interrupted ? "interrupted"
                           : outcome == Outcome::Failed    ? "failed"
                           : warned                        ? "warning"
                                                           : "ok");
    summary->set("exitStatus", outcome == Outcome::Interrupted ? 128 + InterruptWatch::received()
                               : outcome == Outcome::Failed    ? 1
                                                               : 0);
    summary->set("error", outcome == Outcome::Ok ? QString() : error);
    summary->set("seconds", timer.elapsed() / 1000.0);
}

Outcome interruption(QString* error)
{
    *error = QString("interrupted by %1").arg(InterruptWatch::signalName(InterruptWatch::received()));
    return Outcome::Interrupted;
}

Outcome run(const HostOptions& options, InterruptWatch* interrupts, RunSummary* summary, const QElapsedTimer& timer,
            QString* error)
{
    // Opening a FIFO blocks until a writer comes; a signal is taken up there
    // only when it arrives during the wait.
    if (InterruptWatch::received())
        return interruption(error);
    VariantPanel target(options.target, VariantPanel::Target);
    if (!target.open(error))
        return Outcome::Failed;
    std::unique_ptr<VariantPanel> reference;
    if (!options.reference.isEmpty()) {
        reference = std::make_unique<VariantPanel>(options.reference, VariantPanel::Reference);
        if (!reference->open(error))
            return Outcome::Failed;
    }
    QList<Pedigree::Triple> triples;
    QString pedigreeWarning;
    if (options.usePedigree()) {
        Pedigree pedigree;
        if (!pedigree.load(options.pedigree, error)
            || !pedigree.triplesFor(target.sampleNames(), &triples, &pedigreeWarning, error))
            return Outcome::Failed;
    }
    if (InterruptWatch::received())
        return interruption(error);

    VcfOutput output(options.out);
    VcfOutput::Fields fields;
    fields.imputedFlag = options.impute;
    fields.probabilities = options.impute && options.gprobs;
    const QList<const bcf_hdr_t*> headers = {target.header(), reference ? reference->header() : nullptr};
    if (!output.open(headers, target.sampleNames(), fields,
                     QCoreApplication::arguments().join(' '), error))
        return Outcome::Failed;

    InterruptWatch::setTemporaryFile(output.temporaryPath());
    ProgressDisplay progress(stderr, options.quiet);
    MarkerAccount account(bool(reference), options.overlap, options.impute);
    WorkerSession::Setup setup;
    setup.program = findWorker(options.worker);
    setup.arguments = options.workerArguments();
    setup.target = &target;
    setup.reference = reference.get();
    setup.pedigree = triples;
    setup.usePedigree = options.usePedigree();
    setup.layout.nSamples = target.sampleNames().size();
    setup.layout.probabilities = fields.probabilities;
    setup.layout.entryFlags = options.impute && options.keepTargetMismatches;
    setup.layout.familyCounts = options.usePedigree();
    setup.output = &output;
    setup.progress = &progress;
    setup.account = &account;
    // About 9 bytes per sample and record: keep each records payload near 9 MB.
    const int widest = qMax(target.sampleNames().size(), reference ? reference->sampleNames().size() : 0);
    setup.recordsPerTransfer = qBound(1, 1000000 / widest, 1000);
    setup.imputing = options.impute && reference;
    setup.started = [](qint64 pid) { InterruptWatch::setWorker(pid); };
    WorkerSession session(setup);
    QObject::connect(interrupts, &InterruptWatch::interrupted, &session,
                     [&session](int signal) {
                         session.stop(QString("interrupted by %1").arg(InterruptWatch::signalName(signal)));
                     });
    bool ok = session.run(error);
    if (!ok && session.strayConnections() > 0 && !InterruptWatch::received())
        *error += QString("; %1 local %2 refused as not held by the worker process or its children")
                      .arg(session.strayConnections())
                      .arg(session.strayConnections() == 1 ? "connection was" : "connections were");
    InterruptWatch::setWorker(0);
    progress.clear();
    bool accountFinished = false;
    if (ok && !InterruptWatch::received()) {
        account.finish();
        accountFinished = true;
    } else if (reference && !InterruptWatch::received()) {
        // A failed run still tells which chromosomes the two panels name differently.
        account.compareChromosomes();
        const QStringList hints = account.chromosomeNamingHints();
        if (!hints.isEmpty())
            *error += "; " + hints.join("; ");
    }
    if (!ok && target.recordsRead() == 0 && target.atEnd() && !target.failed() && !InterruptWatch::received())
        *error += QString("; the target panel %1 has no records").arg(target.path());
    const bool lost = ok && account.lostData();
    QStringList warnings;
    if (ok) {
        warnings = panelWarnings(target, reference.get());
        if (!pedigreeWarning.isEmpty())
            warnings.append(pedigreeWarning);
        warnings += account.warnings(options.impute && !options.keepTargetMismatches);
        warnings += options.ignoredOptions();
    }
    if (ok && lost && options.strict) {
        *error = warnings.join("; ") + " (--strict)";
        ok = false;
    }
    const bool interrupted = InterruptWatch::received() != 0;
    qint64 mendelTotal = 0;
    for (qint64 n : session.mendelErrors())
        mendelTotal += n;
    // What the summary says of the output and the records is what the
    // output holds: nothing unless it was committed.
    const auto describe = [&](bool committed) {
        summary->set("samples", target.sampleNames().size());
        summary->set("targetRecords", session.recordsServed(&target));
        if (reference)
            summary->set("referenceRecords", session.recordsServed(reference.get()));
        summary->set("windows", qMax(session.windowsStarted(), session.windowsReceived()));
        summary->set("windowsReturned", session.windowsReturned());
        if (committed)
            summary->set("output", options.out);
        else
            summary->remove("output");
        summary->set("markersWritten", committed ? output.markersWritten() : 0);
        summary->set("imputedMarkers", committed ? output.imputedWritten() : 0);
        summary->set("targetOnlyMarkers", committed ? output.unchangedWritten() : 0);
        summary->set("rejectedConnections", session.strayConnections());
        // An exit status, or the signal that killed the worker, never one as the other.
        summary->set("workerExitStatus",
                     session.workerExitStatus() >= 0 ? QJsonValue(session.workerExitStatus()) : QJsonValue());
        summary->set("workerSignal", session.workerSignal() != 0
                                         ? QJsonValue(InterruptWatch::signalName(session.workerSignal()))
                                         : QJsonValue());
        const QJsonObject accountFields = account.summaryFields();
        for (auto field = accountFields.begin(); field != accountFields.end(); ++field)
            summary->set(field.key(), field.value());
        if (!committed) {
            // Of a finished account the causes stand; the records it carried,
            // and all of an unfinished one, never reached an output.
            const qint64 served = session.recordsServed(&target);
            QJsonObject notCarried;
            if (accountFinished)
                notCarried = accountFields.value("targetRecordsNotCarried").toObject();
            const qint64 sorted = accountFinished ? account.counts().notCarried() : 0;
            notCarried.insert("outputNotWritten", double(served - sorted));
            notCarried.insert("total", double(served));
            summary->set("targetRecordsCarried", 0);
            summary->set("targetRecordsNotCarried", notCarried);
        }
        summary->set("warnings", QJsonArray::fromStringList(warnings));
        if (options.usePedigree()) {
            QJsonArray counts;
            for (qint64 n : session.mendelErrors())
                counts.append(double(n));
            summary->set("mendelErrors", mendelTotal);
            summary->set("mendelErrorsPerSample", counts);
        }
    };
    bool committed = false;
    if (ok && !interrupted) {
        // The summary is written whole before the output is committed, so
        // that a run never ends with an output and a failure.
        describe(true);
        settleSummary(summary, Outcome::Ok, QString(), timer);
        if (!options.summary.isEmpty() && !summary->prepare(options.summary, error))
            ok = false;
        else if (!(committed = output.commit(error)))
            summary->cancel();
        ok = committed;
    }
    InterruptWatch::setTemporaryFile(QString());
    if (!committed) {
        output.discard();
        describe(false);
    }
    if (interrupted)
        return interruption(error);
    // --quiet silences the progress display only: the report is what a user checks.
    if (ok || lost) {
        if (mendelTotal > 0)
            fprintf(stderr, "imputehost: %lld Mendelian %s set missing\n", static_cast<long long>(mendelTotal),
                    mendelTotal == 1 ? "inconsistency was" : "inconsistencies were");
        for (const QString& line : account.reportLines())
            fprintf(stderr, "imputehost: %s\n", line.toLocal8Bit().constData());
    }
    if (!ok)
        return Outcome::Failed;
    fprintf(stderr, "imputehost: wrote %d markers (%d imputed) for %d samples to %s\n",
            output.markersWritten(), output.imputedWritten(), int(target.sampleNames().size()),
            options.out.toLocal8Bit().constData());
    // Last, so that it is the line a reader sees.
    if (!warnings.isEmpty())
        fprintf(stderr, "imputehost: warning: %s\n", warnings.join("; ").toLocal8Bit().constData());
    return Outcome::Ok;
}

// The one end of every run, from the first argument check on: the error
// line, the summary (none when its path was refused), and the end by the
// signal that interrupted the run.
int endRun(Outcome outcome, QString error, const QString& shownError, bool summaryAccepted,
           const HostOptions& options, RunSummary* summary, const QElapsedTimer& timer)
{
    // A signal can make a blocking call fail (opening a FIFO without a writer):
    // the run was interrupted, whatever failed on the way.
    if (outcome == Outcome::Failed && InterruptWatch::received())
        outcome = interruption(&error);
    const int status = outcome == Outcome::Ok ? 0 : 1;
    if (outcome != Outcome::Ok)
        fprintf(stderr, "imputehost: error: %s\n",
                (outcome == Outcome::Failed && !shownError.isEmpty() ? shownError : error).toLocal8Bit().constData());
    QString summaryError;
    bool written = true;
    if (summary->isPrepared()) {
        written = summary->commit(&summaryError);
    } else if (summaryAccepted) {
        settleSummary(summary, outcome, error, timer);
        written = summary->write(options.summary, &summaryError);
    }
    InterruptWatch::setSummaryFile(QString());
    // A run failed by its summary has said so.
    if (!written && summaryError != error)
        fprintf(stderr, "imputehost: error: %s\n", summaryError.toLocal8Bit().constData());
    if (outcome == Outcome::Interrupted)
        InterruptWatch::endBySignal();
    // A signal that came once the output was being committed found the run
    // done: it ends as finished, and says so.
    if (InterruptWatch::received())
        fprintf(stderr, "imputehost: %s came as the run was being committed; the run had finished and "
                        "ends as it did\n",
                InterruptWatch::signalName(InterruptWatch::received()).toLocal8Bit().constData());
    return written ? status : 1;
}

} // namespace

int main(int argc, char** argv)
{
    StandardStreams::keepOpen();
    QLocale::setDefault(QLocale::c());
    // htslib's own lines would come per record and in its words, beside the
    // host's: the panels and the output name each fault once, in the host's
    // one error line, and what they tolerated among the run's warnings.
    hts_set_log_level(HTS_LOG_OFF);
    QCoreApplication app(argc, argv);
    keepPathBytes();
    // From here on a signal ends the run through endRun.
    InterruptWatch interrupts;
    QElapsedTimer timer;
    timer.start();
    HostOptions options;
    QString error;
    const bool parsed = options.parse(QCoreApplication::arguments(), &error);
    if (!parsed && options.help) {
        fputs(HostOptions::usage("imputehost").toLocal8Bit().constData(), stdout);
        return 0;
    }
    options.summary = writtenPath(options.summary);
    const RunFiles files(options, workerFile(options.worker));
    QString summaryRefusal;
    const bool summaryAccepted = !options.summary.isEmpty() && files.summaryAccepted(&summaryRefusal);
    if (summaryAccepted)
        InterruptWatch::setSummaryFile(options.summary);
    RunSummary summary;
    Outcome outcome = Outcome::Failed;
    QString shownError;
    if (!parsed) {
        shownError = error + " (see --help)";
        // Told as well: why no summary is written.
        if (!summaryRefusal.isEmpty())
            shownError += "\nimputehost: error: " + summaryRefusal;
    } else if (!summaryRefusal.isEmpty()) {
        error = summaryRefusal;
    } else if (files.check(&error)) {
        outcome = run(options, &interrupts, &summary, timer, &error);
    }
    return endRun(outcome, error, shownError, summaryAccepted, options, &summary, timer);
}
