/*
 * Clears the id first, so late requests go unanswered, then changes thread.
 */
#include "impute/engine/threads/ComputeWorker.h"

#include <QThread>

ComputeWorker::ComputeWorker() = default;

ComputeWorker::~ComputeWorker() = default;

void ComputeWorker::throwThyselfOnSword(QThread* home)
{
    m_workerId = -1;
    moveToThread(home);
}
