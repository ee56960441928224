#include "pipelines/dvvideodecoder.h"

#include "dv/dvcodes.h"

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
}

namespace {

// Section type (top three bits of a block's first ID byte) that block b of a
// DIF sequence carries: header, two subcode, three VAUX, then nine groups of
// one audio and fifteen video blocks.
int ExpectedSectionType(int b)
{
    if (b == 0)
        return 0;
    if (b < 3)
        return 1;
    if (b < 6)
        return 2;
    return (b - 6) % 16 == 0 ? 3 : 4;
}

// A DV frame has a DIF block ID in front of every 80-byte block: its section
// type and its sequence number. Tape dropouts damage some of them, garbage
// nearly all, so a frame whose IDs are at least half in place is taken for a
// DV frame and left to the decoder.
bool HasDifBlockIds(const uint8_t *frame, int sequences)
{
    const int blocks = sequences * dif::BlocksPerSequence;
    int matching = 0;
    for (int s = 0; s < sequences; ++s) {
        const uint8_t *seq = frame + dif::SequenceOffset(s);
        for (int b = 0; b < dif::BlocksPerSequence; ++b) {
            const uint8_t *id = seq + b * dif::BlockSize;
            if ((id[0] >> 5) == ExpectedSectionType(b) && (id[1] >> 4) == s)
                ++matching;
        }
    }
    return 2 * matching >= blocks;
}

} // namespace

bool IsDvFrame(const uint8_t *frame, qint64 size)
{
    return frame && (size == dif::FrameSize525 || size == dif::FrameSize625)
        && HasDifBlockIds(frame, size == dif::FrameSize625 ? dif::Sequences625 : dif::Sequences525);
}

TDvVideoDecoder::TDvVideoDecoder(int threads) : m_packet(av::Codec().packetAlloc())
{
    const AVCodec *codec = av::Codec().findDecoder(AV_CODEC_ID_DVVIDEO);
    if (!codec || !m_packet) {
        m_error = QStringLiteral("No DV video decoder");
        return;
    }
    av::CodecContextPtr context(av::Codec().allocContext(codec));
    if (!context) {
        m_error = QStringLiteral("Out of memory");
        return;
    }
    context->thread_count = threads < 0 ? 0 : threads;
    context->thread_type = FF_THREAD_SLICE;
    // The Xvid inverse DCT (IEEE 1180 accurate, as the default one) skips
    // the zero rows and columns of DV's sparse blocks: it takes a third less
    // time on a typical recording, and its pictures differ from the default
    // one's by at most a step here and there.
    context->idct_algo = FF_IDCT_XVID;
    m_defaultGetBuffer = context->get_buffer2;
    context->opaque = this;
    context->get_buffer2 = &TDvVideoDecoder::getBuffer;
    const int rc = av::Codec().open(context.get(), codec, nullptr);
    if (rc < 0) {
        m_error = av::ErrorText(rc);
        return;
    }
    m_context = std::move(context);
}

TDvVideoDecoder::~TDvVideoDecoder() = default;

bool TDvVideoDecoder::fail(const QString &error)
{
    m_picture.clear();
    m_error = error;
    return false;
}

namespace {

void ReleasePacked(void *opaque, uint8_t *)
{
    delete static_cast<QByteArray *>(opaque);
}

} // namespace

// Pictures in libavcodec's own buffers, or packed planes in a byte array
// when asked for (the DV decoder writes whole 8 x 8 blocks, any stride will do).
int TDvVideoDecoder::getBuffer(AVCodecContext *context, AVFrame *frame, int flags)
{
    auto *self = static_cast<TDvVideoDecoder *>(context->opaque);
    if (!self->m_packed)
        return self->m_defaultGetBuffer(context, frame, flags);
    const AVPixelFormat format = AVPixelFormat(frame->format);
    const int size = av_image_get_buffer_size(format, frame->width, frame->height, 1);
    if (size <= 0)
        return AVERROR(EINVAL);
    auto *bytes = new QByteArray(size, Qt::Uninitialized);
    frame->buf[0] = av_buffer_create(reinterpret_cast<uint8_t *>(bytes->data()), size, ReleasePacked, bytes, 0);
    if (!frame->buf[0]) {
        delete bytes;
        return AVERROR(ENOMEM);
    }
    self->m_lastPacked = bytes;
    return av_image_fill_arrays(frame->data, frame->linesize, frame->buf[0]->data, format, frame->width, frame->height, 1)
                   < 0
               ? AVERROR(EINVAL)
               : 0;
}

bool TDvVideoDecoder::decodeInto(const uint8_t *frame, qint64 size, QByteArray &bytes, AVPixelFormat *format)
{
    m_packed = true;
    m_lastPacked = nullptr;
    const bool ok = decode(frame, size);
    m_packed = false;
    if (!ok)
        return false;
    // The array behind the picture's buffer goes when the picture lets go of it.
    const AVFrame *f = m_picture.avFrame();
    if (!m_lastPacked || !f->buf[0] || f->buf[1] || av_buffer_get_opaque(f->buf[0]) != m_lastPacked
        || f->data[0] != reinterpret_cast<const uint8_t *>(m_lastPacked->constData()))
        return fail(QStringLiteral("The DV decoder did not decode into its own buffer"));
    bytes = *m_lastPacked;
    if (format)
        *format = m_picture.format();
    m_picture.clear();
    return true;
}

bool TDvVideoDecoder::decode(const uint8_t *frame, qint64 size)
{
    if (!m_context)
        return fail(m_error);
    if (!frame || (size != dif::FrameSize525 && size != dif::FrameSize625))
        return fail(QStringLiteral("Not a DV frame: %1 bytes").arg(size));
    if (!IsDvFrame(frame, size))
        return fail(QStringLiteral("Not a DV frame: no DIF block IDs"));

    // libavcodec wants zeroed padding after the data and a reference-counted
    // buffer it may keep; the buffer is reused once it has let go of it.
    const int capacity = dif::MaxFrameSize + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!m_input || !av_buffer_is_writable(m_input.get())) {
        m_input.reset(av_buffer_allocz(capacity));
        if (!m_input)
            return fail(QStringLiteral("Out of memory"));
    }
    std::memcpy(m_input->data, frame, size_t(size));
    std::memset(m_input->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);

    av::Codec().packetUnref(m_packet.get());
    m_packet->buf = av_buffer_ref(m_input.get());
    if (!m_packet->buf)
        return fail(QStringLiteral("Out of memory"));
    m_packet->data = m_input->data;
    m_packet->size = int(size);

    m_picture.clear();
    int rc = av::Codec().sendPacket(m_context.get(), m_packet.get());
    av::Codec().packetUnref(m_packet.get());
    if (rc >= 0)
        rc = av::Codec().receiveFrame(m_context.get(), m_picture.avFrame());
    if (rc < 0)
        return fail(av::ErrorText(rc));
    m_error.clear();
    return true;
}
