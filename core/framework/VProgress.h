#ifndef CORE_FRAMEWORK_VPROGRESS_H
#define CORE_FRAMEWORK_VPROGRESS_H

#include <QList>
#include <QMetaType>
#include <QString>

#include <memory>

// How a progress sink presents itself; sinks only store and compare it.
enum ProgressMode {
    ProgressNormal = 0,
    ProgressBusy = 1,
    ProgressHidden = 2,
};
Q_DECLARE_METATYPE(ProgressMode)

// Progress reporting and cancel polling for long operations. A plain
// VProgress does nothing; newProgress() builds the program's real one.
class VProgress
{
public:
    VProgress() = default;
    VProgress(const VProgress&) = delete;
    VProgress& operator=(const VProgress&) = delete;
    // Takes the object off the progress stack when it was pushed.
    virtual ~VProgress();

    virtual bool isActive() const;
    virtual int progress() const;
    virtual bool wasCanceled() const;
    virtual int totalSteps() const;
    virtual QString message() const;
    virtual void start(const QString& message, bool flag);
    virtual void start(int totalSteps, const QString& message, bool flag);
    virtual void start(bool flag, int totalSteps, const QString& message, bool flag2);
    virtual void show();
    virtual void childFinished();
    virtual void childStarted();
    virtual quintptr nativeHandle() const;
    virtual void reset(const QString& newMessage = QString(), bool andClose = true,
                       bool keepStepHistory = false);
    virtual void hide();
    virtual void raise();
    virtual void setMessage(const QString& message);
    virtual void setDelay(int milliseconds);
    virtual void setMode(ProgressMode mode);
    virtual void setProgress(int progress = -1);
    virtual void setSecondaryProgress(int progress = -1);
    virtual void setSecondaryMessage(const QString& message);
    virtual void setSecondaryTotalSteps(int totalSteps);
    virtual void flush();
    virtual void cancel();

    bool isRegistered() const { return registered; }

private:
    friend VProgress* pushProgress(VProgress* progress);
    bool registered = false;
};

// The registered progress objects, most recently pushed last. Owns nothing.
QList<VProgress*>& progressStack();

// Registers progress on the stack (telling the old top a child started).
VProgress* pushProgress(VProgress* progress);

// A started and registered console progress; the caller owns and deletes it.
VProgress* newProgress(const QString& message, bool flag = false);
VProgress* newProgress(const QString& message, int totalSteps, bool flag = true);
VProgress* newProgress(const QString& message, bool flag, int totalSteps, bool flag2);

// show() on the top of the stack, if any.
void showCurrentProgress();
// nativeHandle() of the top of the stack, or 0.
quintptr topProgressQuery();

// Gives the current progress (top of the stack) to code that only reports
// into it; with an empty stack a private do-nothing progress stands in.
// A do-nothing progress is shared by all copies of the holder and deleted
// with the last one, so no copy is left pointing at a freed object.
class VProgressHolder
{
public:
    VProgressHolder();
    explicit VProgressHolder(VProgress* progress);
    VProgressHolder(const VProgressHolder& other) = default;
    VProgressHolder& operator=(const VProgressHolder& other) = default;
    ~VProgressHolder() = default;

    VProgress* get() const { return held; }
    VProgress* operator->() const { return held; }
    VProgress& operator*() const { return *held; }
    // Whether this holder shares ownership of its progress.
    bool owns() const { return owner != nullptr; }

private:
    std::shared_ptr<VProgress> owner;
    VProgress* held = nullptr;
};

#endif
