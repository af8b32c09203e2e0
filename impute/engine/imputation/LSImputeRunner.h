#pragma once

#include "impute/engine/threads/ComputeRunner.h"
#include "impute/io/HapAlleleProbs.h"

#include <QHash>
#include <QList>

class LSImputeWorker;

// Runner of the imputation pass: one pair of allele-probability lists per
// target sample.
class LSImputeRunner : public ComputeRunner {
    Q_OBJECT
public:
    LSImputeRunner();

    void addWorker(LSImputeWorker* worker, QThread* thread);
    bool hasResult(int index) const override;
    QList<HapAlleleProbs> takeNext();

public slots:
    void resultsReady(int sampleIdx, int workerId, QList<HapAlleleProbs> result);

private:
    QHash<int, QList<HapAlleleProbs>> m_results;
};
