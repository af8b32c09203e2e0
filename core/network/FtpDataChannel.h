#pragma once

#include "core/network/FtpDirectTarget.h"
#include "core/network/FtpTypes.h"
#include "core/network/QUrlInfo.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

class QFtpPI;
class QIODevice;

// The data connection of one FTP control channel: opens it passively or
// accepts it actively, turns listing lines into entries, moves downloads into
// a device (straight into its memory when it lends it) or keeps them for the
// reader, and writes uploads.
class QFtpDTP : public QObject
{
    Q_OBJECT
public:
    // Lines of a listing and blocks of an upload.
    static constexpr qint64 kMaxListingLine = 64 * 1024;
    static constexpr qint64 kUploadBlock = 16384;
    // What an upload from a byte array hands the socket at once.
    static constexpr qint64 kUploadArrayBlock = 1024 * 1024;
    // Most a download pass reads into its buffer at once.
    static constexpr qint64 kReadBlock = 1024 * 1024;
    // What one read takes when a direct target has no room left.
    static constexpr qint64 kSpillBlock = 64 * 1024;
    // Most the socket itself buffers of a download into a direct target.
    static constexpr qint64 kSocketBufferLimit = 4096;

    explicit QFtpDTP(QFtpPI* controlChannel, QObject* parent = nullptr);
    ~QFtpDTP() override;

    void setData(QByteArray* data);
    void setDevice(QIODevice* device);
    void clearData();
    void setBytesTotal(qint64 total);
    // The size the server answered to "SIZE" for this download; -1 when it gave none.
    void setAnnouncedSize(qint64 size);
    qint64 announcedSize() const { return m_announcedSize; }

    void connectToHost(const QString& host, quint16 port);
    int setupListener(const QHostAddress& address);
    void waitForConnection();
    QAbstractSocket::SocketState state() const;

    qint64 bytesAvailable() const;
    qint64 read(char* data, qint64 maxlen);
    QByteArray readAll();

    void writeData();
    void abortConnection();

    bool hasError() const { return !m_errorText.isNull(); }
    QString errorMessage() const { return m_errorText; }
    void clearError() { m_errorText = QString(); }

    // One listing line into an entry; false when the line is in no known form.
    static bool parseDir(const QByteArray& line, const QString& userName, QtDepricated::QUrlInfo* info);

signals:
    void listInfo(const QtDepricated::QUrlInfo& info);
    void readyRead();
    void dataTransferProgress(qint64 done, qint64 total);
    void connectState(int state);

public slots:
    void dataReadyRead();

private slots:
    void socketConnected();
    void socketReadyRead();
    void socketError(QAbstractSocket::SocketError error);
    void socketConnectionClosed();
    void socketBytesWritten(qint64 bytes);
    void setupSocket();

private:
    void adoptSocket(QTcpSocket* socket);
    void readListing();
    void readIntoDevice();
    void readIntoTarget(FtpDirectTarget* target);
    qint64 receive(char* data, qint64 maxlen);
    FtpDirectTarget* directTarget() const;
    void limitSocketBuffer();
    bool hasDevice() const { return !m_isByteArray && m_device; }

    QPointer<QTcpSocket> m_socket;
    QTcpServer m_listener;
    QFtpPI* m_controlChannel;
    QString m_errorText;
    qint64 m_bytesDone = 0;
    qint64 m_bytesTotal = 0;
    qint64 m_announcedSize = -1;
    bool m_continueUpload = false;
    QByteArray* m_byteArray = nullptr;
    qint64 m_uploadAt = 0; // of the byte array, what went to the socket
    QIODevice* m_device = nullptr;
    bool m_isByteArray = false;
    QByteArray m_keptBytes;
    QByteArray m_block; // one fixed upload buffer, reused for every block
    QByteArray m_readBuffer; // download buffer, kept for one transfer
};
