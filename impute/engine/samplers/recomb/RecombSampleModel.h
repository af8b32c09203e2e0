#pragma once

#include "impute/engine/ibs/IbsIntervalTree.h"
#include "impute/engine/ibs/IbsSegment.h"
#include "impute/engine/ibs/IndexSet.h"
#include "impute/engine/samplers/recomb/RecombCandidateLog.h"

#include <QList>
#include <QVector>

#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

class IbsSets;

// The state space of one sample of the recombination sampler: at each level
// the ordered edge pairs whose first edge is followed by a haplotype that is
// identical by state with the sample's first haplotype around that level
// (the segment widened by the margin) and whose second edge likewise for the
// second haplotype. Each haplotype always may copy itself.
class RecombSampleModel {
public:
    RecombSampleModel(const IbsSets& ibsSets, int sample);
    // No sample yet: setSample before the first level.
    explicit RecombSampleModel(const IbsSets& ibsSets);
    RecombSampleModel(const RecombSampleModel&) = delete;
    RecombSampleModel& operator=(const RecombSampleModel&) = delete;

    // Builds the widened intervals of the sample's two haplotypes; storage
    // is kept from the previous sample.
    void setSample(int sample);
    // Whether the candidates of the levels set in order are logged, for a
    // sampler that recomputes levels from checkpoints; from the next sample.
    void keepCandidates(bool keep) { m_keepCandidates = keep; }
    // Collects the candidates of level m, or takes them from the log, and
    // restarts the enumeration.
    void setLevel(int m);
    bool hasNext() const { return m_i1 < m_set1.size(); }
    // The next pair (edge of haplotype 1, edge of haplotype 2), in the order
    // the sampler's double loop over the two edge sets visits them; call only
    // while hasNext().
    void next(int& x, int& y)
    {
        if (m_swapPending) {
            std::swap(m_x, m_y);
            advance();
            m_swapPending = false;
        } else {
            m_x = m_set1.at(m_i1);
            m_y = m_set2.at(m_i2);
            // (y, x) comes up on its own when it lies in set1 x set2.
            if (m_set1.contains(m_y) && m_set2.contains(m_x))
                advance();
            else
                m_swapPending = true;
        }
        x = m_x;
        y = m_y;
    }

    // Haplotype h itself over the window, then every segment widened by the
    // margin on each side unless another segment already spans the widened range.
    QVector<IbsSegment> ibsIntervals(int h, const QVector<IbsSegment>& segments);
    int extendedStart(int start) const;
    int extendedEnd(int end) const;
    void collectEdges(int m, const IbsIntervalTree& tree, IndexSet& set);

    int nMarkers() const { return m_nMarkers; }
    int level() const { return m_level; }
    double margin() const { return m_margin; }
    const IndexSet& set1() const { return m_set1; }
    const IndexSet& set2() const { return m_set2; }
    const IbsIntervalTree& tree1() const { return m_tree1; }
    const IbsIntervalTree& tree2() const { return m_tree2; }

private:
    friend class RecombSampleModelTest;
    void advance()
    {
        if (++m_i2 == m_set2.size()) {
            ++m_i1;
            m_i2 = 0;
        }
    }

    const IbsSets& m_ibsSets;
    const QList<double>& m_positions;
    double m_margin;
    int m_nMarkers = 0;
    IndexSet m_set1;
    IndexSet m_set2;
    IbsIntervalTree m_tree1;
    IbsIntervalTree m_tree2;
    // Whether some unwidened segment spans a range, while widening: the
    // largest end among the segments that start at or before its start.
    class Spans {
    public:
        // Where a run of queries stands: the last start asked for and the
        // length of the prefix of segments starting at or before it.
        struct Cursor {
            int key = INT_MIN;
            int end = 0;
        };
        void reset(int nMarkers, const QVector<IbsSegment>& segments);
        // Whether some segment spans a..b; quickest for queries by rising a.
        bool covers(int a, int b, Cursor& cursor) const;

    private:
        std::vector<std::pair<int, int>> m_order;  // (start, end), by start
        std::vector<int> m_starts;
        std::vector<int> m_maxEnds;  // largest end of the segments up to each
    };
    Spans m_spans;
    // Scratch of collectEdges: the edges of a level's hits, in the row's width.
    std::vector<uint32_t> m_hitEdges;
    // Per marker: the first and last marker within the margin of it.
    std::vector<int> m_extendedStarts;
    std::vector<int> m_extendedEnds;
    bool m_keepCandidates = false;
    RecombCandidateLog m_log;
    int m_level = -1;
    int m_i1 = 0;
    int m_i2 = 0;
    int m_x = -1;
    int m_y = -1;
    bool m_swapPending = false;
};
