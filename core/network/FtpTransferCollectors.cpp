#include "core/network/FtpTransferCollectors.h"

#include "core/network/BodyLimit.h"
#include "core/network/FtpEngine.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>


QString ftpTimeoutText()
{
    return QStringLiteral("Connection timed out or was canceled. Please check your network and proxy settings.");
}

FtpMemorySink::FtpMemorySink(qint64 limit)
    : m_limit(limit)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

FtpMemorySink::~FtpMemorySink()
{
    m_prefaulter.stop();
}

void FtpMemorySink::follow(QtDepricated::QFtp* engine)
{
    m_engine = engine;
    connect(engine, &QtDepricated::QFtp::dataTransferProgress, this, &FtpMemorySink::progress);
    connect(engine, &QtDepricated::QFtp::done, this, &FtpMemorySink::finished);
}

void FtpMemorySink::takeRange(qint64 from, qint64 bytes)
{
    m_isRange = true;
    m_rangeFrom = from;
    m_limit = bytes;
}

void FtpMemorySink::progress(qint64 done, qint64)
{
    qint64 announced = m_engine->announcedSize();
    // What the server can give bounds a range (a range far past a small file costs the file).
    if (m_isRange && announced >= 0)
        announced = qBound<qint64>(0, announced - m_rangeFrom, m_limit);
    if (m_announcementSeen || done != 0 || announced < 0 || m_refusal != Refusal::None)
        return;
    m_announcementSeen = true;
    // A refusal here comes before any data flows, so the transfer is aborted
    // here; a refused write ends it through the data channel.
    if (announced > m_limit) {
        refuse(Refusal::Announced, announced);
        m_engine->abort();
        return;
    }
    // A server may announce any size and send little: the room grows with what came.
    m_announced = announced;
    if (!reserve(announcedBodyRoom(1, announced, 0))) {
        refuse(Refusal::OutOfMemory, announced);
        m_engine->abort();
    }
}

bool FtpMemorySink::reserve(qint64 capacity)
{
    m_prefaulter.stop(); // the array may move
    if (!reserveTransferBuffer(&m_bytes, capacity))
        return false;
    adviseHugePages(m_bytes.data(), m_bytes.capacity());
    // The kernel clears every fresh page on its first write, and on some machines that costs as
    // much as receiving the bytes: other threads fault the pages in a bounded way ahead of the
    // writer, so that memory follows the data rather than the announcement.
    m_prefaultFrom = m_received;
    m_prefaulter.start(m_bytes.data() + m_prefaultFrom, m_bytes.capacity() - m_prefaultFrom,
                       prefaultWindowBytes);
    return true;
}

bool FtpMemorySink::growTowardAnnounced()
{
    const qint64 room = announcedBodyRoom(m_received + 1, m_announced, m_bytes.capacity());
    if (room <= m_bytes.capacity() || reserve(room))
        return true;
    refuse(Refusal::OutOfMemory, m_announced);
    return false;
}

qint64 FtpMemorySink::writeData(const char* data, qint64 size)
{
    if (m_refusal != Refusal::None)
        return -1;
    const qint64 offered = size;
    if (m_isRange) {
        // Past the range the bytes are dropped until the abort takes effect.
        size = qMin(size, m_limit - m_received);
        if (size <= 0) {
            takeFromRange();
            return offered;
        }
    }
    if (m_received + size > m_limit) {
        refuse(Refusal::Received, m_received + size);
        return -1;
    }
    if (!growTowardAnnounced())
        return -1;
    // Past the announced size, or without one, the array grows by doubling.
    const qint64 needed = m_received + size;
    const qint64 grown = std::min(m_limit, std::max(needed, 2 * qint64(m_bytes.capacity())));
    if (needed > m_bytes.capacity() && !reserve(grown)) {
        refuse(Refusal::OutOfMemory, needed);
        return -1;
    }
    m_bytes.append(data, int(size));
    m_received = needed;
    m_prefaulter.allowUpTo(m_received - m_prefaultFrom + prefaultWindowBytes);
    takeFromRange();
    return offered;
}

char* FtpMemorySink::freeSpace(qint64* room)
{
    // Only the reserved part: growing, and refusing past the limit, is the write's job.
    if (m_refusal != Refusal::None || !growTowardAnnounced()) {
        *room = 0;
        return nullptr;
    }
    *room = qMin<qint64>(m_bytes.capacity(), m_limit) - m_received;
    return *room > 0 ? m_bytes.data() + m_received : nullptr;
}

void FtpMemorySink::commit(qint64 n)
{
    m_received += n;
    m_bytes.resize(int(m_received)); // within the capacity: no copy, the bytes stay
    m_prefaulter.allowUpTo(m_received - m_prefaultFrom + prefaultWindowBytes);
    takeFromRange();
}

void FtpMemorySink::takeFromRange()
{
    if (!m_isRange || m_rangeFilled || m_received < m_limit)
        return;
    // All the range asked for is here: the rest of the file is not fetched.
    m_rangeFilled = true;
    m_prefaulter.stop();
    if (m_engine)
        m_engine->abort();
    emit finished();
}

void FtpMemorySink::refuse(Refusal why, qint64 size)
{
    m_refusal = why;
    m_refusedSize = size;
    m_prefaulter.stop();
    m_bytes = QByteArray();
    setErrorString(refusal(QString()));
}

QString FtpMemorySink::refusal(const QString& host) const
{
    const QString from = host.isEmpty() ? QString() : QStringLiteral(" from %1").arg(host);
    switch (m_refusal) {
    case Refusal::Announced:
        return QStringLiteral("The download%1 is %2 bytes, more than the %3 bytes a download into memory can hold.")
            .arg(from)
            .arg(m_refusedSize)
            .arg(m_limit);
    case Refusal::Received:
        return QStringLiteral("The download%1 passed %2 bytes, the most a download into memory can hold.")
            .arg(from)
            .arg(m_limit);
    case Refusal::OutOfMemory:
        return outOfMemoryText(host, m_refusedSize);
    case Refusal::None:
        break;
    }
    return QString();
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
            bool ok = false;
            const qint64 size = value.toLongLong(&ok);
            m_size = ok && size >= 0 ? size : -1; // unknown, rather than an empty file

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
