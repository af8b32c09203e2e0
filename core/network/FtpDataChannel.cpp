#include "core/network/FtpDataChannel.h"

#include "core/network/ConnectionEnd.h"
#include "core/network/FtpControlChannel.h"
#include "core/network/FtpReplyAssembler.h"

#include <QIODevice>

#include <cerrno>

#include <sys/socket.h>

namespace {

bool isListing(const QString& line)
{
    return line.startsWith(QLatin1String("LIST"));
}

// Commands whose data the server sends, ended by its close of the data connection.
bool receivesData(const QString& line)
{
    return isListing(line) || line.startsWith(QLatin1String("RETR")) || line.startsWith(QLatin1String("NLST"))
        || line.startsWith(QLatin1String("MLSD"));
}

} // namespace

QFtpDTP::QFtpDTP(QFtpPI* controlChannel, QObject* parent)
    : QObject(parent)
    , m_listener(this)
    , m_controlChannel(controlChannel)
    , m_block(int(kUploadBlock), Qt::Uninitialized)
{
    m_listener.setObjectName(QStringLiteral("QFtpDTP active state server"));
    connect(&m_listener, &QTcpServer::newConnection, this, &QFtpDTP::setupSocket);
}

QFtpDTP::~QFtpDTP()
{
    // A data connection still open closes as its parent tears it down, and would signal this
    // half-destroyed channel.
    if (m_socket)
        m_socket->disconnect(this);
}

void QFtpDTP::setData(QByteArray* data)
{
    m_isByteArray = true;
    m_byteArray = data;
    m_uploadAt = 0;
    m_device = nullptr;
}

void QFtpDTP::setDevice(QIODevice* device)
{
    m_isByteArray = false;
    m_device = device;
    m_byteArray = nullptr;
}

void QFtpDTP::clearData()
{
    m_isByteArray = false;
    m_device = nullptr;
    m_byteArray = nullptr;
}

void QFtpDTP::setBytesTotal(qint64 total)
{
    m_announcedSize = -1;
    m_bytesTotal = total;
    m_bytesDone = 0;
    emit dataTransferProgress(0, total);
}

void QFtpDTP::setAnnouncedSize(qint64 size)
{
    // Set before the signal: its receivers may ask for it.
    m_announcedSize = size;
    m_bytesTotal = size;
    m_bytesDone = 0;
    emit dataTransferProgress(0, size);
}

void QFtpDTP::adoptSocket(QTcpSocket* socket)
{
    // The old socket's late signals must not reach the new transfer.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->deleteLater();
    }
    m_socket = socket;
    ConnectionEndWatch::attach(socket);
    connect(socket, &QTcpSocket::connected, this, &QFtpDTP::socketConnected);
    connect(socket, &QTcpSocket::readyRead, this, &QFtpDTP::socketReadyRead);
    connect(socket, &QTcpSocket::errorOccurred, this, &QFtpDTP::socketError);
    connect(socket, &QTcpSocket::disconnected, this, &QFtpDTP::socketConnectionClosed);
    connect(socket, &QTcpSocket::bytesWritten, this, &QFtpDTP::socketBytesWritten);
}

void QFtpDTP::connectToHost(const QString& host, quint16 port)
{
    m_keptBytes.clear();
    auto* socket = new QTcpSocket(this);
    socket->setProperty("_q_networksession", property("_q_networksession"));
    socket->setObjectName(QStringLiteral("QFtpDTP Passive state socket"));
    adoptSocket(socket);
    limitSocketBuffer();
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

int QFtpDTP::setupListener(const QHostAddress& address)
{
    m_listener.setProperty("_q_networksession", property("_q_networksession"));
    if (m_listener.isListening())
        return m_listener.serverPort();
    if (!m_listener.listen(address, 0))
        return -1;
    return m_listener.serverPort();
}

void QFtpDTP::waitForConnection()
{
    if (!m_listener.isListening())
        return;
    m_listener.waitForNewConnection(0);
    if (m_listener.hasPendingConnections())
        setupSocket();
}

void QFtpDTP::setupSocket()
{
    // Only the FTP server itself may open the data connection: a connection
    // from any other address could feed or steal the transfer.
    const QHostAddress server = m_controlChannel->peerAddress();
    while (m_listener.hasPendingConnections()) {
        QTcpSocket* socket = m_listener.nextPendingConnection();
        if (!socket->peerAddress().isEqual(server, QHostAddress::TolerantConversion)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setObjectName(QStringLiteral("QFtpDTP Active state socket"));
        adoptSocket(socket);
        limitSocketBuffer();
        m_listener.close();
        return;
    }
}

QAbstractSocket::SocketState QFtpDTP::state() const
{
    return m_socket ? m_socket->state() : QAbstractSocket::UnconnectedState;
}

qint64 QFtpDTP::bytesAvailable() const
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
        return m_socket->bytesAvailable();
    return m_keptBytes.size();
}

qint64 QFtpDTP::read(char* data, qint64 maxlen)
{
    qint64 n = 0;
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        n = m_socket->read(data, maxlen);
    } else {
        n = qMin<qint64>(maxlen, m_keptBytes.size());
        memcpy(data, m_keptBytes.constData(), size_t(n));
        m_keptBytes.remove(0, int(n));
    }
    if (n > 0)
        m_bytesDone += n;
    return n;
}

QByteArray QFtpDTP::readAll()
{
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        QByteArray bytes = m_socket->readAll();
        m_bytesDone += bytes.size();
        return bytes;
    }
    QByteArray bytes = m_keptBytes;
    m_keptBytes.clear();
    return bytes;
}

void QFtpDTP::writeData()
{
    if (!m_socket)
        return;
    if (m_isByteArray) {
        // The array goes out a block at a time as the socket drains (socketBytesWritten): the
        // socket's buffer would otherwise hold a second copy of the whole upload.
        m_continueUpload = false;
        const qint64 size = m_byteArray ? m_byteArray->size() : 0;
        if (size == 0)
            emit dataTransferProgress(0, m_bytesTotal);
        if (m_uploadAt < size) {
            m_continueUpload = true;
            if (m_socket->bytesToWrite() >= kUploadArrayBlock)
                return; // the next block when this one has drained
            const qint64 n = qMin(kUploadArrayBlock, size - m_uploadAt);
            m_socket->write(m_byteArray->constData() + m_uploadAt, n);
            m_uploadAt += n;
            if (m_uploadAt < size)
                return;
            m_continueUpload = false;
        }
        m_socket->close();
        clearData();
        return;
    }
    if (!m_device)
        return;
    m_continueUpload = false;
    const qint64 n = m_device->read(m_block.data(), kUploadBlock);
    if (n > 0)
        m_socket->write(m_block.constData(), n);
    if (n == -1 || (!m_device->isSequential() && m_device->atEnd())) {
        if (m_bytesDone == 0 && m_socket->bytesToWrite() == 0)
            emit dataTransferProgress(0, m_bytesTotal);
        m_socket->close();
        clearData();
    }
    m_continueUpload = (m_device != nullptr);
}

void QFtpDTP::dataReadyRead()
{
    writeData();
}

void QFtpDTP::abortConnection()
{
    m_continueUpload = false;
    clearData();
    if (m_socket)
        m_socket->abort();
}

void QFtpDTP::socketConnected()
{
    m_bytesDone = 0;
    emit connectState(int(FtpDataState::Connected));
}

void QFtpDTP::readListing()
{
    while (m_socket && m_socket->canReadLine()) {
        const QByteArray line = m_socket->readLine(kMaxListingLine);
        m_bytesDone += line.size();
        if (!line.endsWith('\n')) {
            m_errorText = QStringLiteral("Listing line too long");
            m_socket->abort();
            return;
        }
        QtDepricated::QUrlInfo entry;
        if (parseDir(line, QString(), &entry)) {
            emit listInfo(entry);
        } else if (line.endsWith("No such file or directory\r\n")) {
            m_errorText = FtpReplyAssembler::decodeLine(line);
        }
    }
    if (m_socket && m_socket->bytesAvailable() > kMaxListingLine) {
        m_errorText = QStringLiteral("Listing line too long");
        m_socket->abort();
    }
}

FtpDirectTarget* QFtpDTP::directTarget() const
{
    return hasDevice() ? dynamic_cast<FtpDirectTarget*>(m_device) : nullptr;
}

void QFtpDTP::limitSocketBuffer()
{
    // The socket keeps next to nothing of a download into a direct target: the
    // rest stays in the kernel until readIntoTarget takes it.
    if (m_socket && directTarget())
        m_socket->setReadBufferSize(kSocketBufferLimit);
}

void QFtpDTP::readIntoDevice()
{
    if (FtpDirectTarget* target = directTarget()) {
        readIntoTarget(target);
        return;
    }
    // Every pass reads through one buffer kept for the transfer: a fresh block
    // per pass would cost an allocation, and fresh pages, each time.
    while (m_socket && m_socket->bytesAvailable() > 0) {
        const qint64 want = qMin(m_socket->bytesAvailable(), kReadBlock);
        if (m_readBuffer.size() < want)
            m_readBuffer.resize(int(want));
        const qint64 n = m_socket->read(m_readBuffer.data(), want);
        if (n <= 0)
            return;
        m_bytesDone += n;
        if (hasDevice() && m_device->write(m_readBuffer.constData(), n) != n) {
            // The bytes have nowhere to go: the download cannot succeed.
            const QString reason = m_device->errorString();
            m_controlChannel->dataTransferFailed(QStringLiteral("Writing the download failed: %1").arg(reason));
            return;
        }
        emit dataTransferProgress(m_bytesDone, m_bytesTotal);
    }
}

qint64 QFtpDTP::receive(char* data, qint64 maxlen)
{
    // What the socket buffered came first.
    if (m_socket->bytesAvailable() > 0)
        return m_socket->read(data, maxlen);
    const int descriptor = int(m_socket->socketDescriptor());
    if (descriptor < 0)
        return 0;
    ssize_t n;
    do {
        n = ::recv(descriptor, data, size_t(maxlen), 0);
    } while (n < 0 && errno == EINTR);
    // The end of the data and errors are left to the socket, which sees them
    // on its next wake-up and reports them as for any other transfer.
    return n > 0 ? qint64(n) : 0;
}

void QFtpDTP::readIntoTarget(FtpDirectTarget* target)
{
    // Drains the connection in one wake-up, each read going from the kernel
    // straight into the target's memory: the one copy the download needs.
    while (m_socket && directTarget() == target) {
        qint64 room = 0;
        char* space = target->freeSpace(&room);
        qint64 n = 0;
        if (space && room > 0) {
            n = receive(space, room);
            if (n > 0)
                target->commit(n);
        } else {
            // The target is full: a small read shows whether more comes, and
            // the device's own write then grows it or refuses.
            if (m_readBuffer.size() < kSpillBlock)
                m_readBuffer.resize(int(kSpillBlock));
            n = receive(m_readBuffer.data(), kSpillBlock);
            if (n > 0 && m_device->write(m_readBuffer.constData(), n) != n) {
                const QString reason = m_device->errorString();
                m_controlChannel->dataTransferFailed(QStringLiteral("Writing the download failed: %1").arg(reason));
                return;
            }
        }
        if (n == 0)
            return;
        m_bytesDone += n;
        emit dataTransferProgress(m_bytesDone, m_bytesTotal);
    }
}

void QFtpDTP::socketReadyRead()
{
    if (!m_socket)
        return;
    const QString& line = m_controlChannel->currentCommand();
    if (line.isEmpty()) {
        m_socket->close();
        emit connectState(int(FtpDataState::Closed));
        return;
    }
    if (m_controlChannel->abortState() == FtpAbortState::AbortStarted) {
        m_socket->setReadBufferSize(0); // drained here, whatever the download's target
        m_socket->readAll();
        return;
    }
    if (isListing(line)) {
        readListing();
        return;
    }
    if (hasDevice()) {
        readIntoDevice();
        return;
    }
    emit dataTransferProgress(m_bytesDone + m_socket->bytesAvailable(), m_bytesTotal);
    emit readyRead();
}

void QFtpDTP::socketError(QAbstractSocket::SocketError error)
{
    if (error == QAbstractSocket::HostNotFoundError)
        emit connectState(int(FtpDataState::HostNotFound));
    else if (error == QAbstractSocket::ConnectionRefusedError)
        emit connectState(int(FtpDataState::ConnectionRefused));
}

void QFtpDTP::socketConnectionClosed()
{
    if (m_socket && m_socket->isReadable()
        && m_controlChannel->abortState() != FtpAbortState::AbortStarted) {
        // Bytes that came with the close still belong to the transfer.
        const QString& line = m_controlChannel->currentCommand();
        if (isListing(line)) {
            readListing();
            const QByteArray last = m_socket ? m_socket->readAll() : QByteArray();
            m_bytesDone += last.size();
            QtDepricated::QUrlInfo entry;
            if (!last.isEmpty() && last.size() <= kMaxListingLine && parseDir(last, QString(), &entry))
                emit listInfo(entry);
        } else if (hasDevice()) {
            readIntoDevice();
        }
    }
    if (hasDevice())
        clearData();
    m_readBuffer.clear();
    m_keptBytes = (m_socket && m_socket->isReadable()) ? m_socket->readAll() : QByteArray();
    // A reader that takes the bytes itself still gets the ones that came with the close.
    const QString line = m_controlChannel->currentCommand();
    const bool notAborting = m_controlChannel->abortState() == FtpAbortState::NotAborting;
    if (!m_keptBytes.isEmpty() && !isListing(line) && notAborting)
        emit readyRead();
    // The end of the data is its close: a reset cut it, whatever the server replies after.
    const QString fault =
        closeDelimitedBodyFault(ConnectionEndWatch::of(m_socket), m_bytesDone + m_keptBytes.size());
    if (!fault.isEmpty() && notAborting && receivesData(line)) {
        const QString what = isListing(line) ? QStringLiteral("listing") : QStringLiteral("download");
        m_controlChannel->dataTransferFailed(QStringLiteral("The %1 %2.").arg(what, fault));
    }
    emit connectState(int(FtpDataState::Closed));
}

void QFtpDTP::socketBytesWritten(qint64 bytes)
{
    m_bytesDone += bytes;
    emit dataTransferProgress(m_bytesDone, m_bytesTotal);
    if (m_continueUpload)
        writeData();
}
