#include "impute/engine/imputation/ImputeWindow.h"

#include "impute/engine/EngineLines.h"
#include "impute/engine/imputation/LSImputeData.h"
#include "impute/engine/imputation/LSImputeRunner.h"
#include "impute/engine/imputation/LSImputeWorker.h"
#include "impute/engine/threads/WorkerThreadPool.h"
#include "impute/io/ControlLines.h"
#include "impute/io/ImputeOpts.h"
#include "impute/io/SampleHapPairs.h"
#include "impute/io/WindowData.h"

WindowOutput imputeWindow(const WindowData& window, const ImputeOpts& options,
                          const SampleHapPairs& pairs)
{
    writeProgressLine("Preparing to impute (marker window) data...");
    writeStartIteration(4, 0, 1);

    // Built once and shared read-only by every worker's model.
    QString error;
    const LSImputeData data(window.refPairs, window.refPairsOnTarget, window.markerIndices, pairs,
                            options.cluster(), options.ne(), options.err(), 1e-6, &error);
    if (!data.isValid())
        exitWithError(error);

    const int nWorkers = qMax(1, options.nthreads());
    WorkerThreadPool::topUp(nWorkers);
    LSImputeRunner runner;
    for (int k = 0; k < nWorkers; ++k)
        runner.addWorker(new LSImputeWorker(data, options.lowmem()), WorkerThreadPool::thread(k));

    const int nSamples = pairs.samples().size();
    QList<HapAlleleProbs> probabilities;
    probabilities.reserve(2 * nSamples);
    runner.start(nSamples);
    while (runner.waitForNext()) {
        probabilities.append(runner.takeNext());
        const QByteArray line = QStringLiteral("Imputing for sample %1 of %2...")
                                    .arg(runner.takenCount())
                                    .arg(nSamples)
                                    .toLatin1();
        writeProgressLine(line.constData());
    }

    writeProgressLine("Outputting (marker window) data...");
    writeStartIteration(5, 0, 0);
    return WindowOutput(pairs, probabilities, window.markerIndices);
}
