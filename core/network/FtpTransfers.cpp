#include "core/network/FtpTransfers.h"

#include "core/network/DownloadWorker.h"
#include "core/network/FtpEngine.h"
#include "core/network/FtpTransferCollectors.h"
#include "core/network/ReplyText.h"

#include <QAtomicInt>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>

#include <limits>

namespace {

QAtomicInt stallTimeoutMs(60000);
QAtomicInt replyTimeoutMs(FtpStatReader::kTimeoutMs);
// The largest byte array, less its header.
constexpr qint64 kLargestByteArray = qint64(std::numeric_limits<int>::max()) - 64;
QAtomicInteger<qint64> memoryLimit(kLargestByteArray);

struct FtpTarget
{
    QString host;
    QString path;
    quint16 port = 21;
};

// What the URL names, or false with the reason when these calls cannot honour it as written:
// nothing is sent then. Credentials come with the login, never in the URL.
bool parseTarget(const QString& url, FtpTarget* target, QString* error)
{
    const QUrl parsed(url, QUrl::TolerantMode);
    const QString host = parsed.host(QUrl::FullyDecoded);
    QString refusal;
    if (!parsed.isValid())
        refusal = QStringLiteral("The FTP URL is not valid (%1)").arg(urlProblemText(parsed));
    else if (parsed.scheme().toLower() != QLatin1String("ftp"))
        refusal = QStringLiteral("The URL scheme \"%1\" is not ftp").arg(parsed.scheme());
    else if (host.isEmpty())
        refusal = QStringLiteral("The FTP URL names no host");
    else if (parsed.port() == 0)
        refusal = QStringLiteral("The FTP URL for %1 names port 0").arg(host);
    else if (!parsed.userInfo().isEmpty())
        refusal = QStringLiteral("The FTP URL for %1 holds a user name or password; give them as "
                                 "the login instead")
                      .arg(host);
    if (!refusal.isEmpty()) {
        *error = refusal + QStringLiteral("; nothing was sent.");
        return false;
    }
    target->host = host;
    target->path = parsed.path(QUrl::FullyDecoded);
    target->port = quint16(parsed.port(21));
    return true;
}

// A CR or LF in a command's argument ends that command and starts another (DELE, RMD, ...)
// on the server; a NUL cuts the line short on some servers.
bool endsCommandLine(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n')) || text.contains(QChar(0));
}

// Refuses, before anything is sent, a path or login that would inject commands.
bool refuseUnsafeSession(const FtpTarget& target, FtpLogin login, QString* error)
{
    login.applyAnonymousDefaults();
    const char* what = endsCommandLine(target.path) ? "path"
        : endsCommandLine(login.username)           ? "user name"
        : endsCommandLine(login.password)           ? "password"
                                                    : nullptr;
    if (!what)
        return false;
    *error = QStringLiteral("The FTP %1 for %2 holds a line break or NUL character; nothing was sent.")
                 .arg(QLatin1String(what), target.host);
    return true;
}

void queueSession(QtDepricated::QFtp& engine, const FtpTarget& target, FtpLogin login)
{
    login.applyAnonymousDefaults();
    engine.connectToHost(target.host, target.port);
    engine.login(login.username, login.password);
    if (login.activeMode)
        engine.setTransferMode(FtpTransferMode::Active);
}

// Takes the caller's cancel for the engine: aborts it, and remembers that the end is a cancel,
// whatever the engine then says of the command it was running.
class FtpCancel : public QObject
{
    Q_OBJECT
public:
    FtpCancel(QtDepricated::QFtp* engine, const CancelSignal& cancel) : m_engine(engine)
    {
        cancel.connectTo(this, SLOT(cancel()));
    }
    bool happened() const { return m_happened; }

public slots:
    void cancel()
    {
        m_happened = true;
        m_engine->abort();
    }

private:
    QtDepricated::QFtp* m_engine;
    bool m_happened = false;
};

// Runs a local loop until `end` fires. With watchStall, the loop also ends when
// the engine shows no sign of life for the stall time, with an error.
template <typename Sender, typename Signal>
void runUntil(QtDepricated::QFtp& engine, Sender* sender, Signal end, const CancelSignal& cancel, bool watchStall,
              const FtpTarget& target, QString* error)
{
    QEventLoop loop;
    QObject::connect(sender, end, &loop, &QEventLoop::quit);
    FtpCancel canceller(&engine, cancel);

    QTimer stall;
    const int ms = ftpStallTimeoutMs();
    if (watchStall) {
        stall.setSingleShot(true);
        QObject::connect(&stall, &QTimer::timeout, &loop, [&] {
            // A reply that keeps coming but never ends is no silence: say which one it is.
            const QString reply = engine.unfinishedReply();
            if (error->isEmpty() && !reply.isEmpty())
                *error = QStringLiteral("The transfer from %1 stalled: the reply to %2 did not end within %3 seconds.")
                             .arg(target.host, reply)
                             .arg(ms / 1000.0);
            else if (error->isEmpty())
                *error = QStringLiteral("The transfer from %1 stalled: no data for %2 seconds.")
                             .arg(target.host)
                             .arg(ms / 1000.0);
            loop.quit();
        });
        auto restart = [&stall, ms] { stall.start(ms); };
        QObject::connect(&engine, &QtDepricated::QFtp::stateChanged, &stall, restart);
        QObject::connect(&engine, &QtDepricated::QFtp::commandStarted, &stall, restart);
        QObject::connect(&engine, &QtDepricated::QFtp::dataTransferProgress, &stall, restart);
        QObject::connect(&engine, &QtDepricated::QFtp::readyRead, &stall, restart);
        stall.start(ms);
    }
    loop.exec();
    if (canceller.happened() && error->isEmpty())
        *error = timedOutOrCanceledText();
    else
        ftpErrorText(engine, error, target.host);
}

// A download whose size the server announced must bring exactly that many
// bytes: a data connection that closed early still gets a success reply from
// some servers.
void checkReceivedSize(qint64 received, qint64 expected, const FtpTarget& target, QString* error)
{
    if (expected < 0 || received == expected)
        return;
    if (received > expected) {
        *error = QStringLiteral("The transfer from %1 brought %2 bytes, more than the %3 bytes announced.")
                     .arg(target.host)
                     .arg(received)
                     .arg(expected);
        return;
    }
    *error = QStringLiteral("The transfer from %1 ended after %2 of %3 bytes.")
                 .arg(target.host)
                 .arg(received)
                 .arg(expected);
}

} // namespace

void FtpLogin::applyAnonymousDefaults()
{
    if (!username.isEmpty())
        return;
    username = QStringLiteral("anonymous");
    password = anonymousFtpPassword();
}

FtpLogin FtpLogin::fromOptions(NetFtpOptions options)
{
    options.applyAnonymousDefaults();
    const NetFtpOptionsData* o = options.constData();
    FtpLogin login;
    login.username = o->username();
    login.password = o->password();
    // The option set numbers the modes the other way round from the engine.
    login.activeMode = o->transferMode() == NetFtpOptions::TransferModeActive;
    return login;
}

QByteArray ftpGet(const QString& url, QString* error, NetFtpOptions options, CancelSignal cancel)
{
    return ftpGet(url, error, FtpLogin::fromOptions(options), cancel);
}

QByteArray ftpGetRange(const QString& url, qint64 from, qint64 to, QString* error, NetFtpOptions options,
                       CancelSignal cancel)
{
    return ftpGetRange(url, from, to, error, FtpLogin::fromOptions(options), cancel);
}

bool ftpStat(const QString& url, QString* error, QDateTime* modified, qint64* size, NetFtpOptions options,
             CancelSignal cancel)
{
    return ftpStat(url, error, modified, size, FtpLogin::fromOptions(options), cancel);
}

QList<QtDepricated::QUrlInfo> ftpList(const QString& url, QString* error, NetFtpOptions options,
                                      CancelSignal cancel)
{
    return ftpList(url, error, FtpLogin::fromOptions(options), cancel);
}

int ftpStallTimeoutMs()
{
    return stallTimeoutMs.loadRelaxed();
}

void setFtpStallTimeoutMs(int ms)
{
    stallTimeoutMs.storeRelaxed(ms);
}

qint64 ftpMemoryLimit()
{
    return memoryLimit.loadRelaxed();
}

void setFtpMemoryLimit(qint64 bytes)
{
    memoryLimit.storeRelaxed(qBound<qint64>(0, bytes, kLargestByteArray));
}

int ftpReplyTimeoutMs()
{
    return replyTimeoutMs.loadRelaxed();
}

void setFtpReplyTimeoutMs(int ms)
{
    replyTimeoutMs.storeRelaxed(ms);
}

void ftpErrorText(QtDepricated::QFtp& engine, QString* error, const QString& host)
{
    switch (engine.error()) {
    case FtpError::UnknownError:
        if (engine.errorString().toLower().contains(QLatin1String("login failed")))
            *error = QStringLiteral("Authorization Required.\nClick the Authenticate button to provide a "
                                    "username/password.");
        else
            *error = QStringLiteral("Error connecting to %1. %2")
                         .arg(host, QString(engine.errorString()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        break;
    case FtpError::HostNotFound:
        *error = QStringLiteral("Host %1 not found.").arg(host);
        break;
    case FtpError::ConnectionRefused:
        // The control connection worked; what failed is the address the server gave for the data.
        if (engine.errorString().contains(QLatin1String("refused for data connection")))
            *error = QStringLiteral("The passive address that %1 gave for the data connection was refused. %2")
                         .arg(host, QString(engine.errorString()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        else
            *error = QStringLiteral("FTP connection to %1 refused.").arg(host);
        break;
    case FtpError::NotConnected:
        *error = QStringLiteral("Connection lost to %1.").arg(host);
        break;
    default:
        break;
    }
}

QByteArray ftpGet(const QString& url, QString* error, const FtpLogin& login, const CancelSignal& cancel)
{
    FtpTarget target;
    if (!parseTarget(url, &target, error) || refuseUnsafeSession(target, login, error))
        return QByteArray();
    // The sink outlives the engine: a transfer torn down with the engine may still write.
    FtpMemorySink sink(ftpMemoryLimit());
    QtDepricated::QFtp engine;
    sink.follow(&engine);
    queueSession(engine, target, login);
    engine.get(target.path, &sink, FtpTransferType::Binary);
    runUntil(engine, &engine, &QtDepricated::QFtp::done, cancel, true, target, error);
    const QString refusal = sink.refusal(target.host);
    if (!refusal.isEmpty())
        *error = refusal;
    else if (error->isEmpty())
        checkReceivedSize(sink.received(), engine.announcedSize(), target, error);
    return error->isEmpty() ? sink.bytes() : QByteArray();
}

QByteArray ftpGetRange(const QString& url, qint64 from, qint64 to, QString* error, const FtpLogin& login,
                       const CancelSignal& cancel)
{
    if (from < 0 || to < from) {
        *error = QStringLiteral("Invalid byte range %1 to %2.").arg(from).arg(to);
        return QByteArray();
    }
    if (to - from > kLargestByteArray) {
        *error = QStringLiteral("The byte range %1 to %2 is too large.").arg(from).arg(to);
        return QByteArray();
    }
    FtpTarget target;
    if (!parseTarget(url, &target, error) || refuseUnsafeSession(target, login, error))
        return QByteArray();
    // Memory follows the bytes that come (and the size the server announces), not the range
    // asked for, which may lie far past the end of a small file.
    FtpMemorySink sink(to - from);
    sink.takeRange(from, to - from);
    QtDepricated::QFtp engine;
    sink.follow(&engine);
    queueSession(engine, target, login);
    engine.rawCommand(QStringLiteral("TYPE I"));
    engine.rawCommand(QStringLiteral("REST %1").arg(from));
    engine.get(target.path, &sink, FtpTransferType::Binary);
    runUntil(engine, &sink, &FtpMemorySink::finished, cancel, true, target, error);
    const QString refusal = sink.refusal(target.host);
    if (!refusal.isEmpty())
        *error = refusal;
    if (error->isEmpty() && engine.announcedSize() >= 0) {
        // The file's size bounds the range: less than that means the data connection broke.
        const qint64 expected = qBound<qint64>(0, engine.announcedSize() - from, to - from);
        if (sink.received() < expected)
            checkReceivedSize(sink.received(), expected, target, error);
    }
    return error->isEmpty() ? sink.bytes() : QByteArray();
}

bool ftpStat(const QString& url, QString* error, QDateTime* modified, qint64* size, const FtpLogin& login,
             const CancelSignal& cancel)
{
    FtpTarget target;
    if (!parseTarget(url, &target, error) || refuseUnsafeSession(target, login, error))
        return false;
    QtDepricated::QFtp engine;
    queueSession(engine, target, login);
    engine.rawCommand(QStringLiteral("MLST %1").arg(target.path));
    FtpStatReader reader(&engine, error, ftpReplyTimeoutMs());
    runUntil(engine, &reader, &FtpStatReader::finished, cancel, false, target, error);
    if (!error->isEmpty() || !reader.modified().isValid())
        return false;
    *modified = reader.modified();
    *size = reader.size();
    return true;
}

QList<QtDepricated::QUrlInfo> ftpList(const QString& url, QString* error, const FtpLogin& login,
                                      const CancelSignal& cancel)
{
    FtpTarget target;
    if (!parseTarget(url, &target, error) || refuseUnsafeSession(target, login, error))
        return {};
    QtDepricated::QFtp engine;
    queueSession(engine, target, login);
    engine.list(target.path);
    FtpDirReader reader(&engine, error, ftpReplyTimeoutMs());
    runUntil(engine, &reader, &FtpDirReader::finished, cancel, false, target, error);
    return reader.entries();
}

#include "FtpTransfers.moc"
