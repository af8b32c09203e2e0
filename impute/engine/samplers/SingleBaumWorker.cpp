/*
 * Maps a pass index to a sample position and draws that sample's pairs.
 */
#include "impute/engine/samplers/SingleBaumWorker.h"

#include "impute/io/model/FamilyTable.h"

SingleBaumWorker::SingleBaumWorker(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings,
                                   bool lowmem, BaumPassKind kind, const FamilyTable* families)
    : m_kind(kind), m_families(families), m_baum(dag, gl, seed, nSamplings, lowmem)
{
}

QList<HapPair> SingleBaumWorker::sampleIndex(int index)
{
    // The family table is read only in a Singles pass; otherwise it goes unused.
    const int sample = m_kind == BaumPassKind::Singles ? m_families->singles().at(index) : index;
    return m_baum.sample(sample);
}
