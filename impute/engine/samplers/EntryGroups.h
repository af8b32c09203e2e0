#pragma once

#include <QVector>

#include <vector>

// A level's entries grouped by the node tuple their child nodes form, each
// group in entry order. The traceback draws among the entries of one group;
// walking the group visits the same entries in the same order as a scan of
// the whole level that skips the others, at the cost of the group alone.
class EntryGroups {
public:
    // Forgets the grouping; the level's entries are about to change.
    void invalidate() { m_valid = false; }
    bool isValid() const { return m_valid; }
    // tupleOfEntry[j]: the group of entry j, 0 <= group < nGroups.
    void build(const QVector<int>& tupleOfEntry, int nGroups);
    void build(const int* tupleOfEntry, int nEntries, int nGroups);

    // Index of the first entry of the group whose running sum of fwd
    // (double) reaches target; on a floating-point shortfall the group's last
    // entry; -1 for an empty or unknown group.
    int draw(int group, double target, const QVector<float>& fwd) const;
    int draw(int group, double target, const float* fwd) const;

private:
    bool m_valid = false;
    int m_nGroups = 0;
    std::vector<int> m_start;    // nGroups + 1 offsets into m_entries
    std::vector<int> m_entries;  // entry indices grouped by tuple
};

// The first entry whose running sum of fwd (double) reaches r; size-1 when
// none does, 0 for an empty level.
int firstEntryReaching(const QVector<float>& fwd, double r);
int firstEntryReaching(const float* fwd, int n, double r);

// Smallest forward value of an entry reached with positive mass
// (100 * FLT_MIN), so that no reachable entry underflows to a free slot.
float forwardFloor();
