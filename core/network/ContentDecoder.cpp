#include "core/network/ContentDecoder.h"

#include <zlib.h>

#include <climits>

namespace {

// Unpacked bytes handed on at a time: the unpacking never holds more than this beyond what
// the sink has taken.
constexpr int outputBytes = 256 * 1024;

} // namespace

struct ContentDecoder::Stream {
    z_stream z{};
    bool open = false;
    QByteArray output{outputBytes, Qt::Uninitialized};
    ~Stream()
    {
        if (open)
            inflateEnd(&z);
    }
};

std::unique_ptr<ContentDecoder> ContentDecoder::forEncoding(const QByteArray& encoding)
{
    const QByteArray name = encoding.trimmed().toLower();
    if (name == "gzip" || name == "x-gzip")
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(Format::Gzip));
    if (name == "deflate")
        return std::unique_ptr<ContentDecoder>(new ContentDecoder(Format::Deflate));
    return nullptr;
}

ContentDecoder::ContentDecoder(Format format) : m_stream(new Stream), m_format(format) {}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::start(const char* data, qint64 size, QString* error)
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
    if (inflateInit2(&m_stream->z, windowBits) != Z_OK) {
        *error = QStringLiteral("the compressed body could not be unpacked: out of memory.");
        return false;
    }
    m_stream->open = true;
    m_started = true;
    return true;
}

bool ContentDecoder::feed(const char* data, qint64 size, const Sink& sink, QString* error)
{
    while (size > 0) {
        if (m_ended) {
            // A gzip body may be several members one after another; nothing may follow a
            // deflate stream.
            if (m_format != Format::Gzip) {
                *error = QStringLiteral("the compressed body goes on past the end of its stream.");
                return false;
            }
            inflateReset(&m_stream->z);
            m_ended = false;
        }
        if (!m_started && !start(data, size, error))
            return false;
        z_stream& z = m_stream->z;
        const uInt piece = uInt(qMin<qint64>(size, INT_MAX));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        z.avail_in = piece;
        // Bounded steps: each fills at most one output buffer, which the sink takes (and
        // counts) before the next, so a bomb never unpacks past the caller's limit.
        while (z.avail_in > 0 || z.avail_out == 0) {
            z.next_out = reinterpret_cast<Bytef*>(m_stream->output.data());
            z.avail_out = outputBytes;
            const int status = inflate(&z, Z_NO_FLUSH);
            const qint64 produced = outputBytes - z.avail_out;
            if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR ||
                status == Z_STREAM_ERROR) {
                *error = QStringLiteral("the compressed body is damaged (%1).")
                             .arg(QString::fromLatin1(z.msg ? z.msg : "bad data"));
                return false;
            }
            if (produced > 0 && !sink(m_stream->output.constData(), produced))
                return false;
            if (status == Z_STREAM_END) {
                m_ended = true;
                break;
            }
            if (status == Z_BUF_ERROR && produced == 0)
                break;
        }
        const qint64 used = piece - z.avail_in;
        data += used;
        size -= used;
        if (!m_ended && used == 0)
            break; // nothing taken and nothing made: wait for more input
    }
    return true;
}
