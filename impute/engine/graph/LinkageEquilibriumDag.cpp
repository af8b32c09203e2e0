/*
 * Estimates allele frequencies for each marker on its own by averaging the samples' allele
 * distributions, then serves them as the edge weights of a graph with a single node per level. The
 * constructor does all the estimating; positions are worked out from the stored frequencies at
 * each call.
 */
#include "impute/engine/graph/LinkageEquilibriumDag.h"

#include "impute/io/model/SplicedGL.h"

#include <cmath>

namespace {

void divideBySum(QList<float>& values)
{
    float sum = 0.0f;
    for (float v : qAsConst(values))
        sum += v;
    for (float& v : values)
        v /= sum;
}

}  // namespace

LinkageEquilibriumDag::LinkageEquilibriumDag(const SplicedGL& view, float floor)
    : m_markers(view.markers())
{
    const int nMarkers = view.nMarkers();
    const int nSamples = view.samples().size();
    for (int m = 0; m < nMarkers; ++m) {
        const int nAlleles = view.nAlleles(m);
        QList<float> result;
        QList<float> scratch;
        for (int a = 0; a < nAlleles; ++a) {
            result.append(0.0f);
            scratch.append(0.0f);
        }
        // Each sample contributes an allele distribution summing to 1.
        for (int s = 0; s < nSamples; ++s) {
            for (int a1 = 0; a1 < nAlleles; ++a1) {
                for (int a2 = 0; a2 < nAlleles; ++a2) {
                    const float g = view.gl(m, s, a1, a2);
                    // A homozygous pair adds its likelihood twice to the same allele. With 0.5 for
                    // (0,0) and 0.25 each for (0,1) and (1,0), scratch becomes 1.5 and 0.5, which
                    // normalises to 0.75 and 0.25.
                    scratch[a1] += g;
                    scratch[a2] += g;
                }
            }
            divideBySum(scratch);
            for (int a = 0; a < nAlleles; ++a) {
                result[a] += scratch[a];
                scratch[a] = 0.0f;
            }
        }
        divideBySum(result);
        bool raised = false;
        for (float& f : result) {
            if (f < floor) {
                f = floor;
                raised = true;
            }
        }
        // Renormalising can leave a raised value slightly under the floor: 1 and 0 with floor 0.1
        // end as about 0.909 and 0.091.
        if (raised)
            divideBySum(result);
        m_freqs.append(result);
        m_maxEdges = std::max(m_maxEdges, nAlleles);
    }
    // An empty window's marker list may hold no cumulative entries at all.
    m_totalEdges = nMarkers == 0 ? 0 : m_markers.sumAlleles(nMarkers);
}

QList<double> LinkageEquilibriumDag::levelPositions() const
{
    QList<double> positions;
    double position = 0.0;
    for (const QList<float>& freqs : m_freqs) {
        double same = 0.0;
        for (float f : freqs)
            same += double(f * f);
        // Two alleles at 0.5 each give same = 0.5 and advance the position by about 0.301.
        position -= std::log10(same);
        positions.append(position);
    }
    return positions;
}
