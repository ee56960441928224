#pragma once

// Fixtures for the codec tests: synthetic pictures, picture comparison, and
// running the ffmpeg tools.

#include "pipelines/avcodeclibrary.h"
#include "pipelines/avhandles.h"
#include "pipelines/picture.h"
#include "pipelines/pictureconverter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

#include <QByteArray>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace codectest {

struct Bgr
{
    uint8_t b, g, r;
};

// The eight 75% colour bars, left to right.
inline const Bgr kBars[8] = {
    {191, 191, 191}, {0, 191, 191}, {191, 191, 0}, {0, 191, 0},
    {191, 0, 191},   {0, 0, 191},   {191, 0, 0},   {0, 0, 0},
};

// A packed BGR24 picture of vertical colour bars.
inline std::vector<uint8_t> MakeBarsBgr(const TBgr24Layout &layout)
{
    std::vector<uint8_t> bits(size_t(layout.bytes()), 0);
    for (int y = 0; y < layout.height; ++y) {
        uint8_t *row = bits.data() + qint64(y) * layout.stride;
        for (int x = 0; x < layout.width; ++x) {
            const Bgr &c = kBars[x * 8 / layout.width];
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
    return bits;
}

// Pixel (x, y), y counted from the top of the picture, of a BGR24 picture.
inline Bgr PixelAt(const uint8_t *bits, const TBgr24Layout &layout, int x, int y)
{
    const int row = layout.rows == TRowOrder::TopDown ? y : layout.height - 1 - y;
    const uint8_t *p = bits + qint64(row) * layout.stride + 3 * x;
    return {p[0], p[1], p[2]};
}

inline bool Near(const Bgr &a, const Bgr &b, int tolerance)
{
    return std::abs(a.b - b.b) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.r - b.r) <= tolerance;
}

// Sets every sample of a planar 8-bit picture to value(plane, x, y), where
// x and y are the picture pixel of the sample's top-left corner (chroma
// samples cover several pixels).
template <typename Value>
void FillPlanes(TPicture &picture, Value value)
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(picture.format());
    for (int plane = 0; plane < d->nb_components; ++plane) {
        const int sx = plane ? d->log2_chroma_w : 0, sy = plane ? d->log2_chroma_h : 0;
        const int w = AV_CEIL_RSHIFT(picture.width(), sx), h = AV_CEIL_RSHIFT(picture.height(), sy);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.plane(plane)[qint64(y) * picture.stride(plane) + x] = uint8_t(value(plane, x << sx, y << sy));
    }
}

// Peak signal-to-noise ratio in dB over all planes of two pictures of the
// same size and planar 8-bit format; 99 for identical pictures.
inline double Psnr(const TPicture &a, const TPicture &b)
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(a.format());
    double sum = 0;
    qint64 count = 0;
    for (int p = 0; p < d->nb_components; ++p) {
        const int w = p == 0 ? a.width() : AV_CEIL_RSHIFT(a.width(), d->log2_chroma_w);
        const int h = p == 0 ? a.height() : AV_CEIL_RSHIFT(a.height(), d->log2_chroma_h);
        for (int y = 0; y < h; ++y) {
            const uint8_t *ra = a.plane(p) + qint64(y) * a.stride(p);
            const uint8_t *rb = b.plane(p) + qint64(y) * b.stride(p);
            for (int x = 0; x < w; ++x) {
                const double e = double(ra[x]) - double(rb[x]);
                sum += e * e;
            }
        }
        count += qint64(w) * h;
    }
    if (sum == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (sum / double(count)));
}

// The DV frame libavcodec's own encoder makes of a 720x576 yuv420p or 720x480
// yuv411p picture, flagged 4:3 or 16:9, interlaced with bottom field first
// as the program's frames are; empty when libavcodec fails.
inline QByteArray LibavcodecDvFrame(const TPicture &picture, bool wide16x9 = false)
{
    const bool pal = picture.height() == 576;
    const AVCodec *codec = av::Codec().findEncoder(AV_CODEC_ID_DVVIDEO);
    av::CodecContextPtr context(av::Codec().allocContext(codec));
    av::PacketPtr packet(av::Codec().packetAlloc());
    if (!codec || !context || !packet)
        return {};
    context->width = picture.width();
    context->height = picture.height();
    context->pix_fmt = picture.format();
    if (wide16x9)
        context->sample_aspect_ratio = pal ? AVRational{64, 45} : AVRational{32, 27};
    else
        context->sample_aspect_ratio = pal ? AVRational{16, 15} : AVRational{8, 9};
    context->time_base = pal ? AVRational{1, 25} : AVRational{1001, 30000};
    context->field_order = AV_FIELD_BB;
    context->flags |= AV_CODEC_FLAG_INTERLACED_DCT;
    context->thread_count = 1;
    if (av::Codec().open(context.get(), codec, nullptr) < 0)
        return {};
    av::FramePtr frame(av_frame_clone(picture.avFrame()));
    if (!frame)
        return {};
    frame->pts = 0;
    frame->sample_aspect_ratio = context->sample_aspect_ratio;
    frame->interlaced_frame = 1;
    frame->top_field_first = 0;
    if (av::Codec().sendFrame(context.get(), frame.get()) < 0
        || av::Codec().receivePacket(context.get(), packet.get()) < 0)
        return {};
    return QByteArray(reinterpret_cast<const char *>(packet->data), packet->size);
}

// Path of an ffmpeg tool, empty when it is not installed.
inline QString Tool(const char *name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs a program; its standard output when it exits with 0.
inline std::optional<QByteArray> RunTool(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return std::nullopt;
    return p.readAllStandardOutput();
}

} // namespace codectest
