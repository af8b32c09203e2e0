#pragma once

#include <QObject>
#include <QPointer>

// Names a signal of an object that may be destroyed at any time; blocking
// calls connect it to their abort slot. signal is in SIGNAL() form and is not
// copied (a string literal).
class CancelSignal
{
public:
    CancelSignal() = default;
    CancelSignal(QObject* sender, const char* signal);

    // Connects the signal to method (SLOT() form) once, while the sender exists.
    void connectTo(const QObject* receiver, const char* method) const;
    bool isValid() const;

    QPointer<QObject> sender;
    const char* signal = nullptr;
};
