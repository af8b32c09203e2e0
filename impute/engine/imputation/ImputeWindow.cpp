#include "impute/engine/imputation/ImputeWindow.h"

#include "impute/engine/FreedMemory.h"
#include "impute/engine/imputation/LSImputeData.h"
#include "impute/engine/imputation/LSImputeWorker.h"
#include "impute/engine/threads/PassRunner.h"
#include "impute/io/host/ControlLines.h"
#include "impute/io/model/RefHapPairs.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"

namespace {

// Without a target marker in the window there is nothing to condition on:
// every target haplotype gets the reference panel's allele frequencies, what
// an imputation without observations yields, so no reference marker is lost.
QList<HapAlleleProbs> referenceFrequencies(const WindowData& window, const SampleSet& samples)
{
    const MarkerList& markers = window.windowMarkers;
    const int nMarkers = markers.nMarkers();
    const int nHaps = 2 * window.refPairs.samples().size();
    QVector<float> counts(markers.sumAlleles(nMarkers), 0.0f);
    for (int m = 0; m < nMarkers; ++m) {
        const int first = markers.sumAlleles(m);
        const int nAlleles = markers.sumAlleles(m + 1) - first;
        for (int h = 0; h < nHaps; ++h)
            counts[first + qBound(0, window.refPairs.allele(m, h), nAlleles - 1)] += 1.0f;
    }
    QList<HapAlleleProbs> probabilities;
    probabilities.reserve(2 * samples.size());
    for (int h = 0; h < 2 * samples.size(); ++h)
        probabilities.append(HapAlleleProbs(markers, samples, h, counts));
    return probabilities;
}

}  // namespace

WindowOutput imputeWindow(const WindowData& window, const ImputeOpts& options,
                          const SampleHapPairs& pairs)
{
    writeProgressLine("Preparing to impute (marker window) data...");
    writeStartIteration(EngineStage::Imputation, 0, 1);
    if (window.targetMarkers.nMarkers() == 0) {
        writeProgressLine("Outputting (marker window) data...");
        writeStartIteration(EngineStage::Output, 0, 0);
        return WindowOutput(pairs, referenceFrequencies(window, pairs.samples()), window.markerIndices);
    }

    // Built once and shared read-only by every worker's model.
    QString error;
    const LSImputeData data(window.refPairs, window.refPairsOnTarget, window.markerIndices, pairs,
                            options.cluster(), options.ne(), options.err(), 1e-6, &error);
    if (!data.isValid())
        exitWithError(error);

    // What phasing freed in the main heap would stay resident beside the
    // models' stores on the pool threads.
    returnFreedPages();
    const int nSamples = pairs.samples().size();
    QList<HapAlleleProbs> probabilities;
    probabilities.reserve(2 * nSamples);
    // The runner and its models' stores are gone before the output is built.
    runPass<HapAlleleProbs>(
        options.nthreads(), nSamples, QStringLiteral("Imputing for sample"),
        [&](int) { return new LSImputeWorker(data, options.lowmem()); },
        [&](const QList<HapAlleleProbs>& result) { probabilities.append(result); });

    writeProgressLine("Outputting (marker window) data...");
    writeStartIteration(EngineStage::Output, 0, 0);
    return WindowOutput(pairs, probabilities, window.markerIndices);
}
