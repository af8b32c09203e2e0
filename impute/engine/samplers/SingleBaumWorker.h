#pragma once

#include "impute/engine/samplers/BaumWorker.h"
#include "impute/engine/samplers/SingleBaum.h"

class Dag;
class FamilyTable;
class SplicedGL;

// Samples unrelated individuals: a pass over all samples takes the index as
// a sample of the view, a pass over the singles as a position in the family
// table's singles.
class SingleBaumWorker : public BaumWorker {
    Q_OBJECT
public:
    SingleBaumWorker(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                     BaumPassKind kind, const FamilyTable* families);

protected:
    QList<HapPair> sampleIndex(int index) override;

private:
    BaumPassKind m_kind;
    const FamilyTable* m_families;
    SingleBaum m_baum;
};
