/*
 * Keeps a stack of the running progress objects, so that nested operations can find the current
 * one. Pushing an object tells the previous top that a child started; destroying a pushed object
 * removes it and tells whatever is then on top that a child finished. The base class methods are
 * neutral defaults, which lets a plain object stand in where nothing is being reported.
 */
#include "core/framework/VProgress.h"

#include "core/framework/VProgressConsole.h"

VProgress::~VProgress()
{
    if (!registered)
        return;
    QList<VProgress*>& stack = progressStack();
    if (stack.isEmpty())
        return;
    // The object may sit anywhere in the stack, since callers can delete in another order than
    // they pushed. It must be off the list before the top is notified, or the call could reach
    // this half-destroyed object.
    stack.removeAll(this);
    if (!stack.isEmpty())
        stack.last()->childFinished();
}

bool VProgress::isActive() const { return true; }
int VProgress::progress() const { return 0; }
bool VProgress::wasCanceled() const { return false; }
int VProgress::totalSteps() const { return 0; }
QString VProgress::message() const { return QString(); }
void VProgress::start(const QString&, bool) {}
void VProgress::start(int, const QString&, bool) {}
void VProgress::start(bool, int, const QString&, bool) {}
void VProgress::show() {}
void VProgress::childFinished() {}
void VProgress::childStarted() {}
quintptr VProgress::nativeHandle() const { return 0; }
void VProgress::reset(const QString&, bool, bool) {}
void VProgress::hide() {}
void VProgress::raise() {}
void VProgress::setMessage(const QString&) {}
void VProgress::setDelay(int) {}
void VProgress::setMode(ProgressMode) {}
void VProgress::setProgress(int) {}
void VProgress::setSecondaryProgress(int) {}
void VProgress::setSecondaryMessage(const QString&) {}
void VProgress::setSecondaryTotalSteps(int) {}
void VProgress::flush() {}
void VProgress::cancel() {}

QList<VProgress*>& progressStack()
{
    static QList<VProgress*> stack;
    return stack;
}

VProgress* pushProgress(VProgress* progress)
{
    QList<VProgress*>& stack = progressStack();
    // The old top is notified before the append, because afterwards last() would be the new object
    // itself.
    if (!stack.isEmpty())
        stack.last()->childStarted();
    stack.append(progress);
    progress->registered = true;
    return progress;
}

// The constructor already starts the progress and may run event handlers; these still find the
// previous top, as the push comes afterwards.
VProgress* newProgress(const QString& message, bool flag)
{
    return pushProgress(new VProgressConsole(message, flag));
}

VProgress* newProgress(const QString& message, int totalSteps, bool flag)
{
    return pushProgress(new VProgressConsole(totalSteps, message, flag));
}

VProgress* newProgress(const QString& message, bool flag, int totalSteps, bool flag2)
{
    return pushProgress(new VProgressConsole(flag, totalSteps, message, flag2));
}

void showCurrentProgress()
{
    QList<VProgress*>& stack = progressStack();
    if (!stack.isEmpty())
        stack.last()->show();
}

quintptr topProgressQuery()
{
    QList<VProgress*>& stack = progressStack();
    return stack.isEmpty() ? 0 : stack.last()->nativeHandle();
}

VProgressHolder::VProgressHolder()
    : VProgressHolder(progressStack().isEmpty() ? nullptr : progressStack().last())
{
}

VProgressHolder::VProgressHolder(VProgress* progress)
    : held(progress)
{
    if (!held) {
        owner = std::make_shared<VProgress>();
        held = owner.get();
    }
}
