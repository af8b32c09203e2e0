/*
 * Runs FTP commands one at a time over a single control channel. The public calls turn their
 * arguments into ready control lines and append them to a queue whose head is the running command.
 * A command entering an empty queue is started through the event loop, and the end of one command
 * starts the next. Channel signals lead to finishCurrent() or failCurrent(), which report the head
 * before removing it, so slots can still ask about it. A failure also drops whatever waits behind
 * the head.
 */
#include "core/network/FtpEngine.h"

#include "core/network/FtpControlChannel.h"
#include "core/network/NetOptions.h"
#include "core/network/ReplyText.h"

#include <QAtomicInt>
#include <QIODevice>
#include <QList>
#include <QTimer>

namespace QtDepricated {

namespace {

// Shared by all engines in the process, so ids do not repeat between QFtp objects. It starts at 1
// because 0 means "no command" in currentId() and in abortedId.
QAtomicInt nextCommandId(1);

QString typeLine(FtpTransferType type)
{
    return type == FtpTransferType::Binary ? QStringLiteral("TYPE I\r\n") : QStringLiteral("TYPE A\r\n");
}

// Puts a sentence for the command kind before the text: Cd with "No such directory" gives
// "Changing directory failed:\nNo such directory". Kinds without a case, such as Rename or
// RawCommand, return the text unchanged.
QString failureText(FtpCommandKind kind, const QString& text)
{
    const char* form = nullptr;
    switch (kind) {
    case FtpCommandKind::ConnectToHost: form = "Connecting to host failed:\n%1"; break;
    case FtpCommandKind::Login: form = "Login failed:\n%1"; break;
    case FtpCommandKind::List: form = "Listing directory failed:\n%1"; break;
    case FtpCommandKind::Cd: form = "Changing directory failed:\n%1"; break;
    case FtpCommandKind::Get: form = "Downloading file failed:\n%1"; break;
    case FtpCommandKind::Put: form = "Uploading file failed:\n%1"; break;
    case FtpCommandKind::Remove: form = "Removing file failed:\n%1"; break;
    case FtpCommandKind::Mkdir: form = "Creating directory failed:\n%1"; break;
    case FtpCommandKind::Rmdir: form = "Removing directory failed:\n%1"; break;
    default: return text;
    }
    return QString::fromLatin1(form).arg(text);
}

} // namespace

// One queued command: its control lines and what it uploads or downloads into.
struct QFtp::Command
{
    // The bytes are copied to the heap because the data channel is handed a pointer to them when
    // the command starts, long after put() has returned. They live as long as the command.
    Command(FtpCommandKind kind, const QStringList& lines, const QByteArray& data)
        : id(nextCommandId.fetchAndAddRelaxed(1)), kind(kind), lines(lines), byteArray(new QByteArray(data)),
          isByteArray(true)
    {
    }
    Command(FtpCommandKind kind, const QStringList& lines, QIODevice* device = nullptr)
        : id(nextCommandId.fetchAndAddRelaxed(1)), kind(kind), lines(lines), device(device)
    {
    }
    ~Command() { delete byteArray; }
    // A copy would share byteArray and delete it a second time.
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const int id;
    const FtpCommandKind kind;
    QStringList lines;
    QByteArray* byteArray = nullptr; // owned copy of the upload
    QIODevice* device = nullptr;     // not owned
    const bool isByteArray = false;
};

struct QFtp::EngineData
{
    ~EngineData() { qDeleteAll(queue); }

    QFtpPI controlChannel;
    // Owns its commands. The first entry is the running or next one and stays in place until its
    // end has been reported.
    QList<Command*> queue;
    // Set when QUIT has been answered while the connection is still up; the next state change then
    // ends the close command.
    bool closePending = false;
    FtpState state = FtpState::Unconnected;
    FtpTransferMode transferMode = FtpTransferMode::Passive;
    FtpError error = FtpError::NoError;
    QString errorString = QStringLiteral("Unknown error");
    // The real server while a proxy is set: the control channel connects to the proxy, and login()
    // needs this host and port to name the target.
    QString host;
    quint16 port = 0;
    QString proxyHost;
    quint16 proxyPort = 0;
    // Set while a failure tears down the running command, so that signals the
    // teardown causes cannot finish it a second time.
    bool failing = false;
    // The command that abort() interrupted: it cannot end as a success.
    int abortedId = 0;
};

QFtp::QFtp(QObject* parent)
    : QObject(parent)
    , d(new EngineData)
{
    QFtpPI& pi = d->controlChannel;
    connect(&pi, &QFtpPI::connectState, this, &QFtp::_q_piConnectState);
    connect(&pi, &QFtpPI::finished, this, &QFtp::_q_piFinished);
    connect(&pi, &QFtpPI::error, this, &QFtp::_q_piError);
    connect(&pi, &QFtpPI::rawFtpReply, this, &QFtp::_q_piFtpReply);
    // The data channel's signals go straight out as signals of this object, while those of the
    // control channel pass through slots that drive the queue.
    connect(&pi.dataChannel, &QFtpDTP::readyRead, this, &QFtp::readyRead);
    connect(&pi.dataChannel, &QFtpDTP::dataTransferProgress, this, &QFtp::dataTransferProgress);
    connect(&pi.dataChannel, &QFtpDTP::listInfo, this, &QFtp::listInfo);
}

QFtp::~QFtp()
{
    // The running command is interrupted and the close is merely queued; a start timer dies with
    // this object.
    abort();
    close();
    // Queued commands are dropped unsent: no QUIT goes out.
    d->controlChannel.disconnect(this);
    // Both channels are cut off before d goes, since a signal sent during their destruction would
    // enter slots that use d.
    d->controlChannel.dataChannel.disconnect(this);
    d.reset();
}

// Takes ownership of the command. Only one that enters an empty queue needs the timer; later ones
// are started when their predecessor ends. The zero timer lets the caller receive the id before
// commandStarted carries it.
int QFtp::addCommand(Command* command)
{
    d->queue.append(command);
    if (d->queue.size() == 1)
        QTimer::singleShot(0, this, &QFtp::_q_startNextCommand);
    return command->id;
}

int QFtp::connectToHost(const QString& host, quint16 port)
{
    d->controlChannel.extendedAllowed = true;
    return addCommand(new Command(FtpCommandKind::ConnectToHost, {host, QString::number(port)}));
}

int QFtp::login(const QString& user, const QString& password)
{
    // The test is for null, not for empty: an empty but non-null user is sent as "USER " with
    // nothing after it.
    const QString u = user.isNull() ? QStringLiteral("anonymous") : user;
    const QString p = password.isNull() ? anonymousFtpPassword() : password;
    return addCommand(new Command(FtpCommandKind::Login,
                                  {QStringLiteral("USER %1\r\n").arg(u), QStringLiteral("PASS %1\r\n").arg(p)}));
}

int QFtp::close()
{
    return addCommand(new Command(FtpCommandKind::Close, {QStringLiteral("QUIT\r\n")}));
}

int QFtp::setTransferMode(FtpTransferMode mode)
{
    // Takes effect at the call, not in queue order: list(), get() and put() write PASV or PORT
    // into their lines when called, so commands already queued keep the earlier mode. The queued
    // command itself sends nothing and just reports its end in turn.
    d->transferMode = mode;
    d->controlChannel.extendedAllowed = true;
    return addCommand(new Command(FtpCommandKind::SetTransferMode, {}));
}

int QFtp::setProxy(const QString& host, quint16 port)
{
    return addCommand(new Command(FtpCommandKind::SetProxy, {host, QString::number(port)}));
}

static QString dataLine(FtpTransferMode mode)
{
    return mode == FtpTransferMode::Passive ? QStringLiteral("PASV\r\n") : QStringLiteral("PORT\r\n");
}

int QFtp::list(const QString& dir)
{
    // An empty dir sends LIST without an argument, which lists the server's current directory.
    const QString listLine = dir.isEmpty() ? QStringLiteral("LIST\r\n") : QStringLiteral("LIST %1\r\n").arg(dir);
    return addCommand(
        new Command(FtpCommandKind::List, {QStringLiteral("TYPE A\r\n"), dataLine(d->transferMode), listLine}));
}

int QFtp::cd(const QString& dir)
{
    return addCommand(new Command(FtpCommandKind::Cd, {QStringLiteral("CWD %1\r\n").arg(dir)}));
}

int QFtp::get(const QString& file, QIODevice* device, FtpTransferType type)
{
    // SIZE comes before RETR so that the total is known when data starts to flow. A server that
    // refuses SIZE does not stop the download; _q_piError() lets that one pass.
    return addCommand(new Command(FtpCommandKind::Get,
                                  {typeLine(type), QStringLiteral("SIZE %1\r\n").arg(file), dataLine(d->transferMode),
                                   QStringLiteral("RETR %1\r\n").arg(file)},
                                  device));
}

int QFtp::put(const QByteArray& data, const QString& file, FtpTransferType type)
{
    return addCommand(new Command(FtpCommandKind::Put,
                                  {typeLine(type), dataLine(d->transferMode),
                                   QStringLiteral("ALLO %1\r\n").arg(data.size()),
                                   QStringLiteral("STOR %1\r\n").arg(file)},
                                  data));
}

int QFtp::put(QIODevice* device, const QString& file, FtpTransferType type)
{
    QStringList lines{typeLine(type), dataLine(d->transferMode)};
    // A sequential device cannot tell its size in advance, so ALLO is left out. For others the
    // size is taken now, when the command is queued, not when it runs.
    if (device && !device->isSequential())
        lines << QStringLiteral("ALLO %1\r\n").arg(device->size());
    lines << QStringLiteral("STOR %1\r\n").arg(file);
    return addCommand(new Command(FtpCommandKind::Put, lines, device));
}

int QFtp::remove(const QString& file)
{
    return addCommand(new Command(FtpCommandKind::Remove, {QStringLiteral("DELE %1\r\n").arg(file)}));
}

int QFtp::mkdir(const QString& dir)
{
    return addCommand(new Command(FtpCommandKind::Mkdir, {QStringLiteral("MKD %1\r\n").arg(dir)}));
}

int QFtp::rmdir(const QString& dir)
{
    return addCommand(new Command(FtpCommandKind::Rmdir, {QStringLiteral("RMD %1\r\n").arg(dir)}));
}

int QFtp::rename(const QString& oldName, const QString& newName)
{
    // RNTO is valid only directly after an accepted RNFR, so both lines belong to one command and
    // nothing can be queued between them.
    return addCommand(new Command(FtpCommandKind::Rename, {QStringLiteral("RNFR %1\r\n").arg(oldName),
                                                           QStringLiteral("RNTO %1\r\n").arg(newName)}));
}

int QFtp::rawCommand(const QString& command)
{
    // Trimming first means a caller may pass the command with or without its own line end; one CR
    // LF goes out at the end either way.
    return addCommand(new Command(FtpCommandKind::RawCommand, {command.trimmed() + QStringLiteral("\r\n")}));
}

qint64 QFtp::bytesAvailable() const
{
    return d->controlChannel.dataChannel.bytesAvailable();
}

qint64 QFtp::announcedSize() const
{
    return d->controlChannel.dataChannel.announcedSize();
}

qint64 QFtp::read(char* data, qint64 maxlen)
{
    return d->controlChannel.dataChannel.read(data, maxlen);
}

QByteArray QFtp::readAll()
{
    return d->controlChannel.dataChannel.readAll();
}

int QFtp::currentId() const
{
    return d->queue.isEmpty() ? 0 : d->queue.first()->id;
}

FtpCommandKind QFtp::currentCommand() const
{
    return d->queue.isEmpty() ? FtpCommandKind::None : d->queue.first()->kind;
}

QIODevice* QFtp::currentDevice() const
{
    // A byte array upload has no device the caller could know, so it answers null like an empty
    // queue.
    if (d->queue.isEmpty() || d->queue.first()->isByteArray)
        return nullptr;
    return d->queue.first()->device;
}

bool QFtp::hasPendingCommands() const
{
    // The head does not count: with one running command and nothing behind it the answer is false.
    return d->queue.size() > 1;
}

void QFtp::clearPendingCommands()
{
    // Removes from the tail and stops at the head, which may be running and whose pointer its
    // handlers still use. Of three commands, the last two are deleted unreported.
    while (d->queue.size() > 1)
        delete d->queue.takeLast();
}

FtpState QFtp::state() const
{
    return d->state;
}

FtpError QFtp::error() const
{
    return d->error;
}

QString QFtp::errorString() const
{
    return d->errorString;
}

QString QFtp::unfinishedReply() const
{
    return d->controlChannel.unfinishedReply();
}

void QFtp::abort()
{
    if (d->queue.isEmpty())
        return;
    clearPendingCommands();
    // The waiting commands are gone and the id is noted before the channel is told, so a reply
    // handled during its abort already finds the command marked and starts nothing new.
    d->abortedId = d->queue.first()->id;
    d->controlChannel.abort();
}

void QFtp::_q_startNextCommand()
{
    if (d->queue.isEmpty())
        return;
    Command* c = d->queue.first();
    QFtpPI& pi = d->controlChannel;
    QFtpDTP& dtp = pi.dataChannel;

    // Errors belong to one command: the values of the previous one can be read until the next
    // starts.
    d->error = FtpError::NoError;
    d->errorString = QStringLiteral("Unknown error");
    // Unread bytes of an earlier download would mix with the next one. A caller who wants them
    // must read them by the time commandFinished returns if more commands wait.
    if (dtp.bytesAvailable() > 0)
        dtp.readAll();
    emit commandStarted(c->id);

    // Through a proxy the user line also names the real server: "USER joe" for host files and port
    // 2121 becomes "USER joe@files:2121". Ports 0 and 21 are left out. The line end is trimmed off
    // first and put back after the suffix.
    if (c->kind == FtpCommandKind::Login && !d->proxyHost.isEmpty() && !c->lines.isEmpty()) {
        QString user = c->lines.first().trimmed() + QLatin1Char('@') + d->host;
        if (d->port != 0 && d->port != 21)
            user += QLatin1Char(':') + QString::number(d->port);
        c->lines[0] = user + QStringLiteral("\r\n");
    }

    switch (c->kind) {
    case FtpCommandKind::SetTransferMode:
        // Nothing is sent, so no reply would end this command; it is finished here. That call
        // deletes c and may already start the next command, so c must not be touched afterwards.
        _q_piFinished(QString());
        return;
    case FtpCommandKind::SetProxy:
        // The proxy changes in queue order, so it applies to connections queued after it. An empty
        // host turns the proxy off again.
        d->proxyHost = c->lines.value(0);
        d->proxyPort = quint16(c->lines.value(1).toUInt());
        c->lines.clear();
        _q_piFinished(QString());
        return;
    case FtpCommandKind::ConnectToHost:
        pi.setProperty("_q_networksession", property("_q_networksession"));
        if (!d->proxyHost.isEmpty()) {
            d->host = c->lines.value(0);
            d->port = quint16(c->lines.value(1).toUInt());
            pi.connectToHost(d->proxyHost, d->proxyPort);
        } else {
            pi.connectToHost(c->lines.value(0), quint16(c->lines.value(1).toUInt()));
        }
        return;
    case FtpCommandKind::Put:
        if (c->isByteArray) {
            dtp.setData(c->byteArray);
            dtp.setBytesTotal(c->byteArray->size());
        } else if (c->device && (c->device->isOpen() || c->device->open(QIODevice::ReadOnly))) {
            dtp.setDevice(c->device);
            // Without a size the total is 0, and the upload is fed whenever the device has more to
            // read or reaches its end. The unique connections keep a device used for two uploads
            // from triggering the slot twice.
            if (c->device->isSequential()) {
                dtp.setBytesTotal(0);
                connect(c->device, &QIODevice::readyRead, &dtp, &QFtpDTP::dataReadyRead, Qt::UniqueConnection);
                connect(c->device, &QIODevice::readChannelFinished, &dtp, &QFtpDTP::dataReadyRead,
                        Qt::UniqueConnection);
            } else {
                dtp.setBytesTotal(c->device->size());
            }
        }
        break;
    case FtpCommandKind::Get:
        // Without a device the caller collects the download through read() and readAll().
        if (c->device)
            dtp.setDevice(c->device);
        else
            dtp.clearData();
        break;
    case FtpCommandKind::Close:
        d->state = FtpState::Closing;
        emit stateChanged(int(FtpState::Closing));
        break;
    default:
        break;
    }
    pi.sendCommands(c->lines);
}

void QFtp::finishCurrent()
{
    Command* c = d->queue.first();
    // Emitted while the command is still the head, so currentId() and currentCommand() describe it
    // inside the slots. A command queued by a slot finds a queue that is not empty, gets no timer,
    // and is started below instead.
    emit commandFinished(c->id, false);
    d->queue.removeOne(c);
    delete c;
    if (d->queue.isEmpty())
        emit done(false);
    else
        _q_startNextCommand();
}

void QFtp::_q_piFinished(const QString&)
{
    if (d->queue.isEmpty() || d->failing)
        return;
    // The answer to QUIT is not yet the end: the close waits until the connection is really down.
    // _q_piConnectState() then calls this again with the state Unconnected, which passes this
    // test.
    if (d->queue.first()->kind == FtpCommandKind::Close && d->state != FtpState::Unconnected) {
        d->closePending = true;
        return;
    }
    // A server may answer an interrupted transfer with a success reply; the
    // caller asked to stop, so what arrived is not the whole result.
    if (d->queue.first()->id == d->abortedId) {
        failCurrent(int(FtpError::UnknownError), QStringLiteral("Aborted"));
        return;
    }
    finishCurrent();
}

void QFtp::_q_piConnectState(int state)
{
    d->state = FtpState(state);
    emit stateChanged(state);
    // The flag is cleared before the call. If the new state is not yet Unconnected,
    // _q_piFinished() sets it again and the wait goes on.
    if (d->closePending) {
        d->closePending = false;
        _q_piFinished(QString());
        return;
    }
    // A lost control connection reports nothing else: end the running command
    // once the signals that came with the loss have had their turn.
    if (FtpState(state) == FtpState::Unconnected && !d->queue.isEmpty()) {
        // The id is kept because the head may have ended, and another taken its place, before the
        // timer fires.
        const int id = d->queue.first()->id;
        QTimer::singleShot(0, this, [this, id] { failIfConnectionLost(id); });
    }
}

void QFtp::failIfConnectionLost(int id)
{
    // Does nothing if the command has already ended, another one now leads the queue, or the
    // connection is up again.
    if (d->queue.isEmpty() || d->queue.first()->id != id || d->state != FtpState::Unconnected)
        return;
    // For a close, losing the connection is the wanted outcome, so it counts as a success.
    if (d->queue.first()->kind == FtpCommandKind::Close) {
        finishCurrent();
        return;
    }
    failCurrent(int(FtpError::NotConnected), QStringLiteral("Not connected"));
}

void QFtp::_q_piError(int code, const QString& text)
{
    if (d->queue.isEmpty() || d->failing)
        return;
    Command* c = d->queue.first();
    // The channel's current line tells which step was refused. For a get of four lines, a refused
    // SIZE returns and leaves the command at the head, while a refused PASV or RETR fails it.
    const QString& line = d->controlChannel.currentCommand();
    // A refused SIZE or ALLO is no failure of the transfer; a reply stream out of step is.
    const bool optional = !d->controlChannel.replyStreamBroken();
    if (optional && c->kind == FtpCommandKind::Get && line.startsWith(QLatin1String("SIZE "))) {
        d->controlChannel.dataChannel.setBytesTotal(0);
        return;
    }
    if (optional && c->kind == FtpCommandKind::Put && line.startsWith(QLatin1String("ALLO ")))
        return;
    failCurrent(code, text);
}

void QFtp::failCurrent(int code, const QString& text)
{
    Command* c = d->queue.first();
    d->error = FtpError(code);
    // A reply stream out of step is no answer to the command: keep its own reason.
    // Server text (a reply, a passive address) enters the message cleaned and cut, here once.
    const QString clean = messageTextFromReply(text);
    d->errorString = d->controlChannel.replyStreamBroken() ? clean : failureText(c->kind, clean);

    d->failing = true;
    // The rest of this command's lines must not go out: after a refused PASV, for example, RETR
    // has no connection to use.
    d->controlChannel.clearPendingCommands();
    clearPendingCommands();
    d->failing = false;

    // The old queue is already cleared here, so commands queued by slots of this signal survive
    // and run next. done(true) is sent only if they queued none.
    emit commandFinished(c->id, true);
    d->queue.removeOne(c);
    delete c;
    if (d->queue.isEmpty())
        emit done(true);
    else
        _q_startNextCommand();
}

void QFtp::_q_piFtpReply(int code, const QString& text)
{
    // Replies to the other kinds are not passed on; they show only through the end of their
    // command.
    if (currentCommand() == FtpCommandKind::RawCommand) {
        d->controlChannel.rawReplyPending = true;
        emit rawCommandReply(code, text);
    }
}

} // namespace QtDepricated
