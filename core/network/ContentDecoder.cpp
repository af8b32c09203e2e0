#include "core/network/ContentDecoder.h"

#include <QList>

#include <zlib.h>

#include <climits>

namespace {

// Unpacked bytes one layer makes at a time: it makes more only once the next layer (or the
// sink) has taken them.
constexpr int outputBytes = 64 * 1024;

QString pastEndText()
{
    return QStringLiteral("the compressed body goes on past the end of its stream.");
}

} // namespace

// One coding of the stack. It reads from bytes it does not own (the pushed piece, or what the
// layer before it made), which stay put until it has taken them all.
class ContentDecoder::Layer {
public:
    enum class Format { Gzip, Deflate };
    explicit Layer(Format format) : m_format(format) {}
    ~Layer()
    {
        if (m_open)
            inflateEnd(&m_z);
    }
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    void give(const char* data, qint64 size)
    {
        m_in = data;
        m_inSize = size;
    }
    bool canStep() const { return m_inSize > 0 || (m_started && m_headAt < m_head.size()) || m_mayHoldOutput; }
    // Forgets the input and held output: the stream failed or was stopped.
    void drop()
    {
        give(nullptr, 0);
        m_headAt = m_head.size();
        m_mayHoldOutput = false;
    }
    // One inflate call at most; what it made is output() until the next step.
    bool step(QString* error);
    const char* output() const { return m_output.constData(); }
    qint64 produced() const { return m_produced; }
    bool ended() const { return m_ended; }

private:
    bool start(QString* error);
    bool afterEnd(QString* error);

    z_stream m_z{};
    Format m_format;
    QByteArray m_output{outputBytes, Qt::Uninitialized};
    qint64 m_produced = 0;
    const char* m_in = nullptr;
    qint64 m_inSize = 0;
    // The first two bytes of a deflate layer, which tell a zlib stream from a bare one; taken
    // out of the input so that the decision never depends on where the input was cut.
    QByteArray m_head;
    int m_headAt = 0;
    bool m_open = false;
    bool m_started = false;
    bool m_ended = false;
    bool m_inPadding = false;
    // The last call filled the output: the stream may hold more without new input.
    bool m_mayHoldOutput = false;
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
    if (!m_refusal.isEmpty() || hasPendingWork())
        return false;
    for (const auto& layer : m_layers) {
        if (!layer->ended())
            return false;
    }
    return true;
}

void ContentDecoder::push(const QByteArray& packed)
{
    if (packed.isEmpty())
        return;
    if (!m_refusal.isEmpty()) {
        m_refusedInput = true;
        return;
    }
    m_input = packed;
    m_layers.front()->give(m_input.constData(), m_input.size());
}

bool ContentDecoder::hasPendingWork() const
{
    if (m_refusedInput)
        return true;
    for (const auto& layer : m_layers) {
        if (layer->canStep())
            return true;
    }
    return false;
}

bool ContentDecoder::unpack(qint64 outputBudget, const Sink& sink, QString* error)
{
    if (m_refusedInput) {
        *error = m_refusal;
        return false;
    }
    // The last layer that can go on goes first: a layer makes more only once the next one has
    // taken all it made, so no layer holds more than one output buffer whatever the stack
    // unpacks to. The budget counts what every layer makes, so that a layer unpacking into one
    // that makes nothing (zero padding) still returns in bounded time.
    const auto stop = [this] {
        m_input = QByteArray();
        for (auto& layer : m_layers)
            layer->drop();
        return false;
    };
    qint64 made = 0;
    while (made < outputBudget) {
        int index = int(m_layers.size()) - 1;
        while (index >= 0 && !m_layers[size_t(index)]->canStep())
            --index;
        if (index < 0)
            break;
        Layer& layer = *m_layers[size_t(index)];
        if (!layer.step(error))
            return stop();
        const qint64 count = layer.produced();
        made += count;
        if (count < 1)
            continue;
        if (size_t(index) + 1 == m_layers.size()) {
            if (!sink(layer.output(), count))
                return stop();
        } else {
            m_layers[size_t(index) + 1]->give(layer.output(), count);
        }
    }
    if (!m_layers.empty() && !m_layers.front()->canStep())
        m_input = QByteArray(); // used up
    return true;
}

bool ContentDecoder::feed(const char* data, qint64 size, const Sink& sink, QString* error)
{
    if (size < 1)
        return true;
    // The bytes stay the caller's: all of them are used before this returns.
    push(QByteArray::fromRawData(data, int(qMin<qint64>(size, INT_MAX))));
    while (hasPendingWork()) {
        if (!unpack(qint64(4) * outputBytes, sink, error))
            return false;
    }
    return size <= INT_MAX || feed(data + INT_MAX, size - INT_MAX, sink, error);
}

bool ContentDecoder::Layer::start(QString* error)
{
    int windowBits = 15 + 16; // gzip header and trailer
    if (m_format == Format::Deflate) {
        // "deflate" means a zlib stream, yet some servers send the bare deflate data; a zlib
        // header is a method of 8 and a check over both bytes.
        const auto b0 = static_cast<unsigned char>(m_head[0]);
        const auto b1 = static_cast<unsigned char>(m_head[1]);
        windowBits = (b0 & 0x0f) == 8 && (b0 * 256 + b1) % 31 == 0 ? 15 : -15;
    }
    if (inflateInit2(&m_z, windowBits) != Z_OK) {
        *error = QStringLiteral("the compressed body could not be unpacked: out of memory.");
        return false;
    }
    m_open = true;
    m_started = true;
    return true;
}

bool ContentDecoder::Layer::afterEnd(QString* error)
{
    // A gzip body may be several members one after another, then zero padding (tape blocks,
    // as gzip(1) reads them); nothing may follow a deflate stream, nor the padding.
    if (m_format != Format::Gzip) {
        *error = pastEndText();
        return false;
    }
    if (!m_inPadding && *m_in != '\0') {
        inflateReset(&m_z);
        m_ended = false;
        return true;
    }
    m_inPadding = true;
    while (m_inSize > 0 && *m_in == '\0') {
        ++m_in;
        --m_inSize;
    }
    if (m_inSize == 0)
        return true;
    *error = pastEndText();
    return false;
}

bool ContentDecoder::Layer::step(QString* error)
{
    m_produced = 0;
    if (m_ended) {
        if (m_inSize > 0 && !afterEnd(error))
            return false;
        if (m_ended)
            return true;
    }
    if (!m_started) {
        const int headBytes = m_format == Format::Deflate ? 2 : 0;
        while (m_head.size() < headBytes && m_inSize > 0) {
            m_head += *m_in++;
            --m_inSize;
        }
        if (m_head.size() < headBytes)
            return true; // the decision waits for the second byte
        if (!start(error))
            return false;
    }
    const bool fromHead = m_headAt < m_head.size();
    const qint64 given = fromHead ? m_head.size() - m_headAt : qMin<qint64>(m_inSize, INT_MAX);
    m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(fromHead ? m_head.constData() + m_headAt : m_in));
    m_z.avail_in = uInt(given);
    m_z.next_out = reinterpret_cast<Bytef*>(m_output.data());
    m_z.avail_out = outputBytes;
    const int status = inflate(&m_z, Z_NO_FLUSH);
    const qint64 used = given - m_z.avail_in;
    if (fromHead) {
        m_headAt += int(used);
    } else {
        m_in += used;
        m_inSize -= used;
    }
    m_produced = outputBytes - m_z.avail_out;
    m_mayHoldOutput = m_z.avail_out == 0 && status != Z_STREAM_END;
    if (status == Z_DATA_ERROR || status == Z_NEED_DICT || status == Z_MEM_ERROR || status == Z_STREAM_ERROR) {
        *error = QStringLiteral("the compressed body is damaged (%1).")
                     .arg(QString::fromLatin1(m_z.msg ? m_z.msg : "bad data"));
        return false;
    }
    if (status == Z_STREAM_END)
        m_ended = true;
    else if (used == 0 && m_produced == 0 && given > 0) {
        // zlib always moves with input and room for output; a stream that does not is broken.
        *error = QStringLiteral("the compressed body is damaged (no progress).");
        return false;
    }
    return true;
}
