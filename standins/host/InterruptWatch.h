#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class QSocketNotifier;

// Turns every signal that would end the process (endingSignals()) into a Qt
// signal, so that an interrupted run can stop its worker, remove its
// temporary output and write its summary before it ends by that signal. A
// second interruption ends the process at once, after removing the temporary
// output and the old summary and stopping the worker. A repeat is no second
// interruption: SIGHUP, SIGINT, SIGQUIT or SIGTERM again within a quarter
// second, any other signal again at any time.
class InterruptWatch : public QObject
{
    Q_OBJECT
public:
    InterruptWatch();
    ~InterruptWatch() override;

    // Every signal whose default action ends the process and that can be
    // caught, but the faults the process raises itself; all are watched.
    static QVector<int> endingSignals();
    // Whether the signal interrupts a run; SIGPIPE does not.
    static bool interrupts(int signal);
    // The first signal received, 0 while there was none.
    static int received();
    static QString signalName(int signal);
    // What an immediate stop cleans up; an empty path or pid 0 for none.
    static void setTemporaryFile(const QString& path);
    // The output's full header while it is written, and the new summary
    // before its rename.
    static void setHeaderFile(const QString& path);
    static void setSummaryTemporary(const QString& path);
    // A regular file's path; empty once the run's own summary is written.
    static void setSummaryFile(const QString& path);
    static void setWorker(qint64 pid);
    // Ends the process by the signal received, as if it had not been caught.
    [[noreturn]] static void endBySignal();
    // Readable from the first signal on (and never drained): a thread that
    // waits for input polls it to stop waiting. -1 without a watch.
    static int stopDescriptor();

signals:
    void interrupted(int signal);

private:
    QSocketNotifier* m_notifier = nullptr;
};
