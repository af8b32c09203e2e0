#pragma once

#include "impute/engine/samplers/BaumWorker.h"
#include "impute/engine/samplers/DuoBaum.h"

class Dag;
class FamilyTable;
class SplicedGL;

// Samples the duos of the family table: the index is a position in its duos.
class DuoBaumWorker : public BaumWorker {
    Q_OBJECT
public:
    DuoBaumWorker(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                  const FamilyTable* families);

protected:
    QList<HapPair> sampleIndex(int index) override;

private:
    const FamilyTable* m_families;
    DuoBaum m_baum;
};
