#pragma once

#include "impute/engine/ibs/IndexSet.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// The candidate edges of both haplotypes at every level of one sample's
// forward pass, in member order, so that a level recomputed from a
// checkpoint takes its candidates back instead of querying the interval
// trees and the paths again (the paths of a long window are far from the
// caches). Some 24 edges a level: 16 bits each while every edge fits.
class RecombCandidateLog {
public:
    // Forgets every level; edges above 65,535 need wide entries.
    void reset(bool wideEdges)
    {
        m_wide = wideEdges;
        m_narrow.clear();
        m_wideEdges.clear();
        m_starts.assign(1, 0);
    }
    // Levels logged so far: 0 .. levels() - 1.
    int levels() const { return int(m_starts.size() / 2); }
    // Logs the candidates of the next level.
    void append(const IndexSet& set1, const IndexSet& set2)
    {
        appendSet(set1);
        appendSet(set2);
    }
    // Refills both sets with level m's candidates, in their logged order.
    void restore(int m, IndexSet& set1, IndexSet& set2) const
    {
        restoreSet(2 * m, set1);
        restoreSet(2 * m + 1, set2);
    }
    size_t storageBytes() const
    {
        return m_narrow.capacity() * sizeof(uint16_t) + m_wideEdges.capacity() * sizeof(int)
            + m_starts.capacity() * sizeof(uint32_t);
    }

private:
    void appendSet(const IndexSet& set)
    {
        const int* members = set.members();
        if (m_wide) {
            makeRoom(m_wideEdges, size_t(set.size()));
            m_wideEdges.insert(m_wideEdges.end(), members, members + set.size());
        } else {
            makeRoom(m_narrow, size_t(set.size()));
            for (int i = 0, n = set.size(); i < n; ++i)
                m_narrow.push_back(uint16_t(members[i]));
        }
        makeRoom(m_starts, 1);
        m_starts.push_back(uint32_t(m_wide ? m_wideEdges.size() : m_narrow.size()));
    }
    // Grows by a quarter: a log is about a sample's whole window on every
    // pool thread, and doubling left up to half of it unused.
    template <typename T>
    static void makeRoom(std::vector<T>& v, size_t n)
    {
        if (v.size() + n > v.capacity())
            v.reserve(std::max(v.size() + n, v.capacity() + v.capacity() / 4));
    }
    void restoreSet(int k, IndexSet& set) const
    {
        set.clear();
        const size_t begin = m_starts[size_t(k)];
        const size_t end = m_starts[size_t(k) + 1];
        set.addEach([&](auto add) {
            for (size_t i = begin; i < end; ++i)
                add(m_wide ? m_wideEdges[i] : int(m_narrow[i]));
        });
    }

    bool m_wide = false;
    std::vector<uint16_t> m_narrow;
    std::vector<int> m_wideEdges;
    // Where each set starts: level m's set1 at 2m, its set2 at 2m + 1.
    std::vector<uint32_t> m_starts{0};
};
