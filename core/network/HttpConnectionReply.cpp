/*
 * Carries out one HTTP/1.1 request on a socket of its own and presents it as a QNetworkReply. A
 * queued connectToServer opens the socket, sendRequest writes the request once the connection (or
 * its encryption) stands, and readSocket feeds what arrives to the reader and keeps only body
 * bytes in the buffer, from which readData serves the caller. headersRead publishes status and
 * headers before the first readyRead, or starts the exchange over when a 401 could be answered.
 * Every ending passes through finish, and the ending flag stops work still queued or on the stack.
 */
#include "core/network/HttpConnectionReply.h"

#include "core/network/ConnectionEnd.h"
#include "core/network/HttpChallengeAnswer.h"
#include "core/network/ReplyText.h"

#include <QAuthenticator>
#include <QHash>
#include <QLocale>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpSocket>

namespace {

// The most taken from the socket at once; and what the socket itself may hold unread, so that
// a full read buffer stops the reading from the network too. Below some megabytes the sender
// stalls on the closed TCP window between two reads (measured: HTTPS at 0.7 of its pace).
constexpr qint64 pieceBytes = qint64(1) << 20;
constexpr qint64 socketBufferBytes = qint64(4) << 20;

// A custom operation takes its verb from the request's attribute; whatever is not listed is sent
// as GET.
QByteArray methodOf(QNetworkAccessManager::Operation operation, const QNetworkRequest& request)
{
    switch (operation) {
    case QNetworkAccessManager::HeadOperation:
        return "HEAD";
    case QNetworkAccessManager::PostOperation:
        return "POST";
    case QNetworkAccessManager::PutOperation:
        return "PUT";
    case QNetworkAccessManager::DeleteOperation:
        return "DELETE";
    case QNetworkAccessManager::CustomOperation:
        return request.attribute(QNetworkRequest::CustomVerbAttribute).toByteArray();
    default:
        return "GET";
    }
}

bool isHttps(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

// The path and query as sent in the request line.
QByteArray requestTarget(const QUrl& url)
{
    const QByteArray target =
        url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    // Path /a with query b=1 and fragment c gives /a?b=1; a URL with nothing after its host gives
    // "/", as the request line needs a target.
    return target.isEmpty() ? QByteArray("/") : target;
}

QByteArray hostHeader(const QUrl& url)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // Only an IPv6 literal has a colon here; its brackets keep it apart from the port.
    if (host.contains(':'))
        host = '[' + host + ']';
    const int port = url.port();
    // The port is named only when it differs from the scheme's default: 8443 on https is added,
    // 443 is not, and an unset port is -1.
    if (port >= 0 && port != (isHttps(url) ? 443 : 80))
        host += ':' + QByteArray::number(port);
    return host;
}

QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name();
    if (locale == QLatin1String("C"))
        return "en,*";
    // A system locale of de_DE becomes "de-DE,*".
    return QString(locale).replace(QLatin1Char('_'), QLatin1Char('-')).toLatin1() + ",*";
}

// What Qt's own HTTP layer reports for an error status.
QNetworkReply::NetworkError errorForStatus(int status)
{
    switch (status) {
    case 400:
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        // Codes without a case of their own: 502 becomes UnknownServerError, 429
        // UnknownContentError.
        return status > 500 ? QNetworkReply::UnknownServerError : QNetworkReply::UnknownContentError;
    }
}

} // namespace

HttpConnectionReply::HttpConnectionReply(QNetworkAccessManager* manager,
                                         QNetworkAccessManager::Operation operation,
                                         const QNetworkRequest& request, QIODevice* outgoingData)
    : QNetworkReply(manager), owner(manager), method(methodOf(operation, request)),
      tlsConfiguration(request.sslConfiguration()),
      reader(operation == QNetworkAccessManager::HeadOperation)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Unbuffered, so that QIODevice keeps no second copy of the body and reads come straight from
    // readData.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    if (outgoingData) {
        if (!outgoingData->isOpen())
            outgoingData->open(QIODevice::ReadOnly);
        // Read whole at once: Content-Length needs the size, and after an answered challenge the
        // same body is sent a second time.
        requestBody = outgoingData->readAll();
    }
    buffer.reserve(int(pieceBytes));
    // Later, once the caller has connected to this reply's signals.
    QMetaObject::invokeMethod(this, [this] { connectToServer(); }, Qt::QueuedConnection);
}

HttpConnectionReply::~HttpConnectionReply()
{
    dropSocket();
}

// Lets go of the socket without any further signal reaching this reply. Disconnecting comes before
// abort, which would otherwise report the disconnection and lead back into readSocket. Deletion is
// deferred because this often runs inside one of the socket's own signals. Calling it again does
// nothing.
void HttpConnectionReply::dropSocket()
{
    if (!socket)
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    socket = nullptr;
}

// Opens a connection, both for the first attempt and for the repeat after a 401. All state of a
// single connection is reset here, while authorization and challengeAnswered outlive it.
void HttpConnectionReply::connectToServer()
{
    // The reply may have been aborted between queueing this call and running it.
    if (ending)
        return;
    dropSocket();
    reader = HttpResponseReader(operation() == QNetworkAccessManager::HeadOperation);
    headersAnnounced = false;
    peerClosed = false;
    const QUrl target = url();
    const quint16 port = quint16(target.port(isHttps(target) ? 443 : 80));
    if (isHttps(target)) {
        auto* tls = new QSslSocket(this);
        tls->setSslConfiguration(tlsConfiguration);
        // On TLS the request waits for encrypted, not connected, so that no header leaves before
        // the handshake is done.
        connect(tls, &QSslSocket::encrypted, this, &HttpConnectionReply::sendRequest);
        connect(tls, qOverload<const QList<QSslError>&>(&QSslSocket::sslErrors), this,
                &HttpConnectionReply::peerSslErrors);
        socket = tls;
    } else {
        socket = new QTcpSocket(this);
        connect(socket, &QAbstractSocket::connected, this, &HttpConnectionReply::sendRequest);
    }
    // Attached before connecting; readSocket asks it later how the connection ended.
    ConnectionEndWatch::attach(socket);
    socket->setProxy(owner->proxy());
    socket->setReadBufferSize(socketBufferBytes);
    connect(socket, &QIODevice::readyRead, this, &HttpConnectionReply::readSocket);
    connect(socket, &QAbstractSocket::errorOccurred, this, &HttpConnectionReply::socketFailed);
    // The socket may still hold unread bytes when it disconnects, so the end is only noted here
    // and readSocket drains them first.
    connect(socket, &QAbstractSocket::disconnected, this, [this] {
        peerClosed = true;
        readSocket();
    });
    if (auto* tls = qobject_cast<QSslSocket*>(socket))
        tls->connectToHostEncrypted(target.host(), port);
    else
        socket->connectToHost(target.host(), port);
}

// Writes the request line, the headers and the body. The caller's headers are passed on, and
// defaults fill in only those the caller left out.
void HttpConnectionReply::sendRequest()
{
    const QNetworkRequest asked = request();
    QByteArray head = method + ' ' + requestTarget(url()) + " HTTP/1.1\r\nHost: " + hostHeader(url()) + "\r\n";
    // POST and PUT announce a length even without a body, as "Content-Length: 0".
    const bool sendsBody = !requestBody.isEmpty() || method == "POST" || method == "PUT";
    for (const QByteArray& name : asked.rawHeaderList()) {
        const QByteArray lower = name.toLower();
        // Host, Content-Length and Connection are written by this method, so the caller's would
        // appear twice. The caller's Authorization gives way only once a challenge has been
        // answered.
        if (lower == "host" || lower == "content-length" || lower == "connection" ||
            (lower == "authorization" && !authorization.isEmpty()))
            continue;
        head += name + ": " + asked.rawHeader(name) + "\r\n";
    }
    if (sendsBody && !asked.hasRawHeader("Content-Type"))
        head += "Content-Type: application/x-www-form-urlencoded\r\n";
    if (sendsBody)
        head += "Content-Length: " + QByteArray::number(requestBody.size()) + "\r\n";
    if (!asked.hasRawHeader("User-Agent"))
        head += "User-Agent: Mozilla/5.0\r\n";
    if (!asked.hasRawHeader("Accept-Language"))
        head += "Accept-Language: " + acceptLanguage() + "\r\n";
    if (!authorization.isEmpty())
        head += "Authorization: " + authorization + "\r\n";
    // Each connection serves one request, so the server is asked to close it after the reply. The
    // empty line ends the headers.
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (!requestBody.isEmpty())
        socket->write(requestBody);
}

// Schedules one readSocket call, however often it is asked before that runs. Going through the
// event loop keeps readyRead from being emitted inside the caller's own read.
void HttpConnectionReply::queueRead()
{
    if (readQueued || ending)
        return;
    readQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        readQueued = false;
        readSocket();
    }, Qt::QueuedConnection);
}

// Moves bytes from the socket through the reader into the buffer until the socket is empty, the
// buffer is full or the reply ends. Slots called from here may abort, hence the checks of ending
// after the signals.
void HttpConnectionReply::readSocket()
{
    // Bounded pieces, each parsed once and handed on at once: the event loop (and with it the
    // caller's watchdog) runs between them, and the buffer never passes its bound.
    while (socket && !ending) {
        const qint64 bound = readBufferSize();
        // A bound of 65536 with 50000 bytes unread leaves room for 15536; a bound of 0 means no
        // limit, so a full piece is taken.
        const qint64 room = bound > 0 ? qMin(bound - buffered(), pieceBytes) : pieceBytes;
        // No room: the loop is resumed by queueRead once the caller has read something or changed
        // the bound.
        if (room <= 0)
            return;
        if (bufferStart > 0 && bufferStart == buffer.size()) {
            buffer.resize(0);
            bufferStart = 0;
        }
        // Read straight into the buffer's end and parsed in place: body bytes stay where they
        // are (or move down over the framing), so a body framed by length is never copied here.
        const qint64 before = buffered();
        const int start = buffer.size();
        buffer.resize(start + int(room));
        const qint64 count = socket->read(buffer.data() + start, room);
        // Nothing to read now: the space just added is taken back, and the check below the loop
        // decides whether the connection is over.
        if (count <= 0) {
            buffer.resize(start);
            break;
        }
        // The write position trails the parser. If 1000 bytes arrive with 200 of headers, the 800
        // body bytes move down by 200 and the buffer ends at start + 800. Source and target may
        // overlap, hence memmove.
        char* write = buffer.data() + start;
        const bool ok = reader.feed(write, count, [&write](const char* data, qint64 size) {
            if (data != write)
                memmove(write, data, size_t(size));
            write += size;
            return true;
        });
        buffer.resize(int(write - buffer.constData()));
        // Comes before readyRead, so a listener finds status and headers set when the first body
        // bytes are announced. False means the reply has ended or is being asked again, and the
        // loop must not go on with this socket.
        if (!headersAnnounced && reader.headersComplete() && !headersRead())
            return;
        const qint64 added = buffered() - before;
        if (added > 0) {
            bodyBytes += added;
            emit readyRead();
            if (ending)
                return;
            emit downloadProgress(bodyBytes, reader.announcedLength());
            if (ending)
                return;
        }
        // Checked after the signals: body bytes parsed before the error still reach the caller.
        if (!ok) {
            fail(ProtocolFailure, readerFailureText());
            return;
        }
        if (reader.complete()) {
            finishWell();
            return;
        }
    }
    // The close counts only when the socket has been emptied; with a full buffer, the loop has
    // returned earlier and the end is noticed on a later read.
    if (socket && peerClosed && socket->bytesAvailable() == 0 && !ending)
        connectionEnded(ConnectionEndWatch::of(socket));
}

// Decides what a close by the server means. An unfinished handshake is tested first, since no
// reply can have arrived by then; after that, finishAtClose tells whether the body may end here or
// was cut off.
void HttpConnectionReply::connectionEnded(ConnectionEnd end)
{
    auto* tls = qobject_cast<QSslSocket*>(socket);
    if (tls && !tls->isEncrypted())
        fail(SslHandshakeFailedError, QStringLiteral("SSL handshake failed"));
    else if (reader.untouched() && end == ConnectionEnd::Reset)
        fail(RemoteHostClosedError, QStringLiteral("Connection reset by the server before it replied"));
    else if (reader.untouched())
        fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
    else if (reader.finishAtClose(end))
        finishWell();
    else
        fail(ProtocolFailure, readerFailureText());
}

QString HttpConnectionReply::readerFailureText() const
{
    return QStringLiteral("The reply from %1 %2").arg(url().toString(QUrl::RemovePassword), reader.failure());
}

// Publishes the status and headers, once per connection. Returns false when readSocket has to
// stop.
bool HttpConnectionReply::headersRead()
{
    headersAnnounced = true;
    // Tested before anything is published, so the caller never sees the status or headers of a 401
    // that is answered.
    if (answeredChallenge())
        return false;
    const int status = reader.statusCode();
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, status);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QString::fromLatin1(reader.reasonPhrase()));
    setAttribute(QNetworkRequest::ConnectionEncryptedAttribute, isHttps(url()));
    // Repeated names are joined into one value, as Qt's own HTTP layer does.
    QList<QPair<QByteArray, QByteArray>> joined;
    // Maps a lower-case name to its place in joined. Two Vary headers A and B give "A, B"; cookies
    // are parted by a line break because they can contain commas themselves. The first spelling of
    // the name is kept.
    QHash<QByteArray, int> indexOfName;
    for (const auto& header : reader.headers()) {
        const QByteArray name = header.first.toLower();
        const auto found = indexOfName.constFind(name);
        if (found == indexOfName.constEnd()) {
            indexOfName.insert(name, joined.size());
            joined.append(header);
        } else {
            QByteArray& value = joined[*found].second;
            value += (name == "set-cookie" ? "\n" : ", ") + header.second;
        }
    }
    for (const auto& header : joined)
        setRawHeader(header.first, header.second);
    // The target is only made known; no redirect is followed here.
    if (status >= 300 && status < 400 && hasRawHeader("Location"))
        setAttribute(QNetworkRequest::RedirectionTargetAttribute, QUrl::fromEncoded(rawHeader("Location")));
    emit metaDataChanged();
    return !ending;
}

// Tries to answer a 401 and returns true when a second request has been scheduled. This happens at
// most once per reply: a second 401, or one with no usable answer, goes to the caller as an
// ordinary result.
bool HttpConnectionReply::answeredChallenge()
{
    if (reader.statusCode() != 401 || challengeAnswered)
        return false;
    QList<QByteArray> challenges;
    for (const auto& header : reader.headers())
        if (header.first.toLower() == "www-authenticate")
            challenges.append(header.second);
    if (challenges.isEmpty())
        return false;
    QAuthenticator authenticator;
    // User and password from the URL are the starting values, which a listener of
    // authenticationRequired may replace before emit returns.
    authenticator.setUser(url().userName());
    authenticator.setPassword(url().password());
    emit owner->authenticationRequired(this, &authenticator);
    if (ending || (authenticator.user().isEmpty() && authenticator.password().isEmpty()))
        return false;
    // Same method and target as sendRequest writes, because a Digest answer is computed over both.
    authorization = challengeAuthorization(challenges, authenticator.user(), authenticator.password(),
                                           method, requestTarget(url()));
    if (authorization.isEmpty())
        return false;
    // Asked once more on a new connection, with the answer; its 401 body is dropped.
    challengeAnswered = true;
    // Body bytes that came in one piece with the headers are already in the buffer and must not be
    // mixed with the second reply.
    buffer.resize(0);
    bufferStart = 0;
    bodyBytes = 0;
    // Queued because readSocket and its use of the reader are still on the stack, and
    // connectToServer replaces that reader.
    QMetaObject::invokeMethod(this, [this] { connectToServer(); }, Qt::QueuedConnection);
    dropSocket();
    return true;
}

// Ends a reply that was received in full. A status of 400 or more still counts as an error, but
// the body stays in the buffer and can be read.
void HttpConnectionReply::finishWell()
{
    dropSocket();
    const int status = reader.statusCode();
    if (status >= 400) {
        fail(errorForStatus(status),
             QStringLiteral("Error transferring %1 - server replied: %2")
                 .arg(url().toString(), messageTextFromReply(QString::fromLatin1(reader.reasonPhrase()))));
        return;
    }
    finish();
}

void HttpConnectionReply::fail(NetworkError code, const QString& text)
{
    // What the listeners of errorOccurred do (an abort among them) must not fail it again.
    if (ending || isFinished())
        return;
    // Set before any signal, so that an abort from a slot of errorOccurred returns at once and
    // finished is emitted only once, after the error.
    ending = true;
    dropSocket();
    setError(code, text);
    emit errorOccurred(code);
    finish();
}

// Tests isFinished and not ending, since fail comes here with ending already set.
void HttpConnectionReply::finish()
{
    if (isFinished())
        return;
    dropSocket();
    ending = true;
    setFinished(true);
    emit finished();
}

void HttpConnectionReply::socketFailed()
{
    if (!socket || ending)
        return;
    const QAbstractSocket::SocketError error = socket->error();
    switch (error) {
    // Not an error in itself, as a body may end with the connection; readSocket takes what is left
    // and then judges the close.
    case QAbstractSocket::RemoteHostClosedError:
        peerClosed = true;
        readSocket();
        return;
    case QAbstractSocket::ConnectionRefusedError:
        fail(ConnectionRefusedError, QStringLiteral("Connection refused"));
        return;
    case QAbstractSocket::HostNotFoundError:
        fail(HostNotFoundError, QStringLiteral("Host %1 not found").arg(url().host()));
        return;
    case QAbstractSocket::SocketTimeoutError:
        fail(TimeoutError, QStringLiteral("Socket operation timed out"));
        return;
    case QAbstractSocket::SslHandshakeFailedError:
        fail(SslHandshakeFailedError, QStringLiteral("SSL handshake failed"));
        return;
    default:
        fail(UnknownNetworkError, socket->errorString());
        return;
    }
}

// The signal goes out first: a listener may call ignoreSslErrors from its slot, and the flags are
// read only afterwards.
void HttpConnectionReply::peerSslErrors(const QList<QSslError>& errors)
{
    emit sslErrors(errors);
    if (ending || !socket)
        return;
    bool allExpected = ignoreAllSslErrors;
    if (!allExpected && !expectedSslErrors.isEmpty()) {
        allExpected = true;
        // Every error has to be in the list; with two errors and one listed, the handshake is not
        // continued.
        for (const QSslError& error : errors)
            allExpected = allExpected && expectedSslErrors.contains(error);
    }
    if (allExpected)
        static_cast<QSslSocket*>(socket)->ignoreSslErrors();
}

// Emits errorOccurred and finished before it returns. On a reply that has ended it does nothing.
void HttpConnectionReply::abort()
{
    if (ending || isFinished())
        return;
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void HttpConnectionReply::close()
{
    abort();
    QNetworkReply::close();
}

// Stays in force for the whole reply, including the second connection after a 401.
void HttpConnectionReply::ignoreSslErrors()
{
    ignoreAllSslErrors = true;
}

void HttpConnectionReply::ignoreSslErrorsImplementation(const QList<QSslError>& errors)
{
    expectedSslErrors = errors;
}

void HttpConnectionReply::sslConfigurationImplementation(QSslConfiguration& configuration) const
{
    configuration = tlsConfiguration;
}

// Used by the next connectToServer. As the first one is queued, a configuration set right after
// construction still applies.
void HttpConnectionReply::setSslConfigurationImplementation(const QSslConfiguration& configuration)
{
    tlsConfiguration = configuration;
}

qint64 HttpConnectionReply::bytesAvailable() const
{
    return buffered() + QNetworkReply::bytesAvailable();
}

// A larger bound may make room while the socket holds bytes it has already announced, so a read is
// queued instead of waiting for a new signal.
void HttpConnectionReply::setReadBufferSize(qint64 size)
{
    QNetworkReply::setReadBufferSize(size);
    queueRead();
}

// Hands out unread bytes by moving bufferStart forward, without shifting the rest each time. With
// nothing to give it returns 0 while more may come and -1 once finished.
qint64 HttpConnectionReply::readData(char* data, qint64 maxSize)
{
    const qint64 count = qMin(maxSize, buffered());
    if (count <= 0)
        return isFinished() ? -1 : 0;
    memcpy(data, buffer.constData() + bufferStart, size_t(count));
    bufferStart += int(count);
    if (bufferStart == buffer.size()) {
        buffer.resize(0); // keeps its capacity (reserved)
        // With 40 MiB in the buffer and 21 read, the remaining 19 move to the front. Waiting until
        // more than half is read means a move copies fewer bytes than it frees.
        bufferStart = 0;
    } else if (bufferStart > (16 << 20) && bufferStart > buffer.size() / 2) {
        buffer.remove(0, bufferStart);
        bufferStart = 0;
    }
    // Room again for bytes the socket holds back, or for noticing that it has closed.
    if (readBufferSize() > 0 && socket)
        queueRead();
    return count;
}
