#pragma once

#include <QObject>

class QThread;

// One worker of a pass, living on one pool thread. Every worker of a pass
// hears every computeSample of its runner and answers only those addressed
// to its own id.
class ComputeWorker : public QObject {
    Q_OBJECT
public:
    ComputeWorker();
    ~ComputeWorker() override;

    // Position in the runner's worker list; -1 after shutdown.
    int workerId() const { return m_workerId; }
    void setWorkerId(int workerId) { m_workerId = workerId; }

public slots:
    virtual void computeSample(int single, int workerId) = 0;
    // After shutdown any late request is ignored; the worker moves to home,
    // its runner's thread, where the runner deletes it.
    void throwThyselfOnSword(QThread* home);

protected:
    bool isAddressed(int workerId) const { return m_workerId >= 0 && workerId == m_workerId; }

private:
    int m_workerId = -1;
};
