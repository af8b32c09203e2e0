#pragma once

#include <QByteArray>
#include <QString>

// Joins the lines of one FTP reply: a first line with a three-digit code, then
// continuation lines until the line that starts with the code and a blank.
// The lines of a multi-line reply stay separated by CR LF in the text.
class FtpReplyAssembler
{
public:
    static constexpr int kMaxReplyText = 1024 * 1024;

    enum class Step { NeedMore, Dropped, Complete, TooLong };

    // One line with its line feed. Dropped: a first line without a valid code.
    Step addLine(const QString& line);
    int code() const { return m_code; }
    int digit(int i) const { return i == 0 ? m_code / 100 : i == 1 ? m_code / 10 % 10 : m_code % 10; }
    QString text() const { return m_text; }
    // A reply's first line came and its last has not.
    bool inReply() const { return m_inReply; }
    void reset();

    // A line from the server as text, up to a first NUL byte: UTF-8 when it is
    // valid UTF-8 (what most servers send), Latin-1 otherwise.
    static QString decodeLine(const QByteArray& bytes);
    static bool isValidUtf8(const char* bytes, int size);
    // The port of a 227 reply ("h1,h2,h3,h4,p1,p2"); false when it holds no such numbers.
    static bool passivePort(const QString& text, int* port);
    // The host a 227 reply names ("h1.h2.h3.h4"); empty when it holds no such numbers.
    static QString passiveHost(const QString& text);
    // The port of a 229 reply ("(|||port|)"); false when the fields are missing or bad.
    static bool extendedPassivePort(const QString& text, int* port);

private:
    QString m_text;
    int m_code = 0;
    bool m_inReply = false;
};
