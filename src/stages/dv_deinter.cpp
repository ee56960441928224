/*
 * Runs the deinterlacer as a pipeline stage that rewrites each sample's picture in its own buffer.
 * CheckInputType admits RGB24 and planar I420 or Y41B video. startStreaming records the subtype
 * and picture size and, for RGB24 only, sizes the two masks from the bitmap header's layout.
 * Transform uses that state for each sample: planar samples are cut into Y, U and V planes stored
 * back to back and go to DeinterlacePlanes, while RGB24 samples are described as padded bitmap
 * rows and go to DeinterlacePicture with the masks. A zero width or height left by startStreaming
 * lets every sample pass untouched.
 */
#include "stages/dv_deinter.h"

#include "pipelines/pictureconverter.h"
#include "pipelines/rawvideo.h"
#include "stages/deinter.h"

#include <new>

// The picture is repaired in the sample's own buffer.
Tdv_deinter::Tdv_deinter() : TBCTransInPlaceFilter(QString::fromUtf16(DisplayName), true) {}

TResult Tdv_deinter::CheckInputType(const TMediaType &type)
{
    if (type.majorType != media::Video)
        return TResult::TypeNotAccepted;
    const TBitmapInfoHeader bitmap = type.videoInfo().bitmap;
    if (type.subtype == media::Rgb24)
        return TResult::Ok;
    // I420 halves chroma both ways, so both sizes must be even: 720×576 gives 360×288 chroma
    // planes.
    if (type.subtype == media::I420 && bitmap.width > 0 && bitmap.width % 2 == 0 && bitmap.height > 0 && bitmap.height % 2 == 0)
        return TResult::Ok;
    if (type.subtype == media::Y41B && bitmap.width > 0 && bitmap.width % 4 == 0 && bitmap.height > 0)
        return TResult::Ok;
    return TResult::TypeNotAccepted;
}

void Tdv_deinter::startStreaming()
{
    const TMediaType &type = input(0)->mediaType();
    m_subtype = type.subtype;
    const TBitmapInfoHeader header = type.videoInfo().bitmap;
    if (m_subtype != media::Rgb24) {
        // Planar pictures are repaired a row at a time: no masks.
        m_width = header.width;
        // The sign of the header's height is dropped because the planes are addressed from their
        // top row either way.
        m_height = qAbs(header.height);
        return;
    }
    const TBgr24Layout layout = TBgr24Layout::fromBitmapHeader(header);
    // The size is zeroed first, so an invalid layout or a failed mask allocation leaves Transform
    // passing samples untouched.
    m_width = m_height = 0;
    if (!layout.isValid())
        return;
    const size_t pixels = size_t(layout.width) * size_t(layout.height);
    try {
        m_combMask.assign(pixels, 0);
        m_keptMask.assign(pixels, 0);
    } catch (const std::bad_alloc &) {
        m_combMask.clear();
        m_keptMask.clear();
        return;
    }
    m_width = layout.width;
    m_height = layout.height;
    m_topDown = layout.rows == TRowOrder::TopDown;
}

TResult Tdv_deinter::Transform(TMediaSample &sample)
{
    if (m_width <= 0 || m_height <= 0)
        return TResult::Ok;
    if (m_subtype != media::Rgb24) {
        if (sample.length() < RawPictureBytes(m_subtype, m_width, m_height))
            return TResult::Fail;
        const bool is420 = m_subtype == media::I420;
        // For Y41B at 720×480, each chroma plane is 180×480; for I420 at 720×576, it is 360×288.
        const int chromaWidth = m_width / (is420 ? 2 : 4), chromaHeight = is420 ? m_height / 2 : m_height;
        TYuvPlanes planes;
        planes.y = sample.writableBytes();
        planes.u = planes.y + qsizetype(m_width) * m_height;
        planes.v = planes.u + qsizetype(chromaWidth) * chromaHeight;
        planes.yStride = m_width;
        planes.cStride = chromaWidth;
        planes.width = m_width;
        planes.height = m_height;
        planes.chroma = is420 ? TYuvPlanes::Chroma420 : TYuvPlanes::Chroma411;
        return DeinterlacePlanes(planes) ? TResult::Ok : TResult::Fail;
    }
    // Bitmap rows are padded to 4 bytes: a width of 721 gives 2163 bytes, rounded up to 2164.
    const qint64 stride = (qint64(m_width) * 3 + 3) & ~qint64(3);
    if (sample.length() < stride * m_height)
        return TResult::Fail;
    // The measure of a row reads only that row and the even rows around it,
    // which are never rewritten, so the picture can be repaired where it lies.
    const TPictureRows picture = DibRows(sample.writableBytes(), m_width, m_height, m_topDown);
    // The masks have no padding, so their stride equals the width.
    const TMaskRows comb{m_combMask.data(), m_width, m_width, m_height};
    const TMaskRows kept{m_keptMask.data(), m_width, m_width, m_height};
    return DeinterlacePicture(picture, picture, comb, kept) ? TResult::Ok : TResult::Fail;
}
