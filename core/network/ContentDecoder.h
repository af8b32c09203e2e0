#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Unpacks a body sent with Content-Encoding gzip or deflate (one layer or several stacked) a
// piece at a time, so that the caller counts the unpacked bytes against its limit as they
// appear (a small body may unpack to gigabytes), and tells a stream that broke off or failed
// its check from a whole one. A body packed with an encoding not unpacked here fails at its
// first byte, naming the encoding: its bytes are never handed on as if they were the resource.
class ContentDecoder {
public:
    // Takes one piece of unpacked bytes; false stops the unpacking.
    using Sink = std::function<bool(const char* data, qint64 size)>;

    // A decoder for the Content-Encoding value (a list of codings, applied in order; case and
    // blanks ignored), or none when nothing is to be unpacked (absent or only "identity").
    static std::unique_ptr<ContentDecoder> forEncoding(const QByteArray& encoding);
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // False when the stream is damaged or not unpackable (*error says how) or the sink stopped it.
    bool feed(const char* data, qint64 size, const Sink& sink, QString* error);
    // Whether every layer came to its own end, its check included.
    bool complete() const;

    // More layers than this are refused: each holds buffers of its own.
    static constexpr int maxLayers = 4;

private:
    class Layer;
    ContentDecoder();

    // In unpacking order: the coding applied last comes first.
    std::vector<std::unique_ptr<Layer>> m_layers;
    QString m_refusal;
};
