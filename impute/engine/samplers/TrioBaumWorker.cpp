/*
 * Looks up a trio's three members and draws their haplotypes jointly.
 */
#include "impute/engine/samplers/TrioBaumWorker.h"

#include "impute/io/model/FamilyTable.h"

TrioBaumWorker::TrioBaumWorker(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings,
                               bool lowmem, const FamilyTable* families)
    : m_families(families), m_baum(dag, gl, seed, nSamplings, lowmem)
{
}

QList<HapPair> TrioBaumWorker::sampleIndex(int index)
{
    const int offspring = m_families->trios().at(index);
    // Parents are looked up by the offspring's value, not the trio index: if trio 0 holds 7, entry
    // 7 is read.
    return m_baum.sample(m_families->fatherPositions().at(offspring),
                         m_families->motherPositions().at(offspring), offspring);
}
