#pragma once

#include "standins/host/ConnectionOrigin.h"
#include "standins/host/IsolatedProcess.h"
#include "standins/host/OutputWindow.h"
#include "standins/host/Pedigree.h"
#include "standins/host/RecordPrefetch.h"
#include "standins/host/ServedRecords.h"
#include "standins/host/TargetServing.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTimer>
#include <QVector>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class MarkerAccount;
class ProgressDisplay;
class QTcpSocket;
class VariantPanel;
class VcfOutput;
struct HostRecord;

// One run of imputeworker: starts it with a port on 127.0.0.1, answers each
// control line with its transfer and writes the returned windows.
class WorkerSession : public QObject
{
    Q_OBJECT
public:
    struct Setup
    {
        QString program;
        QStringList arguments; // without the port
        VariantPanel* target = nullptr;
        VariantPanel* reference = nullptr;    // may be null
        QList<Pedigree::Triple> pedigree;     // served when the worker asks for it
        bool usePedigree = false;
        OutputWindow::Layout layout;
        VcfOutput* output = nullptr;
        ProgressDisplay* progress = nullptr;
        MarkerAccount* account = nullptr; // told every record served and written; may be null
        int recordsPerTransfer = 1000;
        bool imputing = false; // the reference's markers come back
        // How many payloads of reference records may be read ahead of the
        // worker to settle a target position against the reference.
        int referenceReadAhead = 8;
        std::function<void(qint64 pid)> started; // told the worker's process id
    };

    explicit WorkerSession(const Setup& setup);
    ~WorkerSession() override;

    // Returns when the worker has ended and every transfer is done.
    bool run(QString* error);

    // Stops the worker; run() then returns false with this reason.
    void stop(const QString& reason) { fail(reason); }

    int windowsReceived() const { return m_windows; }
    // Output windows that arrived whole.
    int windowsReturned() const { return m_windowsReturned; }
    // Windows the worker began loading, the one it was in when it ended included.
    int windowsStarted() const { return m_windowsStarted; }
    // Records read from the panel for the transfers served.
    int recordsServed(const VariantPanel* panel) const { return m_recordsServed.value(panel); }
    // Connections refused as another process's; none of the worker's own.
    int strayConnections() const;
    QVector<qint64> mendelErrors() const { return m_mendelErrors; }
    // The worker's exit status, -1 when it did not exit (never started, or
    // killed: then workerSignal() tells by what).
    int workerExitStatus() const { return m_exited && !m_crashed ? m_exitCode : -1; }
    int workerSignal() const { return m_crashed ? m_exitCode : 0; }

private slots:
    void readControlLines();
    void acceptConnections();
    void workerFinished(int exitCode, QProcess::ExitStatus status);
    void workerError(QProcess::ProcessError error);

private:
    struct Transfer
    {
        enum Kind { Samples, Pedigree, Records, Output };
        Kind kind = Samples;
        VariantPanel* panel = nullptr;
        QTcpSocket* socket = nullptr;
        // Output transfers decode their window as its bytes arrive.
        std::unique_ptr<OutputWindowDecoder> decoder;
        int window = -1; // output transfers: the window's place in announcement order
        QString name() const;
    };

    void handleLine(const QByteArray& line);
    void announce(Transfer::Kind kind, const QByteArray& pathField);
    void admit(QTcpSocket* socket, ConnectionOrigin::Answer origin);
    void refuse(QTcpSocket* socket, ConnectionOrigin::Answer origin);
    void judgeUndecided();
    qint64 rescanInterval() const;
    void bindWaiting();
    void startTransfer(Transfer* transfer);
    void serve(Transfer* transfer);
    void receiveMore(Transfer* transfer);
    void receiveDone(Transfer* transfer);
    void transferDone(Transfer* transfer);
    bool writeWindow(const OutputWindow& window, QString* error);
    bool writeEntries(const QList<OutputWindow::Entry>& entries, QString* error);
    void writeDecodedEntries(Transfer* transfer);
    TargetServing* targetServing();
    VariantPanel* panelFor(const QByteArray& pathField) const;
    RecordPrefetch* prefetchFor(VariantPanel* panel);
    void fail(const QString& error);
    void finishIfDone();

    Setup m_setup;
    QTcpServer m_server;
    IsolatedProcess m_process;
    QEventLoop m_loop;
    QByteArray m_pending;
    QList<Transfer*> m_announced;
    QList<Transfer*> m_active;
    QList<QTcpSocket*> m_waiting; // accepted, no transfer announced yet
    // Held by no process of the worker's known so far; judged again once
    // the process table has been read anew, which is done at most every
    // rescanInterval() (or when MaxUndecided connections wait).
    QList<QTcpSocket*> m_undecided;
    QTimer m_rescanTimer;
    QElapsedTimer m_sinceRescan;
    qint64 m_lastRescanMs = 0;
    ConnectionOrigin m_origin;
    bool m_started = false;
    bool m_exited = false;
    bool m_targetEndServed = false;
    bool m_errorSeen = false;
    QString m_workerError;
    QString m_hostError;
    int m_exitCode = -1;
    bool m_crashed = false;
    int m_windows = 0;
    int m_windowsStarted = 0;
    int m_windowsReturned = 0;
    // Output windows may finish arriving out of order; they are written in
    // the order the worker announced them. The next window's entries are
    // written as they arrive, a later window's once it is complete and next.
    int m_windowsAnnounced = 0;
    int m_nextWindow = 0;
    QMap<int, OutputWindow> m_arrivedWindows;
    int m_strayHeld = 0;   // held open by another process
    int m_strayClosed = 0; // closed before they were judged: a failed worker's may be among them
    QVector<qint64> m_mendelErrors;
    std::vector<std::unique_ptr<RecordPrefetch>> m_prefetch;
    QHash<const VariantPanel*, int> m_recordsServed;
    std::unique_ptr<TargetServing> m_targetServing;
    ServedRecords m_servedRecords;
};
