/*
 * Groups a level's entries with a counting sort and draws among them by running sum. The groups
 * hold entry indices, not values, so draw() needs the value array of the same level that build()
 * saw. Its callers test isValid() themselves and rebuild after the entries change.
 * firstEntryReaching() does the same walk over a whole level without groups.
 */
#include "impute/engine/samplers/EntryGroups.h"

#include <cstring>

void EntryGroups::build(const QVector<int>& tupleOfEntry, int nGroups)
{
    build(tupleOfEntry.constData(), tupleOfEntry.size(), nGroups);
}

void EntryGroups::build(const int* tuple, int n, int nGroups)
{
    m_nGroups = nGroups;
    m_start.assign(size_t(nGroups) + 1, 0);
    m_entries.resize(size_t(n));
    int* start = m_start.data();
    // Counts go one place up so that the prefix sum turns them into offsets: tuples 1, 0, 1 in two
    // groups give start 0, 1, 3, and the entries end up as 1, 0, 2.
    for (int j = 0; j < n; ++j)
        ++start[tuple[j] + 1];
    for (int g = 0; g < nGroups; ++g)
        start[g + 1] += start[g];
    // Place entries in increasing index order, using start[g] as the cursor
    // of group g, then shift the cursors back into offsets.
    int* entries = m_entries.data();
    for (int j = 0; j < n; ++j)
        entries[start[tuple[j]]++] = j;
    for (int g = nGroups; g > 0; --g)
        start[g] = start[g - 1];
    start[0] = 0;
    m_valid = true;
}

int EntryGroups::draw(int group, double target, const QVector<float>& fwd) const
{
    return draw(group, target, fwd.constData());
}

int EntryGroups::draw(int group, double target, const float* values) const
{
    if (group < 0 || group >= m_nGroups)
        return -1;
    const int begin = m_start[size_t(group)];
    const int end = m_start[size_t(group) + 1];
    if (begin == end)
        return -1;
    const int* entries = m_entries.data();
    double sum = 0.0;
    for (int k = begin; k < end; ++k) {
        sum += values[entries[k]];
        if (sum >= target)
            return entries[k];
    }
    return entries[end - 1];
}

int firstEntryReaching(const QVector<float>& fwd, double r)
{
    return firstEntryReaching(fwd.constData(), fwd.size(), r);
}

int firstEntryReaching(const float* values, int n, double r)
{
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        sum += values[j];
        if (sum >= r)
            return j;
    }
    return n > 0 ? n - 1 : 0;
}

float forwardFloor()
{
    // These bits are 1.5625 * 2^-120, a normal float; memcpy reinterprets them without breaking
    // the aliasing rules.
    const quint32 bits = 0x03C80000u;
    float floor;
    std::memcpy(&floor, &bits, sizeof floor);
    return floor;
}
