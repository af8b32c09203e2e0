#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

// Unpacks a body sent with Content-Encoding gzip or deflate (one layer or several stacked) in
// bounded steps, so that the caller counts the unpacked bytes against its limit as they appear
// (a small body may unpack to gigabytes) and can return to its event loop between steps, and
// tells a stream that broke off or failed its check from a whole one. A body packed with an
// encoding not unpacked here fails at its first byte, naming the encoding: its bytes are never
// handed on as if they were the resource. The result never depends on how the packed bytes
// were cut into pieces.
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

    // Takes the next packed bytes, kept (shared, not copied) until unpack() has used them up.
    // Only once hasPendingWork() is false.
    void push(const QByteArray& packed);
    // Unpacks until the layers together have made about outputBudget bytes, or until what was
    // pushed is used up. False when the stream is damaged or not unpackable (*error says how)
    // or the sink stopped it.
    bool unpack(qint64 outputBudget, const Sink& sink, QString* error);
    // Whether pushed bytes, or output a layer still holds, wait for unpack().
    bool hasPendingWork() const;
    // push() and unpack() until nothing is pending: for callers that need no steps.
    bool feed(const char* data, qint64 size, const Sink& sink, QString* error);
    // Whether every layer came to its own end, its check included, with nothing left over.
    bool complete() const;

    // More layers than this are refused: each holds buffers of its own.
    static constexpr int maxLayers = 4;

private:
    class Layer;
    ContentDecoder();

    // In unpacking order: the coding applied last comes first.
    std::vector<std::unique_ptr<Layer>> m_layers;
    // The pushed bytes that the first layer reads from.
    QByteArray m_input;
    QString m_refusal;
    bool m_refusedInput = false;
};
