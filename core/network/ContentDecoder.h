#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

// Unpacks a body sent with Content-Encoding gzip or deflate a piece at a time, so that the
// caller counts the unpacked bytes against its limit as they appear (a small body may unpack to
// gigabytes), and tells a stream that broke off or failed its check from a whole one.
class ContentDecoder {
public:
    // Takes one piece of unpacked bytes; false stops the unpacking.
    using Sink = std::function<bool(const char* data, qint64 size)>;

    // A decoder for the Content-Encoding value (case and blanks ignored), or none when the
    // encoding is none that is unpacked here ("identity" or absent).
    static std::unique_ptr<ContentDecoder> forEncoding(const QByteArray& encoding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // False when the stream is damaged (*error says how) or the sink stopped it.
    bool feed(const char* data, qint64 size, const Sink& sink, QString* error);
    // Whether the stream came to its own end, its check included.
    bool complete() const { return m_ended; }

private:
    enum class Format { Gzip, Deflate };
    explicit ContentDecoder(Format format);
    bool start(const char* data, qint64 size, QString* error);

    struct Stream;
    std::unique_ptr<Stream> m_stream;
    Format m_format;
    bool m_started = false;
    bool m_ended = false;
};
