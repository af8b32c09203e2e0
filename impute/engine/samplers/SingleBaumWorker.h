#pragma once

#include "impute/engine/samplers/BaumWorker.h"
#include "impute/engine/samplers/SingleBaum.h"

class Dag;
class FamilyTable;
class SplicedGL;

// Samples unrelated individuals: mode 0 takes the index as a sample of the
// view, mode 1 as a position in the family table's singles.
class SingleBaumWorker : public BaumWorker {
    Q_OBJECT
public:
    SingleBaumWorker(const Dag& dag, const SplicedGL& gl, int seed, int nSamplings, bool lowmem,
                     int mode, const FamilyTable* families);

protected:
    QList<HapPair> sampleIndex(int index) override;

private:
    int m_mode;
    const FamilyTable* m_families;
    SingleBaum m_baum;
};
