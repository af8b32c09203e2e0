#include "standins/host/HostOptions.h"
#include "standins/host/Pedigree.h"
#include "standins/host/ProgressDisplay.h"
#include "standins/host/RunSummary.h"
#include "standins/host/VariantPanel.h"
#include "standins/host/VcfOutput.h"
#include "standins/host/WorkerSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLocale>

#include <htslib/vcf.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace {

// An interrupted run leaves neither its temporary output nor a running worker.
char interruptedTemp[4096];
volatile sig_atomic_t workerPid = 0;

void onInterrupt(int signal)
{
    if (interruptedTemp[0])
        unlink(interruptedTemp);
    if (workerPid > 0)
        kill(workerPid, SIGTERM);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

void cleanUpOnInterrupt(const QString& tempPath)
{
    const QByteArray path = QFile::encodeName(tempPath);
    if (size_t(path.size()) < sizeof interruptedTemp)
        memcpy(interruptedTemp, path.constData(), size_t(path.size()) + 1);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, onInterrupt);
}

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

int countContigs(const bcf_hdr_t* header)
{
    int n = 0;
    for (int i = 0; i < header->nhrec; ++i)
        n += header->hrec[i]->type == BCF_HL_CTG;
    return n;
}

bool sameFile(const QString& a, const QString& b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

// The output name must not be one of the inputs.
bool checkOutputName(const HostOptions& options, QString* error)
{
    if (VcfOutput::modeFor(options.out).isEmpty()) {
        *error = QString("output %1: the name must end in .vcf, .vcf.gz or .bcf").arg(options.out);
        return false;
    }
    if (QFileInfo(options.out).isDir()) {
        *error = QString("output %1 is a directory").arg(options.out);
        return false;
    }
    for (const QString& input : {options.target, options.reference, options.pedigree, options.summary}) {
        if (!input.isEmpty() && sameFile(input, options.out)) {
            *error = QString("output %1 would overwrite an input").arg(options.out);
            return false;
        }
    }
    if (!options.reference.isEmpty() && sameFile(options.target, options.reference)) {
        *error = QString("target and reference are the same file");
        return false;
    }
    return true;
}

// A header without contig lines learns them while its file is read; such a
// panel is read through once so that the output can declare every contig.
std::unique_ptr<VariantPanel> headerSource(const QString& path, VariantPanel::Kind kind,
                                           const VariantPanel& panel, QString* error)
{
    if (countContigs(panel.header()) > 0)
        return nullptr;
    auto scan = std::make_unique<VariantPanel>(path, kind);
    if (!scan->open(error))
        return nullptr;
    HostRecord record;
    while (scan->next(&record, error)) {
    }
    return scan;
}

int run(const HostOptions& options, RunSummary* summary, QString* error)
{
    if (!checkOutputName(options, error))
        return 1;
    VariantPanel target(options.target, VariantPanel::Target);
    if (!target.open(error))
        return 1;
    std::unique_ptr<VariantPanel> reference;
    if (!options.reference.isEmpty()) {
        reference = std::make_unique<VariantPanel>(options.reference, VariantPanel::Reference);
        if (!reference->open(error))
            return 1;
    }
    QList<Pedigree::Triple> triples;
    if (options.usePedigree()) {
        Pedigree pedigree;
        if (!pedigree.load(options.pedigree, error) || !pedigree.triplesFor(target.sampleNames(), &triples, error))
            return 1;
    }
    std::unique_ptr<VariantPanel> targetAgain;
    if (options.impute && options.keepTargetMismatches) {
        targetAgain = std::make_unique<VariantPanel>(options.target, VariantPanel::Target);
        if (!targetAgain->open(error))
            return 1;
    }
    error->clear();
    auto targetScan = headerSource(options.target, VariantPanel::Target, target, error);
    if (!error->isEmpty())
        return 1;
    std::unique_ptr<VariantPanel> referenceScan;
    if (reference) {
        referenceScan = headerSource(options.reference, VariantPanel::Reference, *reference, error);
        if (!error->isEmpty())
            return 1;
    }

    VcfOutput output(options.out);
    VcfOutput::Fields fields;
    fields.imputedFlag = options.impute;
    fields.probabilities = options.impute && options.gprobs;
    const QList<const bcf_hdr_t*> headers = {
        targetScan ? targetScan->header() : target.header(),
        referenceScan ? referenceScan->header() : (reference ? reference->header() : nullptr)};
    if (!output.open(headers, target.sampleNames(), fields,
                     QCoreApplication::arguments().join(' '), error))
        return 1;

    cleanUpOnInterrupt(output.temporaryPath());
    ProgressDisplay progress(stderr, options.quiet);
    WorkerSession::Setup setup;
    setup.program = findWorker(options.worker);
    setup.arguments = options.workerArguments();
    setup.target = &target;
    setup.reference = reference.get();
    setup.targetAgain = targetAgain.get();
    setup.pedigree = triples;
    setup.usePedigree = options.usePedigree();
    setup.layout.nSamples = target.sampleNames().size();
    setup.layout.probabilities = fields.probabilities;
    setup.layout.entryFlags = options.impute && options.keepTargetMismatches;
    setup.layout.familyCounts = options.usePedigree();
    setup.output = &output;
    setup.progress = &progress;
    // About 9 bytes per sample and record: keep each records payload near 9 MB.
    const int widest = qMax(target.sampleNames().size(), reference ? reference->sampleNames().size() : 0);
    setup.recordsPerTransfer = qBound(1, 1000000 / widest, 1000);
    setup.started = [](qint64 pid) { workerPid = sig_atomic_t(pid); };
    WorkerSession session(setup);
    const bool ok = session.run(error) && output.commit(error);
    interruptedTemp[0] = 0;
    workerPid = 0;
    progress.clear();
    if (!ok)
        output.discard();

    summary->set("samples", target.sampleNames().size());
    summary->set("targetRecords", target.recordsRead());
    if (reference)
        summary->set("referenceRecords", reference->recordsRead());
    summary->set("windows", session.windowsReceived());
    summary->set("markersWritten", output.markersWritten());
    summary->set("imputedMarkers", output.imputedWritten());
    summary->set("targetOnlyMarkers", output.unchangedWritten());
    summary->set("rejectedConnections", session.strayConnections());
    summary->set("workerExitStatus", session.workerExitCode());
    if (options.usePedigree()) {
        QJsonArray counts;
        qint64 total = 0;
        for (qint64 n : session.mendelErrors()) {
            counts.append(double(n));
            total += n;
        }
        summary->set("mendelErrors", total);
        summary->set("mendelErrorsPerSample", counts);
        if (ok && total > 0 && !options.quiet)
            fprintf(stderr, "imputehost: %lld Mendelian inconsistencies were set missing\n",
                    static_cast<long long>(total));
    }
    if (!ok)
        return 1;
    if (!options.quiet)
        fprintf(stderr, "imputehost: wrote %d markers (%d imputed) for %d samples to %s\n",
                output.markersWritten(), output.imputedWritten(), int(target.sampleNames().size()),
                options.out.toLocal8Bit().constData());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QLocale::setDefault(QLocale::c());
    QCoreApplication app(argc, argv);
    HostOptions options;
    QString error;
    if (!options.parse(QCoreApplication::arguments(), &error)) {
        if (options.help) {
            fputs(HostOptions::usage("imputehost").toLocal8Bit().constData(), stdout);
            return 0;
        }
        fprintf(stderr, "imputehost: error: %s (see --help)\n", error.toLocal8Bit().constData());
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    RunSummary summary;
    summary.set("output", options.out);
    const int status = run(options, &summary, &error);
    if (status != 0)
        fprintf(stderr, "imputehost: error: %s\n", error.toLocal8Bit().constData());
    summary.set("status", status == 0 ? "ok" : "failed");
    summary.set("exitStatus", status);
    summary.set("error", status == 0 ? QString() : error);
    summary.set("seconds", timer.elapsed() / 1000.0);
    QString summaryError;
    if (!options.summary.isEmpty() && !summary.write(options.summary, &summaryError)) {
        fprintf(stderr, "imputehost: error: %s\n", summaryError.toLocal8Bit().constData());
        return 1;
    }
    return status;
}
