#include "impute/engine/threads/ComputeWorker.h"

ComputeWorker::ComputeWorker() = default;

ComputeWorker::~ComputeWorker() = default;

void ComputeWorker::throwThyselfOnSword()
{
    m_workerId = -1;
    deleteLater();
}
