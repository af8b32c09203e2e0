/*
 * Connects a weakly held sender's signal by name; a null or destroyed sender makes connectTo do
 * nothing.
 */
#include "core/framework/CancelSignal.h"

CancelSignal::CancelSignal(QObject* sender, const char* signal) : sender(sender), signal(signal) {}

void CancelSignal::connectTo(const QObject* receiver, const char* method) const
{
    if (!sender || !signal || !receiver || !method)
        return;
    // UniqueConnection keeps repeated calls from stacking duplicate connections.
    QObject::connect(sender.data(), signal, receiver, method, Qt::UniqueConnection);
}

bool CancelSignal::isValid() const
{
    return !sender.isNull() && signal;
}
