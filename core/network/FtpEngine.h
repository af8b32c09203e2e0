#pragma once

#include "core/network/FtpTypes.h"
#include "core/network/QUrlInfo.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

class QIODevice;
class QFtpPI;

namespace QtDepricated {

// Asynchronous FTP client: every call queues one command and returns its id at
// once; the commands run one after another over one control connection when
// the event loop runs, and report through the signals.
class QFtp : public QObject
{
    Q_OBJECT
public:
    explicit QFtp(QObject* parent = nullptr);
    ~QFtp() override;

    int connectToHost(const QString& host, quint16 port = 21);
    // A null user logs in as "anonymous", a null password sends the default anonymous password.
    int login(const QString& user = QString(), const QString& password = QString());
    int close();
    int setTransferMode(FtpTransferMode mode);
    int setProxy(const QString& host, quint16 port);
    int list(const QString& dir = QString());
    int cd(const QString& dir);
    int get(const QString& file, QIODevice* device = nullptr, FtpTransferType type = FtpTransferType::Binary);
    int put(const QByteArray& data, const QString& file, FtpTransferType type = FtpTransferType::Binary);
    int put(QIODevice* device, const QString& file, FtpTransferType type = FtpTransferType::Binary);
    int remove(const QString& file);
    int mkdir(const QString& dir);
    int rmdir(const QString& dir);
    int rename(const QString& oldName, const QString& newName);
    int rawCommand(const QString& command);

    // Downloaded bytes of a get without a device.
    qint64 bytesAvailable() const;
    // The size the server gave for the running or last download; -1 when none.
    qint64 announcedSize() const;
    qint64 read(char* data, qint64 maxlen);
    QByteArray readAll();

    int currentId() const;
    FtpCommandKind currentCommand() const;
    QIODevice* currentDevice() const;
    bool hasPendingCommands() const;
    void clearPendingCommands();

    FtpState state() const;
    FtpError error() const;
    QString errorString() const;
    // QFtpPI::unfinishedReply of the control channel.
    QString unfinishedReply() const;

public slots:
    void abort();

signals:
    void stateChanged(int state);
    void listInfo(const QtDepricated::QUrlInfo& info);
    void readyRead();
    void dataTransferProgress(qint64 done, qint64 total);
    void rawCommandReply(int replyCode, const QString& detail);
    void commandStarted(int id);
    void commandFinished(int id, bool error);
    void done(bool error);

private slots:
    void _q_startNextCommand();
    void _q_piFinished(const QString& text);
    void _q_piError(int code, const QString& text);
    void _q_piConnectState(int state);
    void _q_piFtpReply(int code, const QString& text);

private:
    struct Command;
    struct EngineData;

    int addCommand(Command* command);
    void finishCurrent();
    void failCurrent(int code, const QString& text);
    void failIfConnectionLost(int id);

    std::unique_ptr<EngineData> d;
};

} // namespace QtDepricated
