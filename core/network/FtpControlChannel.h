#pragma once

#include "core/network/FtpDataChannel.h"
#include "core/network/FtpReplyAssembler.h"
#include "core/network/FtpTypes.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>
#include <QStringList>
#include <QTcpSocket>

// The control connection of one FTP engine: sends the running command's lines
// one at a time, assembles and judges replies, sets up the data connection in
// passive or active mode and interrupts transfers with ABOR.
class QFtpPI : public QObject
{
    Q_OBJECT
public:
    // Longest reply line taken from a server.
    static constexpr qint64 kMaxReplyLine = 64 * 1024;

    explicit QFtpPI(QObject* parent = nullptr);
    ~QFtpPI() override;

    void connectToHost(const QString& host, quint16 port);
    bool sendCommands(const QStringList& lines);
    bool sendCommand(const QString& line) { return sendCommands(QStringList(line)); }
    void clearPendingCommands();
    void abort();
    // The data channel cannot take the download any further: the command fails
    // with this text and the transfer is aborted.
    void dataTransferFailed(const QString& text);
    // The reply stream went out of step (a reply too long to take): failures
    // since then are not the server's answer to the running command.
    bool replyStreamBroken() const { return m_replyStreamBroken; }

    // The line last sent, as it went out; empty when no command runs.
    const QString& currentCommand() const { return m_currentLine; }
    FtpAbortState abortState() const { return m_abortState; }
    FtpControlState controlState() const { return m_state; }
    // What the reply that has begun but not ended answers ("the greeting", or the command's
    // word); empty when no reply is under way.
    QString unfinishedReply() const;
    QHostAddress peerAddress() const { return controlSocket.peerAddress(); }

    // Set while a raw command's reply is judged: skips the reply-code specials once.
    bool rawReplyPending = false;
    // EPSV and EPRT may be used; a failure reply to either clears it.
    bool extendedAllowed = true;
    QFtpDTP dataChannel;
    QTcpSocket controlSocket;

signals:
    void connectState(int state);
    void finished(const QString& text);
    void error(int code, const QString& text);
    void rawFtpReply(int code, const QString& text);

private slots:
    void hostFound();
    void connected();
    void connectionClosed();
    void delayedCloseFinished();
    void readyRead();
    void socketError(QAbstractSocket::SocketError error);
    void dtpConnectState(int state);

private:
    bool startNextCmd();
    bool processReply();
    void readReplies();
    void failCommand(const QString& text);
    void dropConnection(const QString& text);

    FtpReplyAssembler m_assembler;
    QString m_replyText;
    int m_replyCode[3] = {0, 0, 0};
    FtpControlState m_state = FtpControlState::Begin;
    FtpAbortState m_abortState = FtpAbortState::NotAborting;
    QStringList m_pendingLines;
    QString m_currentLine;
    bool m_waitingForDataConnect = false;
    bool m_waitingForDataClose = false;
    bool m_reading = false;
    bool m_replyStreamBroken = false;
    // A preliminary reply (1xx) opened the running transfer command's transfer.
    bool m_transferStarted = false;
    QString m_passiveTarget; // where the last passive data connection went, for error texts
};
