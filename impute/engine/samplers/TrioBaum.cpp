/*
 * Hands the work to a family sampler for trios, listing the members in the order father, mother,
 * offspring.
 */
#include "impute/engine/samplers/TrioBaum.h"

TrioBaum::TrioBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                   size_t storeBudget)
    : m_sampler(makeFamilySampler<TrioFamily>(dag, gl, seed, nSamplings, lowmem, storeBudget))
{
}

QList<HapPair> TrioBaum::sample(int father, int mother, int offspring)
{
    return m_sampler->sample({father, mother, offspring});
}
