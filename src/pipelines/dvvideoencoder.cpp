/*
 * Turns pictures of the standard's size into whole DV frames by copying a fixed skeleton frame and
 * encoding each of its video segments with dvseg::EncodeSegment. The constructor calls
 * makeSkeleton, which has libavcodec encode one grey picture; on any error the skeleton stays
 * empty, so isOpen is false and no helper thread is made. encode copies the skeleton into m_frame
 * and encodes every segment, either on TTwoThreads or in a loop on the calling thread; each
 * segment writes only its own DIF blocks and keeps their ID bytes.
 */
#include "pipelines/dvvideoencoder.h"

#include "dv/dvcodes.h"
#include "pipelines/dvsegments.h"

#include <cstring>

namespace {

bool IsPal(const TDvEncoderFormat &f) { return f.standard == TDvStandard::Pal; }

} // namespace

TDvVideoEncoder::TDvVideoEncoder(TDvEncoderFormat format, TDvEncodeThreads threads) : m_format(format)
{
    // makeSkeleton returns its error text, or an empty string on success.
    m_error = makeSkeleton();
    if (!m_error.isEmpty())
        m_skeleton.clear();
    else if (threads == TDvEncodeThreads::SpareCore)
        m_segments = std::make_unique<TTwoThreads>(TTwoThreads::THelper::Idle);
    else if (threads == TDvEncodeThreads::PerCore)
        m_segments = std::make_unique<TTwoThreads>(TTwoThreads::THelper::Normal);
}

TDvVideoEncoder::~TDvVideoEncoder() = default;

// libavcodec's frame of a grey picture: its header, subcode and VAUX blocks
// and the IDs of its audio and video blocks are those of every frame.
QString TDvVideoEncoder::makeSkeleton()
{
    const AVCodec *codec = av::Codec().findEncoder(AV_CODEC_ID_DVVIDEO);
    av::PacketPtr packet(av::Codec().packetAlloc());
    if (!codec || !packet)
        return QStringLiteral("No DV video encoder");
    av::CodecContextPtr context(av::Codec().allocContext(codec));
    TPicture grey(width(), height(), pixelFormat());
    if (!context || grey.isNull())
        return QStringLiteral("Out of memory");
    context->width = width();
    context->height = height();
    context->pix_fmt = pixelFormat();
    context->sample_aspect_ratio = sampleAspectRatio();
    // 25 frames a second for PAL, 30000/1001 for NTSC; the frame rate is the inverse of the time
    // base.
    context->time_base = IsPal(m_format) ? AVRational{1, 25} : AVRational{1001, 30000};
    context->framerate = av_inv_q(context->time_base);
    // DV pictures are interlaced, bottom field first.
    context->field_order = AV_FIELD_BB;
    context->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    context->thread_count = 1;
    int rc = av::Codec().open(context.get(), codec, nullptr);
    if (rc < 0)
        return av::ErrorText(rc);
    for (int plane = 0; plane < 3; ++plane) {
        const int rows = plane && IsPal(m_format) ? height() / 2 : height();
        // Every plane is set to 128; PAL's 4:2:0 chroma has half the rows, NTSC's 4:1:1 chroma has
        // the full height.
        std::memset(grey.plane(plane), 128, size_t(grey.stride(plane)) * size_t(rows));
    }
    AVFrame *input = grey.avFrame();
    input->pts = 0;
    input->sample_aspect_ratio = sampleAspectRatio();
    // The frame is flagged bottom field first, matching the context's field order.
    input->interlaced_frame = 1;
    input->top_field_first = 0;
    rc = av::Codec().sendFrame(context.get(), input);
    if (rc >= 0)
        rc = av::Codec().receivePacket(context.get(), packet.get());
    if (rc < 0)
        return av::ErrorText(rc);
    // A packet of another size would put segment offsets outside the skeleton, so that case fails.
    if (packet->size != frameSize())
        return QStringLiteral("The DV encoder delivered %1 bytes").arg(packet->size);
    // The bytes are copied because the packet is freed when makeSkeleton returns.
    m_skeleton = QByteArray(reinterpret_cast<const char *>(packet->data), packet->size);
    return {};
}

int TDvVideoEncoder::width() const
{
    return 720;
}

int TDvVideoEncoder::height() const
{
    return IsPal(m_format) ? 576 : 480;
}

AVPixelFormat TDvVideoEncoder::pixelFormat() const
{
    return IsPal(m_format) ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P;
}

int TDvVideoEncoder::frameSize() const
{
    return IsPal(m_format) ? dif::FrameSize625 : dif::FrameSize525;
}

AVRational TDvVideoEncoder::sampleAspectRatio() const
{
    // Pixel shapes for which 720 x height pixels show exactly 4:3 or 16:9.
    if (IsPal(m_format))
        return m_format.wide16x9 ? AVRational{64, 45} : AVRational{16, 15};
    // Each shape times 720 pixels gives the display width: PAL 4:3 is 720 * 16 / 15 = 768 over 576
    // rows, NTSC 16:9 is 720 * 32 / 27, about 853 over 480 rows.
    return m_format.wide16x9 ? AVRational{32, 27} : AVRational{8, 9};
}

bool TDvVideoEncoder::fail(const QString &error)
{
    m_frame.clear();
    m_error = error;
    return false;
}

bool TDvVideoEncoder::encode(const TPicture &picture)
{
    // A closed encoder fails with the error kept from construction.
    if (!isOpen())
        return fail(m_error);
    if (picture.isNull() || picture.width() != width() || picture.height() != height()
        || picture.format() != pixelFormat())
        return fail(QStringLiteral("The DV encoder takes %1x%2 pictures in its own pixel format")
                        .arg(width())
                        .arg(height()));
    // The frame given out last keeps its bytes; this one starts as a copy of
    // the skeleton.
    m_frame = m_skeleton;
    // Asking for writable data detaches m_frame from the skeleton, so the skeleton and the frame
    // given out last keep their bytes.
    quint8 *frame = reinterpret_cast<quint8 *>(m_frame.data());
    // One chroma stride serves both chroma planes.
    const dvseg::TConstPlanes planes{picture.plane(0), picture.plane(1), picture.plane(2), picture.stride(0),
                                     picture.stride(1)};
    const TDvStandard standard = m_format.standard;
    const auto segment = [&](int s) { dvseg::EncodeSegment(planes, standard, s, frame); };
    const int count = dvseg::SegmentCount(standard);
    if (m_segments) {
        // Each segment touches only its own blocks of frame, so the segments can be shared between
        // the two threads.
        m_segments->run(count, segment);
    } else {
        for (int s = 0; s < count; ++s)
            segment(s);
    }
    m_error.clear();
    return true;
}
