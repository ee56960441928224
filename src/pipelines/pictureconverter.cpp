/*
 * Implements TPictureConverter. Each public entry point checks its inputs, describes its buffers
 * as four plane pointers and strides, and hands them to scale. scale sends pairs of 8-bit planar
 * YUV formats of the same range to the two plane scalers, and all other pairs to libswscale
 * through the context kept in m_context. m_error holds the message of the last failure and is
 * cleared after each success.
 */
#include "pipelines/pictureconverter.h"

#include <climits>
#include <cstdlib>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Any value the switch does not list falls back to bicubic scaling.
int SwsFlags(TScaleFilter filter)
{
    switch (filter) {
    case TScaleFilter::FastBilinear: return SWS_FAST_BILINEAR;
    case TScaleFilter::Bilinear: return SWS_BILINEAR;
    case TScaleFilter::Bicubic: return SWS_BICUBIC;
    case TScaleFilter::Lanczos: return SWS_LANCZOS;
    }
    return SWS_BICUBIC;
}

// The full-range YUV formats named after JPEG are their plain YUV twins read
// with the full range; libswscale wants them named that way.
AVPixelFormat WithoutJpegRange(AVPixelFormat format, bool *fullRange)
{
    // fullRange is only ever set to true here, never reset, so the caller must start it at the
    // range it already knows.
    switch (format) {
    case AV_PIX_FMT_YUVJ420P: *fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: *fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: *fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: *fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: *fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return format;
    }
}

// Formats that libavutil cannot name are shown by their enum number.
QString PixelFormatName(AVPixelFormat format)
{
    const char *name = av_get_pix_fmt_name(format);
    return name ? QString::fromLatin1(name) : QString::number(int(format));
}

bool IsYuv(AVPixelFormat format)
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(format);
    // Grey formats have one component and RGB formats carry the RGB flag, so neither counts as YUV
    // here.
    return d && !(d->flags & AV_PIX_FMT_FLAG_RGB) && d->nb_components >= 3;
}

// Planar YUV of three 8-bit planes: the plane scaler's formats.
bool IsPlanarYuv8(AVPixelFormat format)
{
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(format);
    return d && (d->flags & AV_PIX_FMT_FLAG_PLANAR) && !(d->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL))
        && d->nb_components == 3 && d->comp[0].depth == 8 && d->comp[1].depth == 8 && d->comp[2].depth == 8;
}

// Plane pointer and stride of a packed BGR picture, turned so that libswscale
// always walks it from the top row down.
void Bgr24Plane(uint8_t *bits, const TBgr24Layout &layout, uint8_t *planes[4], int strides[4])
{
    for (int i = 0; i < 4; ++i) {
        planes[i] = nullptr;
        strides[i] = 0;
    }
    if (layout.rows == TRowOrder::TopDown) {
        planes[0] = bits;
        strides[0] = layout.stride;
    } else {
        // Bottom-up rows start at the last stored row and walk back with a negative stride. For
        // example, height 480 and stride 2160 start at byte 2160 × 479 = 1034640, with stride
        // -2160. The product is taken in 64 bits.
        planes[0] = bits + qint64(layout.stride) * (layout.height - 1);
        strides[0] = -layout.stride;
    }
}

} // namespace

TBgr24Layout TBgr24Layout::make(int width, int height, TRowOrder rows)
{
    TBgr24Layout l;
    l.width = width;
    l.height = height;
    // Rounds width × 3 up to a multiple of 4, so width 721 gives 2163 + 3 = 2166, masked to 2164.
    // A width out of range gives stride 0, which isValid rejects.
    l.stride = width > 0 && width < (INT_MAX - 3) / 3 ? (width * 3 + 3) & ~3 : 0;
    l.rows = rows;
    return l;
}

TBgr24Layout TBgr24Layout::fromBitmapHeader(const TBitmapInfoHeader &header)
{
    const qint64 height = header.height;
    // INT_MIN has no positive int, so it is treated like 0. Both give a zero height, which isValid
    // rejects.
    if (height == 0 || height == INT_MIN)
        return make(header.width, 0);
    return make(header.width, int(std::abs(height)), height > 0 ? TRowOrder::BottomUp : TRowOrder::TopDown);
}

bool TBgr24Layout::isValid() const
{
    // av_image_check_size also rejects sizes too large for libavutil to address.
    return width > 0 && height > 0 && qint64(width) * 3 <= stride
        && av_image_check_size(unsigned(width), unsigned(height), 0, nullptr) >= 0;
}

TPictureConverter::TPictureConverter(TScaleFilter filter) : m_flags(SwsFlags(filter)) {}

TPictureConverter::~TPictureConverter()
{
    // sws_freeContext does nothing with a null context, so a converter that never used libswscale
    // can be destroyed.
    sws_freeContext(m_context);
}

bool TPictureConverter::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool TPictureConverter::scale(int srcW, int srcH, AVPixelFormat srcFormat, const uint8_t *const srcPlanes[4],
                              const int srcStrides[4], bool srcFullRange, int dstW, int dstH,
                              AVPixelFormat dstFormat, uint8_t *const dstPlanes[4], const int dstStrides[4])
{
    // YUV to YUV of the same range: only the planes' sizes change.
    bool srcFull = srcFullRange, dstFull = false;
    const AVPixelFormat plainSrc = WithoutJpegRange(srcFormat, &srcFull);
    const AVPixelFormat plainDst = WithoutJpegRange(dstFormat, &dstFull);
    // The ranges are compared after the JPEG-named formats are mapped, so yuvj420p to yuv420p goes
    // to libswscale, since full to limited range needs a colour conversion.
    if (IsPlanarYuv8(plainSrc) && IsPlanarYuv8(plainDst) && srcFull == dstFull)
        return scalePlanes(srcW, srcH, plainSrc, srcPlanes, srcStrides, dstW, dstH, plainDst, dstPlanes, dstStrides);
    srcFormat = plainSrc;
    srcFullRange = srcFull;
    if (!sws_isSupportedInput(srcFormat))
        return fail(QStringLiteral("Cannot convert from the pixel format %1").arg(PixelFormatName(srcFormat)));
    if (!sws_isSupportedOutput(dstFormat))
        return fail(QStringLiteral("Cannot convert to the pixel format %1").arg(PixelFormatName(dstFormat)));

    // The cached context is reused when the sizes, formats and flags match, and replaced
    // otherwise.
    SwsContext *c = sws_getCachedContext(m_context, srcW, srcH, srcFormat, dstW, dstH, dstFormat, m_flags,
                                         nullptr, nullptr, nullptr);
    if (!c) {
        // After a null return there is no context left to keep or free.
        m_context = nullptr;
        return fail(QStringLiteral("Cannot convert %1x%2 pictures to %3x%4").arg(srcW).arg(srcH).arg(dstW).arg(dstH));
    }
    m_context = c;

    // Full-range YUV is read as such; the tables are rebuilt only when that changes.
    const int range = IsYuv(srcFormat) && srcFullRange ? 1 : 0;
    int *invTable = nullptr, *table = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    // The colour tables are rebuilt only when the source range differs, so a stream of one range
    // pays for this once.
    if (IsYuv(srcFormat)
        && sws_getColorspaceDetails(c, &invTable, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation)
            >= 0
        && srcRange != range)
        sws_setColorspaceDetails(c, invTable, range, table, dstRange, brightness, contrast, saturation);

    // The whole picture goes through as a single slice from row 0 to srcH. A result of zero or
    // fewer rows means libswscale wrote nothing.
    const int rows = sws_scale(c, srcPlanes, srcStrides, 0, srcH, dstPlanes, dstStrides);
    if (rows <= 0)
        return fail(QStringLiteral("Picture conversion failed"));
    m_error.clear();
    return true;
}

bool TPictureConverter::scalePlanes(int srcW, int srcH, AVPixelFormat srcFormat, const uint8_t *const srcPlanes[4],
                                    const int srcStrides[4], int dstW, int dstH, AVPixelFormat dstFormat,
                                    uint8_t *const dstPlanes[4], const int dstStrides[4])
{
    const AVPixFmtDescriptor *s = av_pix_fmt_desc_get(srcFormat);
    const AVPixFmtDescriptor *d = av_pix_fmt_desc_get(dstFormat);
    // Chroma planes are rounded up, as libavutil sizes them.
    const auto chroma = [](int size, int shift) { return -((-size) >> shift); };
    // Luma and chroma use separate scalers, so each keeps its filters for its own plane size and
    // neither has to rebuild them on every picture.
    m_lumaScaler.scale(srcPlanes[0], srcStrides[0], srcW, srcH, dstPlanes[0], dstStrides[0], dstW, dstH);
    for (int p = 1; p < 3; ++p)
        m_chromaScaler.scale(srcPlanes[p], srcStrides[p], chroma(srcW, s->log2_chroma_w), chroma(srcH, s->log2_chroma_h),
                             dstPlanes[p], dstStrides[p], chroma(dstW, d->log2_chroma_w), chroma(dstH, d->log2_chroma_h));
    m_error.clear();
    return true;
}

bool TPictureConverter::toBgr24(const TPicture &src, uint8_t *dst, const TBgr24Layout &layout)
{
    if (src.isNull())
        return fail(QStringLiteral("No picture"));
    if (!dst || !layout.isValid())
        return fail(QStringLiteral("Invalid BGR24 picture layout"));
    uint8_t *planes[4];
    int strides[4];
    Bgr24Plane(dst, layout, planes, strides);
    const AVFrame *f = src.avFrame();
    // AVCOL_RANGE_JPEG marks a full-range picture even when its format name is not a JPEG one.
    return scale(f->width, f->height, src.format(), f->data, f->linesize, f->color_range == AVCOL_RANGE_JPEG,
                 layout.width, layout.height, AV_PIX_FMT_BGR24, planes, strides);
}

bool TPictureConverter::fromBgr24(const uint8_t *src, const TBgr24Layout &layout, TPicture &dst)
{
    if (!src || !layout.isValid())
        return fail(QStringLiteral("Invalid BGR24 picture layout"));
    if (dst.isNull())
        return fail(QStringLiteral("No target picture"));
    uint8_t *planes[4];
    int strides[4];
    // The source is only read through scale's const plane pointers, even though Bgr24Plane takes a
    // non-const buffer.
    Bgr24Plane(const_cast<uint8_t *>(src), layout, planes, strides);
    AVFrame *f = dst.avFrame();
    // False is passed because the range only matters for YUV sources, and this source is BGR.
    return scale(layout.width, layout.height, AV_PIX_FMT_BGR24, planes, strides, false, f->width, f->height,
                 dst.format(), f->data, f->linesize);
}

bool TPictureConverter::convert(const TPicture &src, TPicture &dst)
{
    if (src.isNull())
        return fail(QStringLiteral("No picture"));
    if (dst.isNull())
        return fail(QStringLiteral("No target picture"));
    const AVFrame *s = src.avFrame();
    AVFrame *d = dst.avFrame();
    return scale(s->width, s->height, src.format(), s->data, s->linesize, s->color_range == AVCOL_RANGE_JPEG,
                 d->width, d->height, dst.format(), d->data, d->linesize);
}

bool TPictureConverter::convertPacked(const uint8_t *src, AVPixelFormat srcFormat, const TBgr24Layout &srcLayout,
                                      uint8_t *dst, AVPixelFormat dstFormat, const TBgr24Layout &dstLayout)
{
    if (!src || !dst || !srcLayout.isValid() || !dstLayout.isValid())
        return fail(QStringLiteral("Invalid picture layout"));
    uint8_t *srcPlanes[4] = {}, *dstPlanes[4] = {};
    int srcStrides[4] = {}, dstStrides[4] = {};
    // BGR24 follows the layout's stride and row order. Any other format gets planes packed back to
    // back with alignment 1, using only the layout's width and height.
    const auto planes = [](uint8_t *bits, AVPixelFormat format, const TBgr24Layout &layout, uint8_t *p[4], int s[4]) {
        if (format == AV_PIX_FMT_BGR24) {
            Bgr24Plane(bits, layout, p, s);
            return true;
        }
        return av_image_fill_arrays(p, s, bits, format, layout.width, layout.height, 1) >= 0;
    };
    if (!planes(const_cast<uint8_t *>(src), srcFormat, srcLayout, srcPlanes, srcStrides)
        || !planes(dst, dstFormat, dstLayout, dstPlanes, dstStrides))
        return fail(QStringLiteral("Invalid picture format"));
    return scale(srcLayout.width, srcLayout.height, srcFormat, srcPlanes, srcStrides, false, dstLayout.width,
                 dstLayout.height, dstFormat, dstPlanes, dstStrides);
}
