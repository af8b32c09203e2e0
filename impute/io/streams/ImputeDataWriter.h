#pragma once

#include "impute/io/model/Marker.h"
#include "impute/io/model/SampleSet.h"
#include "impute/io/streams/DosageStats.h"

#include <QByteArray>
#include <QVector>

class FamilyTable;
class ImputeOpts;
class TargDataReader;
class WindowData;
class WindowOutput;

// Decides what each output window holds (every marker once over the run,
// held target-only records in place, per-sample calls and genotype
// probabilities, per-marker statistics, Mendelian error counts); a concrete
// writer puts the entries on the wire.
class ImputeDataWriter {
public:
    explicit ImputeDataWriter(const SampleSet& samples);
    virtual ~ImputeDataWriter();

    virtual void initialize() = 0;
    virtual void finalize() = 0;
    // A window of n entries starts.
    virtual void beginWindow(int n) = 0;
    // The next entry is an output marker (only with held-back output).
    virtual void beginMarker() = 0;
    virtual void writeSample() = 0;
    virtual void writeMarker() = 0;
    // The next held-back target-only record.
    virtual void writeUnmatched() = 0;
    virtual void writeFamilyCounts(const QVector<int>& counts);
    virtual void endWindow();

    void writeWindow(const WindowData& window, const ImputeOpts& options, TargDataReader& target,
                     FamilyTable& families, const WindowOutput& output);
    // After the last window: the target records still left, those the
    // window source set aside first, then the reader's.
    void finish(TargDataReader& target, const ImputeOpts& options, FamilyTable& families,
                const QList<Marker>& setAside = QList<Marker>());

    double squaredCorrelation() const { return m_stats.squaredCorrelation(); }
    double varianceRatio() const { return m_stats.varianceRatio(); }

protected:
    const SampleSet& samples() const { return m_samples; }
    bool writesProbabilities() const { return m_writeProbabilities; }
    const Marker& currentMarker() const { return m_marker; }
    bool currentMarkerImputed() const { return m_imputed.at(m_markerIndex) != 0; }
    int allele1() const { return m_allele1; }
    int allele2() const { return m_allele2; }
    // Probability of the called unordered genotype.
    double calledGenotypeProb() const { return m_genotypeProbs.at(m_genotypeIndex); }

private:
    void prepareMarker(int index, const Marker& marker);
    void processSample();
    void writeTwoAlleleMarker(const char* const* bytes, int offset, int nSamples);
    void writeFamilyCountsAndReset(FamilyTable& families);

    SampleSet m_samples;
    QByteArray m_imputed;
    int m_outputStart = 0;
    int m_outputEnd = 0;
    int m_heldStart = 0;
    int m_heldEnd = 0;
    bool m_writeProbabilities = false;
    QVector<double> m_dosage;
    DosageStats m_stats;
    int m_markerIndex = 0;
    Marker m_marker;
    int m_nAlleles = 0;
    int m_nGenotypes = 0;
    int m_allele1 = -1;
    int m_allele2 = -1;
    int m_genotypeIndex = 0;
    QVector<double> m_genotypeProbs;
    QVector<double> m_hap1Probs;
    QVector<double> m_hap2Probs;
};

// Index of the largest entry (the first on ties); divides every entry by the
// sum unless it is exactly 1 (or 0, which has nothing to scale).
int argmaxNormalize(QVector<double>& values);
// The same for two entries.
int argmaxNormalizeTwo(double* values);
