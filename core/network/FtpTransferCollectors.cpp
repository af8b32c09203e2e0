#include "core/network/FtpTransferCollectors.h"

#include "core/network/FtpEngine.h"

#include <QStringList>

QString ftpTimeoutText()
{
    return QStringLiteral("Connection timed out or was canceled. Please check your network and proxy settings.");
}

FtpBufferWriter::FtpBufferWriter(char* buffer, QtDepricated::QFtp* engine, qint64 capacity)
    : m_writePosition(buffer)
    , m_engine(engine)
    , m_remaining(capacity)
{
    connect(engine, &QtDepricated::QFtp::readyRead, this, &FtpBufferWriter::readData);
    connect(engine, &QtDepricated::QFtp::done, this, &FtpBufferWriter::finished);
}

void FtpBufferWriter::readData()
{
    if (m_remaining <= 0)
        return;
    while (m_remaining > 0 && m_engine->bytesAvailable() > 0) {
        const qint64 n = m_engine->read(m_writePosition, m_remaining);
        if (n <= 0)
            break;
        m_writePosition += n;
        m_remaining -= n;
    }
    if (m_remaining == 0) {
        m_engine->abort();
        emit finished();
    }
}

FtpStatReader::FtpStatReader(QtDepricated::QFtp* engine, QString* error, int timeoutMs)
    : m_engine(engine)
    , m_error(error)
{
    connect(engine, &QtDepricated::QFtp::done, this, &FtpStatReader::finished);
    connect(engine, &QtDepricated::QFtp::rawCommandReply, this, &FtpStatReader::commandReply);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FtpStatReader::timedOut);
    m_timer.start(timeoutMs);
}

void FtpStatReader::commandReply(int replyCode, const QString& detail)
{
    if (replyCode != 250)
        return;
    const QStringList lines = detail.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    if (lines.size() < 2)
        return;
    for (const QString& fact : lines.at(1).split(QLatin1Char(';'), Qt::KeepEmptyParts)) {
        const int eq = fact.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString name = fact.left(eq).trimmed();
        const QString value = fact.mid(eq + 1).trimmed();
        if (name == QLatin1String("size")) {
            m_size = value.toLongLong();
        } else if (name == QLatin1String("modify")) {
            // Read as UTC directly: a local-time parse would refuse times in a DST gap.
            const QDate date = value.size() == 14 ? QDate::fromString(value.left(8), QStringLiteral("yyyyMMdd")) : QDate();
            const QTime time = QTime::fromString(value.mid(8), QStringLiteral("HHmmss"));
            m_modified = date.isValid() && time.isValid() ? QDateTime(date, time, Qt::UTC).toLocalTime() : QDateTime();
        }
    }
}

void FtpStatReader::timedOut()
{
    m_engine->abort();
    *m_error = ftpTimeoutText();
    emit finished();
}

FtpDirReader::FtpDirReader(QtDepricated::QFtp* engine, QString* error, int timeoutMs)
    : m_engine(engine)
    , m_error(error)
{
    connect(engine, &QtDepricated::QFtp::done, this, &FtpDirReader::finished);
    connect(engine, &QtDepricated::QFtp::listInfo, this, &FtpDirReader::listInfo);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &FtpDirReader::timedOut);
    m_timer.start(timeoutMs);
}

void FtpDirReader::listInfo(const QtDepricated::QUrlInfo& info)
{
    m_entries.append(info);
}

void FtpDirReader::timedOut()
{
    m_engine->abort();
    *m_error = ftpTimeoutText();
    emit finished();
}
