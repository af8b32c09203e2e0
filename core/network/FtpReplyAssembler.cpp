#include "core/network/FtpReplyAssembler.h"

#include <QRegExp>
#include <QStringList>

FtpReplyAssembler::Step FtpReplyAssembler::addLine(const QString& line)
{
    if (!m_inReply) {
        if (line.size() < 3)
            return Step::Dropped;
        const int d0 = line.at(0).unicode() - '0';
        const int d1 = line.at(1).unicode() - '0';
        const int d2 = line.at(2).unicode() - '0';
        if (d0 < 1 || d0 > 5 || d1 < 0 || d1 > 5 || d2 < 0 || d2 > 9)
            return Step::Dropped;
        m_code = d0 * 100 + d1 * 10 + d2;
        m_text.clear();
        m_inReply = true;
    }
    const QString code = QString::number(m_code);
    if (line.left(4) != code + QLatin1Char(' ')) {
        m_text += line.left(4) == code + QLatin1Char('-') ? line.mid(4) : line;
        if (m_text.size() > kMaxReplyText) {
            reset();
            return Step::TooLong;
        }
        return Step::NeedMore;
    }
    m_text += line.mid(4);
    if (m_text.endsWith(QLatin1String("\r\n")))
        m_text.chop(2);
    m_inReply = false;
    return Step::Complete;
}

void FtpReplyAssembler::reset()
{
    m_text.clear();
    m_inReply = false;
}

QString FtpReplyAssembler::decodeLine(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromLatin1(bytes.constData(), nul < 0 ? bytes.size() : nul);
}

bool FtpReplyAssembler::passivePort(const QString& text, int* port)
{
    QRegExp address(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
    if (address.indexIn(text) < 0)
        return false;
    *port = int((address.cap(5).toUInt() & 0xff) * 256 + (address.cap(6).toUInt() & 0xff));
    return *port > 0;
}

bool FtpReplyAssembler::extendedPassivePort(const QString& text, int* port)
{
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0 || open + 1 >= text.size())
        return false;
    const QStringList parts = text.mid(open + 1).split(text.at(open + 1), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        return false;
    bool ok = false;
    *port = parts.at(3).toInt(&ok);
    return ok && *port > 0 && *port <= 65535;
}
