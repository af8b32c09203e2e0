/*
 * Drives an FTP control connection: sends command lines one at a time and turns the server's
 * replies into signals. sendCommands() fills the pending list, startNextCmd() sends its first
 * line, and readReplies() hands assembled replies to processReply(), which moves m_state on and
 * calls startNextCmd() until the list is empty and finished() goes out. The data channel pauses
 * this chain twice: after a passive reply until it connects, and at the end of a transfer until it
 * closes. connectToHost() and a 2xx greeting have to come before sendCommands().
 */
#include "core/network/FtpControlChannel.h"

#include <QHash>
#include <QMetaType>
#include <QRegularExpression>

namespace {

// The command word of a control line, upper case.
QString verbOf(const QString& line)
{
    // "RETR a.txt\r\n" gives "RETR" and "PASV\r\n" gives "PASV"; a line without a space or line
    // end is taken whole.
    const int end = line.indexOf(QRegularExpression(QStringLiteral("[ \r\n]")));
    return (end < 0 ? line : line.left(end)).toUpper();
}

// Commands whose payload travels over the data connection. processReply() wants a 1xx reply to
// them before it accepts a 2xx one.
bool opensTransfer(const QString& verb)
{
    static const QStringList verbs{QStringLiteral("RETR"), QStringLiteral("LIST"), QStringLiteral("NLST"),
                                   QStringLiteral("STOR"), QStringLiteral("STOU"), QStringLiteral("APPE"),
                                   QStringLiteral("MLSD")};
    return verbs.contains(verb);
}

// Whether a positive reply (1xx to 3xx) can answer the command: replies carry no tag, so one that
// could not is a sign that the stream went out of step. Commands not listed take any; either
// passive reply is judged by its own form.
bool replyFitsCommand(const QString& verb, int code)
{
    static const QHash<QString, QList<int>> answers{
        {QStringLiteral("USER"), {230, 331, 332}}, {QStringLiteral("PASS"), {230, 202, 332}},
        {QStringLiteral("ACCT"), {230, 202}},      {QStringLiteral("TYPE"), {200}},
        {QStringLiteral("SIZE"), {213}},           {QStringLiteral("MDTM"), {213}},
        {QStringLiteral("PASV"), {227, 229}},      {QStringLiteral("EPSV"), {227, 229}},
        {QStringLiteral("PORT"), {200}},           {QStringLiteral("EPRT"), {200}},
        {QStringLiteral("REST"), {350}},           {QStringLiteral("CWD"), {200, 250}},
        {QStringLiteral("CDUP"), {200, 250}},      {QStringLiteral("MLST"), {250}},
        {QStringLiteral("DELE"), {250}},           {QStringLiteral("MKD"), {257}},
        {QStringLiteral("RMD"), {250}},            {QStringLiteral("RNFR"), {350}},
        {QStringLiteral("RNTO"), {250}},           {QStringLiteral("ALLO"), {200, 202}},
        {QStringLiteral("QUIT"), {221}},           {QStringLiteral("NOOP"), {200}},
        {QStringLiteral("PWD"), {257}},            {QStringLiteral("SYST"), {215}},
    };
    if (code == 202) // "not implemented, superfluous": any command may get it, as a refusal
        return true;
    if (opensTransfer(verb))
        return code / 100 == 1 || code == 226 || code == 250;
    // A command missing from the table, such as FEAT, passes with any code, while SIZE passes with
    // 213 alone.
    const auto known = answers.constFind(verb);
    return known == answers.constEnd() || known->contains(code);
}

} // namespace

QFtpPI::QFtpPI(QObject* parent)
    : QObject(parent)
    , dataChannel(this)
{
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    controlSocket.setObjectName(QStringLiteral("QFtpPI_socket"));
    connect(&controlSocket, &QTcpSocket::hostFound, this, &QFtpPI::hostFound);
    connect(&controlSocket, &QTcpSocket::connected, this, &QFtpPI::connected);
    connect(&controlSocket, &QTcpSocket::disconnected, this, &QFtpPI::connectionClosed);
    connect(&controlSocket, &QTcpSocket::readyRead, this, &QFtpPI::readyRead);
    connect(&controlSocket, &QTcpSocket::errorOccurred, this, &QFtpPI::socketError);
    connect(&dataChannel, &QFtpDTP::connectState, this, &QFtpPI::dtpConnectState);
}

QFtpPI::~QFtpPI()
{
    // Closing sockets signal as they go; nobody may hear that from a channel being destroyed.
    controlSocket.disconnect(this);
    dataChannel.disconnect(this);
    disconnect();
}

void QFtpPI::connectToHost(const QString& host, quint16 port)
{
    emit connectState(int(FtpState::HostLookup));
    // A new connection starts with a fresh reply stream, so the check for unasked replies in
    // startNextCmd() applies again.
    m_replyStreamBroken = false;
    const QVariant session = property("_q_networksession");
    controlSocket.setProperty("_q_networksession", session);
    dataChannel.setProperty("_q_networksession", session);
    controlSocket.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

// Returns false, without a signal, while earlier lines are still pending. True means the request
// was dealt with, which includes the case where error() reported that the channel is not connected
// or not idle.
bool QFtpPI::sendCommands(const QStringList& lines)
{
    if (!m_pendingLines.isEmpty())
        return false;
    if (controlSocket.state() != QAbstractSocket::ConnectedState || m_state != FtpControlState::Idle) {
        emit error(int(FtpError::NotConnected), QStringLiteral("Not connected"));
        return true;
    }
    m_pendingLines = lines;
    startNextCmd();
    return true;
}

// Forgets the current command without telling the server. m_abortState is left alone, so replies
// to an ABOR already sent are still counted off in processReply().
void QFtpPI::clearPendingCommands()
{
    m_pendingLines.clear();
    // A data connection being opened or closed now belongs to no command.
    m_waitingForDataConnect = false;
    m_waitingForDataClose = false;
    dataChannel.abortConnection();
    // With no current line, a late reply cannot match the SIZE, RETR, USER or STOR branches of
    // processReply().
    m_currentLine.clear();
    m_state = FtpControlState::Idle;
}

// Drops the unsent lines and asks the server to stop the running command. A second call during an
// abort only clears the list, since another ABOR would bring replies that the two-step count in
// processReply() does not expect.
void QFtpPI::abort()
{
    m_pendingLines.clear();
    if (m_abortState != FtpAbortState::NotAborting)
        return;
    if (controlSocket.state() == QAbstractSocket::ConnectedState) {
        m_abortState = FtpAbortState::AbortStarted;
        controlSocket.write("ABOR\r\n");
        controlSocket.flush(); // out before a destroyed engine drops the connection
    }
    if (m_currentLine.startsWith(QLatin1String("STOR ")))
        dataChannel.abortConnection();
}

void QFtpPI::dataTransferFailed(const QString& text)
{
    // ABOR keeps the server's replies to the broken transfer out of later commands.
    abort();
    // Has to follow abort(), which looks at m_currentLine to recognise an upload; failCommand()
    // clears that line.
    failCommand(text);
}

void QFtpPI::failCommand(const QString& text)
{
    emit error(int(FtpError::UnknownError), text);
    clearPendingCommands();
}

// Sends the next pending line, or emits finished() with the last reply's text when none is left.
// Returns false when nothing more will be sent, and true after sending or while the data
// connection is still being opened.
bool QFtpPI::startNextCmd()
{
    if (m_waitingForDataConnect)
        return true;
    if (m_pendingLines.isEmpty()) {
        m_currentLine.clear();
        emit finished(m_replyText);
        return false;
    }
    // A copy, because PORT and PASV lines are only placeholders that are rewritten below for the
    // address family in use. The original stays in the list until the line really goes out.
    m_currentLine = m_pendingLines.first();
    const QHostAddress local = controlSocket.localAddress();
    const bool localIsV6 = local.protocol() == QAbstractSocket::IPv6Protocol;

    if (m_currentLine.startsWith(QLatin1String("PORT"))) {
        if (localIsV6 && extendedAllowed) {
            // The listener has to exist before the command is sent, as the command tells the
            // server which port to connect to.
            const int port = dataChannel.setupListener(local);
            if (port < 0) {
                failCommand(QStringLiteral("Cannot listen for the data connection"));
                return false;
            }
            m_currentLine = QStringLiteral("EPRT |2|%1|%2|").arg(local.toString()).arg(port);
        } else if (local.protocol() == QAbstractSocket::IPv4Protocol) {
            const int port = dataChannel.setupListener(local);
            if (port < 0) {
                failCommand(QStringLiteral("Cannot listen for the data connection"));
                return false;
            }
            const quint32 ip = local.toIPv4Address();
            const quint16 p = quint16(port);
            // The port travels as two decimal bytes, high one first: 50000 becomes 195,80, because
            // 195 * 256 + 80 = 50000.
            m_currentLine = QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
                                .arg((ip >> 24) & 0xff)
                                .arg((ip >> 16) & 0xff)
                                .arg((ip >> 8) & 0xff)
                                .arg(ip & 0xff)
                                .arg(p / 256)
                                .arg(p % 256);
        } else {
            // Reached on an IPv6 connection once extendedAllowed is off: PORT has room for four
            // address bytes only, so there is nothing left to fall back to.
            failCommand(QStringLiteral("Active mode is not available: the server refused EPRT"));
            return false;
        }
        m_currentLine += QLatin1String("\r\n");
    } else if (m_currentLine.startsWith(QLatin1String("PASV")) && localIsV6 && extendedAllowed) {
        m_currentLine = QStringLiteral("EPSV\r\n");
    }

    // Bytes read before this command went out cannot answer it: the server sent a reply that no
    // command asked for, and every reply from now on would be taken for the one before.
    if (!m_replyStreamBroken && m_abortState == FtpAbortState::NotAborting
        && controlSocket.bytesAvailable() > 0) {
        dropConnection(QStringLiteral("The server sent a reply that no command asked for; the connection "
                                      "was dropped."));
        return false;
    }
    // The line leaves the list only now, and the state turns to Waiting before the write, so that
    // the reply is matched against this command.
    m_pendingLines.removeFirst();
    m_transferStarted = false;
    m_state = FtpControlState::Waiting;
    // Path names go out in UTF-8, as servers that list names in UTF-8 expect them.
    controlSocket.write(m_currentLine.toUtf8());
    return true;
}

// Names what the server was answering when a reply is only partly in, or an empty string when no
// reply has begun.
QString QFtpPI::unfinishedReply() const
{
    if (!m_assembler.inReply() && controlSocket.bytesAvailable() == 0)
        return QString();
    // The word only: the line itself may carry the password.
    return m_state == FtpControlState::Begin ? QStringLiteral("the greeting") : verbOf(m_currentLine);
}

void QFtpPI::dropConnection(const QString& text)
{
    // The reply stream is out of step: nothing later on it can be trusted.
    m_assembler.reset();
    m_replyText.clear();
    // Set before failCommand(), because a listener of error() may send new commands while the
    // unread bytes are still there; startNextCmd() would then call this method again from within
    // itself.
    m_replyStreamBroken = true;
    failCommand(text);
    controlSocket.abort();
}

void QFtpPI::readyRead()
{
    // Replies stay in the socket while one is held for the data connection. m_reading stops a
    // nested call, made from a slot or from dtpConnectState(), from overwriting the reply being
    // processed; the outer loop picks up the remaining lines.
    if (m_waitingForDataClose || m_reading)
        return;
    m_reading = true;
    readReplies();
    m_reading = false;
}

void QFtpPI::readReplies()
{
    while (controlSocket.canReadLine()) {
        const QByteArray bytes = controlSocket.readLine(kMaxReplyLine);
        // readLine() stops at the limit, so a missing line feed here means that the line was
        // longer than allowed.
        if (!bytes.endsWith('\n')) {
            dropConnection(QStringLiteral("Reply line from the server too long"));
            return;
        }
        switch (m_assembler.addLine(FtpReplyAssembler::decodeLine(bytes))) {
        case FtpReplyAssembler::Step::Dropped:
            continue;
        case FtpReplyAssembler::Step::NeedMore:
            continue;
        case FtpReplyAssembler::Step::TooLong:
            dropConnection(QStringLiteral("Reply from the server too long"));
            return;
        case FtpReplyAssembler::Step::Complete:
            break;
        }
        // Text and digits are kept in members because a held reply is processed a second time,
        // from dtpConnectState(), after this loop has returned.
        m_replyText = m_assembler.text();
        for (int i = 0; i < 3; ++i)
            m_replyCode[i] = m_assembler.digit(i);
        if (!processReply())
            return; // held until the data connection has closed
        m_replyText.clear();
    }
    // Catches a line that has passed the limit without any line feed yet; canReadLine() stays
    // false for it, so the loop above never sees it.
    if (controlSocket.bytesAvailable() > kMaxReplyLine)
        dropConnection(QStringLiteral("Reply line from the server too long"));
}

// Acts on the reply in m_replyCode and m_replyText. Returns false when it must be held until the
// data connection has closed; the same reply is then run through again from the top, so nothing
// before that return may depend on running once.
bool QFtpPI::processReply()
{
    const int code = m_replyCode[0] * 100 + m_replyCode[1] * 10 + m_replyCode[2];

    // Skipped during an abort, when the replies belong to ABOR as well as to the current command.
    if (m_state == FtpControlState::Waiting && m_abortState == FtpAbortState::NotAborting) {
        const QString verb = verbOf(m_currentLine);
        // Only codes up to 3xx are checked, since a refusal can answer any command. A 257 to SIZE
        // drops the connection, while a 550 passes on as a plain failure.
        if (m_replyCode[0] <= 3 && !replyFitsCommand(verb, code)) {
            dropConnection(QStringLiteral("The server answered %1 with %2, which is no answer to it; the "
                                          "connection was dropped.")
                               .arg(verb)
                               .arg(code));
            return true;
        }
        if (opensTransfer(verb) && m_replyCode[0] == 1)
            m_transferStarted = true;
        // A 226 to RETR without a 150 or other 1xx before it would otherwise pass for a complete,
        // empty transfer.
        if (opensTransfer(verb) && m_replyCode[0] == 2 && !m_transferStarted) {
            failCommand(QStringLiteral("The server answered %1 with %2 but never started the transfer.")
                            .arg(verb)
                            .arg(code));
            return true;
        }
    }

    if ((code == 226 || (code == 250 && m_currentLine.startsWith(QLatin1String("RETR"))))) {
        // An active-mode connection may still wait in the listener.
        dataChannel.waitForConnection();
        if (dataChannel.state() != QAbstractSocket::UnconnectedState) {
            // The server may report the end before all data has been read here. Going on now would
            // start the next command, or emit finished(), with the transfer still open.
            m_waitingForDataClose = true;
            return false;
        }
    }

    // An abort is counted off over two replies. With 426 followed by 226, the 426 is handled below
    // as the end of the broken command and the 226 is swallowed here.
    if (m_abortState == FtpAbortState::AbortStarted) {
        m_abortState = FtpAbortState::WaitForAbortToFinish;
    } else if (m_abortState == FtpAbortState::WaitForAbortToFinish) {
        m_abortState = FtpAbortState::NotAborting;
        return true;
    }

    switch (m_state) {
    case FtpControlState::Begin:
        // Another code leaves the state at Begin: after a 120, the 220 that follows still
        // completes the greeting.
        if (m_replyCode[0] != 2)
            return true;
        // The greeting ends the connection step; no command's lines wait behind
        // it. It is signalled before the engine moves on to its next command.
        m_state = FtpControlState::Idle;
        emit rawFtpReply(code, m_replyText);
        emit finished(QStringLiteral("Connected to host %1").arg(controlSocket.peerName()));
        return true;
    case FtpControlState::Waiting:
        // 202 counts as a failure despite its first digit. A 1xx keeps waiting for the final
        // reply, and a 3xx asks for the next line, so it goes on just as a success does.
        if (code == 202 || m_replyCode[0] >= 4)
            m_state = FtpControlState::Failure;
        else if (m_replyCode[0] == 1)
            m_state = FtpControlState::Waiting;
        else if (m_replyCode[0] == 2)
            m_state = FtpControlState::Success;
        else
            m_state = FtpControlState::Idle;
        break;
    // No command is waiting for this reply, for instance after failCommand() has reset the state,
    // so it is dropped without a signal.
    default:
        return true;
    }

    emit rawFtpReply(code, m_replyText);

    // The flag covers a single reply: it is reported through rawFtpReply() and not interpreted,
    // although the state still moves on below.
    if (rawReplyPending) {
        rawReplyPending = false;
    } else if (code == 213 && m_currentLine.startsWith(QLatin1String("SIZE "))) {
        bool ok = false;
        const qint64 size = m_replyText.simplified().toLongLong(&ok);
        if (ok && size >= 0)
            dataChannel.setAnnouncedSize(size);
        else
            dataChannel.setBytesTotal(0);
    } else if (code == 227 || code == 229) {
        // Either way the data connection goes to the server we are talking to:
        // a host named in a 227 reply is not trusted.
        int port = 0;
        const bool ok = code == 227 ? FtpReplyAssembler::passivePort(m_replyText, &port)
                                    : FtpReplyAssembler::extendedPassivePort(m_replyText, &port);
        if (!ok) {
            failCommand(QStringLiteral("Invalid passive mode reply: %1").arg(m_replyText));
            return true;
        }
        // Keeps startNextCmd() from sending the transfer command before the data connection
        // stands. Set before connectToHost(), so that a signal arriving during that call clears it
        // and is not overruled afterwards.
        m_waitingForDataConnect = true;
        const QHostAddress peer = controlSocket.peerAddress();
        // Kept for the error text should the data connection be refused.
        m_passiveTarget = QStringLiteral("%1 port %2").arg(peer.toString()).arg(port);
        const QString named = code == 227 ? FtpReplyAssembler::passiveHost(m_replyText) : QString();
        // The conversion lets an IPv4 address match its IPv6-mapped form, so that a mere
        // difference in notation is not reported as another host.
        if (!named.isEmpty() && !QHostAddress(named).isEqual(peer, QHostAddress::ConvertV4MappedToIPv4))
            m_passiveTarget += QStringLiteral(" (the server named %1)").arg(named);
        dataChannel.connectToHost(peer.toString(), quint16(port));
    } else if (code == 230) {
        // A 230 to USER means that the login needs no password, so the PASS line queued behind it
        // is not sent.
        if (m_currentLine.startsWith(QLatin1String("USER ")) && !m_pendingLines.isEmpty()
            && m_pendingLines.first().startsWith(QLatin1String("PASS ")))
            m_pendingLines.removeFirst();
        emit connectState(int(FtpState::LoggedIn));
    } else if (m_replyCode[0] == 1 && m_currentLine.startsWith(QLatin1String("STOR "))) {
        dataChannel.waitForConnection();
        // Upload data starts only after the 1xx reply, so a refused STOR sends none.
        dataChannel.writeData();
    }

    switch (m_state) {
    case FtpControlState::Success:
        m_state = FtpControlState::Idle;
        [[fallthrough]];
    case FtpControlState::Idle:
        // A local data channel error can come with a positive reply from the server, so it is
        // reported here, before the next line goes out.
        if (dataChannel.hasError()) {
            const QString text = dataChannel.errorMessage();
            dataChannel.clearError();
            emit error(int(FtpError::UnknownError), text);
        }
        startNextCmd();
        break;
    case FtpControlState::Waiting:
        break;
    case FtpControlState::Failure:
        if (m_currentLine.startsWith(QLatin1String("EPSV"))) {
            // Turned off before the retry, otherwise startNextCmd() would rewrite the prepended
            // PASV line into EPSV again.
            extendedAllowed = false;
            m_pendingLines.prepend(QStringLiteral("PASV\r\n"));
        } else if (m_currentLine.startsWith(QLatin1String("EPRT"))) {
            extendedAllowed = false;
            m_pendingLines.prepend(QStringLiteral("PORT\r\n"));
        } else {
            // The remaining lines are not dropped here: unless a listener clears them with
            // clearPendingCommands(), the next one is sent after a refusal.
            emit error(int(FtpError::UnknownError), m_replyText);
        }
        // A listener of error() may have cleared the list and sent a new command; its Waiting
        // state must not be overwritten.
        if (m_state != FtpControlState::Waiting) {
            m_state = FtpControlState::Idle;
            startNextCmd();
        }
        break;
    default:
        break;
    }
    return true;
}

// Resumes the command chain when the data connection changes: an opened or refused one releases
// the line held in startNextCmd(), a closed one releases the reply held in processReply().
void QFtpPI::dtpConnectState(int state)
{
    switch (FtpDataState(state)) {
    case FtpDataState::Connected:
        // Cleared first, because startNextCmd() returns at once while the flag is set.
        m_waitingForDataConnect = false;
        startNextCmd();
        break;
    case FtpDataState::Closed:
        if (m_waitingForDataClose) {
            if (!processReply())
                return;
            m_replyText.clear();
        }
        m_waitingForDataClose = false;
        // Replies that arrived during the hold were left in the socket, and no new readyRead
        // signal is certain to come for them.
        readyRead();
        break;
    case FtpDataState::HostNotFound:
    case FtpDataState::ConnectionRefused:
        m_waitingForDataConnect = false;
        emit error(int(FtpError::ConnectionRefused),
                   QStringLiteral("Connection refused for data connection to %1").arg(m_passiveTarget));
        startNextCmd();
        break;
    }
}

void QFtpPI::hostFound()
{
    emit connectState(int(FtpState::Connecting));
}

void QFtpPI::connected()
{
    m_state = FtpControlState::Begin;
    // Turns off the delay that TCP may use to merge small writes, as command lines are short and
    // each waits for an answer.
    controlSocket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    emit connectState(int(FtpState::Connected));
}

void QFtpPI::connectionClosed()
{
    controlSocket.close();
    emit connectState(int(FtpState::Unconnected));
}

void QFtpPI::delayedCloseFinished()
{
    emit connectState(int(FtpState::Unconnected));
}

// Reports failures to reach the server, with the Unconnected state ahead of the error. A time-out
// shares its code with a refused connection, so only the text tells them apart.
void QFtpPI::socketError(QAbstractSocket::SocketError socketError)
{
    const QString peer = controlSocket.peerName();
    switch (socketError) {
    case QAbstractSocket::HostNotFoundError:
        emit connectState(int(FtpState::Unconnected));
        emit error(int(FtpError::HostNotFound), QStringLiteral("Host %1 not found").arg(peer));
        break;
    case QAbstractSocket::ConnectionRefusedError:
        emit connectState(int(FtpState::Unconnected));
        emit error(int(FtpError::ConnectionRefused), QStringLiteral("Connection refused to host %1").arg(peer));
        break;
    case QAbstractSocket::SocketTimeoutError:
        emit connectState(int(FtpState::Unconnected));
        emit error(int(FtpError::ConnectionRefused), QStringLiteral("Connection timed out to host %1").arg(peer));
        break;
    // Other errors give no signal here; when an established connection is lost, connectionClosed()
    // reports the new state.
    default:
        break;
    }
}
