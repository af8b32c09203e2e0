/*
 * Stores progress values and gives the event loop a turn at resets and mode changes, so that a
 * cancel request can arrive during a long operation. The start overloads set the total and go
 * through reset, which zeroes both step counters and then processes events. A handler run there
 * may delete the object, so code that touches members afterwards checks a QPointer first.
 */
#include "core/framework/VProgressConsole.h"

#include <QCoreApplication>
#include <QPointer>

VProgressConsole::VProgressConsole() = default;

VProgressConsole::VProgressConsole(const QString& message, bool flag)
{
    VProgressConsole::start(message, flag);
}

VProgressConsole::VProgressConsole(int totalSteps, const QString& message, bool flag)
{
    VProgressConsole::start(totalSteps, message, flag);
}

VProgressConsole::VProgressConsole(bool flag, int totalSteps, const QString& message, bool flag2)
{
    VProgressConsole::start(flag, totalSteps, message, flag2);
}

VProgressConsole::~VProgressConsole() = default;

int VProgressConsole::progress() const { return currentStep; }
bool VProgressConsole::wasCanceled() const { return isCanceled; }
int VProgressConsole::totalSteps() const { return total; }

// Starts without a known total: the total is 0 and the step ends at -1, after reset has set it to
// 0.
void VProgressConsole::start(const QString& message, bool)
{
    QPointer<VProgressConsole> alive(this);
    total = 0;
    reset(message, true, false);
    if (alive)
        setProgress(-1);
}

void VProgressConsole::start(int totalSteps, const QString& message, bool)
{
    // Set before reset, so handlers run from there already see the new total.
    total = totalSteps;
    reset(message, true, false);
}

void VProgressConsole::start(bool, int totalSteps, const QString& message, bool flag2)
{
    start(totalSteps, message, flag2);
}

void VProgressConsole::setTotalSteps(int totalSteps) { total = totalSteps; }

void VProgressConsole::reset(const QString&, bool, bool)
{
    setProgress(0);
    setSecondaryProgress(0);
    // Comes last because the object may be gone when it returns; callers must check before using
    // members again.
    processPendingEvents();
}

void VProgressConsole::setMessage(const QString&) {}

void VProgressConsole::setMode(ProgressMode mode)
{
    if (mode == currentMode)
        return;
    // Stored before reset, so a handler that sets the same mode again returns at the test above.
    currentMode = mode;
    QPointer<VProgressConsole> alive(this);
    reset(QString(), true, false);
    if (alive)
        processPendingEvents();
}

void VProgressConsole::setProgress(int progress) { currentStep = progress; }
void VProgressConsole::setSecondaryProgress(int progress) { secondaryStep = progress; }
void VProgressConsole::setSecondaryMessage(const QString&) {}
void VProgressConsole::setSecondaryTotalSteps(int totalSteps) { secondaryTotal = totalSteps; }

void VProgressConsole::cancel()
{
    // Set before the signal, so a slot that polls wasCanceled gets true.
    isCanceled = true;
    emit canceled();
}

bool VProgressConsole::processPendingEvents()
{
    // A handler run from here may call reset or setMode on this object again;
    // the outer pass already delivers what is pending, so the inner call
    // does not nest another one.
    if (processingEvents)
        return true;
    QPointer<VProgressConsole> alive(this);
    processingEvents = true;
    QCoreApplication::processEvents();
    // The busy flag is a member, so it can be cleared only while the object still exists.
    if (!alive)
        return false;
    processingEvents = false;
    return true;
}
