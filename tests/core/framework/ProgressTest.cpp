/*
 * Tests the progress objects and the global stack they sit on, together with the holder that hands
 * out the top one. The stack is shared by every test here, so each has to leave it empty; some
 * assert that before they begin. RecordingProgress logs what the stack tells its members, and post
 * queues a call that runs once events are processed, which reveals whether a method processes
 * them. Several tests depend on the order in which objects are pushed and deleted.
 */
#include "core/framework/VProgress.h"
#include "core/framework/VProgressConsole.h"

#include <QCoreApplication>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Logs the stack notifications it receives, with the stack's top at the time.
class RecordingProgress : public VProgress
{
public:
    // Does not put itself on the stack; the test pushes it. The log is borrowed and must outlive
    // the object.
    RecordingProgress(const QString& name, QStringList* log)
        : name(name), log(log)
    {
    }
    void childStarted() override { log->append(name + " started, top " + topName()); }
    void childFinished() override { log->append(name + " finished, top " + topName()); }

private:
    QString topName() const
    {
        const QList<VProgress*>& stack = progressStack();
        if (stack.isEmpty())
            return "none";
        // The top may be another kind of progress, such as one from newProgress. The cast then
        // gives null and the name reads "other".
        auto* top = dynamic_cast<RecordingProgress*>(stack.last());
        return top ? top->name : "other";
    }
    QString name;
    QStringList* log;
};

// The queued connection keeps the call from running at once, even on the same thread. Callers
// capture locals by reference, so events must be processed before those locals go out of scope.
void post(const std::function<void()>& call)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::QueuedConnection);
}

} // namespace

TEST(Progress, NewProgressStartsIndeterminateOrCounted)
{
    std::unique_ptr<VProgress> plain(newProgress("Reading"));
    // Without a total there is nothing to count, which shows as progress -1 and total 0. With a
    // total, counting starts at 0.
    EXPECT_EQ(plain->progress(), -1);
    EXPECT_EQ(plain->totalSteps(), 0);
    EXPECT_TRUE(plain->message().isEmpty());

    std::unique_ptr<VProgress> counted(newProgress("Loading", 40, true));
    EXPECT_EQ(counted->progress(), 0);
    EXPECT_EQ(counted->totalSteps(), 40);

    // In this overload the total comes third, after a bool, unlike in the call above.
    std::unique_ptr<VProgress> fourArgs(newProgress("Writing", false, 7, false));
    EXPECT_EQ(fourArgs->progress(), 0);
    EXPECT_EQ(fourArgs->totalSteps(), 7);

    // newProgress puts its result on the stack. The size is 3 only if the stack was empty at the
    // start.
    EXPECT_EQ(progressStack().size(), 3);
    EXPECT_EQ(progressStack().last(), fourArgs.get());
    EXPECT_TRUE(fourArgs->isRegistered());
    EXPECT_NE(qobject_cast<VProgressConsole*>(dynamic_cast<QObject*>(fourArgs.get())), nullptr);
    // qt_metacast returns an untyped pointer, so the addresses match only if it was adjusted to
    // the VProgress part of the object.
    EXPECT_EQ(dynamic_cast<QObject*>(fourArgs.get())->qt_metacast("VProgress"), fourArgs.get());
}

TEST(Progress, StackTellsTheTopAboutChildren)
{
    ASSERT_TRUE(progressStack().isEmpty());
    QStringList log;
    auto* outer = new RecordingProgress("outer", &log);
    auto* inner = new RecordingProgress("inner", &log);

    pushProgress(outer);
    EXPECT_TRUE(log.isEmpty()) << "nothing to tell on an empty stack";

    VProgress* middle = newProgress("middle", 3, true);
    // This tells middle, the top at that moment, and middle writes no log. The single entry below
    // comes from pushing middle: outer was told while it was still the top, before middle went on.
    pushProgress(inner);
    EXPECT_EQ(log, QStringList({"outer started, top outer"}));
    log.clear();

    // Deleting one below the top removes it and tells the unchanged top.
    delete middle;
    EXPECT_EQ(log, QStringList({"inner finished, top inner"}));
    EXPECT_EQ(progressStack(), QList<VProgress*>({outer, inner}));
    log.clear();

    delete inner;
    // Here the notice comes after the removal, since outer already sees itself as the top.
    EXPECT_EQ(log, QStringList({"outer finished, top outer"}));
    log.clear();
    delete outer;
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(progressStack().isEmpty());
    EXPECT_EQ(topProgressQuery(), 0u);
    showCurrentProgress(); // empty stack: nothing to show, no crash
}

TEST(Progress, HolderOverEmptyStackOwnsADoNothingProgress)
{
    ASSERT_TRUE(progressStack().isEmpty());
    std::unique_ptr<VProgressHolder> copy;
    {
        // With nothing on the stack the holder makes a progress of its own, which is not
        // registered.
        VProgressHolder holder;
        EXPECT_TRUE(holder.owns());
        EXPECT_FALSE(holder->wasCanceled());
        EXPECT_EQ(holder->progress(), 0);
        EXPECT_TRUE(holder->message().isEmpty());
        EXPECT_FALSE(holder->isRegistered());
        // Copying shares the owned object, so the end of the inner scope must not destroy it.
        copy = std::make_unique<VProgressHolder>(holder);
    }
    // The copy outlives the holder it was made from and still works.
    copy->get()->setProgress(3);
    // The 3 set above is discarded, so the value still reads 0.
    EXPECT_EQ(copy->get()->progress(), 0);
    EXPECT_TRUE(progressStack().isEmpty());

    VProgressHolder fromNull(nullptr);
    EXPECT_TRUE(fromNull.owns());
    fromNull = *copy;
    EXPECT_EQ(fromNull.get(), copy->get());
    // Self-assignment must not release the object before taking it again.
    fromNull = fromNull;
    EXPECT_EQ(fromNull.get(), copy->get());
}

TEST(Progress, HolderHandsOutTheTopWithoutOwningIt)
{
    std::unique_ptr<VProgress> top(newProgress("work", 10, true));
    {
        VProgressHolder holder;
        EXPECT_EQ(holder.get(), top.get());
        EXPECT_FALSE(holder.owns());
        // A copy of a holder that does not own must not own either. Otherwise the end of this
        // scope would delete top, which is still read below and deleted by its unique_ptr.
        VProgressHolder copy(holder);
        holder->setProgress(4);
    }
    EXPECT_EQ(top->progress(), 4);
    EXPECT_EQ(progressStack().size(), 1);
}

TEST(Progress, CancelIsStickyAndSignalledOncePerCall)
{
    VProgressConsole progress("job", false);
    int emitted = 0;
    QObject::connect(&progress, &VProgressConsole::canceled, [&] { ++emitted; });
    EXPECT_FALSE(progress.wasCanceled());
    progress.cancel();
    // No overload of reset or start clears the canceled flag, and none of them emits the signal
    // again.
    progress.reset();
    progress.start(5, "again", true);
    progress.start("again", false);
    progress.reset("x", false, true);
    EXPECT_TRUE(progress.wasCanceled());
    EXPECT_EQ(emitted, 1);
    // The flag is already set, yet each explicit call to cancel still emits.
    progress.cancel();
    EXPECT_EQ(emitted, 2);
}

TEST(Progress, SetModeResetsAndRunsEventsOnlyOnChange)
{
    VProgressConsole progress(10, "job", true);
    progress.setProgress(7);
    progress.setSecondaryProgress(2);
    bool delivered = false;
    post([&] { delivered = true; });

    // The progress is already in this mode, so the call does nothing: the queued call stays
    // pending and 7 and 2 survive.
    progress.setMode(ProgressNormal);
    EXPECT_FALSE(delivered);
    EXPECT_EQ(progress.progress(), 7);
    EXPECT_EQ(progress.secondaryProgress(), 2);

    // A real change of mode processes events and sets both progress values to 0, while the total
    // of 10 stays.
    progress.setMode(ProgressBusy);
    EXPECT_TRUE(delivered);
    EXPECT_EQ(progress.progress(), 0);
    EXPECT_EQ(progress.secondaryProgress(), 0);
    EXPECT_EQ(progress.mode(), ProgressBusy);
    EXPECT_EQ(progress.totalSteps(), 10);
}

TEST(Progress, StoresValuesAsGiven)
{
    VProgressConsole progress;
    // Negative values are stored unclamped.
    progress.setProgress(-1);
    progress.setSecondaryTotalSteps(-1);
    progress.setTotalSteps(12);
    progress.setMessage("ignored");
    EXPECT_EQ(progress.progress(), -1);
    EXPECT_EQ(progress.secondaryTotalSteps(), -1);
    EXPECT_EQ(progress.totalSteps(), 12);
    EXPECT_TRUE(progress.message().isEmpty());
}

TEST(Progress, HandlersMayReenterOrDeleteDuringEventProcessing)
{
    // A handler run inside reset calls reset and setMode on the same object.
    VProgressConsole progress(10, "job", true);
    int nested = 0;
    post([&] {
        ++nested;
        progress.reset();
        progress.setMode(ProgressHidden);
        progress.setProgress(5);
    });
    // The handler runs inside this call and stores 5. That value survives only if the outer reset
    // writes nothing to the progress after processing events.
    progress.reset();
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(progress.progress(), 5);
    EXPECT_EQ(progress.mode(), ProgressHidden);

    // A handler deletes the progress while setMode and start run events.
    VProgress* doomed = newProgress("doomed", 4, true);
    // The object is destroyed while its own method is still running, so setMode must not touch
    // members after processing events. The same holds for start below.
    post([&] { delete doomed; });
    doomed->setMode(ProgressBusy);
    // Compares addresses only, so the deleted object is not accessed.
    EXPECT_FALSE(progressStack().contains(doomed));

    auto* started = new VProgressConsole;
    post([&] { delete started; });
    started->start("indeterminate", false);
    EXPECT_TRUE(progressStack().isEmpty());
}
