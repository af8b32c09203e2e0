#include "core/network/ContentDecoder.h"

#include <QList>

#include <zlib.h>

#include <climits>

namespace {

// Unpacked bytes handed on at a time: each layer never holds more than this beyond what the
// next one (or the sink) has taken.
constexpr int outputBytes = 256 * 1024;

} // namespace

class ContentDecoder::Layer {
public:
    enum class Format { Gzip, Deflate };
    explicit Layer(Format format) : m_format(format) {}
    ~Layer()
    {
        if (m_open)
            inflateEnd(&m_z);
    }
    bool feed(const char* data, qint64 size, const Sink& sink, QString* error);
    bool ended() const { return m_ended; }

private:
    bool start(const char* data, qint64 size, QString* error);
    bool skipPadding(const char** data, qint64* size, QString* error);

    z_stream m_z{};
    Format m_format;
    QByteArray m_output{outputBytes, Qt::Uninitialized};
    bool m_open = false;
    bool m_started = false;
    bool m_ended = false;
    bool m_inPadding = false;
};

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(const QByteArray& encoding)
{
    std::unique_ptr<ContentDecoder> decoder(new ContentDecoder);
    const QList<QByteArray> codings = encoding.split(',');
    for (auto coding = codings.crbegin(); coding != codings.crend(); ++coding) {
        const QByteArray name = coding->trimmed().toLower();
        if (name.isEmpty() || name == "identity")
            continue;
        if (name == "gzip" || name == "x-gzip")
            decoder->m_layers.emplace_back(new Layer(Layer::Format::Gzip));
        else if (name == "deflate")
            decoder->m_layers.emplace_back(new Layer(Layer::Format::Deflate));
        else if (decoder->m_refusal.isEmpty())
            decoder->m_refusal = QStringLiteral("the body is packed as \"%1\", an encoding that is not "
                                                "unpacked here.")
                                     .arg(QString::fromLatin1(name.left(64)));
    }
    if (decoder->m_refusal.isEmpty() && decoder->m_layers.size() > size_t(maxLayers))
        decoder->m_refusal = QStringLiteral("the body is packed in %1 layers, more than the %2 unpacked here.")
                                 .arg(decoder->m_layers.size())
                                 .arg(maxLayers);
    if (decoder->m_refusal.isEmpty() && decoder->m_layers.empty())
        return nullptr;
    return decoder;
}

ContentDecoder::ContentDecoder() = default;

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::complete() const
{
    if (!m_refusal.isEmpty())
        return false;
    for (const auto& layer : m_layers) {
        if (!layer->ended())
            return false;
    }
    return true;
}

bool ContentDecoder::feed(const char* data, qint64 size, const Sink& sink, QString* error)
{
    if (size < 1)
        return true;
    if (!m_refusal.isEmpty()) {
        *error = m_refusal;
        return false;
    }
    // Each layer hands its output to the next one as it appears, so no layer holds more than
    // one output buffer whatever the stack unpacks to.
    std::function<bool(size_t, const char*, qint64)> into = [&](size_t index, const char* bytes,
                                                                qint64 count) {
        if (index == m_layers.size())
            return sink(bytes, count);
        return m_layers[index]->feed(bytes, count,
                                     [&into, index](const char* out, qint64 n) {
                                         return into(index + 1, out, n);
                                     },
                                     error);
    };
    return into(0, data, size);
}

bool ContentDecoder::Layer::start(const char* data, qint64 size, QString* error)
{
    int windowBits = 15 + 16; // gzip header and trailer
    if (m_format == Format::Deflate) {
        // "deflate" means a zlib stream, yet some servers send the bare deflate data.
        const auto b0 = static_cast<unsigned char>(data[0]);
        const bool zlibHeader = size < 2 ? (b0 & 0x0f) == 8
                                         : (b0 & 0x0f) == 8 &&
                (b0 * 256 + static_cast<unsigned char>(data[1])) % 31 == 0;
        windowBits = zlibHeader ? 15 : -15;
    }
    if (inflateInit2(&m_z, windowBits) != Z_OK) {
        *error = QStringLiteral("the compressed body could not be unpacked: out of memory.");
        return false;
    }
    m_open = true;
    m_started = true;
    return true;
}

bool ContentDecoder::Layer::skipPadding(const char** data, qint64* size, QString* error)
{
    // As gzip(1) does, zero bytes after the last member are padding (tape blocks); anything
    // else after the padding is not.
    if (!m_inPadding && **data != '\0')
        return true;
    m_inPadding = true;
    while (*size > 0 && **data == '\0') {
        ++*data;
        --*size;
    }
    if (*size == 0)
        return true;
    *error = QStringLiteral("the compressed body goes on past the end of its stream.");
    return false;
}

bool ContentDecoder::Layer::feed(const char* data, qint64 size, const Sink& sink, QString* error)
{
    while (size > 0) {
        if (m_ended) {
            // A gzip body may be several members one after another, then zero padding; nothing
            // may follow a deflate stream.
            if (m_format != Format::Gzip) {
                *error = QStringLiteral("the compressed body goes on past the end of its stream.");
                return false;
            }
            if (!skipPadding(&data, &size, error))
                return false;
            if (size == 0 || m_inPadding)
                return true;
            inflateReset(&m_z);
            m_ended = false;
        }
        if (!m_started && !start(data, size, error))
            return false;
        const uInt piece = uInt(qMin<qint64>(size, INT_MAX));
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_z.avail_in = piece;
        // Bounded steps: each fills at most one output buffer, which the sink takes (and
        // counts) before the next, so a bomb never unpacks past the caller's limit.
        while (m_z.avail_in > 0 || m_z.avail_out == 0) {
            m_z.next_out = reinterpret_cast<Bytef*>(m_output.data());
            m_z.avail_out = outputBytes;
            const int status = inflate(&m_z, Z_NO_FLUSH);
            const qint64 produced = outputBytes - m_z.avail_out;
            if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR ||
                status == Z_STREAM_ERROR) {
                *error = QStringLiteral("the compressed body is damaged (%1).")
                             .arg(QString::fromLatin1(m_z.msg ? m_z.msg : "bad data"));
                return false;
            }
            if (produced > 0 && !sink(m_output.constData(), produced))
                return false;
            if (status == Z_STREAM_END) {
                m_ended = true;
                break;
            }
            if (status == Z_BUF_ERROR && produced == 0)
                break;
        }
        const qint64 used = piece - m_z.avail_in;
        data += used;
        size -= used;
        if (!m_ended && used == 0)
            break; // nothing taken and nothing made: wait for more input
    }
    return true;
}
