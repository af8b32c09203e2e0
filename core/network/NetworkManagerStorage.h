#pragma once

#include <QList>
#include <QThreadStorage>

#include <mutex>

class QNetworkAccessManager;

// One network access manager per thread, created on first use; a thread's manager is deleted
// when the thread ends.
class NetworkManagerStorage {
public:
    NetworkManagerStorage();
    ~NetworkManagerStorage();
    NetworkManagerStorage(const NetworkManagerStorage&) = delete;
    NetworkManagerStorage& operator=(const NetworkManagerStorage&) = delete;

    QNetworkAccessManager* managerForCurrentThread();
    // Every thread gets a new manager at its next request; managers handed out before stay alive.
    void reset();

private:
    using Slot = QThreadStorage<QNetworkAccessManager*>;
    Slot* slot;
    // Replaced slots stay alive so that their managers are still deleted when their threads end.
    QList<Slot*> replacedSlots;
    std::mutex mutex;
};

NetworkManagerStorage* networkManagerStorage();
QNetworkAccessManager* threadNetworkManager(NetworkManagerStorage* storage);
void resetNetworkManagers();
