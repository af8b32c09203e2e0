#include "standins/host/WorkerSession.h"

#include "standins/host/ConnectionOrigin.h"
#include "standins/host/HostPayloads.h"
#include "standins/host/HostRecord.h"
#include "standins/host/InterruptWatch.h"
#include "standins/host/MarkerAccount.h"
#include "standins/host/ProgressDisplay.h"
#include "standins/host/VariantPanel.h"
#include "standins/host/VcfOutput.h"

#include <QFileInfo>
#include <QTcpSocket>
#include <QTimer>

#include <cstdio>
#include <sys/socket.h>

namespace {

// Connections taken from the listening socket in one turn of the event
// loop; the worker's control lines are read between turns, however many
// strays queue.
const int AcceptsPerTurn = 8;
const int RescanMs = 100;
const int MaxUndecided = 128;

} // namespace

WorkerSession::WorkerSession(const Setup& setup) : m_setup(setup), m_servedRecords(setup.imputing)
{
    if (setup.usePedigree)
        m_mendelErrors.fill(0, setup.layout.nSamples);
}

WorkerSession::~WorkerSession()
{
    m_process.disconnect(this);
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    qDeleteAll(m_announced);
    for (Transfer* transfer : m_active) {
        transfer->socket->disconnect(this);
        transfer->socket->abort();
        delete transfer->socket;
        delete transfer;
    }
}

QString WorkerSession::Transfer::name() const
{
    switch (kind) {
    case Samples: return "READ_SAMPLES";
    case Pedigree: return "READ_PEDIGREE";
    case Records: return "READ_RECORDS";
    case Output: return "WRITE_RECORDS";
    }
    return QString();
}

bool WorkerSession::run(QString* error)
{
    if (!m_server.listen(QHostAddress::LocalHost, 0)) {
        *error = QString("cannot listen on 127.0.0.1: %1").arg(m_server.errorString());
        return false;
    }
    // Queued, and at most AcceptsPerTurn pending: Qt's server accepts in a
    // loop while its own queue has room, and a slot that empties that queue
    // at once would keep it accepting as long as strays come.
    m_server.setMaxPendingConnections(AcceptsPerTurn);
    connect(&m_server, &QTcpServer::newConnection, this, &WorkerSession::acceptConnections, Qt::QueuedConnection);
    // Qt listens with a backlog of 50: a burst of strays would fill it, and
    // the kernel would then drop the worker's connect for a second or more.
    ::listen(int(m_server.socketDescriptor()), SOMAXCONN);
    m_rescanTimer.setSingleShot(true);
    connect(&m_rescanTimer, &QTimer::timeout, this, &WorkerSession::judgeUndecided);
    connect(&m_process, &QProcess::readyReadStandardError, this, &WorkerSession::readControlLines);
    connect(&m_process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &WorkerSession::workerFinished);
    connect(&m_process, &QProcess::errorOccurred, this, &WorkerSession::workerError);
    m_process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    m_process.setReadChannel(QProcess::StandardError);
    m_process.setInputChannelMode(QProcess::ForwardedInputChannel);
    QStringList arguments = m_setup.arguments;
    arguments.prepend(QString("--ipcport=%1").arg(m_server.serverPort()));
    m_process.start(m_setup.program, arguments, QIODevice::ReadOnly);
    m_origin.setProcess(m_process.processId());
    if (m_setup.started && m_process.processId() > 0)
        m_setup.started(m_process.processId());
    if (!m_exited || !m_active.isEmpty())
        m_loop.exec();
    m_server.close();
    // The panels are the caller's again.
    for (const auto& prefetch : m_prefetch)
        prefetch->stop();
    if (!m_active.isEmpty() && m_hostError.isEmpty())
        m_hostError = QString("a transfer was still open when imputeworker ended");
    if (!m_arrivedWindows.isEmpty() && m_hostError.isEmpty())
        m_hostError = QString("output window %1 never arrived").arg(m_nextWindow + 1);

    // A reference without records leaves the worker nothing to match: that is the cause.
    const VariantPanel* reference = m_setup.reference;
    if ((m_errorSeen || m_exitCode != 0) && reference && reference->recordsRead() == 0 && reference->atEnd() && !reference->failed()) {
        *error = QString("the reference panel %1 has no records").arg(reference->path());
        return false;
    }
    // The worker's own message names the cause best; then what the host saw.
    if (m_errorSeen) {
        *error = m_workerError.trimmed().isEmpty()
            ? QString("imputeworker ended with an error (status %1)").arg(m_exitCode)
            : QString("imputeworker: %1").arg(m_workerError.trimmed());
        return false;
    }
    if (!m_hostError.isEmpty()) {
        *error = m_hostError;
        if (!m_crashed && m_exitCode > 0)
            *error += QString(" (imputeworker ended with status %1)").arg(m_exitCode);
        return false;
    }
    if (m_crashed) {
        *error = QString("imputeworker was killed by %1").arg(InterruptWatch::signalName(m_exitCode));
        return false;
    }
    if (m_exitCode != 0) {
        *error = QString("imputeworker ended with status %1 without reporting an error").arg(m_exitCode);
        return false;
    }
    if (!m_started) {
        *error = QString("imputeworker ended without announcing its start-up");
        return false;
    }
    if (!m_announced.isEmpty()) {
        *error = QString("imputeworker ended before it connected for %1").arg(m_announced.first()->name());
        return false;
    }
    if (!m_targetEndServed) {
        *error = QString("imputeworker ended before it had read the whole target panel");
        return false;
    }
    return true;
}

void WorkerSession::fail(const QString& error)
{
    if (m_hostError.isEmpty())
        m_hostError = error;
    if (m_process.state() != QProcess::NotRunning)
        m_process.kill();
    else
        finishIfDone();
}

void WorkerSession::workerError(QProcess::ProcessError error)
{
    if (error == QProcess::FailedToStart) {
        m_hostError = QString("cannot start %1: %2").arg(m_setup.program, m_process.errorString());
        m_exited = true;
        finishIfDone();
    }
}

void WorkerSession::readControlLines()
{
    m_pending += m_process.readAllStandardError();
    int newline;
    while ((newline = m_pending.indexOf('\n')) >= 0) {
        const QByteArray line = m_pending.left(newline);
        m_pending.remove(0, newline + 1);
        handleLine(line);
    }
}

// A record's site: what the output needs of a record that comes back recoded.
static HostRecord siteOf(const HostRecord& record)
{
    HostRecord site;
    site.chrom = record.chrom;
    site.pos = record.pos;
    site.id = record.id;
    site.alleles = record.alleles;
    return site;
}

// The fields after the key as the worker writes them: exactly count decimal
// ints. The counts of a window are added up in 64 bits, which two ints
// cannot overflow.
static bool toNumbers(const QList<QByteArray>& fields, int count, QVector<int>* values)
{
    if (fields.size() != count + 1)
        return false;
    values->clear();
    for (int i = 1; i <= count; ++i) {
        bool ok = false;
        values->append(fields.at(i).toInt(&ok));
        if (!ok)
            return false;
    }
    return true;
}

void WorkerSession::handleLine(const QByteArray& line)
{
    if (m_errorSeen) {
        // A message may go on over several lines.
        m_workerError += "\n" + QString::fromLocal8Bit(line);
        return;
    }
    const QList<QByteArray> fields = line.split('\t');
    const QByteArray key = fields.first();
    const QByteArray field = fields.size() > 1 ? line.mid(key.size() + 1) : QByteArray();
    QVector<int> numbers;
    if (key == "STARTUP_COMPLETE") {
        m_started = true;
    } else if (key == "READ_SAMPLES") {
        announce(Transfer::Samples, field);
    } else if (key == "READ_PEDIGREE") {
        announce(Transfer::Pedigree, field);
    } else if (key == "READ_RECORDS") {
        announce(Transfer::Records, field);
    } else if (key == "WRITE_RECORDS") {
        announce(Transfer::Output, field);
    } else if (key == "DEBUG_OUTPUT") {
        // Diagnostics of the worker's own; nothing to show.
    } else if (key == "ERROR") {
        m_errorSeen = true;
        m_workerError = QString::fromLocal8Bit(field);
    } else if (key == "PROGRESS_OUTPUT") {
        m_setup.progress->progressText(QString::fromLocal8Bit(field));
    } else if (key == "START_ITERATION" || key == "MARKERS_IN_WINDOW") {
        const bool window = key == "MARKERS_IN_WINDOW";
        if (!toNumbers(fields, window ? 2 : 3, &numbers) || (window && (numbers[0] < 0 || numbers[1] < 0))) {
            fail(QString("imputeworker sent a malformed line: %1")
                     .arg(QString::fromLocal8Bit(line).replace('\t', ' ')));
        } else if (window) {
            m_setup.progress->markersInWindow(numbers[0], numbers[1]);
        } else {
            if (numbers[0] == -1)
                ++m_windowsStarted;
            m_setup.progress->startIteration(numbers[0], numbers[1], numbers[2]);
        }
    } else {
        // Anything else (sanitizer reports, warnings) is shown as it came.
        m_setup.progress->clear();
        fprintf(stderr, "%s\n", line.constData());
        fflush(stderr);
    }
}

VariantPanel* WorkerSession::panelFor(const QByteArray& pathField) const
{
    const QString path = QString::fromLocal8Bit(pathField);
    for (VariantPanel* panel : {m_setup.target, m_setup.reference})
        if (panel && QFileInfo(panel->path()).absoluteFilePath() == path)
            return panel;
    return nullptr;
}

RecordPrefetch* WorkerSession::prefetchFor(VariantPanel* panel)
{
    for (const auto& prefetch : m_prefetch)
        if (prefetch->panel() == panel)
            return prefetch.get();
    // Target-only entries carry no genotypes: the target's are kept from the
    // one reading. With a reference, the target's records of one position
    // may be merged before they are served.
    const bool target = panel == m_setup.target;
    const bool wholeRecords = target && (m_setup.layout.entryFlags || m_setup.reference);
    m_prefetch.push_back(std::make_unique<RecordPrefetch>(panel, m_setup.recordsPerTransfer, wholeRecords));
    if (!target)
        m_prefetch.back()->keepSites();
    return m_prefetch.back().get();
}

TargetServing* WorkerSession::targetServing()
{
    if (!m_targetServing) {
        RecordPrefetch* reference = m_setup.reference ? prefetchFor(m_setup.reference) : nullptr;
        m_targetServing = std::make_unique<TargetServing>(prefetchFor(m_setup.target), reference,
                                                          m_setup.recordsPerTransfer, m_setup.referenceReadAhead);
    }
    return m_targetServing.get();
}

void WorkerSession::announce(Transfer::Kind kind, const QByteArray& pathField)
{
    auto transfer = new Transfer;
    transfer->kind = kind;
    if (kind != Transfer::Output) {
        transfer->panel = panelFor(pathField);
        if (!transfer->panel) {
            delete transfer;
            fail(QString("imputeworker asked for an unknown panel: %1")
                     .arg(QString::fromLocal8Bit(pathField)));
            return;
        }
        if (kind == Transfer::Pedigree && (transfer->panel != m_setup.target || !m_setup.usePedigree)) {
            delete transfer;
            fail(QString("imputeworker asked for a pedigree that was not given"));
            return;
        }
    }
    if (kind == Transfer::Output)
        transfer->window = m_windowsAnnounced++;
    m_announced.append(transfer);
    bindWaiting();
}

void WorkerSession::acceptConnections()
{
    while (m_server.hasPendingConnections()) {
        QTcpSocket* socket = m_server.nextPendingConnection();
        if (!m_hostError.isEmpty() || m_process.state() == QProcess::NotRunning) {
            // The run is ending: nothing more is served, and what comes may
            // be the worker's own.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        admit(socket, socket->peerAddress().isLoopback()
                          ? m_origin.check(socket->peerPort(), m_server.serverPort(), false)
                          : ConnectionOrigin::NotOwned);
    }
    bindWaiting();
}

// A stray is closed at once, so that a flood of them holds no descriptors.
void WorkerSession::admit(QTcpSocket* socket, ConnectionOrigin::Answer origin)
{
    switch (origin) {
    case ConnectionOrigin::Owned:
    case ConnectionOrigin::Unknown:
        break;
    case ConnectionOrigin::NotYetSeen:
        m_undecided.append(socket);
        if (m_undecided.size() >= MaxUndecided)
            judgeUndecided();
        else if (!m_rescanTimer.isActive())
            m_rescanTimer.start(m_sinceRescan.isValid() ? qMax<qint64>(0, rescanInterval() - m_sinceRescan.elapsed()) : 0);
        return;
    case ConnectionOrigin::NotOwned:
    case ConnectionOrigin::Closed:
    case ConnectionOrigin::ProcessEnded:
        refuse(socket, origin);
        return;
    }
    // The line announcing a transfer is written before the connection is
    // made but may be read after it; a connection waits a moment for it.
    // A busy host may reach this timer before the pipe's notifier, so the
    // pipe is read once more before the connection is given up.
    m_waiting.append(socket);
    QTimer::singleShot(1000, socket, [this, socket]() {
        if (m_process.state() == QProcess::Running)
            m_process.waitForReadyRead(0);
        readControlLines();
        if (m_waiting.removeOne(socket)) {
            socket->abort();
            socket->deleteLater();
            finishIfDone();
        }
    });
}

// Closes a connection unserved, counted as a stray by what is known of it.
void WorkerSession::refuse(QTcpSocket* socket, ConnectionOrigin::Answer origin)
{
    if (origin == ConnectionOrigin::NotOwned)
        ++m_strayHeld;
    else if (origin == ConnectionOrigin::Closed)
        ++m_strayClosed;
    socket->abort();
    socket->deleteLater();
}

// One pass over the process table judges every connection that waits for it.
void WorkerSession::judgeUndecided()
{
    m_rescanTimer.stop();
    QElapsedTimer scan;
    scan.start();
    m_origin.rescan();
    m_lastRescanMs = scan.elapsed();
    m_sinceRescan.start();
    const QList<QTcpSocket*> undecided = m_undecided;
    m_undecided.clear();
    for (QTcpSocket* socket : undecided) {
        if (!m_hostError.isEmpty() || m_process.state() == QProcess::NotRunning) {
            socket->abort();
            socket->deleteLater();
        } else {
            admit(socket, m_origin.check(socket->peerPort(), m_server.serverPort(), true));
        }
    }
    bindWaiting();
    finishIfDone();
}

// On a machine of many processes a pass takes long: then it is made more
// rarely, so that passes take at most a twentieth of the time.
qint64 WorkerSession::rescanInterval() const
{
    return qMax<qint64>(RescanMs, 20 * m_lastRescanMs);
}

int WorkerSession::strayConnections() const
{
    // A worker that dies closes its connections: those the host had not yet
    // judged may have been its own.
    const bool workerEndedWell = m_exited && !m_crashed && m_exitCode == 0 && !m_errorSeen;
    return m_strayHeld + (workerEndedWell ? m_strayClosed : 0);
}

void WorkerSession::bindWaiting()
{
    while (!m_waiting.isEmpty() && !m_announced.isEmpty()) {
        QTcpSocket* socket = m_waiting.takeFirst();
        Transfer* transfer = m_announced.takeFirst();
        transfer->socket = socket;
        m_active.append(transfer);
        startTransfer(transfer);
    }
}

void WorkerSession::startTransfer(Transfer* transfer)
{
    QTcpSocket* socket = transfer->socket;
    if (transfer->kind == Transfer::Output) {
        transfer->decoder.reset(new OutputWindowDecoder(m_setup.layout));
        connect(socket, &QTcpSocket::readyRead, this, [this, transfer]() { receiveMore(transfer); });
        connect(socket, &QTcpSocket::disconnected, this, [this, transfer]() { receiveDone(transfer); });
        receiveMore(transfer);
        if (m_active.contains(transfer) && socket->state() == QAbstractSocket::UnconnectedState)
            receiveDone(transfer);
        return;
    }
    connect(socket, &QTcpSocket::disconnected, this, [this, transfer]() { transferDone(transfer); });
    serve(transfer);
}

void WorkerSession::serve(Transfer* transfer)
{
    QByteArray payload;
    if (transfer->kind == Transfer::Samples) {
        payload = encodeSamples(transfer->panel->sampleNames());
    } else if (transfer->kind == Transfer::Pedigree) {
        payload = encodePedigree(m_setup.pedigree);
    } else if (transfer->panel == m_setup.target) {
        TargetServing::Batch batch = targetServing()->take();
        for (const ServedTarget& served : batch.served)
            m_recordsServed[transfer->panel] += served.originals.size();
        if (!batch.error.isEmpty()) {
            fail(batch.error);
            return;
        }
        if (batch.served.isEmpty())
            m_targetEndServed = true;
        for (ServedTarget& served : batch.served) {
            if (m_setup.account) {
                for (const HostRecord& original : served.originals)
                    m_setup.account->targetServed(original);
                if (served.merged())
                    m_setup.account->targetMerged(served.record.chrom, served.record.pos);
            }
            // Genotypes are kept only for records that may come back as they were read.
            if (!m_setup.layout.entryFlags) {
                served.record = siteOf(served.record);
                for (HostRecord& original : served.originals)
                    original = siteOf(original);
            }
            m_servedRecords.targetServed(served);
        }
        if (m_setup.account && batch.unsettledSites > 0)
            m_setup.account->targetSitesServedAsRead(batch.unsettledSites);
        if (m_setup.account && batch.served.isEmpty())
            m_setup.account->targetEnded();
        payload = std::move(batch.payload);
    } else {
        RecordPrefetch::Batch batch = prefetchFor(transfer->panel)->take();
        m_recordsServed[transfer->panel] += batch.sites.size();
        if (!batch.error.isEmpty()) {
            fail(batch.error);
            return;
        }
        for (const HostRecord& served : batch.sites) {
            m_servedRecords.referenceServed(served);
            if (m_setup.account)
                m_setup.account->referenceServed(served);
        }
        if (m_setup.account && batch.sites.isEmpty())
            m_setup.account->referenceEnded();
        payload = std::move(batch.payload);
    }
    transfer->socket->write(payload);
    transfer->socket->disconnectFromHost();
    if (transfer->socket->state() == QAbstractSocket::UnconnectedState)
        transferDone(transfer);
}

// A fault in the bytes so far ends the run at once. What the window's entries
// before it wrote is in the temporary output, which a failed run discards.
void WorkerSession::receiveMore(Transfer* transfer)
{
    if (!m_active.contains(transfer))
        return;
    QString error;
    if (!transfer->decoder->addFrom(transfer->socket, &error)) {
        ++m_windows;
        fail(QString("output window %1: %2").arg(transfer->window + 1).arg(error));
        transferDone(transfer);
        return;
    }
    writeDecodedEntries(transfer);
}

// Only the next window in order is written while it arrives.
void WorkerSession::writeDecodedEntries(Transfer* transfer)
{
    if (transfer->window != m_nextWindow || !m_hostError.isEmpty())
        return;
    QString error;
    if (!writeEntries(transfer->decoder->takeEntries(), &error)) {
        ++m_windows;
        fail(QString("output window %1: %2").arg(transfer->window + 1).arg(error));
        transferDone(transfer);
    }
}

void WorkerSession::receiveDone(Transfer* transfer)
{
    if (!m_active.contains(transfer))
        return;
    OutputWindow window;
    QString error;
    ++m_windows;
    if (!transfer->decoder->addFrom(transfer->socket, &error)
        || !transfer->decoder->finish(&window, &error)) {
        fail(QString("output window %1: %2").arg(transfer->window + 1).arg(error));
    } else {
        ++m_windowsReturned;
        m_arrivedWindows.insert(transfer->window, window);
        while (m_hostError.isEmpty() && m_arrivedWindows.contains(m_nextWindow)) {
            if (!writeWindow(m_arrivedWindows.take(m_nextWindow), &error))
                fail(QString("output window %1: %2").arg(m_nextWindow + 1).arg(error));
            ++m_nextWindow;
        }
    }
    transferDone(transfer);
    // A window still arriving may be next now.
    for (Transfer* other : QList<Transfer*>(m_active))
        if (other->kind == Transfer::Output && m_active.contains(other))
            writeDecodedEntries(other);
}

void WorkerSession::transferDone(Transfer* transfer)
{
    if (!m_active.removeOne(transfer))
        return;
    transfer->socket->disconnect(this);
    transfer->socket->deleteLater();
    delete transfer;
    finishIfDone();
}

// The window's entries not written while it arrived, then its end.
bool WorkerSession::writeWindow(const OutputWindow& window, QString* error)
{
    if (!writeEntries(window.entries, error))
        return false;
    if (m_setup.account)
        m_setup.account->windowEnded();
    for (int s = 0; s < window.familyCounts.size() && s < m_mendelErrors.size(); ++s)
        m_mendelErrors[s] += window.familyCounts.at(s);
    return true;
}

bool WorkerSession::writeEntries(const QList<OutputWindow::Entry>& entries, QString* error)
{
    QList<OutputWindow::Entry> markers;
    QList<HostRecord> unchanged;
    for (const OutputWindow::Entry& entry : entries) {
        markers.clear();
        unchanged.clear();
        if (!m_servedRecords.resolve(entry, &markers, &unchanged, error))
            return false;
        for (int m = 0; m < markers.size(); ++m) {
            if (!m_setup.output->write(markers.at(m), error))
                return false;
            if (m_setup.account)
                m_setup.account->written(markers.at(m), m > 0);
        }
        for (const HostRecord& record : unchanged) {
            if (!m_setup.output->writeUnchanged(record, error))
                return false;
            if (m_setup.account) {
                OutputWindow::Entry kept;
                kept.targetOnly = true;
                kept.chrom = record.chrom;
                kept.pos = record.pos;
                kept.alleles = record.alleles;
                m_setup.account->written(kept);
            }
        }
    }
    if (m_setup.progress)
        m_setup.progress->markersWritten(m_setup.output->markersWritten());
    return true;
}

void WorkerSession::workerFinished(int exitCode, QProcess::ExitStatus status)
{
    m_exitCode = exitCode;
    m_crashed = status == QProcess::CrashExit;
    readControlLines();
    if (!m_pending.isEmpty()) {
        handleLine(m_pending);
        m_pending.clear();
    }
    // Connections still queued or unjudged are closed unserved, but judged
    // once more first, so that the count tells every stray that came.
    m_origin.rescan();
    const auto lastJudgement = [this](QTcpSocket* socket) {
        return socket->peerAddress().isLoopback() ? m_origin.check(socket->peerPort(), m_server.serverPort(), true)
                                                  : ConnectionOrigin::NotOwned;
    };
    while (m_server.waitForNewConnection(0))
        while (m_server.hasPendingConnections()) {
            QTcpSocket* socket = m_server.nextPendingConnection();
            refuse(socket, lastJudgement(socket));
        }
    for (QTcpSocket* socket : m_undecided)
        refuse(socket, lastJudgement(socket));
    // What waits now is the worker's: closed, not counted.
    for (QTcpSocket* socket : m_waiting) {
        socket->abort();
        socket->deleteLater();
    }
    m_waiting.clear();
    m_undecided.clear();
    m_rescanTimer.stop();
    for (Transfer* transfer : QList<Transfer*>(m_active)) {
        if (transfer->kind == Transfer::Output && m_active.contains(transfer))
            transfer->socket->waitForDisconnected(10000);
    }
    for (Transfer* transfer : QList<Transfer*>(m_active)) {
        if (transfer->kind == Transfer::Output)
            fail(QString("imputeworker ended during an output transfer"));
        transferDone(transfer);
    }
    m_exited = true;
    finishIfDone();
}

void WorkerSession::finishIfDone()
{
    if (m_exited && m_active.isEmpty() && m_waiting.isEmpty())
        m_loop.quit();
}
