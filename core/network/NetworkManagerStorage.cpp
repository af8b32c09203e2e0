/*
 * Gives each thread its own QNetworkAccessManager through a QThreadStorage slot. Requests and
 * resets take the same mutex, because a reset swaps the slot pointer that requests read. The free
 * functions reach a single process-wide instance, built on first use.
 */
#include "core/network/NetworkManagerStorage.h"

#include "core/network/BoundedNetworkAccessManager.h"


NetworkManagerStorage::NetworkManagerStorage() : slot(new Slot) {}

NetworkManagerStorage::~NetworkManagerStorage()
{
    // Deleting a slot does not delete the managers it holds; they belong to their threads.
    delete slot;
    qDeleteAll(replacedSlots);
}

QNetworkAccessManager* NetworkManagerStorage::managerForCurrentThread()
{
    std::lock_guard locker(mutex);
    if (!slot->hasLocalData())
        slot->setLocalData(new BoundedNetworkAccessManager);
    return slot->localData();
}

void NetworkManagerStorage::reset()
{
    std::lock_guard locker(mutex);
    // The old slot is kept, so pointers already handed out remain usable.
    replacedSlots.append(slot);
    slot = new Slot;
}

NetworkManagerStorage* networkManagerStorage()
{
    static NetworkManagerStorage storage;
    return &storage;
}

QNetworkAccessManager* threadNetworkManager(NetworkManagerStorage* storage)
{
    return storage->managerForCurrentThread();
}

void resetNetworkManagers()
{
    networkManagerStorage()->reset();
}
