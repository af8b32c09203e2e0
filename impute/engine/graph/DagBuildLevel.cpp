#include "impute/engine/graph/DagBuildLevel.h"

#include <algorithm>

int DagBuildLevel::cellsAbove = 0;

namespace {

// The node numbers replaced by their dense ranks, in increasing number
// order; rank is scratch, kept across calls.
void makeDense(int* nodes, int n, std::vector<int>* rank)
{
    int largest = -1;
    for (int i = 0; i < n; ++i)
        largest = std::max(largest, nodes[i]);
    rank->assign(size_t(largest + 1), -1);
    int* r = rank->data();
    for (int i = 0; i < n; ++i)
        r[nodes[i]] = 0;
    int next = 0;
    for (int k = 0; k <= largest; ++k)
        if (r[k] == 0)
            r[k] = next++;
    for (int i = 0; i < n; ++i)
        nodes[i] = r[nodes[i]];
}

// No edge in any slot. A loop of plain stores, which the compiler turns
// into wide ones: filling with a Slot value goes slot by slot.
void clearRows(DagBuildLevel::Slot* rows, size_t n)
{
    for (size_t i = 0; i < n; ++i) {
        rows[i].edge = -1;
        rows[i].weight = 0.0f;
    }
}

std::vector<quint16> allelesAt(const HapPairs& pairs, int marker)
{
    std::vector<quint16> alleles(size_t(2 * pairs.nPairs()));
    for (int h = 0; h < int(alleles.size()); ++h)
        alleles[size_t(h)] = quint16(pairs.allele(marker, h));
    return alleles;
}

}  // namespace

__attribute__((always_inline)) inline void
DagBuildLevel::splitByTwoAlleles(int c, int first, const int* predNext, const quint16* alleles,
                                 const float* w, quint16* nodeOfHap, int* nEdges, Slot* row)
{
    // What addEdge and addHapToEdge do, with each allele's list head, last
    // entry and weight kept in registers while the haplotypes are walked:
    // kept in the arrays, each step would wait on the store of the one
    // before. Deep in a look-ahead most nodes hold one or two haplotypes,
    // so the step per node is kept short too.
    int* next = m_nextHap.data();
    int edge0 = -1, head0 = -1, last0 = -1;
    int edge1 = -1, head1 = -1, last1 = -1;
    float weight0 = 0.0f;
    float weight1 = 0.0f;
    for (int h = first; h != -1; h = predNext[h]) {
        if (nodeOfHap)
            nodeOfHap[h] = quint16(c);
        if (alleles[h] == 0) {
            if (head0 == -1) {
                edge0 = (*nEdges)++;
                last0 = h;
                weight0 = w[h];
            } else {
                weight0 += w[h];
            }
            next[h] = head0;
            head0 = h;
        } else {
            if (head1 == -1) {
                edge1 = (*nEdges)++;
                last1 = h;
                weight1 = w[h];
            } else {
                weight1 += w[h];
            }
            next[h] = head1;
            head1 = h;
        }
    }
    // The lists are sized ahead (see the constructor): an edge's entries
    // are written at its number, with no push_back's bookkeeping per edge.
    int* firstHap = m_firstHap.data();
    int* lastHap = m_lastHap.data();
    float* tailWeights = m_tailWeights.data();
    if (edge0 != -1) {
        row[0] = {edge0, weight0};
        firstHap[edge0] = head0;
        lastHap[edge0] = last0;
        tailWeights[edge0] = weight0;
    }
    if (edge1 != -1) {
        row[1] = {edge1, weight1};
        firstHap[edge1] = head1;
        lastHap[edge1] = last1;
        tailWeights[edge1] = weight1;
    }
}

DagBuildLevel::DagBuildLevel(const HapPairs& pairs, const QVector<float>& weights)
    : DagBuildLevel(allelesAt(pairs, 0).data(), pairs.markers().marker(0).nAlleles(), weights)
{
}

DagBuildLevel::DagBuildLevel(const HapPairs& pairs, DagBuildLevel* predecessor)
    : DagBuildLevel(allelesAt(pairs, predecessor->markerIndex + 1).data(),
                    pairs.markers().marker(predecessor->markerIndex + 1).nAlleles(), predecessor)
{
}

DagBuildLevel::DagBuildLevel(const quint16* alleles, int nAllelesOfMarker,
                             const QVector<float>& weights)
    : markerIndex(0), nAlleles(nAllelesOfMarker), capacity(weights.size()), hapWeights(weights)
{
    m_nParents = 1;
    if (capacity <= mostChainedHaplotypes)
        m_chainEnds.assign(1, ChainEnd{0, 0, 0});
    if (capacity <= mostHintedHaplotypes)
        m_nodeOfHap.assign(size_t(capacity), 0);
    // Kept as rows: the level has no level above to give its node's
    // in-weight.
    m_rows.assign(size_t(nAlleles), Slot{-1, 0.0f});
    m_nextHap.resize(size_t(capacity));
    for (int h = 0; h < capacity; ++h) {
        const int a = alleles[h];
        const float w = hapWeights.at(h);
        Slot& slot = m_rows[size_t(a)];
        if (slot.edge == -1)
            addEdge(slot, h, w);
        else
            addHapToEdge(slot, h, w);
    }
    for (const Slot& slot : m_rows)
        if (slot.edge != -1)
            m_tailWeights[size_t(slot.edge)] = slot.weight;
}

DagBuildLevel::DagBuildLevel(const quint16* alleles, int nAllelesOfMarker,
                             DagBuildLevel* predecessor, DagBuildLevel* spare)
    : prev(predecessor), markerIndex(predecessor->markerIndex + 1), nAlleles(nAllelesOfMarker),
      capacity(predecessor->capacity), hapWeights(predecessor->hapWeights)
{
    if (spare)
        takeArraysOf(*spare);
    m_nParents = predecessor->nEdges();
    // Every haplotype's next entry is written below: the array is not
    // filled when it grows.
    // Cells take half the bytes of rows: most levels of a long look-ahead
    // are never read but by the few judgements that get that far. Those
    // near the level being merged are made rows again (see DagLookAhead).
    const bool cells = nAlleles == 2 && m_nParents > cellsAbove;
    if (!cells) {
        m_rows.resize(size_t(m_nParents) * size_t(nAlleles));
        clearRows(m_rows.data(), m_rows.size());
    } else {
        m_cells.resize(size_t(m_nParents));
    }
    m_nextHap.resize(size_t(capacity));
    // Most nodes continue with a single edge.
    const size_t guess = size_t(m_nParents) + size_t(m_nParents) / 8 + size_t(nAlleles);
    const size_t reserve = std::min(guess, size_t(capacity));
    m_firstHap.reserve(reserve);
    m_lastHap.reserve(reserve);
    m_tailWeights.reserve(reserve);
    // On two alleles the lists are sized ahead, grown as push_back would,
    // and cut to the edges made at the end. A level has no more edges than
    // haplotypes.
    const bool twoAlleles = nAlleles == 2;
    size_t sized = twoAlleles ? reserve : 0;
    auto sizeLists = [&](size_t n) {
        m_firstHap.resize(n);
        m_lastHap.resize(n);
        m_tailWeights.resize(n);
    };
    if (twoAlleles)
        sizeLists(sized);
    int nEdges = 0;

    const bool hinted = m_nParents <= widestLevelWithChains && capacity <= mostHintedHaplotypes;
    m_nodeOfHap.resize(hinted ? size_t(capacity) : 0);
    quint16* nodeOfHap = hinted ? m_nodeOfHap.data() : nullptr;
    const float* w = hapWeights.constData();
    const int* predNext = predecessor->m_nextHap.data();
    const float* inWeights = predecessor->m_tailWeights.data();
    // Wider levels go without chain ends, which would add most of a cell's
    // bytes per node. Each node's is written as the node is made.
    const bool chained = m_nParents <= widestLevelWithChains && capacity <= mostChainedHaplotypes;
    m_chainEnds.resize(chained ? size_t(m_nParents) : 0);
    ChainEnd* chainEnds = chained ? m_chainEnds.data() : nullptr;
    const int* firstOf = predecessor->m_firstHap.data();
    for (int c = 0; c < m_nParents; ++c) {
        if (chainEnds)
            chainEnds[c] = {quint16(c), 0, quint16(firstOf[c])};
        // On a level of cells the node's row is made here and kept as its
        // cell at once.
        Slot local[2] = {{-1, 0.0f}, {-1, 0.0f}};
        Slot* row = cells ? local : m_rows.data() + slot(0, c);
        if (twoAlleles) {
            if (size_t(nEdges) + 2 > sized && sized < size_t(capacity)) {
                sized = std::min(std::max(2 * sized, size_t(nEdges) + 2), size_t(capacity));
                sizeLists(sized);
            }
            splitByTwoAlleles(c, firstOf[c], predNext, alleles, w, nodeOfHap, &nEdges, row);
        } else {
            for (int h = firstOf[c]; h != -1; h = predNext[h]) {
                if (nodeOfHap)
                    nodeOfHap[h] = quint16(c);
                const int a = alleles[h];
                if (row[a].edge == -1)
                    addEdge(row[a], h, w[h]);
                else
                    addHapToEdge(row[a], h, w[h]);
            }
            for (int a = 0; a < nAlleles; ++a)
                if (row[a].edge != -1)
                    m_tailWeights[size_t(row[a].edge)] = row[a].weight;
        }
        if (cells) {
            Cell cell = cellOf(local, inWeights[c]);
            if (cell.code == -2) {
                cell.code = -2 - int(m_branchRows.size() / 2);
                m_branchRows.push_back(local[0]);
                m_branchRows.push_back(local[1]);
            }
            m_cells[size_t(c)] = cell;
        }
    }
    if (twoAlleles) {
        m_nEdges = nEdges;
        sizeLists(size_t(nEdges));
    }
    if (cells && spare)
        spare->m_rows.swap(m_rows);  // unused here, kept for a later level
    if (spare) {
        spare->m_firstHap.swap(predecessor->m_firstHap);
        spare->m_lastHap.swap(predecessor->m_lastHap);
        spare->m_nextHap.swap(predecessor->m_nextHap);
        spare->m_tailWeights.swap(predecessor->m_tailWeights);
    }
    predecessor->dropHaplotypeLists();
}

namespace {

// Takes from's array into to, keeping its size; an array far larger than a
// level needs (left by a marker of many alleles) is freed instead.
template <typename Array>
void takeArray(Array& to, Array& from, size_t need)
{
    to.swap(from);
    if (to.capacity() > 2 * need + 64)
        Array().swap(to);
}

}  // namespace

void DagBuildLevel::takeArraysOf(DagBuildLevel& spare)
{
    const size_t parents = size_t(prev->nEdges());
    const size_t edges = std::min(parents + parents / 8 + size_t(nAlleles), size_t(capacity));
    takeArray(m_rows, spare.m_rows, parents * size_t(nAlleles));
    takeArray(m_cells, spare.m_cells, parents);
    takeArray(m_branchRows, spare.m_branchRows, 2 * (parents / 8 + 1));
    m_cells.clear();  // sized when the rows are made cells
    m_branchRows.clear();
    takeArray(m_nextHap, spare.m_nextHap, size_t(capacity));
    takeArray(m_nodeOfHap, spare.m_nodeOfHap, size_t(capacity));
    takeArray(m_tailWeights, spare.m_tailWeights, edges);
    m_tailWeights.clear();
    takeArray(m_firstHap, spare.m_firstHap, edges);
    m_firstHap.clear();
    takeArray(m_lastHap, spare.m_lastHap, edges);
    m_lastHap.clear();
    for (std::vector<int> DagBuildLevel::*arrays : {&DagBuildLevel::m_edgeChild,
                         &DagBuildLevel::m_firstInEdge, &DagBuildLevel::m_nextInEdge}) {
        takeArray(this->*arrays, spare.*arrays, edges);
        (this->*arrays).clear();  // filled by push_back, or by a merge
    }
}

void DagBuildLevel::cellsToRows(DagBuildLevel* spare)
{
    if (m_cells.empty())
        return;
    std::vector<float> in;
    prev->edgeWeights(&in);
    // The spare's rows only when they fit: the level keeps them while it is
    // near the front.
    const size_t need = size_t(m_nParents) * 2;
    const size_t room = spare ? spare->m_rows.capacity() : 0;
    if (m_rows.capacity() < need && room >= need && room <= need + need / 8 + 64)
        m_rows.swap(spare->m_rows);
    m_rows.resize(need);
    Slot* rows = m_rows.data();
    const Slot* branch = m_branchRows.data();
    for (int p = 0; p < m_nParents; ++p) {
        const Cell cell = m_cells[size_t(p)];
        const float w = cell.code >= 0 ? in[size_t(p)] : 0.0f;
        const Slot* row = expandCell(cell, w, branch, rows + 2 * size_t(p));
        if (row != rows + 2 * size_t(p)) {
            rows[2 * size_t(p)] = row[0];
            rows[2 * size_t(p) + 1] = row[1];
        }
    }
    decltype(m_cells)().swap(m_cells);
    std::vector<Slot>().swap(m_branchRows);
}

void DagBuildLevel::storeRow(int p, const Slot* row, float w)
{
    Cell& cell = m_cells[size_t(p)];
    if (cell.code <= -2) {
        Slot* branch = m_branchRows.data() + size_t(-2 - cell.code) * 2;
        if (branch != row) {
            branch[0] = row[0];
            branch[1] = row[1];
        }
        return;
    }
    cell = cellOf(row, w);
    if (cell.code == -2) {
        cell.code = -2 - int(m_branchRows.size() / 2);
        m_branchRows.push_back(row[0]);
        m_branchRows.push_back(row[1]);
    }
}

void DagBuildLevel::clearCutOffNodes(std::vector<char>* reached)
{
    if (!prev)
        return;
    // Every level comes to the front once: plain passes, the child of each
    // slot's edge marked one place on so that an empty slot marks place 0.
    reached->assign(size_t(m_nParents) + 1, 0);
    char* r = reached->data() + 1;
    const DagBuildLevel& up = *prev;
    const int* child = up.isUnmerged() ? nullptr : up.m_edgeChild.data();
    auto reach = [&](const Slot& slot) {
        if (!child)
            r[slot.edge] = 1;
        else if (slot.edge != -1)
            r[child[slot.edge]] = 1;
    };
    if (!up.hasCells()) {
        // The level above is the one just merged, most of its nodes merged
        // away: an empty slot marks place 0 instead of taking a branch.
        if (!child) {
            for (const Slot& slot : up.m_rows)
                r[slot.edge] = 1;
        } else {
            for (const Slot& slot : up.m_rows)
                r[slot.edge == -1 ? -1 : child[std::max(slot.edge, 0)]] = 1;
        }
    } else {
        const Slot* branch = up.m_branchRows.data();
        for (int p = 0; p < up.m_nParents; ++p) {
            const Cell cell = up.m_cells[size_t(p)];
            if (cell.code >= 0) {
                reach({cell.code >> 1, 0.0f});
            } else if (cell.code <= -2) {
                reach(branch[size_t(-2 - cell.code) * 2]);
                reach(branch[size_t(-2 - cell.code) * 2 + 1]);
            }
        }
    }
    if (hasCells()) {
        // An unreached node's code is or-ed with -1, a reached one's with 0:
        // plain arithmetic, which vectorises.
        Cell* cells = m_cells.data();
        for (int p = 0; p < m_nParents; ++p)
            cells[p].code |= int(r[p] != 0) - 1;
        return;
    }
    Slot* rows = m_rows.data();
    const size_t n = size_t(nAlleles);
    for (int p = 0; p < m_nParents; ++p) {
        if (r[p])
            continue;
        for (size_t s = 0; s < n; ++s)
            rows[size_t(p) * n + s] = {-1, 0.0f};
    }
}

float DagBuildLevel::inWeight(int p) const
{
    // Only the first level has none above, and it keeps rows.
    Q_ASSERT(prev);
    return prev->edgeWeight(p);
}

void DagBuildLevel::edgeWeights(std::vector<float>* weights) const
{
    if (!m_tailWeights.empty()) {
        // A deleted edge's weight is never read: its child has no edges.
        weights->assign(m_tailWeights.begin(), m_tailWeights.end());
        return;
    }
    weights->assign(size_t(m_nEdges), 0.0f);
    if (!hasCells()) {
        // Without branches: the empty slots, many and anywhere, store to a
        // spare entry past the end.
        weights->push_back(0.0f);
        float* out = weights->data();
        const int spare = m_nEdges;
        for (const Slot& slot : m_rows)
            out[slot.edge != -1 ? slot.edge : spare] = slot.weight;
        weights->pop_back();
        return;
    }
    std::vector<float> in;
    prev->edgeWeights(&in);
    Slot scratch[2];
    for (int p = 0; p < m_nParents; ++p) {
        const Cell cell = m_cells[size_t(p)];
        const Slot* row = expandCell(cell, cell.code >= 0 ? in[size_t(p)] : 0.0f,
                                     m_branchRows.data(), scratch);
        for (int s = 0; s < 2; ++s)
            if (row[s].edge != -1)
                (*weights)[size_t(row[s].edge)] = row[s].weight;
    }
}

void DagBuildLevel::keepArraysOf(DagBuildLevel& finished)
{
    // A level of cells has given its rows back already: the spare keeps
    // the larger arrays of each kind.
    if (finished.m_rows.capacity() > m_rows.capacity())
        m_rows.swap(finished.m_rows);
    if (finished.m_cells.capacity() > m_cells.capacity())
        m_cells.swap(finished.m_cells);
    if (finished.m_branchRows.capacity() > m_branchRows.capacity())
        m_branchRows.swap(finished.m_branchRows);
    m_edgeChild.swap(finished.m_edgeChild);
    m_firstInEdge.swap(finished.m_firstInEdge);
    m_nextInEdge.swap(finished.m_nextInEdge);
    m_nodeOfHap.swap(finished.m_nodeOfHap);
}

void DagBuildLevel::addEdge(Slot& slot, int hap, float weight)
{
    const int edge = m_nEdges++;
    slot = {edge, weight};
    m_firstHap.push_back(hap);
    m_lastHap.push_back(hap);
    m_tailWeights.push_back(0.0f);  // written when the node's haplotypes are in
    m_nextHap[size_t(hap)] = -1;
}

void DagBuildLevel::addHapToEdge(Slot& slot, int hap, float weight)
{
    slot.weight += weight;
    // A new edge's child is the node of the same number; lists grow at the front.
    m_nextHap[size_t(hap)] = m_firstHap[size_t(slot.edge)];
    m_firstHap[size_t(slot.edge)] = hap;
}

void DagBuildLevel::dropHaplotypeLists()
{
    decltype(m_firstHap)().swap(m_firstHap);
    decltype(m_lastHap)().swap(m_lastHap);
    decltype(m_nextHap)().swap(m_nextHap);
    decltype(m_tailWeights)().swap(m_tailWeights);
}

float DagBuildLevel::edgeWeight(int e) const
{
    const int symbol = symbolOf(e);
    Slot scratch[2];
    return symbol == -1 ? 0.0f : rowOf(parents()[size_t(e)], scratch)[symbol].weight;
}

const std::vector<int>& DagBuildLevel::parents() const
{
    if (m_edgeParent.empty() && m_nEdges > 0) {
        m_edgeParent.assign(size_t(m_nEdges), -1);
        if (hasCells()) {
            const Slot* branch = m_branchRows.data();
            for (int p = 0; p < m_nParents; ++p) {
                const Cell cell = m_cells[size_t(p)];
                if (cell.code >= 0) {
                    m_edgeParent[size_t(cell.code >> 1)] = p;
                } else if (cell.code <= -2) {
                    const Slot* row = branch + size_t(-2 - cell.code) * 2;
                    for (int s = 0; s < 2; ++s)
                        if (row[s].edge != -1)
                            m_edgeParent[size_t(row[s].edge)] = p;
                }
            }
            return m_edgeParent;
        }
        for (size_t q = 0; q < m_rows.size(); ++q)
            if (m_rows[q].edge != -1)
                m_edgeParent[size_t(m_rows[q].edge)] = int(q / size_t(nAlleles));
    }
    return m_edgeParent;
}

float DagBuildLevel::parentWeight(int p) const
{
    float sum = 0.0f;
    Slot scratch[2];
    const Slot* row = rowOf(p, scratch);
    for (int s = 0; s < nAlleles; ++s)
        if (row[s].edge != -1)
            sum += row[s].weight;
    return sum;
}

DagLevel DagBuildLevel::toDagLevel() const
{
    DagFinishedLevels level;
    level.append(*this);
    return level.toDagLevels().first();
}

void DagFinishedLevels::append(const DagBuildLevel& level)
{
    // The live edges are those in the rows: one pass over the rows finds
    // each one's slot, instead of a search of its parent's row per edge.
    // A finished level has most of its nodes merged away, so which slots
    // hold edges follows no pattern: the pass over the rows stores without
    // branching, an empty slot to the spare entry at the end.
    const size_t room = size_t(level.nEdges());
    m_slotOfEdge.assign(room + 1, -1);
    m_weightOfEdge.resize(room + 1);
    int* slotOfEdge = m_slotOfEdge.data();
    float* weightOfEdge = m_weightOfEdge.data();
    const int nAlleles = level.nAlleles;
    if (!level.hasCells()) {
        const int nSlots = int(level.m_rows.size());
        const DagBuildLevel::Slot* rows = level.m_rows.data();
        const int spare = int(room);
        for (int q = 0; q < nSlots; ++q) {
            const int e = rows[q].edge != -1 ? rows[q].edge : spare;
            slotOfEdge[e] = q;
            weightOfEdge[e] = rows[q].weight;
        }
        slotOfEdge[spare] = -1;
    }
    DagBuildLevel::Slot scratch[2];
    for (int p = 0; level.hasCells() && p < level.nParentNodes(); ++p) {
        const DagBuildLevel::Slot* row = level.rowOf(p, scratch);
        for (int s = 0; s < nAlleles; ++s)
            if (row[s].edge != -1) {
                slotOfEdge[size_t(row[s].edge)] = p * nAlleles + s;
                weightOfEdge[size_t(row[s].edge)] = row[s].weight;
            }
    }
    for (std::vector<int>* v : {&m_parents, &m_children, &m_symbols})
        v->resize(room);
    m_weights.resize(room);
    int* parents = m_parents.data();
    int* children = m_children.data();
    int* symbols = m_symbols.data();
    float* weights = m_weights.data();
    const int* edgeChild = level.isUnmerged() ? nullptr : level.m_edgeChild.data();
    int k = 0;
    for (int e = 0; e < int(room); ++e) {
        const int q = slotOfEdge[e];
        if (q == -1)
            continue;  // deleted
        // Two alleles, the usual case, need no division.
        parents[k] = nAlleles == 2 ? q >> 1 : q / nAlleles;
        symbols[k] = nAlleles == 2 ? q & 1 : q % nAlleles;
        children[k] = edgeChild ? edgeChild[e] : e;
        weights[k] = weightOfEdge[e];
        ++k;
    }
    makeDense(m_parents.data(), k, &m_rank);
    makeDense(m_children.data(), k, &m_rank);
    m_levels.emplace_back(m_parents.data(), m_children.data(), m_symbols.data(), m_weights.data(), k,
                          &m_arena);
}

QList<DagLevel> DagFinishedLevels::toDagLevels() const
{
    QList<DagLevel> levels;
    levels.reserve(int(m_levels.size()));
    for (const DagLevel& level : m_levels)
        levels.append(level);
    return levels;
}

DagLevelFinisher::DagLevelFinisher(bool onThread)
{
    if (onThread)
        m_thread = std::thread([this]() { convertInTurn(); });
}

DagLevelFinisher::~DagLevelFinisher()
{
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_closing = true;
        }
        m_handedOver.notify_one();
        m_thread.join();
    }
    for (DagBuildLevel* level : m_waiting)
        delete level;
    for (DagBuildLevel* level : m_done)
        delete level;
}

void DagLevelFinisher::finish(DagBuildLevel* level)
{
    if (!m_thread.joinable()) {
        m_levels.append(*level);
        m_done.push_back(level);
        return;
    }
    {
        // A level waiting holds its arrays: a thread that falls behind
        // holds up the build rather than let them pile up.
        std::unique_lock<std::mutex> lock(m_mutex);
        m_converted.wait(lock, [this]() { return m_waiting.size() < mostWaiting; });
        m_waiting.push_back(level);
    }
    m_handedOver.notify_one();
}

void DagLevelFinisher::recycle(DagBuildLevel* spare)
{
    std::vector<DagBuildLevel*> done;
    {
        std::unique_lock<std::mutex> lock(m_mutex, std::defer_lock);
        if (m_thread.joinable())
            lock.lock();
        done.swap(m_done);
    }
    for (DagBuildLevel* level : done) {
        spare->keepArraysOf(*level);
        delete level;
    }
}

QList<DagLevel> DagLevelFinisher::toDagLevels()
{
    if (m_thread.joinable()) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_converted.wait(lock, [this]() { return m_waiting.empty() && !m_converting; });
    }
    return m_levels.toDagLevels();
}

void DagLevelFinisher::convertInTurn()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_handedOver.wait(lock, [this]() { return m_closing || !m_waiting.empty(); });
        if (m_waiting.empty())
            return;  // closing
        DagBuildLevel* level = m_waiting.front();
        m_waiting.pop_front();
        m_converting = true;
        lock.unlock();
        m_levels.append(*level);
        lock.lock();
        m_converting = false;
        m_done.push_back(level);
        m_converted.notify_all();  // no system call while nobody waits
    }
}

void DagBuildLevel::mergeChildNodes(int survivor, int merged)
{
    if (isUnmerged()) {
        const size_t n = size_t(nEdges());
        m_edgeChild.resize(n);
        m_firstInEdge.resize(n);
        for (size_t k = 0; k < n; ++k)
            m_edgeChild[k] = m_firstInEdge[k] = int(k);
        m_nextInEdge.assign(n, -1);
    }
    int e = m_firstInEdge[size_t(merged)];
    if (e == -1)
        return;
    int last = e;
    for (; e != -1; e = m_nextInEdge[size_t(e)]) {
        m_edgeChild[size_t(e)] = survivor;
        last = e;
    }
    m_nextInEdge[size_t(last)] = m_firstInEdge[size_t(survivor)];
    m_firstInEdge[size_t(survivor)] = m_firstInEdge[size_t(merged)];
    m_firstInEdge[size_t(merged)] = -1;
}

void DagBuildLevel::mergeHaplotypeLists(int keptNode, int removedNode)
{
    // The removed node's haplotypes come first.
    const int first = m_firstHap[size_t(removedNode)];
    if (first == -1)
        return;
    m_nextHap[size_t(m_lastHap[size_t(removedNode)])] = m_firstHap[size_t(keptNode)];
    if (m_firstHap[size_t(keptNode)] == -1)
        m_lastHap[size_t(keptNode)] = m_lastHap[size_t(removedNode)];
    m_firstHap[size_t(keptNode)] = first;
    m_firstHap[size_t(removedNode)] = -1;
}
