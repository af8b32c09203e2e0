/*
 * Walks the output markers of a window, reduces each sample's two haplotype probability vectors to
 * a call, genotype probabilities and running statistics, and passes control to the virtual hooks
 * of a concrete writer. writeWindow picks the marker range and drives the loop; finish handles the
 * target records left after the last window. The hooks get no sample data as arguments: they read
 * it from shared members, so they must use it before the next sample or marker overwrites it.
 */
#include "impute/io/streams/ImputeDataWriter.h"

#include "impute/io/host/ControlLines.h"
#include "impute/io/model/FamilyTable.h"
#include "impute/io/model/HapAlleleProbs.h"
#include "impute/io/model/WindowData.h"
#include "impute/io/model/WindowOutput.h"
#include "impute/io/streams/ImputeOpts.h"
#include "impute/io/streams/TargDataReader.h"

ImputeDataWriter::ImputeDataWriter(const SampleSet& samples)
    : m_samples(samples), m_dosage(3, 0.0)
{
}

ImputeDataWriter::~ImputeDataWriter() = default;

// Does nothing by default, so a writer without a use for the counts need not override it.
void ImputeDataWriter::writeFamilyCounts(const QVector<int>&) {}

void ImputeDataWriter::endWindow() {}

void ImputeDataWriter::writeWindow(const WindowData& window, const ImputeOpts& options,
                                   TargDataReader& target, FamilyTable& families,
                                   const WindowOutput& output)
{
    if (options.impute()) {
        // Start with every marker flagged as imputed, then clear the ones markerIndices names;
        // indices outside the window are skipped.
        m_imputed = QByteArray(window.windowMarkers.nMarkers(), 1);
        for (int index : window.markerIndices)
            if (index >= 0 && index < m_imputed.size())
                m_imputed[index] = 0;
        m_outputStart = window.halfIncomingOverlap;
        m_outputEnd = window.overlapMidpoint;
        m_heldStart = window.heldStart;
        m_heldEnd = window.heldEnd;
        m_writeProbabilities = options.gprobs();
    } else {
        m_imputed = QByteArray(window.targetMarkers.nMarkers(), 0);
        // Without imputation, output starts behind the carried markers, or at 0 when the carried
        // pairs hold no samples.
        m_outputStart = window.carriedPairs.samples().size() > 0 ? window.carriedPairs.nMarkers() : 0;
        m_outputEnd = window.outputEnd;
        m_heldStart = 0;
        m_heldEnd = 0;
        m_writeProbabilities = false;
    }
    const bool heldOutput = options.impute() && options.keeptargmismatches();
    // beginWindow is told the entry count before any entry is written, so held records have to be
    // added here.
    int n = m_outputEnd - m_outputStart;
    if (heldOutput)
        n += m_heldEnd - m_heldStart;

    m_dosage.fill(0.0);
    beginWindow(n);
    const QList<int>& held = target.heldPositions();
    int h = m_heldStart;
    const int nSamples = output.samples().size();
    const QVector<const char*>& bytes = output.probabilityBytes();
    for (int m = m_outputStart; m < m_outputEnd; ++m) {
        if (heldOutput) {
            // Held records positioned at or before m go out ahead of marker m, and h only moves
            // forward. With held positions 3, 3 and 7, two entries precede marker 3 and one
            // precedes marker 7.
            while (h < m_heldEnd && held.at(h) <= m) {
                writeUnmatched();
                ++h;
            }
            beginMarker();
        }
        prepareMarker(m, output.markers().marker(m));
        m_hap1Probs.resize(m_nAlleles);
        m_hap2Probs.resize(m_nAlleles);
        // The shortcut needs exactly two alleles, a marker absent from the target and raw bytes to
        // read; everything else takes the general path. Subtracting m from the allele sum drops
        // one entry per preceding marker, as a two-allele marker has one byte per haplotype.
        if (m_nAlleles == 2 && output.targetMarker().at(m) < 0 && !bytes.isEmpty()) {
            writeTwoAlleleMarker(bytes.constData(), output.markers().sumAlleles(m) - m, nSamples);
        } else {
            for (int s = 0; s < nSamples; ++s) {
                output.alleleProbs(m, s, m_nAlleles, m_hap1Probs.data(), m_hap2Probs.data());
                processSample();
            }
        }
        writeMarker();
    }
    if (options.usepedigree())
        writeFamilyCountsAndReset(families);
    endWindow();
}

void ImputeDataWriter::finish(TargDataReader& target, const ImputeOpts& options,
                              FamilyTable& families, const QList<Marker>& setAside)
{
    if (setAside.isEmpty() && !target.hasNextRecord())
        return;
    // k counts every leftover record, held or not, because writeMarkersInWindow is given the
    // total.
    int k = 0;
    for (const Marker& marker : setAside) {
        if (target.holdUnmatchedRecords())
            target.holdMarker(marker);
        ++k;
    }
    while (target.hasNextRecord()) {
        // Hold the record before advance moves the reader past it.
        if (target.holdUnmatchedRecords())
            target.holdUnmatched();
        ++k;
        target.advance(families);
    }
    writeMarkersInWindow(0, k);

    if (!options.keeptargmismatches() && !options.usepedigree())
        return;
    m_dosage.fill(0.0);
    if (target.holdUnmatchedRecords()) {
        beginWindow(k);
        for (int i = 0; i < k; ++i)
            writeUnmatched();
    } else {
        // A window with no entries still opens and closes, so the family counts have a window to
        // go into.
        beginWindow(0);
    }
    if (options.usepedigree())
        writeFamilyCountsAndReset(families);
    endWindow();
}

// Must run before a marker's samples: it clears the statistics and sizes the genotype vector for
// unordered allele pairs. Three alleles give 3 * 4 / 2 = 6 entries.
void ImputeDataWriter::prepareMarker(int index, const Marker& marker)
{
    m_stats.reset();
    m_markerIndex = index;
    m_marker = marker;
    m_nAlleles = marker.nAlleles();
    m_nGenotypes = m_nAlleles * (m_nAlleles + 1) / 2;
    m_allele1 = -1;
    m_allele2 = -1;
    m_genotypeIndex = 0;
    m_genotypeProbs.fill(0.0, m_nGenotypes);
}

void ImputeDataWriter::processSample()
{
    m_dosage.fill(0.0);
    // Normalizing happens in place, so the products below are built from the scaled values.
    m_allele1 = argmaxNormalize(m_hap1Probs);
    m_allele2 = argmaxNormalize(m_hap2Probs);
    const QVector<double>& h1 = m_hap1Probs;
    const QVector<double>& h2 = m_hap2Probs;
    if (m_nAlleles > 0) {
        m_genotypeProbs[0] = h1[0] * h2[0];
        m_dosage[0] = m_genotypeProbs[0];
    }
    for (int i = 1; i < m_nAlleles; ++i) {
        for (int j = 0; j <= i; ++j) {
            // A heterozygote can arise with either haplotype carrying allele j, so both orders are
            // added; a homozygote has just one.
            double p = h1[j] * h2[i];
            if (j != i)
                p += h1[i] * h2[j];
            // The pair j <= i sits at i * (i + 1) / 2 + j, so alleles 1 and 2 share index 3 + 1 =
            // 4.
            m_genotypeProbs[i * (i + 1) / 2 + j] = p;
            // Since i is at least 1 here, j == 0 means one allele other than 0, and any other j
            // means two.
            m_dosage[j == 0 ? 1 : 2] += p;
        }
    }
    m_stats.accumulate(m_dosage[0], m_dosage[1], m_dosage[2]);
    const int low = qMin(m_allele1, m_allele2);
    const int high = qMax(m_allele1, m_allele2);
    // With no alleles both calls are -1 and the formula yields -1; the clamp turns that into 0.
    m_genotypeIndex = qMax(0, low + high * (high + 1) / 2);
    writeSample();
}

// An imputed two-allele marker, most of the output: each haplotype's one
// byte read in place and the sample worked out on raw arrays. The same
// arithmetic as alleleProbs and processSample, in the same order.
void ImputeDataWriter::writeTwoAlleleMarker(const char* const* bytes, int offset, int nSamples)
{
    double* h1 = m_hap1Probs.data();
    double* h2 = m_hap2Probs.data();
    double* genotypes = m_genotypeProbs.data();
    for (int s = 0; s < nSamples; ++s) {
        // Haplotypes of sample s lie at 2s and 2s + 1, so sample 3 reads arrays 6 and 7.
        const float c1 = HapAlleleProbs::probOfByte(bytes[2 * s][offset]);
        const float c2 = HapAlleleProbs::probOfByte(bytes[2 * s + 1][offset]);
        h1[0] = c1;
        // The complement is taken in float and then widened; taking it in double could change the
        // low digits.
        h1[1] = 1.0f - c1;
        h2[0] = c2;
        h2[1] = 1.0f - c2;
        m_allele1 = argmaxNormalizeTwo(h1);
        m_allele2 = argmaxNormalizeTwo(h2);
        genotypes[0] = h1[0] * h2[0];
        double het = h1[0] * h2[1];
        het += h1[1] * h2[0];
        genotypes[1] = het;
        genotypes[2] = h1[1] * h2[1];
        // Adding to 0.0 mirrors processSample, which adds each product to a cleared dosage entry.
        m_stats.accumulate(genotypes[0], 0.0 + het, 0.0 + genotypes[2]);
        const int low = qMin(m_allele1, m_allele2);
        const int high = qMax(m_allele1, m_allele2);
        m_genotypeIndex = qMax(0, low + high * (high + 1) / 2);
        writeSample();
    }
}

// Sends the counts before zeroing them, so each report covers only the errors since the previous
// one.
void ImputeDataWriter::writeFamilyCountsAndReset(FamilyTable& families)
{
    writeFamilyCounts(families.mendelErrors());
    families.mendelErrors().fill(0, m_samples.size());
}

int argmaxNormalizeTwo(double* values)
{
    double sum = 0;
    sum += values[0];
    sum += values[1];
    const int best = values[1] > values[0] ? 1 : 0;
    // The winner is picked before scaling, which keeps the order. Entries 0.3 and 0.1 sum to 0.4
    // and become 0.75 and 0.25, with index 0 returned.
    if (sum != 1.0 && sum != 0.0) {
        values[0] /= sum;
        values[1] /= sum;
    }
    return best;
}

int argmaxNormalize(QVector<double>& values)
{
    // Stays -1 for an empty vector, which processSample relies on its clamp to absorb.
    int best = -1;
    double sum = 0;
    for (int i = 0; i < values.size(); ++i) {
        sum += values.at(i);
        if (best < 0 || values.at(i) > values.at(best))
            best = i;
    }
    if (sum != 1.0 && sum != 0.0)
        for (double& v : values)
            v /= sum;
    return best;
}
