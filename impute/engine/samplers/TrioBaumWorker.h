#pragma once

#include "impute/engine/samplers/BaumWorker.h"
#include "impute/engine/samplers/TrioBaum.h"

class Dag;
class FamilyTable;
class SplicedGL;

// Samples the trios of the family table: the index is a position in its trios.
class TrioBaumWorker : public BaumWorker {
    Q_OBJECT
public:
    TrioBaumWorker(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                   const FamilyTable* families);

protected:
    QList<HapPair> sampleIndex(int index) override;

private:
    const FamilyTable* m_families;
    TrioBaum m_baum;
};
