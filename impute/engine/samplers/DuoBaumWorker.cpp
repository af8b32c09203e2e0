/*
 * Turns a position in the family table's duos into parent and offspring samples for its own
 * DuoBaum; the table must outlive the worker.
 */
#include "impute/engine/samplers/DuoBaumWorker.h"

#include "impute/io/model/FamilyTable.h"

DuoBaumWorker::DuoBaumWorker(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings,
                             bool lowmem, const FamilyTable* families)
    : m_families(families), m_baum(dag, gl, seed, nSamplings, lowmem)
{
}

QList<HapPair> DuoBaumWorker::sampleIndex(int index)
{
    return m_baum.sample(m_families->duoParent(index), m_families->duos().at(index));
}
