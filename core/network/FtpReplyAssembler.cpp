/*
 * Builds whole FTP replies from single lines and picks the address and port out of passive
 * replies. addLine() keeps the code and text between calls; both stay readable after Complete
 * until the next reply's first line replaces them. The static helpers use none of that state:
 * decodeLine() turns raw bytes into the text addLine() takes, and the passive functions search a
 * reply's text.
 */
#include "core/network/FtpReplyAssembler.h"

#include <QRegExp>
#include <QStringList>

FtpReplyAssembler::Step FtpReplyAssembler::addLine(const QString& line)
{
    if (!m_inReply) {
        if (line.size() < 3)
            return Step::Dropped;
        // A character that is no digit falls outside the ranges below. The first two digits must
        // also lie in 1 to 5 and 0 to 5, so "640" or "270" opens no reply.
        const int d0 = line.at(0).unicode() - '0';
        const int d1 = line.at(1).unicode() - '0';
        const int d2 = line.at(2).unicode() - '0';
        if (d0 < 1 || d0 > 5 || d1 < 0 || d1 > 5 || d2 < 0 || d2 > 9)
            return Step::Dropped;
        m_code = d0 * 100 + d1 * 10 + d2;
        m_text.clear();
        m_inReply = true;
    }
    // A first line takes this test too, so "220 Ready" completes at once. For "211-Features", "
    // SIZE", "211 End" the text becomes "Features\r\n SIZE\r\nEnd": the code prefix goes, other
    // lines stay whole.
    const QString code = QString::number(m_code);
    if (line.left(4) != code + QLatin1Char(' ')) {
        m_text += line.left(4) == code + QLatin1Char('-') ? line.mid(4) : line;
        // Bounds the memory a reply without a last line can take. After the reset the next line is
        // judged as a first line again.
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

bool FtpReplyAssembler::isValidUtf8(const char* bytes, int size)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes);
    int i = 0;
    while (i < size) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int more = 0;
        unsigned int lowest = 0;
        // C0 and C1 could only start over-long forms, and 80 to BF are continuation bytes, so none
        // of them may lead a character.
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
            lowest = 0x80;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            lowest = 0x800;
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            lowest = 0x10000;
        } else {
            return false;
        }
        // The mask keeps the lead byte's value bits: 0x1F, 0x0F or 0x07 for one, two or three more
        // bytes. C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        unsigned int code = c & (0x3F >> more);
        for (int k = 1; k <= more; ++k) {
            // The length is tested before the byte is read, so a character cut off at the end
            // counts as invalid.
            if (i + k >= size || (s[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (s[i + k] & 0x3F);
        }
        // No over-long forms, no surrogates, nothing past the last code point.
        if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += more + 1;
    }
    return true;
}

QString FtpReplyAssembler::decodeLine(const QByteArray& bytes)
{
    // Only the part before the NUL is checked and decoded, so bytes behind it cannot change the
    // choice of encoding.
    const int nul = bytes.indexOf('\0');
    const int size = nul < 0 ? bytes.size() : nul;
    if (isValidUtf8(bytes.constData(), size))
        return QString::fromUtf8(bytes.constData(), size);
    return QString::fromLatin1(bytes.constData(), size);
}

namespace {

QRegExp passiveAddress()
{
    // Not anchored and without brackets, so the six numbers are found anywhere in the text.
    return QRegExp(QStringLiteral("(\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)"));
}

} // namespace

// Each of the six numbers of a 227 reply is one byte: a larger one is no address.
static bool passiveBytesValid(const QRegExp& address)
{
    for (int i = 1; i <= 6; ++i) {
        bool ok = false;
        // Digits too long for the type convert to 0, which passes the range test; ok catches them.
        if (address.cap(i).toUInt(&ok) > 255 || !ok)
            return false;
    }
    return true;
}

QString FtpReplyAssembler::passiveHost(const QString& text)
{
    QRegExp address = passiveAddress();
    if (address.indexIn(text) < 0 || !passiveBytesValid(address))
        return QString();
    return QStringList{address.cap(1), address.cap(2), address.cap(3), address.cap(4)}.join(QLatin1Char('.'));
}

// The last two numbers are the high and low byte: 19,137 gives 19 * 256 + 137 = 5001. Two bytes
// cannot exceed 65535, so just 0 is left to refuse.
bool FtpReplyAssembler::passivePort(const QString& text, int* port)
{
    QRegExp address = passiveAddress();
    if (address.indexIn(text) < 0 || !passiveBytesValid(address))
        return false;
    *port = int(address.cap(5).toUInt() * 256 + address.cap(6).toUInt());
    return *port > 0;
}

bool FtpReplyAssembler::extendedPassivePort(const QString& text, int* port)
{
    const int open = text.indexOf(QLatin1Char('('));
    if (open < 0 || open + 1 >= text.size())
        return false;
    // The character after the bracket is the separator, whatever it is. "(|||5001|)" splits into
    // three empty parts, "5001" and ")", which puts the port at index 3.
    const QStringList parts = text.mid(open + 1).split(text.at(open + 1), Qt::KeepEmptyParts);
    if (parts.size() < 4)
        return false;
    bool ok = false;
    *port = parts.at(3).toInt(&ok);
    return ok && *port > 0 && *port <= 65535;
}
