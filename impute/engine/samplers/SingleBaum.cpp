/*
 * Hands the work to a family sampler built for one member, so a sample position becomes a
 * one-element member list.
 */
#include "impute/engine/samplers/SingleBaum.h"

SingleBaum::SingleBaum(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                       size_t storeBudget)
    : m_sampler(makeFamilySampler<SingleFamily>(dag, gl, seed, nSamplings, lowmem, storeBudget))
{
}

QList<HapPair> SingleBaum::sample(int sample)
{
    return m_sampler->sample({sample});
}
