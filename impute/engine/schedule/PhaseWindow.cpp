/*
 * Takes a window from its genotype likelihoods to phased pairs by repeated sampling. Each
 * iteration builds a graph of haplotypes from the pairs before it and the reference pairs, then
 * runs passes over worker threads that draw new pairs for the target samples. Burn-in draws serve
 * just the next iteration, while the draws of later stages are also archived and merged by
 * consensus. Iterations alternate between forward and reverse marker order, with one count running
 * on through the stages. The stages hand their pairs on by move, so that large lists are freed
 * early.
 */
#include "impute/engine/schedule/PhaseWindow.h"

#include "impute/engine/graph/ImmutableDag.h"
#include "impute/engine/graph/LinkageEquilibriumDag.h"
#include "impute/engine/graph/ParallelDagBuild.h"
#include "impute/engine/ibs/IbsSets.h"
#include "impute/engine/samplers/DuoBaumWorker.h"
#include "impute/engine/samplers/SingleBaumWorker.h"
#include "impute/engine/samplers/TrioBaumWorker.h"
#include "impute/engine/samplers/recomb/RecombModelInput.h"
#include "impute/engine/samplers/recomb/RecombSingleBaumWorker.h"
#include "impute/engine/schedule/CarriedOrientation.h"
#include "impute/engine/schedule/ConsensusPhase.h"
#include "impute/engine/schedule/FamilySplicedGL.h"
#include "impute/engine/schedule/GenotypeCorrection.h"
#include "impute/engine/schedule/OffspringOrientation.h"
#include "impute/engine/threads/PassRunner.h"
#include "impute/io/host/ControlLines.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/GLRange.h"
#include "impute/io/model/HapPairs.h"
#include "impute/io/model/HapWeights.h"
#include "impute/io/model/SampleHapPairs.h"
#include "impute/io/model/SplicedGL.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/streams/ImputeOpts.h"

#include <QtGlobal>

#include <memory>
#include <utility>
#include <vector>

// The main thread's generator is Qt's qsrand/qrand by design: runs must
// reproduce the same random sequence.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

namespace {

void progress(const QString& text)
{
    writeProgressLine(text.toLocal8Bit().constData());
}

// The number of leading markers that came phased from the window before, or zero when no sample is
// carried. correctWindowGenotypes starts its range there.
int carriedMarkerCount(const WindowData& window)
{
    return window.carriedPairs.samples().size() > 0 ? window.carriedPairs.nMarkers() : 0;
}

BaumWorker* newBaumWorker(const Dag& dag, const SplicedGL& view, int seed, int nSamplings,
                          bool lowmem, const FamilyTable* families, BaumPassKind kind)
{
    switch (kind) {
    case BaumPassKind::Duos:
        return new DuoBaumWorker(dag, view, seed, nSamplings, lowmem, families);
    case BaumPassKind::Trios:
        return new TrioBaumWorker(dag, view, seed, nSamplings, lowmem, families);
    case BaumPassKind::AllSamples:
    case BaumPassKind::Singles:
        break;
    }
    // Both remaining kinds use the same sampler, which gets the kind itself to tell them apart.
    return new SingleBaumWorker(dag, view, seed, nSamplings, lowmem, kind, families);
}

// Every sampling pass seeds the main thread's generator with the run's seed
// and gives each worker, in pool order, the next value it draws.
template <class NewWorker, class Take>
void runSamplingPass(int seed, int nThreads, int count, const QString& progress,
                     NewWorker newWorker, Take take)
{
    // Seeding anew for each pass makes its worker seeds independent of how many values earlier
    // passes drew. The workers are built on this thread in pool order, so the first value goes to
    // worker 0, the second to worker 1 and so on.
    qsrand(uint(seed));
    runPass<HapPair>(nThreads, count, progress, [&](int) { return newWorker(qrand()); }, take);
}

}  // namespace

QList<HapPair> phaseWindow(const WindowData& window, const ImputeOpts& options)
{
    writeProgressLine("Preparing for initialization...");
    QList<HapPair> pairs = runInitialization(window, options);
    // With no burn-in the initial pairs go on unchanged to the next stage.
    if (options.burninits() > 0)
        pairs = runBurnIn(window, options, std::move(pairs));
    PairArchive draws;
    // Either way the next step gets an archive: without (4.0) iterations, the latest pairs are
    // packed as if they were that stage's draws.
    if (options.phase40its() > 0)
        draws = runPhasing40(window, options, std::move(pairs));
    else
        draws.append(pairs);
    // Where the pairs were packed rather than moved, they are still held here unpacked; this lets
    // them go before the consensus or the (4.1) stage needs memory.
    pairs = QList<HapPair>();
    // The (4.1) stage ends with its own consensus and genotype correction. The other branch takes
    // the consensus alone.
    if (options.niterations() > 0) {
        pairs = runPhasing41(window, options, std::move(draws));
    } else {
        writeProgressLine("Consensus phasing...");
        writeStartIteration(EngineStage::Consensus, 0, 0);
        pairs = consensusPhaseOf(draws, options.nthreads());
    }
    // Family samplers may take carried genotypes either way round.
    if (options.usepedigree()) {
        pairs = orientToCarriedPairs(pairs, window);
        // Runs last, so where the parents decide the order of an offspring's haplotypes, theirs is
        // the order returned.
        pairs = orientOffspringToParents(pairs, *window.families);
    }
    return pairs;
}

// Needs no earlier pairs, since its graph is made from the target view alone. It runs forward, and
// the one graph serves all the passes.
QList<HapPair> runInitialization(const WindowData& window, const ImputeOpts& options)
{
    const SplicedGL& view = window.targetView;
    const LinkageEquilibriumDag dag(view, 1e-4f);
    const FamilyTable* families = window.families;
    QList<HapPair> pairs;
    auto pass = [&](const SplicedGL& gl, const char* label, BaumPassKind kind, int count,
                    const char* unit) {
        runBaumSampling(dag, gl, options.seed(), false, options.nsamplingsperindividual(), pairs,
                        options.nthreads(), options.lowmem(), QString::fromLatin1(label),
                        families, kind, count, unit);
    };
    if (options.usepedigree()) {
        // Duos and trios are sampled from the family view, singles from the plain one. Each pass
        // appends to the same list, so the result is grouped as singles, duos, trios rather than
        // in sample order. A kind without members is skipped and costs no workers.
        const FamilySplicedGL familyView(view, *families);
        if (!families->singles().isEmpty())
            pass(view, "Initializing Singles", BaumPassKind::Singles, families->singles().size(), "single");
        if (!families->duos().isEmpty())
            pass(familyView, "Initializing Duos", BaumPassKind::Duos, families->duos().size(), "duo");
        if (!families->trios().isEmpty())
            pass(familyView, "Initializing Trios", BaumPassKind::Trios, families->trios().size(), "trio");
    } else {
        pass(view, "Initializing", BaumPassKind::AllSamples, view.samples().size(), "sample");
    }
    return pairs;
}

QList<HapPair> runBurnIn(const WindowData& window, const ImputeOpts& options,
                         QList<HapPair> input)
{
    const int n = options.burninits();
    QList<HapPair> pairs = std::move(input);
    for (int i = 0; i < n; ++i) {
        const QString label = QStringLiteral("Burn-in iteration %1 of %2").arg(i + 1).arg(n);
        writeStartIteration(EngineStage::BurnIn, i, n);
        // Each iteration replaces the draws of the one before. The parity of i sets the direction:
        // 0 runs forward, 1 in reverse, 2 forward again.
        pairs = runDagIteration(window, options, std::move(pairs), i & 1, label);
    }
    return pairs;
}

PairArchive runPhasing40(const WindowData& window, const ImputeOpts& options,
                         QList<HapPair> input)
{
    // The count goes on from the burn-in so that the directions keep alternating. After 5 burn-in
    // iterations, the last of them forward (i = 4), this stage starts at g = 5, in reverse, though
    // the progress line calls it iteration 1.
    const int first = options.burninits();
    const int n = options.phase40its();
    const QString format = options.niterations() < 1
        ? QStringLiteral("Phasing (4.0) iteration %1 of %2")
        : QStringLiteral("Second burn-in (4.0) iteration %1 of %2");
    QList<HapPair> pairs = std::move(input);
    // Every iteration's draws wait for the consensus; only the last ones
    // are needed unpacked, by the next graph.
    PairArchive result;
    for (int g = first; g < first + n; ++g) {
        writeStartIteration(EngineStage::Phasing40, g - first, n);
        pairs = runDagIteration(window, options, std::move(pairs), g & 1,
                                format.arg(g - first + 1).arg(n));
        // Must come before the next round, which moves the pairs away into the graph's input.
        result.append(pairs);
    }
    return result;
}

QList<HapPair> runPhasing41(const WindowData& window, const ImputeOpts& options,
                            PairArchive input)
{
    writeProgressLine("Consensus phasing...");
    writeStartIteration(EngineStage::Consensus, 0, 0);
    PairArchive draws;
    // The first iteration expects an archive like those that follow, so the single consensus pair
    // of each sample is packed as its input.
    draws.append(consensusPhaseOf(input, options.nthreads()));
    // Every (4.0) draw of every sample: not needed past its consensus.
    input = PairArchive();

    // Counts on from both earlier stages, which keeps the directions alternating: with 5 and 5
    // iterations before it, this stage starts at g = 10, forward.
    const int first = options.burninits() + options.phase40its();
    const int n = options.niterations();
    PairArchive accumulated;
    for (int g = first; g < first + n; ++g) {
        const QString label =
            QStringLiteral("Phasing (4.1) iteration %1 of %2").arg(g - first + 1).arg(n);
        writeStartIteration(EngineStage::Phasing41, g - first, n);
        // An iteration sees just the draws of the one before it, while the accumulated archive
        // collects them all for the final consensus. The (4.0) draws have no vote there; they
        // count only through the starting pairs.
        draws = runRecombIteration(window, options, draws, g & 1, label);
        accumulated.append(draws);
    }
    draws = PairArchive();

    writeProgressLine("Final consensus phasing...");
    writeStartIteration(EngineStage::Consensus, 0, 0);
    const QList<HapPair> pairs = consensusPhaseOf(accumulated, options.nthreads());
    writeProgressLine("Correcting genotypes...");
    return correctWindowGenotypes(window, options, pairs);
}

QList<HapPair> runDagIteration(const WindowData& window, const ImputeOpts& options,
                               QList<HapPair> input, int parity, const QString& label)
{
    const bool reverse = parity == 1;
    const SplicedGL view(window.targetView, reverse);
    // Reference haplotypes shape the graph beside the targets' latest draws, but they are not
    // sampled: the passes below count target samples or families.
    input.append(window.refPairList);
    const HapPairs hapPairs(input, reverse);
    // Reversed, the graph's pairs are copies: the draws are not needed past them.
    input = QList<HapPair>();
    const FamilyTable* families = window.families;
    QList<HapPair> pairs;
    auto pass = [&](const Dag& dag, const SplicedGL& gl, BaumPassKind kind, int count,
                    const char* unit) {
        runBaumSampling(dag, gl, options.seed(), reverse, options.nsamplingsperindividual(),
                        pairs, options.nthreads(), options.lowmem(), label, families, kind, count,
                        unit);
    };

    // Without a pedigree one graph and one pass cover all target samples. With one, the weights
    // take account of the families and each kind has its own scale and pass.
    if (!options.usepedigree()) {
        progress(QStringLiteral("%1: Preparing directed acyclic graph...").arg(label));
        const ImmutableDag dag = buildDag(hapPairs, hapWeightsForWindow(hapPairs),
                                          options.dagLookAhead(), options.singleDagScale(),
                                          options.nthreads());
        pass(dag, view, BaumPassKind::AllSamples, view.samples().size(), "sample");
        return pairs;
    }

    const FamilySplicedGL familyView(view, *families);
    const QVector<float> weights = hapWeights(*families, hapPairs);
    // One graph per distinct scale of the family kinds present, all built
    // at the same time before the first pass.
    std::vector<float> scales;
    auto graphFor = [&](const char* kind, float scale) {
        // Kinds with equal scales share a graph. With scales 1, 1 and 0.8 for singles, duos and
        // trios, the list becomes 1, 0.8 and the indices are 0, 0 and 1. The progress line names
        // just the first kind that asks for a scale.
        for (size_t g = 0; g < scales.size(); ++g)
            if (scales[g] == scale)
                return int(g);
        progress(QStringLiteral("%1: Preparing directed acyclic graph for %2...")
                     .arg(label, QLatin1String(kind)));
        scales.push_back(scale);
        return int(scales.size()) - 1;
    };
    // An absent kind gets -1, which keeps its scale out of the build and skips its pass below.
    const int singlesGraph =
        families->singles().isEmpty() ? -1 : graphFor("singles", options.singleDagScale());
    const int duosGraph =
        families->duos().isEmpty() ? -1 : graphFor("duos", options.duoDagScale());
    const int triosGraph =
        families->trios().isEmpty() ? -1 : graphFor("trios", options.trioDagScale());
    // The indices handed out above are positions in scales, so the graphs must come back in that
    // same order.
    const std::vector<ImmutableDag> graphs =
        buildDags(hapPairs, weights, options.dagLookAhead(), scales, options.nthreads());

    if (singlesGraph >= 0)
        pass(graphs[size_t(singlesGraph)], view, BaumPassKind::Singles, families->singles().size(), "single");
    if (duosGraph >= 0)
        pass(graphs[size_t(duosGraph)], familyView, BaumPassKind::Duos, families->duos().size(), "duo");
    if (triosGraph >= 0)
        pass(graphs[size_t(triosGraph)], familyView, BaumPassKind::Trios, families->trios().size(), "trio");
    return pairs;
}

PairArchive runRecombIteration(const WindowData& window, const ImputeOpts& options,
                               const PairArchive& input, int parity, const QString& label)
{
    const bool reverse = parity == 1;
    progress(QStringLiteral("%1: Consensus phasing...").arg(label));
    // Brings the several draws of each sample down to one pair, since the haplotypes below are
    // laid out with one pair per sample of the window, targets and reference together.
    QList<HapPair> consensus = consensusPhaseOf(input, options.nthreads());
    progress(QStringLiteral("%1: Preparing DAG and IBS data...").arg(label));

    consensus.append(window.refPairList);
    const SampleHapPairs pairs(window.allSamples, consensus, reverse);
    // Reversed, the pairs are copies.
    consensus = QList<HapPair>();
    const ImmutableDag dag = buildDag(pairs, hapWeightsForWindow(pairs), options.dagLookAhead(),
                                      options.singleDagScale(), options.nthreads());
    const IbsSets ibs(dag, pairs, double(options.ibsStep()), double(options.ibsMargin()),
                      options.nthreads());
    // The graph, the IBS sets and this input build on one another in that order and stay alive
    // here until sampling ends. Unlike runDagIteration, this passes the forward target view and
    // leaves the direction to the flag.
    const RecombModelInput modelInput(ibs, options, window.targetView, reverse);
    PairArchive result;
    runRecombSampling(modelInput, options, result, label);
    return result;
}

void runBaumSampling(const Dag& dag, const SplicedGL& view, int seed, bool reverse,
                     int nSamplings, QList<HapPair>& output, int nThreads, bool lowmem,
                     const QString& label, const FamilyTable* families, BaumPassKind kind,
                     int count, const char* unit)
{
    // The unit completes the label, and the pass adds the count, as in "Burn-in iteration 1 of 10:
    // single 3 of 50...". An index stands for one sample, duo or trio, according to kind.
    runSamplingPass(
        seed, nThreads, count, QStringLiteral("%1: %2").arg(label, QLatin1String(unit)),
        [&](int workerSeed) {
            BaumWorker* worker =
                newBaumWorker(dag, view, workerSeed, nSamplings, lowmem, families, kind);
            // Set before the worker gets its first index. The view already runs in the pass's
            // direction; the flag lets the worker return its pairs in forward order.
            worker->setReversed(reverse);
            return worker;
        },
        // Kept through the next iterations: their bits move to this thread.
        [&](const QList<HapPair>& result) { output.append(HapPair::localCopies(result)); });
}

void runRecombSampling(const RecombModelInput& input, const ImputeOpts& options,
                       PairArchive& output, const QString& label)
{
    // One pool is shared by all workers of the pass, and shared ownership keeps it alive until the
    // last holder is gone. Its flag turns true above 65536 edges, so exactly 65536 still gives
    // false.
    const auto pool = std::make_shared<RecombEntryPool>(input.ibs().dag().maxEdges() > 65536);
    runSamplingPass(
        options.seed(), options.nthreads(), input.view().samples().size(),
        QStringLiteral("%1: sample").arg(label),
        [&](int workerSeed) {
            return new RecombSingleBaumWorker(input, workerSeed, options.nsamplingsperindividual(),
                                              options.lowmem(), pool);
        },
        // Packed on this thread while the pool samples on.
        [&](const QList<HapPair>& result) { output.append(result); });
}

QList<HapPair> correctWindowGenotypes(const WindowData& window, const ImputeOpts& options,
                                      QList<HapPair> pairs)
{
    // Carried markers are left out: with 200 of them, the range starts at index 200, the first
    // marker new to this window.
    const GLRange range(window.targetView, carriedMarkerCount(window), window.outputEnd);
    // Works in place on this function's own list, so the caller's pairs keep their genotypes. The
    // run's seed is passed directly rather than drawn from the main thread's generator.
    correctGenotypes(pairs, range, uint(options.seed()));
    return pairs;
}

QT_WARNING_POP
