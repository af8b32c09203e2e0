/*
 * Passes each parent and offspring to one FamilySampler built for DuoFamily, which is kept across
 * calls.
 */
#include "impute/engine/samplers/DuoBaum.h"

DuoBaum::DuoBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                 size_t storeBudget)
    : m_sampler(makeFamilySampler<DuoFamily>(dag, gl, seed, nSamplings, lowmem, storeBudget))
{
}

QList<HapPair> DuoBaum::sample(int parent, int offspring)
{
    return m_sampler->sample({parent, offspring});
}
