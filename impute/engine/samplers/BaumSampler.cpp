/*
 * Chooses at run time which BaumSampler instantiation serves a graph, by testing its concrete type
 * once, so the per-level loops need no further dispatch. The result is handed back behind the
 * FamilySampler interface.
 */
#include "impute/engine/samplers/BaumSampler.h"

#include "impute/engine/samplers/BaumFamilies.h"
#include "impute/engine/samplers/BaumGraphs.h"

template <class Family>
std::unique_ptr<FamilySampler<Family>> makeFamilySampler(const Dag& dag, const SplicedGL& gl,
                                                         int seed, int nSamplings, bool lowmem,
                                                         size_t storeBudget)
{
    if (const auto* built = dynamic_cast<const ImmutableDag*>(&dag)) {
        // A single wide level rules out the 16-bit view for the whole graph, which then falls
        // through to AnyDagLevels.
        if (!built->hasWideLevel())
            return std::make_unique<BaumSampler<Family, NarrowDagLevels>>(
                NarrowDagLevels(*built), gl, seed, nSamplings, lowmem, storeBudget);
    }
    if (const auto* first = dynamic_cast<const LinkageEquilibriumDag*>(&dag))
        return std::make_unique<BaumSampler<Family, EquilibriumDagLevels>>(
            EquilibriumDagLevels(*first), gl, seed, nSamplings, lowmem, storeBudget);
    return std::make_unique<BaumSampler<Family, AnyDagLevels>>(AnyDagLevels(dag), gl, seed,
                                                                nSamplings, lowmem, storeBudget);
}

// The template's body is defined here, so a new family needs its own instantiation or its callers
// fail to link.
template std::unique_ptr<FamilySampler<SingleFamily>> makeFamilySampler<SingleFamily>(
    const Dag&, const SplicedGL&, int, int, bool, size_t);
template std::unique_ptr<FamilySampler<DuoFamily>> makeFamilySampler<DuoFamily>(
    const Dag&, const SplicedGL&, int, int, bool, size_t);
template std::unique_ptr<FamilySampler<TrioFamily>> makeFamilySampler<TrioFamily>(
    const Dag&, const SplicedGL&, int, int, bool, size_t);
