#pragma once

#include "core/network/FtpDirectTarget.h"
#include "core/network/PagePrefaulter.h"
#include "core/network/QUrlInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>


namespace QtDepricated {
class QFtp;
}

// Collects a download in memory, reserved from the size the server announced
// as the bytes come. A whole file that would pass the limit, announced or as it
// arrives, is refused: the transfer is aborted and what the sink held is freed.
// A range keeps what it asked for, and the transfer is aborted once that came.
// The data connection reads straight into the reserved memory.
class FtpMemorySink : public QIODevice, public FtpDirectTarget
{
    Q_OBJECT
public:
    explicit FtpMemorySink(qint64 limit);
    ~FtpMemorySink() override;
    // Takes the size the engine's download announces.
    void follow(QtDepricated::QFtp* engine);
    // Keeps only bytes [0, bytes) of a download that starts at offset from of
    // the file, whose announced size then counts from there.
    void takeRange(qint64 from, qint64 bytes);
    QByteArray bytes() const { return m_bytes; }
    qint64 received() const { return m_received; }
    // Why the download was refused; empty when it was not.
    QString refusal(const QString& host) const;
    bool isSequential() const override { return true; }
    char* freeSpace(qint64* room) override;
    void commit(qint64 n) override;

signals:
    // The engine is done, or a range has all it asked for.
    void finished();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override;

private slots:
    void progress(qint64 done, qint64 total);

private:
    enum class Refusal { None, Announced, Received, OutOfMemory };
    void refuse(Refusal why, qint64 size);
    bool reserve(qint64 capacity);
    bool growTowardAnnounced();
    void takeFromRange();

    QtDepricated::QFtp* m_engine = nullptr;
    QByteArray m_bytes;
    qint64 m_limit;
    qint64 m_received = 0;
    qint64 m_announced = -1;
    qint64 m_prefaultFrom = 0;
    qint64 m_rangeFrom = 0;
    bool m_isRange = false;
    bool m_rangeFilled = false;
    bool m_announcementSeen = false;
    Refusal m_refusal = Refusal::None;
    qint64 m_refusedSize = 0;
    PagePrefaulter m_prefaulter; // of the reserved pages, ahead of the writer
};

// Reads size and modification time from the reply to "MLST".
class FtpStatReader : public QObject
{
    Q_OBJECT
public:
    static constexpr int kTimeoutMs = 50000;

    FtpStatReader(QtDepricated::QFtp* engine, QString* error, int timeoutMs = kTimeoutMs);
    QDateTime modified() const { return m_modified; }
    qint64 size() const { return m_size; }

signals:
    void finished();

public slots:
    void commandReply(int replyCode, const QString& detail);
    void timedOut();

private:
    QtDepricated::QFtp* m_engine;
    QDateTime m_modified;
    qint64 m_size = -1;
    QString* m_error;
    QTimer m_timer;
};

// Collects the entries of a listing.
class FtpDirReader : public QObject
{
    Q_OBJECT
public:
    FtpDirReader(QtDepricated::QFtp* engine, QString* error, int timeoutMs = FtpStatReader::kTimeoutMs);
    QList<QtDepricated::QUrlInfo> entries() const { return m_entries; }

signals:
    void finished();

public slots:
    void listInfo(const QtDepricated::QUrlInfo& info);
    void timedOut();

private:
    QtDepricated::QFtp* m_engine;
    QList<QtDepricated::QUrlInfo> m_entries;
    QString* m_error;
    QTimer m_timer;
};

// The text a status or listing call leaves when its time is up.
QString ftpTimeoutText();
