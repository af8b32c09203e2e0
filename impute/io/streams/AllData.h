#pragma once

#include "impute/io/model/HapPair.h"
#include "impute/io/model/RefHapPairs.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/model/TargRecord.h"
#include "impute/io/streams/InputData.h"

#include <QHash>
#include <QList>
#include <QSet>

class MarkerList;

// Window source of a run with a reference panel: the reference records are
// the window markers, and the target records are aligned to them.
//
// Target records on a chromosome the reference has not reached yet are set
// aside until it does, so panels that list their chromosomes in different
// orders still meet on every chromosome they share.
class AllData : public InputData {
public:
    bool hasNextWindow(const TargDataReader& target, const RefDataReader& reference) const override;
    void nextWindow(int overlapCount, int windowSize, TargDataReader& target,
                    RefDataReader& reference, FamilyTable& families) override;
    void setupWindow(WindowData& window, const ImputeOpts& options, const SampleHapPairs& carried,
                     TargDataReader& target, RefDataReader& reference,
                     FamilyTable& families) override;

    QList<Marker> takeLeftoverRecords() override;

    const RefHapPairs& refPairs() const { return m_refPairs; }
    // Per target window record its reference window index; ascending.
    const QList<int>& targetToRef() const { return m_targetToRef; }
    const QList<HapPair>& refPairsOnTarget() const { return m_refPairsOnTarget; }
    const SampleSet& allSamples() const { return m_allSamples; }

    // d reference records left the window at its front.
    void trimTarget(TargDataReader& target, int d);
    // k is the first new reference index; reference the window's markers;
    // referenceEnds is true when no reference window follows this one.
    void alignTarget(TargDataReader& target, int k, const MarkerList& reference,
                     bool referenceEnds, FamilyTable& families);

private:
    const SampleSet& buildAllSamples(const SampleSet& target, const SampleSet& reference);

    // Next record to align: set-aside records of the chromosome first.
    bool hasNextRecord(const TargDataReader& target, int chromosome) const;
    TargRecord nextRecord(const TargDataReader& target, int chromosome) const;
    void advance(TargDataReader& target, int chromosome, FamilyTable& families);
    void hold(TargDataReader& target, int chromosome, int index, FamilyTable& families);
    void holdSetAside(TargDataReader& target, int chromosome, int index);
    TargRecord recodedTo(const TargRecord& record, const Marker& reference) const;

    RefHapPairs m_refPairs;
    QList<int> m_targetToRef;
    SampleSet m_allSamples;
    bool m_allSamplesBuilt = false;
    QList<HapPair> m_refPairsOnTarget;

    int m_refChromosome = -1;
    QSet<int> m_refChromosomesDone;
    QSet<int> m_targetChromosomesSeen;
    // Chromosome -> target records waiting for the reference to reach it.
    QHash<int, QList<TargRecord>> m_setAside;
    QList<int> m_setAsideOrder;
};
