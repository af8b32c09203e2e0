/*
 * Declares a progress sink that is also a QObject, so that it can signal a cancel and be driven
 * through slots. Starting, resetting or changing the mode can run event handlers before the call
 * returns, and such a handler may delete the object. The plain setters just store their value.
 */
#ifndef CORE_FRAMEWORK_VPROGRESSCONSOLE_H
#define CORE_FRAMEWORK_VPROGRESSCONSOLE_H

#include "core/framework/VProgress.h"

#include <QObject>

// The console program's progress: records step counts and the cancel flag,
// lets the event loop run on reset and mode changes, prints nothing.
class VProgressConsole : public QObject, public VProgress
{
    Q_OBJECT
public:
    VProgressConsole();
    VProgressConsole(const QString& message, bool flag);
    VProgressConsole(int totalSteps, const QString& message, bool flag);
    VProgressConsole(bool flag, int totalSteps, const QString& message, bool flag2);
    ~VProgressConsole() override;

    int progress() const override;
    bool wasCanceled() const override;
    int totalSteps() const override;
    int secondaryProgress() const { return secondaryStep; }
    int secondaryTotalSteps() const { return secondaryTotal; }
    ProgressMode mode() const { return currentMode; }

    void start(const QString& message, bool flag) override;
    void start(int totalSteps, const QString& message, bool flag) override;
    void start(bool flag, int totalSteps, const QString& message, bool flag2) override;

    // Changes the total alone, while start also resets the steps and runs events.
    void setTotalSteps(int totalSteps);

signals:
    void canceled();

public slots:
    void reset(const QString& newMessage = QString(), bool andClose = true,
               bool keepStepHistory = false) override;
    void setMessage(const QString& message) override;
    void setMode(ProgressMode mode) override;
    // The value is stored unchecked, so the default -1 becomes the current step.
    void setProgress(int progress = -1) override;
    void setSecondaryProgress(int progress = -1) override;
    void setSecondaryMessage(const QString& message) override;
    void setSecondaryTotalSteps(int totalSteps) override;
    void cancel() override;

private:
    // Runs pending events once; false when a handler deleted this object.
    bool processPendingEvents();

    ProgressMode currentMode = ProgressNormal;
    int currentStep = 0;
    int secondaryStep = 0;
    int total = 0;
    int secondaryTotal = 0;
    // Set by cancel; start and reset leave it as it is.
    bool isCanceled = false;
    // True during an event pass, so that a nested reset or setMode does not begin another.
    bool processingEvents = false;
};

#endif
