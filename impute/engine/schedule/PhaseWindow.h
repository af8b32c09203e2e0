#pragma once

#include "impute/engine/samplers/BaumWorker.h"
#include "impute/engine/schedule/PairArchive.h"
#include "impute/io/model/HapPair.h"

#include <QList>
#include <QString>

class Dag;
class FamilyTable;
class ImputeOpts;
class RecombModelInput;
class SplicedGL;
class WindowData;

// Phases the target samples of one window: one consensus pair per target
// sample.
QList<HapPair> phaseWindow(const WindowData& window, const ImputeOpts& options);

// The stages of phaseWindow.
QList<HapPair> runInitialization(const WindowData& window, const ImputeOpts& options);
// The stages take their input pairs by value: a caller that moves them in
// frees each iteration's draws once the next graph no longer needs them.
QList<HapPair> runBurnIn(const WindowData& window, const ImputeOpts& options,
                         QList<HapPair> input);
// Every (4.0) iteration's draws, for their consensus.
PairArchive runPhasing40(const WindowData& window, const ImputeOpts& options,
                         QList<HapPair> input);
QList<HapPair> runPhasing41(const WindowData& window, const ImputeOpts& options,
                            PairArchive input);

// One burn-in or (4.0) iteration; parity 1 runs over the markers in reverse.
QList<HapPair> runDagIteration(const WindowData& window, const ImputeOpts& options,
                               QList<HapPair> input, int parity, const QString& label);
// One (4.1) iteration: sampling with recombination between haplotypes
// identical by state, from the consensus of the input draws. The draws are
// packed as they come: a window's unpacked draws stood beside the samplers'
// stores at their largest.
PairArchive runRecombIteration(const WindowData& window, const ImputeOpts& options,
                               const PairArchive& input, int parity, const QString& label);

// One sampling pass over the pool; appends every index's pairs, in index
// order and forward marker order, to output.
void runBaumSampling(const Dag& dag, const SplicedGL& view, int seed, bool reverse,
                     int nSamplings, QList<HapPair>& output, int nThreads, bool lowmem,
                     const QString& label, const FamilyTable* families, BaumPassKind kind,
                     int count, const char* unit);
void runRecombSampling(const RecombModelInput& input, const ImputeOpts& options,
                       PairArchive& output, const QString& label);

// Genotype correction over the markers this window phases for the first time.
QList<HapPair> correctWindowGenotypes(const WindowData& window, const ImputeOpts& options,
                                      QList<HapPair> pairs);
