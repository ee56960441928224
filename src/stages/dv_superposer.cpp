/*
 * Draws the two datecode text lines over the video pictures of a pipeline stage, for RGB24
 * pictures, planar I420 and Y41B pictures and whole DV frames. Setters change a shared settings
 * copy under m_settingsLock and bump a generation counter; the streaming thread takes a private
 * copy in refreshSettings at the start of each picture. Each sample goes Transform, inlayPicture,
 * feedCountdown (whether text shows now), composeLines (the text from the frame's datecode and
 * timecode), then renderLines once per change and one blend routine per picture kind. DV frames
 * get only the video segments the text covers decoded, drawn into and encoded again.
 * startStreaming must run before the first sample, since it fixes the picture kind, the sizes and
 * the buffers that m_pictureLock guards for the still-picture readers.
 */
#include "stages/dv_superposer.h"

#include "framework/settingscatalogue.h"

#include "stages/deinter.h"
#include "stages/deinter2.h"

#include "dv/dvcodes.h"
#include "pipelines/bt601.h"
#include "pipelines/dvsegments.h"
#include "pipelines/dvvideodecoder.h"
#include "pipelines/rawvideo.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>

namespace {

// Largest accepted width or height; it keeps Stride(width) * height, worked out in int in
// GetMediaType, below 2^31: 49152 * 16384 = 805,306,368.
constexpr int MaxPictureSide = 16384;
// Font sizes are clamped to plus or minus this; a negative size is a cell height rather than a
// character height.
constexpr int MaxFontSize = 500;

int Stride(int width)
{
    // Three bytes a pixel, each row padded up to a multiple of 4 bytes: width 721 gives 2163
    // bytes, rounded to 2164.
    return (width * 3 + 3) & ~3;
}

// Swaps each of three family names, compared without regard to case, for an installed family; any
// other name is returned unchanged.
QString InstalledFamily(const QString &name)
{
    if (name.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    if (name.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Mono");
    if (name.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    return name;
}

// Copies a picture into another of the same size and format without
// allocating; otherwise makes destination a copy.
void CopyPicture(const QImage &source, QImage &destination)
{
    // Same size, format and row length: the bytes are copied over the existing buffer, so the
    // destination keeps its allocation.
    if (destination.size() == source.size() && destination.format() == source.format()
        && destination.bytesPerLine() == source.bytesPerLine() && !source.isNull()) {
        std::memcpy(destination.bits(), source.constBits(), size_t(source.sizeInBytes()));
        return;
    }
    destination = source.copy();
}

// Round(n / d) with halves to even, for d > 0 and n >= 0.
qint64 DivideRoundEven(qint64 n, qint64 d)
{
    // Example: 7 / 2 gives q 3 and r2 2, which equals d with q odd, so 4; 5 / 2 gives q 2 with r2
    // equal to d but q even, so it stays 2.
    qint64 q = n / d;
    const qint64 r2 = (n % d) * 2;
    if (r2 > d || (r2 == d && (q & 1)))
        ++q;
    return q;
}

// The video segment of each 8 x 8 cell of luma pixels of a DV picture (a
// macroblock is two or four cells), made once per standard.
class TSegmentCells
{
public:
    static const TSegmentCells &of(TDvStandard s)
    {
        // Function-local statics: each map is built on first use, and the language makes that
        // first construction happen once even with several threads.
        static const TSegmentCells pal(TDvStandard::Pal), ntsc(TDvStandard::Ntsc);
        return s == TDvStandard::Pal ? pal : ntsc;
    }
    // Marks the segments of the cells that the rectangle (luma pixels) overlaps.
    void mark(int x, int y, int width, int height, std::vector<bool> &touched) const
    {
        // c0 and r0 are the first cells from the clamped start; c1 and r1 are end pixels
        // (exclusive) clamped to the picture. Example: x 10, width 1 gives c0 1, c1 11, so only
        // cell 1 is marked. A rectangle wholly left of or above the picture marks nothing.
        const int c0 = std::max(0, x) / 8, c1 = std::min(m_columns * 8, x + width);
        const int r0 = std::max(0, y) / 8, r1 = std::min(m_rows * 8, y + height);
        for (int r = r0; r * 8 < r1; ++r)
            for (int c = c0; c * 8 < c1; ++c)
                touched[size_t(m_cells[size_t(r * m_columns + c)])] = true;
    }

private:
    // Walks every macroblock of every segment and writes the segment number into each 8 x 8 cell
    // the macroblock covers; cells no macroblock covers stay 0.
    explicit TSegmentCells(TDvStandard s)
        : m_columns(dvseg::PictureWidth / 8),
          m_rows((s == TDvStandard::Pal ? dvseg::PictureHeight625 : dvseg::PictureHeight525) / 8),
          m_cells(size_t(m_columns * m_rows), 0)
    {
        for (int segment = 0; segment < dvseg::SegmentCount(s); ++segment)
            for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k) {
                const dvseg::TMacroblockRect mb = dvseg::Macroblock(s, segment, k);
                for (int r = mb.y / 8; r < (mb.y + mb.height) / 8; ++r)
                    for (int c = mb.x / 8; c < (mb.x + mb.width) / 8; ++c)
                        m_cells[size_t(r * m_columns + c)] = segment;
            }
    }
    int m_columns;
    int m_rows;
    std::vector<int> m_cells;
};

int DayOfMonth(TDateTime value)
{
    TDateTimeParts parts;
    // A datecode that does not decode counts as day 0.
    return DecodeDateTime(value, parts) ? parts.day : 0;
}

} // namespace

int IncrustLineHeight(int fontSize)
{
    // Points to pixels at 96 per 72, rounded to nearest by the added half divisor: size 10 gives
    // 996 / 72 = 13; a negative size uses its magnitude.
    const int points = std::abs(std::clamp(fontSize, -MaxFontSize, MaxFontSize));
    return (points * 96 + 36) / 72;
}

QFont IncrustQFont(const TIncrustFont &font)
{
    QFont f(InstalledFamily(font.name));
    f.setBold(font.bold);
    f.setItalic(font.italic);
    f.setUnderline(font.underline);
    const int height = std::max(1, IncrustLineHeight(font.size));
    // A positive size is the character height in pixels; a negative one is the whole cell height
    // and is reached by scaling below.
    if (font.size >= 0) {
        f.setPixelSize(height);
    } else {
        // A cell height: find the character height whose ascent plus descent make it.
        f.setPixelSize(100);
        // Measured at 100 pixels, then scaled: if ascent plus descent were 115 there and the
        // wanted height 16, the pixel size becomes lround(1600 / 115) = 14. A zero cell falls back
        // to the plain height.
        const QFontMetricsF metrics(f);
        const qreal cell = metrics.ascent() + metrics.descent();
        f.setPixelSize(std::max(1, cell > 0 ? int(std::lround(height * 100 / cell)) : height));
    }
    return f;
}

// An own store is made only when no store is given; m_textStore points at whichever one is in use
// for composeLines.
Tdv_Superposer::Tdv_Superposer(const TDatecodeTextSettingsStore *settings)
    : TBCTransformFilter(QString::fromUtf16(DisplayName)),
      m_ownTextStore(settings ? nullptr : std::make_unique<TDatecodeTextSettingsStore>()),
      m_textStore(settings ? settings : m_ownTextStore.get())
{
    // The program's two deinterlacers: the first for the pictures that go on,
    // the second (safe for several callers) for the still pictures.
    setDeinterlacers(
        [](const QImage &source, QImage &destination, QImage &combMask, QImage &keptMask) {
            DeinterlacePicture(source, destination, combMask, keptMask);
        },
        [](const QImage &source, QImage &destination) { DeinterlacePicture2(source, destination); });
}

Tdv_Superposer::~Tdv_Superposer() = default;

// --- Settings ---------------------------------------------------------------

template <typename F>
void Tdv_Superposer::changeSettings(F &&change)
{
    // The counter moves inside the lock and with release order, so refreshSettings, seeing a new
    // value with acquire, then copies a complete change.
    std::lock_guard guard(m_settingsLock);
    change(m_shared);
    m_sharedGeneration.fetch_add(1, std::memory_order_release);
}

void Tdv_Superposer::SetIncrustFont(const TIncrustFont &font)
{
    changeSettings([&](TSettings &s) {
        s.font = font;
        // The requested sign decides autoFontSize; prepareStream later replaces a negative size
        // with one worked out from the picture width.
        s.font.size = std::clamp(font.size, -MaxFontSize, MaxFontSize);
        s.autoFontSize = font.size < 0;
    });
}

void Tdv_Superposer::SetAlign(int align)
{
    // Values outside AlignLeft to AlignSubtitle are ignored.
    if (align >= AlignLeft && align <= AlignSubtitle)
        changeSettings([&](TSettings &s) { s.align = align; });
}

void Tdv_Superposer::SetDuration(int seconds)
{
    // A negative duration counts as 0, which gives 0 display frames and a countdown of -1, so only
    // the permanent mode then shows text.
    m_displaySeconds.store(std::max(0, seconds), std::memory_order_relaxed);
    updateDisplayFrames();
    // Restarts the countdown so the new duration applies from the next picture.
    m_countdown.store(displayFrames() - 1, std::memory_order_relaxed);
}

void Tdv_Superposer::updateDisplayFrames()
{
    const int seconds = m_displaySeconds.load(std::memory_order_relaxed);
    const qint64 duration = frameDuration();
    // A negative second count (none set yet) or an unknown frame time leaves the frame count as it
    // was; startStreaming calls this again once the frame time is known.
    if (seconds < 0 || duration <= 0)
        return;
    // Seconds in 100 ns units over the frame time: 5 s at 400000 per frame gives 125 frames; at
    // 333667 per frame, 149.85 rounds to 150. The result is capped at 2^30 to fit an int.
    const qint64 frames = DivideRoundEven(qint64(seconds) * 10000000, duration);
    m_displayFrames.store(int(std::min<qint64>(frames, 1 << 30)), std::memory_order_relaxed);
}

void Tdv_Superposer::SetWhen(int when)
{
    if (when < Permanently || when > EachNewDay)
        return;
    changeSettings([&](TSettings &s) { s.when = when; });
    // A new mode restarts the countdown; in mode Once this is what shows the text again.
    m_countdown.store(displayFrames() - 1, std::memory_order_relaxed);
}

void Tdv_Superposer::SetX(int thousandths)
{
    changeSettings([&](TSettings &s) {
        s.x = std::clamp(thousandths, 0, 1000);
        // Subtitle alignment centres each line on the whole width and ignores x, so giving an x
        // switches it to centred at that x.
        if (s.align == AlignSubtitle)
            s.align = AlignCentre;
    });
}

void Tdv_Superposer::SetY(int thousandths)
{
    changeSettings([&](TSettings &s) { s.y = std::clamp(thousandths, 0, 1000); });
}

void Tdv_Superposer::SetVisible(bool visible)
{
    changeSettings([&](TSettings &s) { s.visible = visible; });
}

void Tdv_Superposer::SetBorderSize(int pixels)
{
    if (pixels >= 0 && pixels <= MaxBorderSize)
        changeSettings([&](TSettings &s) { s.borderSize = pixels; });
}

void Tdv_Superposer::SetBorderColor(const QColor &color)
{
    changeSettings([&](TSettings &s) { s.borderColor = color; });
}

void Tdv_Superposer::SetDeinterlace(bool on)
{
    changeSettings([&](TSettings &s) { s.deinterlace = on; });
}

// Each getter returns the last value set, which the streaming thread may not have taken up yet.
#define TARVEX_SETTING_GETTER(type, getter, field)  \
    type Tdv_Superposer::getter() const             \
    {                                               \
        std::lock_guard guard(m_settingsLock);      \
        return m_shared.field;                      \
    }
TARVEX_SETTING_GETTER(TIncrustFont, incrustFont, font)
TARVEX_SETTING_GETTER(bool, autoFontSize, autoFontSize)
TARVEX_SETTING_GETTER(int, align, align)
TARVEX_SETTING_GETTER(int, when, when)
TARVEX_SETTING_GETTER(int, x, x)
TARVEX_SETTING_GETTER(int, y, y)
TARVEX_SETTING_GETTER(bool, visible, visible)
TARVEX_SETTING_GETTER(int, borderSize, borderSize)
TARVEX_SETTING_GETTER(bool, deinterlace, deinterlace)
#undef TARVEX_SETTING_GETTER

void Tdv_Superposer::setDeinterlacers(TDeinterlacer first, TStillDeinterlacer second)
{
    // Under the picture lock because inlayPicture and GetDeinterlacedPicture call these functions
    // while holding it.
    std::lock_guard guard(m_pictureLock);
    m_deinterlacer = std::move(first);
    m_stillDeinterlacer = std::move(second);
}

QString Tdv_Superposer::line1() const
{
    std::lock_guard guard(m_linesLock);
    // The lines last composed on the streaming thread, copied out under their own lock.
    return m_shownLine1;
}

QString Tdv_Superposer::line2() const
{
    std::lock_guard guard(m_linesLock);
    return m_shownLine2;
}

void Tdv_Superposer::refreshSettings()
{
    // Unchanged generation: no lock taken, so the usual picture costs one atomic load here.
    if (m_sharedGeneration.load(std::memory_order_acquire) == m_seenGeneration)
        return;
    {
        std::lock_guard guard(m_settingsLock);
        m_settings = m_shared;
        m_seenGeneration = m_sharedGeneration.load(std::memory_order_relaxed);
    }
    // The font objects and metrics are rebuilt outside the lock, from the private copy, only when
    // the settings changed.
    m_qfont = IncrustQFont(m_settings.font);
    m_lineHeight = IncrustLineHeight(m_settings.font.size);
    m_ascent = QFontMetrics(m_qfont).ascent();
}

// --- Streaming --------------------------------------------------------------

TResult Tdv_Superposer::CheckInputType(const TMediaType &type)
{
    // Only video with a VideoInfo format block long enough to read the bitmap header is accepted.
    if (type.majorType != media::Video || type.formatKind != media::TFormatKind::VideoInfo
        || type.format.size() < TVideoInfoHeader::kSize)
        return TResult::TypeNotAccepted;
    const TBitmapInfoHeader bitmap = type.videoInfo().bitmap;
    if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > MaxPictureSide || bitmap.height > MaxPictureSide)
        return TResult::TypeNotAccepted;
    if (type.subtype == media::Rgb24)
        return bitmap.bitCount == 24 ? TResult::Ok : TResult::TypeNotAccepted;
    // Planar pictures and DV frames have no RGB picture to keep or deinterlace.
    if (IsDvInfoCodec(type.subtype))
        return bitmap.width == dvseg::PictureWidth
                       && (bitmap.height == dvseg::PictureHeight625 || bitmap.height == dvseg::PictureHeight525)
                       && !m_keepPicture.load(std::memory_order_relaxed) && !deinterlace()
                   ? TResult::Ok
                   : TResult::TypeNotAccepted;
    // I420 needs even sides for its 2 x 2 chroma; Y41B needs a width divisible by 4 for its 4 x 1
    // chroma.
    const bool planar = (type.subtype == media::I420 && bitmap.width % 2 == 0 && bitmap.height % 2 == 0)
                        || (type.subtype == media::Y41B && bitmap.width % 4 == 0);
    return planar && !m_keepPicture.load(std::memory_order_relaxed) && !deinterlace() ? TResult::Ok
                                                                                    : TResult::TypeNotAccepted;
}

TMediaType Tdv_Superposer::GetMediaType(const TMediaType &inputType) const
{
    TMediaType type = inputType;
    // DV frames pass with their type unchanged; other kinds get a sample size worked out from the
    // picture.
    if (IsDvInfoCodec(inputType.subtype))
        return type;
    const TBitmapInfoHeader bitmap = inputType.videoInfo().bitmap;
    // RGB24 720 x 576 gives 2160 * 576 = 1,244,160 bytes.
    type.sampleSize = inputType.subtype == media::Rgb24
                          ? quint32(Stride(bitmap.width) * bitmap.height)
                          : quint32(RawPictureBytes(inputType.subtype, bitmap.width, bitmap.height));
    return type;
}

bool Tdv_Superposer::TransformsInPlace(const TMediaType &type) const
{
    // Planar pictures and DV frames are drawn into in place; RGB24 goes through a separate output
    // sample.
    return type.subtype == media::I420 || type.subtype == media::Y41B || IsDvInfoCodec(type.subtype);
}

std::atomic<bool> &Tdv_Superposer::stillPictureFlag()
{
    // Shared by all instances and starting true. False asks the next RGB picture to refresh m_last
    // as a still; stillPicture sets it back to true once done.
    static std::atomic<bool> flag{true};
    return flag;
}

void Tdv_Superposer::startStreaming()
{
    const TMediaType &type = input(0)->mediaType();
    const TVideoInfoHeader info = type.videoInfo();
    m_dvFrames = IsDvInfoCodec(type.subtype);
    // 0 marks the RGB path; inlayPicture tests m_planar to choose between paths.
    m_planar = TransformsInPlace(type) ? type.subtype : 0;
    if (m_dvFrames) {
        // The touched segments are decoded into a picture of the frame's own layout.
        m_dvStandard = info.bitmap.height == dvseg::PictureHeight525 ? TDvStandard::Ntsc : TDvStandard::Pal;
        // The layout the segments decode into: 4:2:0 for PAL and 4:1:1 for NTSC, so blendPlanar
        // handles DV pictures as it does planar ones.
        m_planar = m_dvStandard == TDvStandard::Pal ? media::I420 : media::Y41B;
        m_dvPicture.assign(size_t(RawPictureBytes(m_planar, info.bitmap.width, info.bitmap.height)), 0);
        m_lastGoodFrame.clear();
        m_leftAsTheyWere = 0;
        m_dvSamples = 0;
        m_dvFramesSeen = 0;
        // Clearing the key forces the covered segments to be found again, since a list from
        // another standard or run must not be reused.
        m_dvSegmentsKey = {}; // the segments of this stream's standard
    }
    prepareStream(info.bitmap.width, info.bitmap.height, info.avgTimePerFrame);
}

void Tdv_Superposer::prepareStream(int width, int height, qint64 frameDuration)
{
    // A negative frame time is stored as 0, unknown, which updateDisplayFrames skips.
    m_frameDuration.store(std::max<qint64>(0, frameDuration), std::memory_order_relaxed);
    updateDisplayFrames();
    const bool valid = width > 0 && height > 0 && width <= MaxPictureSide && height <= MaxPictureSide;
    {
        std::lock_guard guard(m_pictureLock);
        m_width = valid ? width : 0;
        m_height = valid ? height : 0;
        m_stride = Stride(m_width);
        // An invalid size drops all pictures, so inlayPicture fails every sample; buffers are
        // reallocated only when the size changes.
        if (!valid) {
            m_work = m_last = m_combMask = m_keptMask = QImage();
        } else if (m_work.width() != width || m_work.height() != height) {
            m_work = QImage(width, height, QImage::Format_BGR888);
            m_work.fill(Qt::black);
            // The still starts as a black picture of the stream's size.
            m_last = m_work.copy();
            m_combMask = QImage(width, height, QImage::Format_Grayscale8);
            m_keptMask = QImage(width, height, QImage::Format_Grayscale8);
        }
    }
    if (valid)
        changeSettings([&](TSettings &s) {
            if (s.autoFontSize)
                s.font.size = -((width * 21) / 720);
        });
    // Each run restarts the countdown and numbers its pictures from 0.
    m_countdown.store(displayFrames() - 1, std::memory_order_relaxed);
    m_pictureCounter = 0;
}

void Tdv_Superposer::endOfStream(int input)
{
    {
        std::lock_guard guard(m_pictureLock);
        // Whole-stream errors for DV: no sample was a whole frame, or every frame that passed was
        // left without text.
        if (m_dvFrames && m_dvSamples > 0 && m_dvFramesSeen == 0)
            reportError(TError(m_dvSamples == 1 ? QStringLiteral("its only frame is not a whole DV frame")
                                                : QStringLiteral("none of its %1 frames is a whole DV frame").arg(m_dvSamples)));
        else if (m_dvFrames && m_dvFramesSeen > 0 && m_leftAsTheyWere.load() == m_dvFramesSeen)
            reportError(TError(m_dvFramesSeen == 1 ? QStringLiteral("its only frame cannot be inlaid")
                                                   : QStringLiteral("none of its %1 frames can be inlaid").arg(m_dvFramesSeen)));
    }
    // Forwarded after the checks so the error comes before the end of the stream is passed on.
    TBCTransformFilter::endOfStream(input);
}

TResult Tdv_Superposer::Transform(const TMediaSample &in, TMediaSample &out)
{
    out.copyPropertiesFrom(in);
    // A sample without a start time gets the picture counter as its start and the next count as
    // its stop.
    if (in.mediaStart < 0) {
        out.mediaStart = m_pictureCounter;
        out.mediaStop = m_pictureCounter + 1;
    }
    return inlayPicture(in, out);
}

TResult Tdv_Superposer::inlayPicture(const TMediaSample &in, TMediaSample &out)
{
    // Done before taking the picture lock, which refreshSettings never needs.
    refreshSettings();
    TResult result = TResult::Ok;
    std::lock_guard guard(m_pictureLock);
    if (m_dvFrames) {
        const qint64 frameBytes = m_dvStandard == TDvStandard::Pal ? dif::FrameSize625 : dif::FrameSize525;
        ++m_pictureCounter;
        ++m_dvSamples;
        // A sample that is not a frame of the stream at all: the last good
        // frame stands in for it (dropped when there is none yet).
        const QByteArray source = in.length() == frameBytes ? in.data : m_lastGoodFrame; // shared, not copied
        if (source.size() != frameBytes)
            return TResult::Fail;
        out.data = source;
        // Counted here, after the length test, so endOfStream can tell streams with no whole frame
        // apart from streams whose frames all passed untouched.
        ++m_dvFramesSeen;
        const TFrameInfo frame = in.frameData ? in.frameData->info : TFrameInfo{};
        // feedCountdown runs first in the expression, so the countdown advances on every frame,
        // visible or not.
        const bool draw = feedCountdown(frame) && m_settings.visible;
        // A frame that cannot be parsed, and the PAL frames of DVCPRO cameras
        // (the header's APT field not 0), sampled 4:1:1 in segments that are
        // not the camcorders' 4:2:0 ones, go on as they came.
        const auto *bytes = reinterpret_cast<const quint8 *>(source.constData());
        if (!IsDvFrame(bytes, frameBytes) || (m_dvStandard == TDvStandard::Pal && (bytes[4] & 0x07) != 0)) {
            ++m_leftAsTheyWere;
            return TResult::Ok;
        }
        if (draw) {
            composeLines(frame);
            // A copy sharing the data: writing through data() detaches it, so source and the input
            // sample stay unchanged.
            QByteArray drawn = source;
            // If drawing fails the output keeps the unchanged source set above.
            if (!drawTextDv(reinterpret_cast<quint8 *>(drawn.data()))) {
                ++m_leftAsTheyWere;
                return TResult::Ok;
            }
            out.data = drawn;
        }
        // The clean source is kept, never the drawn copy, so a frame standing in for a broken one
        // gets the text of its own turn.
        m_lastGoodFrame = source;
        return TResult::Ok;
    }
    // Planar sizes come from the raw picture layout; RGB uses padded rows.
    const qint64 pictureBytes = m_planar ? RawPictureBytes(m_planar, m_width, m_height) : qint64(m_stride) * m_height;
    if (m_width <= 0 || m_work.isNull() || in.length() < pictureBytes) {
        result = TResult::Fail;
    } else {
        const TFrameInfo frame = in.frameData ? in.frameData->info : TFrameInfo{};
        // Fed whether or not the text is visible, so hiding the text does not stop the countdown.
        const bool shows = feedCountdown(frame);
        const bool draw = m_settings.visible && shows;
        if (draw)
            composeLines(frame);

        if (m_planar) {
            // A planar picture gets the lines where it is (in is out).
            if (out.length() < pictureBytes)
                result = TResult::Fail;
            else if (draw)
                drawTextPlanar(out.writableBytes());
            // Planar pictures return without finishPicture, so they never refresh the still.
            ++m_pictureCounter;
            return result;
        }

        // Nothing asks for the work picture (not kept, no deinterlacing, no
        // still picture wanted): the lines go straight into the output picture.
        if (!m_keepPicture.load(std::memory_order_relaxed) && !m_settings.deinterlace
            && stillPictureFlag().load(std::memory_order_acquire)) {
            if (out.length() < pictureBytes)
                return finishPicture(TResult::Fail);
            quint8 *target = out.writableBytes();
            std::memcpy(target, in.bytes(), size_t(pictureBytes));
            if (draw)
                drawText(target + qint64(m_height - 1) * m_stride, -qsizetype(m_stride));
            return finishPicture(TResult::Ok);
        }

        // The sample holds the rows bottom-up; the work picture top-down.
        const quint8 *source = in.bytes();
        // Row 0 of the work picture takes the sample's last row.
        for (int row = 0; row < m_height; ++row)
            std::memcpy(m_work.scanLine(row), source + qint64(m_height - 1 - row) * m_stride, size_t(m_stride));
        if (draw)
            drawText(m_work.scanLine(0), m_work.bytesPerLine());

        const QImage *picture = &m_work;
        if (m_settings.deinterlace) {
            if (m_deinterlacer)
                m_deinterlacer(m_work, m_last, m_combMask, m_keptMask);
            // m_last takes the deinterlaced picture; when there is no deinterlacer, or its output
            // differs in size or format, a plain copy of the work picture is used, so m_last
            // always holds the picture to send and is the still too.
            if (m_last.size() != m_work.size() || m_last.format() != m_work.format())
                m_last = m_work.copy();
            else if (!m_deinterlacer)
                CopyPicture(m_work, m_last);
            picture = &m_last;
        }
        if (out.length() < pictureBytes) {
            result = TResult::Fail;
        } else {
            quint8 *target = out.writableBytes();
            // The picture goes back bottom-up, the reverse of the copy in.
            for (int row = 0; row < m_height; ++row)
                std::memcpy(target + qint64(m_height - 1 - row) * m_stride, picture->constScanLine(row),
                            size_t(m_stride));
        }
    }
    return finishPicture(result);
}

TResult Tdv_Superposer::finishPicture(TResult result)
{
    // Refreshes the still if one was asked for, then counts the picture.
    stillPicture();
    ++m_pictureCounter;
    return result;
}

void Tdv_Superposer::stillPicture()
{
    std::atomic<bool> &flag = stillPictureFlag();
    if (flag.load(std::memory_order_acquire))
        return;
    // When deinterlacing is on, m_last already holds this picture deinterlaced and is left as it
    // is.
    if (!m_settings.deinterlace && !m_work.isNull()) {
        if (m_stillDeinterlacer)
            m_stillDeinterlacer(m_work, m_last);
        if (!m_stillDeinterlacer || m_last.size() != m_work.size() || m_last.format() != m_work.format())
            CopyPicture(m_work, m_last);
    }
    flag.store(true, std::memory_order_release);
}

bool Tdv_Superposer::feedCountdown(const TFrameInfo &frame)
{
    // A countdown of 0 or below does not fall further; -1 from a zero duration stays -1.
    int countdown = m_countdown.load(std::memory_order_relaxed);
    if (countdown > 0)
        --countdown;
    const TDateTime datecode = frame.datecodePresent ? frame.datecode : 0;
    if (frame.datecodePresent) {
        // Datecodes have whole seconds: compare them in seconds.
        const double seconds = (datecode - m_previousDatecode) * 86400.0;
        const qint64 step = std::isfinite(seconds) ? std::llround(std::clamp(seconds, -1e15, 1e15)) : 0;
        // A scene is a jump of more than 2 s or any step backwards: 10:00:00 then 10:00:05 sets
        // the countdown, so the text shows on that frame and the next displayFrames() - 1 frames.
        if (m_settings.when == EachNewScene && (step > 2 || step < 0))
            countdown = displayFrames();
        else if (m_settings.when == EachNewDay
                 && (DayOfMonth(datecode) != DayOfMonth(m_previousDatecode) || std::llabs(step) > 86400))
            countdown = displayFrames();
    }
    // A frame without datecode stores 0, so the next dated frame is compared with 0.
    m_previousDatecode = datecode;
    m_countdown.store(countdown, std::memory_order_relaxed);
    // Once has no trigger here: it shows only until the countdown set at the last restart runs
    // out.
    return m_settings.when == Permanently || countdown > 0;
}

void Tdv_Superposer::composeLines(const TFrameInfo &frame)
{
    // The key carries the store's generation, so new templates or formats recompose the lines even
    // for the same datecode and timecode.
    m_textStore->refresh(m_text, m_textGeneration);
    TTextKey key;
    key.generation = m_textGeneration;
    key.datecodePresent = frame.datecodePresent;
    key.datecode = frame.datecodePresent ? frame.datecode : 0;
    key.timecodePresent = frame.timecodePresent;
    key.timecode = frame.timecodePresent ? frame.timecode : TTimecodeFields{};
    // Same key as last time: the lines already composed are kept, and the lock below is not taken.
    if (m_composed && key == m_textKey)
        return;
    m_d1.clear();
    m_d2.clear();
    m_t.clear();
    if (key.datecodePresent) {
        // The display shift is added before both formats, so both date fields move together.
        const TDateTime shown = key.datecode + m_text.displayShift;
        m_d1 = FormatDateTime(m_text.format1, shown);
        m_d2 = FormatDateTime(m_text.format2, shown);
    }
    if (key.timecodePresent)
        m_t = TimecodeInlayText(key.timecode);
    ComposeDatecodeLine(m_text.template1, m_d1, m_d2, m_t, m_line1);
    ComposeDatecodeLine(m_text.template2, m_d1, m_d2, m_t, m_line2);
    m_textKey = key;
    m_composed = true;
    // Published under the lines lock for line1() and line2() on other threads.
    std::lock_guard guard(m_linesLock);
    m_shownLine1 = m_line1;
    m_shownLine2 = m_line2;
}

// --- Drawing ----------------------------------------------------------------

void Tdv_Superposer::renderLine(const QString &text, TLineImage &line)
{
    // The YUV arrays are cleared so drawTextPlanar and drawTextDv convert the new image again.
    line.advance = line.width = line.height = 0;
    line.y.clear();
    line.u.clear();
    line.v.clear();
    line.alpha.clear();
    if (text.isEmpty())
        return;
    const QFontMetrics metrics(m_qfont);
    line.advance = metrics.horizontalAdvance(text);
    line.width = line.advance + 2 * m_margin;
    line.height = metrics.height() + 2 * m_margin;
    // The image only grows; width and height record the part in use, and the fill clears all of
    // it.
    if (line.image.width() < line.width || line.image.height() < line.height)
        line.image = QImage(std::max(line.width, line.image.width()), std::max(line.height, line.image.height()),
                            QImage::Format_ARGB32_Premultiplied);
    line.image.fill(Qt::transparent);
    QPainter painter(&line.image);
    painter.setFont(m_qfont);
    const int x = m_margin;
    const int baseline = m_margin + m_ascent;
    const int b = m_settings.borderSize;
    // The outline is the text drawn at every offset in a square of side 2b + 1 (25 draws for b 2),
    // with the text itself painted last on top.
    if (b > 0) {
        painter.setPen(m_settings.borderColor);
        for (int dy = -b; dy <= b; ++dy)
            for (int dx = -b; dx <= b; ++dx)
                painter.drawText(x + dx, baseline + dy, text);
    }
    painter.setPen(m_settings.font.color);
    painter.drawText(x, baseline, text);
}

void Tdv_Superposer::renderLines()
{
    // Nothing to redraw when the settings generation and both lines match the last render.
    if (m_rendered && m_renderedGeneration == m_seenGeneration && m_renderedLine1 == m_line1
        && m_renderedLine2 == m_line2)
        return;
    // Room for the outline and for glyphs that reach out of their advance (italics).
    m_margin = m_settings.borderSize + m_qfont.pixelSize() / 3 + 2;
    renderLine(m_line1, m_image1);
    renderLine(m_line2, m_image2);
    m_renderedLine1 = m_line1;
    m_renderedLine2 = m_line2;
    m_renderedGeneration = m_seenGeneration;
    m_rendered = true;
    // The DV segment cache keys on this count to know the images changed.
    ++m_renderCount;
}

bool Tdv_Superposer::placeLines(int &x1, int &y1, int &x2, int &y2)
{
    const int align = m_settings.align;
    if (align < AlignLeft || align > AlignSubtitle)
        return false;
    renderLines();
    // Anchor point from thousandths of the picture size; 64-bit products avoid overflow.
    const int bx = int(qint64(m_width) * m_settings.x / 1000);
    const int by = int(qint64(m_height) * m_settings.y / 1000);
    const int w1 = m_image1.advance;
    const int w2 = m_image2.advance;
    const int h = m_lineHeight;
    // Left puts both lines where a centred second line would start; right ends the first line
    // where the centred second line ends; subtitle centres each line on the whole width, ignoring
    // x.
    switch (align) {
    case AlignLeft:
        x1 = x2 = bx - w2 / 2;
        break;
    case AlignCentre:
        x1 = bx - w1 / 2;
        x2 = bx - w2 / 2;
        break;
    case AlignRight:
        x1 = bx + w2 / 2 - w1;
        x2 = bx - w2 / 2;
        break;
    default:
        x1 = (m_width - w1) / 2;
        x2 = (m_width - w2) / 2;
        break;
    }
    // The anchor is the bottom of the second line: height 576, y 900 and line height 28 give by
    // 518, y1 462, y2 490.
    y1 = by - 2 * h;
    y2 = by - h;
    // A line that would cross an edge of the picture, its outline included,
    // is moved inside it; one that fits stays where the alignment put it.
    const int b = m_settings.borderSize;
    const auto inside = [&](int &x, int &y, int w) {
        if (w <= 0)
            return;
        // A line wider than the picture starts at b; an empty line (width 0) is not moved.
        x = std::clamp(x, b, std::max(b, m_width - w - b));
        y = std::clamp(y, b, std::max(b, m_height - h - b));
    };
    inside(x1, y1, w1);
    inside(x2, y2, w2);
    return true;
}

void Tdv_Superposer::drawText(quint8 *top, qsizetype stride)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Unknown alignment: nothing is drawn.
    if (!placeLines(x1, y1, x2, y2))
        return;
    blend(m_image1, x1, y1, top, stride);
    blend(m_image2, x2, y2, top, stride);
}

void Tdv_Superposer::drawTextPlanar(quint8 *planes)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!placeLines(x1, y1, x2, y2))
        return;
    // Conversion is lazy: only after renderLine cleared the arrays.
    for (TLineImage *line : {&m_image1, &m_image2})
        if (line->width > 0 && line->y.empty())
            lineToYuv(*line);
    blendPlanar(m_image1, x1, y1, planes);
    blendPlanar(m_image2, x2, y2, planes);
}

bool Tdv_Superposer::drawTextDv(quint8 *frame)
{
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    // Nothing to draw counts as drawn, so the frame is not counted as left untouched.
    if (!placeLines(x1, y1, x2, y2))
        return true;
    for (TLineImage *line : {&m_image1, &m_image2})
        if (line->width > 0 && line->y.empty())
            lineToYuv(*line);
    // The segments with a macroblock that a pixel of the text (its outline
    // included) falls in; found again only when the lines or their places change.
    const std::array<qint64, 5> key{qint64(m_renderCount), x1, y1, x2, y2};
    if (key != m_dvSegmentsKey) {
        std::vector<bool> touched(size_t(dvseg::SegmentCount(m_dvStandard)), false);
        const TSegmentCells &cells = TSegmentCells::of(m_dvStandard);
        for (const auto &[line, x, y] : {std::tuple{&m_image1, x1, y1}, std::tuple{&m_image2, x2, y2}}) {
            // The alpha array exists because lineToYuv ran above; pixel (c, r) of a line image
            // sits at (x - margin + c, y - margin + r) of the picture.
            for (int r = 0; r < line->height; ++r)
                for (int c = 0; c < line->width; ++c)
                    if (line->alpha[size_t(r) * size_t(line->width) + size_t(c)] > 0.0f)
                        cells.mark(x - m_margin + c, y - m_margin + r, 1, 1, touched);
        }
        m_dvSegments.clear();
        for (int segment = 0; segment < int(touched.size()); ++segment)
            if (touched[size_t(segment)])
                m_dvSegments.push_back(segment);
        m_dvSegmentsKey = key;
    }
    const std::vector<int> &segments = m_dvSegments;

    // Each segment on its own: its macroblocks decoded, the lines drawn into
    // them, encoded again; segments share no pixel and no byte, so the two
    // threads take them as they come.
    const bool pal = m_dvStandard == TDvStandard::Pal;
    // PAL chroma planes are half width and half height; NTSC chroma planes are quarter width and
    // full height.
    const int chromaWidth = m_width / (pal ? 2 : 4), chromaHeight = pal ? m_height / 2 : m_height;
    quint8 *luma = m_dvPicture.data();
    // m_dvPicture holds Y, then U, then V, one after another.
    const dvseg::TPlanes planes{luma, luma + qsizetype(m_width) * m_height,
                                luma + qsizetype(m_width) * m_height + qsizetype(chromaWidth) * chromaHeight, m_width,
                                chromaWidth};
    const dvseg::TConstPlanes drawn{planes.y, planes.u, planes.v, planes.yStride, planes.cStride};
    // Every covered segment is decoded first: a frame with one that does not
    // decode cleanly is left as it is.
    std::vector<char> clean(segments.size(), 0);
    // Nothing is written into the frame in this pass, so a failure leaves it as it was.
    m_segmentThreads.run(int(segments.size()), [&](int i) {
        clean[size_t(i)] = dvseg::DecodeSegment(frame, m_dvStandard, segments[size_t(i)], planes) ? 1 : 0;
    });
    // The caller keeps the undrawn frame and counts it as left untouched.
    if (std::find(clean.begin(), clean.end(), 0) != clean.end())
        return false;
    m_segmentThreads.run(int(segments.size()), [&](int i) {
        const int segment = segments[size_t(i)];
        for (int k = 0; k < dvseg::MacroblocksPerSegment; ++k) {
            const dvseg::TMacroblockRect mb = dvseg::Macroblock(m_dvStandard, segment, k);
            const QRect clip(mb.x, mb.y, mb.width, mb.height);
            // Clipped to the macroblock so each task writes only pixels of its own segment.
            blendPlanar(m_image1, x1, y1, luma, clip);
            blendPlanar(m_image2, x2, y2, luma, clip);
        }
        // Encodes the segment back into the frame's bytes in place.
        dvseg::EncodeSegment(drawn, m_dvStandard, segment, frame);
    });
    return true;
}

void Tdv_Superposer::lineToYuv(TLineImage &line)
{
    // The colour matrix of the DV pictures applied to premultiplied colours:
    // the offsets scale with alpha (black of alpha a is 16 * a in Y).
    const size_t n = size_t(line.width) * size_t(line.height);
    // Offsets are scaled by alpha because the RGB values are premultiplied: a fully transparent
    // pixel becomes 0 in all four arrays, adding nothing when blended.
    line.y.assign(n, 0.0f);
    line.u.assign(n, 0.0f);
    line.v.assign(n, 0.0f);
    line.alpha.assign(n, 0.0f);
    for (int r = 0; r < line.height; ++r) {
        const QRgb *src = reinterpret_cast<const QRgb *>(line.image.constScanLine(r));
        for (int c = 0; c < line.width; ++c) {
            const QRgb p = src[c];
            const float a = float(qAlpha(p)) / 255.0f;
            const int red = qRed(p), green = qGreen(p), blue = qBlue(p);
            const size_t i = size_t(r) * size_t(line.width) + size_t(c);
            line.y[i] = float(bt601::LumaSum(blue, green, red)) / 256.0f + 16.0f * a;
            line.u[i] = float(bt601::ChromaUSum(blue, green, red)) / 256.0f + 128.0f * a;
            line.v[i] = float(bt601::ChromaVSum(blue, green, red)) / 256.0f + 128.0f * a;
            line.alpha[i] = a;
        }
    }
}

// Blends a rendered line whose text starts at (x, y) into a planar picture,
// clipped to the picture. A chroma sample takes the mean of the pixels it
// covers (2 x 2 for I420, 4 x 1 for Y41B), the line's empty pixels included.
void Tdv_Superposer::blendPlanar(const TLineImage &line, int x, int y, quint8 *planes, const QRect &clip)
{
    if (line.width <= 0 || line.y.empty())
        return;
    // Top-left of the line image in the picture; the text itself starts a margin inside it.
    const int left = x - m_margin, top = y - m_margin;
    // A null clip means the whole picture; any other clip is cut down to the picture.
    const QRect area = clip.isNull() ? QRect(0, 0, m_width, m_height) : clip & QRect(0, 0, m_width, m_height);
    const int c0 = std::max(area.left(), left), c1 = std::min(area.right() + 1, left + line.width);
    const int r0 = std::max(area.top(), top), r1 = std::min(area.bottom() + 1, top + line.height);
    if (c0 >= c1 || r0 >= r1)
        return;
    // Rounds to nearest and clamps into a byte.
    const auto store = [](float value) { return quint8(std::clamp(std::lround(value), 0L, 255L)); };
    const auto at = [&](int px, int py) -> qsizetype {
        // Index in the line's arrays of picture pixel (px, py), -1 outside the line.
        const int c = px - left, r = py - top;
        return c < 0 || r < 0 || c >= line.width || r >= line.height ? -1 : qsizetype(r) * line.width + c;
    };
    for (int py = r0; py < r1; ++py) {
        quint8 *luma = planes + qsizetype(py) * m_width;
        for (int px = c0; px < c1; ++px) {
            const qsizetype i = at(px, py);
            // Premultiplied blending: the line's value plus the old value weighted by 1 - alpha;
            // pixels with no alpha keep their byte.
            if (line.alpha[size_t(i)] > 0.0f)
                luma[px] = store(line.y[size_t(i)] + luma[px] * (1.0f - line.alpha[size_t(i)]));
        }
    }
    const bool i420 = m_planar == media::I420;
    const int sx = i420 ? 2 : 4, sy = i420 ? 2 : 1;
    // For DV m_planar was set per standard, so this follows the frame's own layout.
    const int chromaWidth = m_width / sx, chromaHeight = m_height / sy;
    quint8 *uPlane = planes + qsizetype(m_width) * m_height;
    quint8 *vPlane = uPlane + qsizetype(chromaWidth) * chromaHeight;
    const float count = float(sx * sy);
    // Chroma samples covering the clipped rows and columns: I420 rows 5 to 9 give chroma rows 2 to
    // 4.
    for (int cy = r0 / sy; cy <= (r1 - 1) / sy && cy < chromaHeight; ++cy) {
        for (int cx = c0 / sx; cx <= (c1 - 1) / sx && cx < chromaWidth; ++cx) {
            float u = 0.0f, v = 0.0f, a = 0.0f;
            for (int dy = 0; dy < sy; ++dy)
                for (int dx = 0; dx < sx; ++dx) {
                    const qsizetype i = at(cx * sx + dx, cy * sy + dy);
                    if (i < 0)
                        continue;
                    u += line.u[size_t(i)];
                    v += line.v[size_t(i)];
                    a += line.alpha[size_t(i)];
                }
            if (a <= 0.0f)
                continue;
            const qsizetype k = qsizetype(cy) * chromaWidth + cx;
            // Dividing by the full count makes pixels outside the line count as transparent: two
            // opaque pixels of four give keep 0.5.
            const float keep = 1.0f - a / count;
            uPlane[k] = store(u / count + uPlane[k] * keep);
            vPlane[k] = store(v / count + vPlane[k] * keep);
        }
    }
}

// Blends a rendered line whose text starts at (x, y) of the work picture, clipped to the picture.
void Tdv_Superposer::blend(const TLineImage &line, int x, int y, quint8 *top, qsizetype stride)
{
    if (line.width <= 0)
        return;
    const int left = x - m_margin, row0 = y - m_margin;
    // Columns and rows clipped so that only picture pixels are written.
    const int c0 = std::max(0, -left), c1 = std::min(line.width, m_width - left);
    const int r0 = std::max(0, -row0), r1 = std::min(line.height, m_height - row0);
    for (int r = r0; r < r1; ++r) {
        const QRgb *src = reinterpret_cast<const QRgb *>(line.image.constScanLine(r));
        quint8 *dst = top + qsizetype(row0 + r) * stride + qint64(left) * 3;
        for (int c = c0; c < c1; ++c) {
            const QRgb p = src[c];
            const uint a = qAlpha(p);
            if (a == 0)
                continue;
            quint8 *d = dst + qint64(c) * 3; // B, G, R
            const uint keep = 255 - a;
            // Premultiplied blending with rounding: alpha 128 over a byte of 200 keeps (200 * 127
            // + 127) / 255 = 100, plus the source value.
            d[0] = quint8(qBlue(p) + (d[0] * keep + 127) / 255);
            d[1] = quint8(qGreen(p) + (d[1] * keep + 127) / 255);
            d[2] = quint8(qRed(p) + (d[2] * keep + 127) / 255);
        }
    }
}

// --- Still pictures ---------------------------------------------------------

bool Tdv_Superposer::GetPicture(QImage &bitmap) const
{
    // The lock keeps the streaming thread from changing m_last while it is drawn.
    std::lock_guard guard(m_pictureLock);
    if (m_last.isNull() || bitmap.isNull())
        return false;
    QPainter painter(&bitmap);
    if (!painter.isActive())
        return false;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Scales the last picture to the caller's bitmap size.
    painter.drawImage(bitmap.rect(), m_last);
    return true;
}

bool Tdv_Superposer::GetDeinterlacedPicture(QImage &bitmap)
{
    {
        // The lock is released before GetPicture, which takes it again.
        std::lock_guard guard(m_pictureLock);
        if (m_work.isNull())
            return false;
        // m_last is deinterlaced again from the current work picture, falling back to a plain copy
        // as in stillPicture.
        if (m_stillDeinterlacer)
            m_stillDeinterlacer(m_work, m_last);
        if (!m_stillDeinterlacer || m_last.size() != m_work.size() || m_last.format() != m_work.format())
            CopyPicture(m_work, m_last);
    }
    return GetPicture(bitmap);
}

TIncrustFont IncrustFontOf(const TFontValue &font)
{
    const quint32 bgr = quint32(font.color);
    // The stored integer has red in its low byte, green next and blue above: 0x0000FF gives red.
    return {font.name,      font.size,   QColor(int(bgr & 0xFF), int(bgr >> 8 & 0xFF), int(bgr >> 16 & 0xFF)),
            font.bold,      font.italic, font.underline};
}

TIncrustFont DefaultIncrustFont()
{
    // The font default of the settings catalogue.
    return IncrustFontOf(settings::DefaultFont(u"IncrustFont"));
}

int Tdv_Superposer::DefaultX()
{
    return settings::DefaultInteger(u"IncrustX");
}

int Tdv_Superposer::DefaultY()
{
    return settings::DefaultInteger(u"IncrustY");
}

int Tdv_Superposer::DefaultAlign()
{
    return settings::DefaultInteger(u"Align");
}

int Tdv_Superposer::DefaultBorderSize()
{
    return settings::DefaultInteger(u"BorderSize");
}

void ApplyDefaultIncrustSettings(Tdv_Superposer &stage)
{
    // X is set before alignment, since SetX turns subtitle alignment into centred; a subtitle
    // default set after survives.
    stage.SetX(settings::DefaultInteger(u"IncrustX"));
    stage.SetY(settings::DefaultInteger(u"IncrustY"));
    stage.SetAlign(settings::DefaultInteger(u"Align"));
    stage.SetIncrustFont(DefaultIncrustFont());
    stage.SetWhen(settings::DefaultInteger(u"WhenIncrust"));
    // Duration after mode, so the countdown that both restart uses the new frame count.
    stage.SetDuration(settings::DefaultInteger(u"DureeIncrustation"));
    stage.SetBorderSize(settings::DefaultInteger(u"BorderSize"));
    stage.SetVisible(true);
    stage.SetDeinterlace(false);
}
