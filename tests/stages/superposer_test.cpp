// The inlay stage on small synthetic pictures: where the text lands for each
// alignment, when it shows in each mode, the outline, the bottom-up rows of
// the samples, still pictures, and settings written while pictures pass.

#include "inlaylines.h"

#include "pipelines/avisplitter.h"
#include "pipelines/colorconverterelement.h"
#include "pipelines/dvdecoderelement.h"
#include "pipelines/dvsegments.h"
#include "pipelines/dvvideodecoder.h"
#include "pipelines/dvvideoencoder.h"
#include "pipelines/pipeline.h"
#include "pipelines/picturememory.h"
#include "pipelines/queueelement.h"
#include "pipelines/rawvideo.h"
#include "pipelines/renderer.h"
#include "stages/dv_scenedetect.h"
#include "stages/dv_superposer.h"
#include "stages/incrusttemplates.h"
#include "support/handelements.h"
#include "support/samplerecording.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QRect>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// Frame time given to prepareStream; SettersFollowTheirRules shows that it gives 25 pictures per
// second of display time.
constexpr qint64 kPalFrame = 400000;

// Bytes in one row of a 24-bit sample: three per pixel, rounded up to a multiple of four. For
// width 90, 270 bytes round up to 272, the row size TPipelineRig relies on. For 720, 2160 bytes
// are already a multiple of four.
int Stride(int width)
{
    return (width * 3 + 3) & ~3;
}

TMediaSample BlackPicture(int width, int height)
{
    TMediaSample sample;
    // Every byte is zero, so every pixel is black and NotBlack finds nothing until text is drawn.
    sample.data = QByteArray(Stride(width) * height, '\0');
    return sample;
}

// The sample's picture, top row first.
QImage TopDown(const TMediaSample &sample, int width, int height)
{
    QImage image(width, height, QImage::Format_BGR888);
    // Samples store their rows bottom-up, so image row 0 comes from the sample's last row. A
    // BGR888 QImage pads its scan lines to four bytes, so each scan line holds exactly
    // Stride(width) bytes.
    for (int row = 0; row < height; ++row)
        std::memcpy(image.scanLine(row), sample.bytes() + (height - 1 - row) * Stride(width), size_t(Stride(width)));
    return image;
}

// Bounding box of the pixels in rows [top, bottom) that pass the test.
template <typename Test>
QRect InkBox(const QImage &image, int top, int bottom, Test test)
{
    // A default QRect is null, and uniting it with a rect gives that rect. The box stays null when
    // no pixel passes, and the tests compare it against QRect().
    QRect box;
    // The row range is clipped to the picture, so callers may pass a top below zero or a bottom
    // past the height.
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (test(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

bool NotBlack(QRgb p)
{
    // QImage::pixel puts opaque alpha in the top byte; masking it off leaves only the colour to
    // decide.
    return (p & 0xFFFFFF) != 0;
}

// Drives one stage directly, without a pipeline. It holds one black input picture and one output
// buffer, and hands out one frame record per run.
struct TInlayRig
{
    int width = 720;
    int height = 576;
    // Text settings the stage reads its line templates from; tests set templates here before
    // running.
    TDatecodeTextSettingsStore store;
    std::vector<TFrameInfo> frames; // the frame record of each picture; none when empty
    // Index of the record the next run hands out; it grows by one per run, even past the end of
    // frames.
    size_t next = 0;
    Tdv_Superposer stage{&store};
    TMediaSample in, out;

    TInlayRig(int w = 720, int h = 576) : width(w), height(h)
    {
        // Arial 16 gives a 21-pixel line height, which the placement tests rely on.
        stage.SetIncrustFont({QStringLiteral("Arial"), 16, Qt::white, false, false, false});
        // Must come before inlayPicture; RefusesOtherTypesAndShortSamples shows that a stream
        // prepared with unusable sizes makes every picture fail.
        stage.prepareStream(width, height, kPalFrame);
        in = BlackPicture(width, height);
        out = BlackPicture(width, height);
    }
    QImage run()
    {
        // Each picture carries its frame's record, as the scene-detect stage gives it.
        in.frameData.reset();
        // frameData was reset just above, so a run past the end of frames carries no record
        // instead of the previous picture's.
        if (next < frames.size()) {
            auto data = std::make_shared<TDvFrameData>();
            data->info = frames[next];
            in.frameData = data;
        }
        // EXPECT rather than ASSERT, because ASSERT cannot return from a function that returns a
        // QImage; a failure is reported and the picture is still returned.
        EXPECT_EQ(stage.inlayPicture(in, out), TResult::Ok);
        ++next;
        // The output as an image with the top row first, so its row numbers match the stage's Y.
        return TopDown(out, width, height);
    }
};

// A frame record holding only a datecode, as the display-mode tests need.
TFrameInfo Dated(TDateTime datecode)
{
    TFrameInfo frame;
    frame.datecodePresent = true;
    frame.datecode = datecode;
    return frame;
}

TEST(SuperposerTest, PlacesBothLinesForEachAlignment)
{
    struct TCase
    {
        int align;
        QString line1, line2;
    };
    // Both lines start with H and end with H so that their ink edges line up
    // exactly where their pen positions do.
    const TCase cases[] = {
        {Tdv_Superposer::AlignLeft, QStringLiteral("HHHHHHHHHH"), QStringLiteral("HHHH")},
        {Tdv_Superposer::AlignCentre, QStringLiteral("HHHHHHHHHH"), QStringLiteral("HHHH")},
        {Tdv_Superposer::AlignRight, QStringLiteral("HHHHHHHHHH"), QStringLiteral("HHHH")},
        {Tdv_Superposer::AlignSubtitle, QStringLiteral("HHHH"), QStringLiteral("HHHHHHHHHH")},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.align);
        TInlayRig rig;
        rig.store.setTemplates(c.line1, c.line2);
        rig.stage.SetX(400);
        rig.stage.SetY(800);
        rig.stage.SetAlign(c.align);
        const QImage picture = rig.run();
        const int bx = 720 * 400 / 1000, by = 576 * 800 / 1000, h = IncrustLineHeight(16);
        ASSERT_EQ(h, 21);
        // Each line is searched only inside its own 21-row cell, so ink from one line cannot
        // enlarge the other's box.
        const QRect ink1 = InkBox(picture, by - 2 * h, by - h, NotBlack);
        const QRect ink2 = InkBox(picture, by - h, by, NotBlack);
        ASSERT_FALSE(ink1.isEmpty());
        ASSERT_FALSE(ink2.isEmpty());
        // Nothing outside the two line cells.
        EXPECT_EQ(InkBox(picture, 0, by - 2 * h, NotBlack), QRect());
        EXPECT_EQ(InkBox(picture, by, 576, NotBlack), QRect());
        // Capitals stand on the baseline, inside the cell of their line.
        EXPECT_GT(ink1.bottom(), by - 2 * h + h / 2);
        EXPECT_GT(ink2.bottom(), by - h + h / 2);
        // Ink centres, the horizontal anchor each alignment is checked against.
        const double centre1 = (ink1.left() + ink1.right()) / 2.0, centre2 = (ink2.left() + ink2.right()) / 2.0;
        switch (c.align) {
        // With left alignment the shorter second line is centred at X, and the first line starts
        // in the same column, so it reaches further right.
        case Tdv_Superposer::AlignLeft:
            EXPECT_EQ(ink1.left(), ink2.left());
            EXPECT_GT(ink1.right(), ink2.right());
            EXPECT_NEAR(centre2, bx, 2);
            break;
        case Tdv_Superposer::AlignCentre:
            EXPECT_NEAR(centre1, bx, 2);
            EXPECT_NEAR(centre2, bx, 2);
            break;
        // Right alignment mirrors left: the lines share their right end, and the shorter line is
        // centred at X.
        case Tdv_Superposer::AlignRight:
            // Halves of odd widths are cut toward zero: the ends may differ by one pixel.
            EXPECT_NEAR(ink1.right(), ink2.right(), 1);
            EXPECT_LT(ink1.left(), ink2.left());
            EXPECT_NEAR(centre2, bx, 2);
            break;
        // Subtitle alignment ignores X and centres both lines on the picture, at column 360 of
        // 720.
        default:
            EXPECT_NEAR(centre1, 360, 2);
            EXPECT_NEAR(centre2, 360, 2);
        }
    }
}

TEST(SuperposerTest, TimecodeTemplatesDrawOnlyTheSecondLine)
{
    TInlayRig rig;
    // Choice 1 gives an empty first line and "%T" for the second (see TemplatesForEachChoice), so
    // only the timecode is drawn.
    const TIncrustTemplates templates = IncrustTemplates(1, DefaultIncrustPerso1, DefaultIncrustPerso2, nullptr);
    rig.store.setTemplates(templates.line1, templates.line2);
    TFrameInfo frame;
    frame.timecodePresent = true;
    // The stage prints this as 1:02:03:04: hours unpadded, the other fields with two digits.
    frame.timecode = {1, 2, 3, 4};
    rig.frames = {frame};
    const QImage picture = rig.run();
    EXPECT_EQ(rig.stage.line1(), QString());
    EXPECT_EQ(rig.stage.line2(), QStringLiteral("1:02:03:04"));
    const int by = 576 * 900 / 1000, h = 21;
    // Nothing appears above the second line's cell, because the empty first line is not drawn.
    EXPECT_EQ(InkBox(picture, 0, by - h, NotBlack), QRect());
    EXPECT_FALSE(InkBox(picture, by - h, by, NotBlack).isEmpty());
}

TEST(SuperposerTest, TextAtTheTopLandsInTheLastRowsOfTheSample)
{
    TInlayRig rig;
    rig.store.setTemplates(QStringLiteral("HHHH"), QStringLiteral("HHHH"));
    rig.stage.SetY(100); // text block ends at row 57
    rig.run();
    // Rows are read straight from the bottom-up sample, not through TopDown, to check the row
    // order itself.
    const int stride = Stride(rig.width);
    const auto rowHasInk = [&](int sampleRow) {
        const quint8 *row = rig.out.bytes() + sampleRow * stride;
        return std::any_of(row, row + stride, [](quint8 b) { return b != 0; });
    };
    bool inkInLastRows = false;
    // The top 57 rows of the picture are the sample's last 57 rows, 519 to 575. 576*100/1000 =
    // 57.6, which integer division cuts to 57.
    for (int row = 576 - 57; row < 576; ++row)
        inkInLastRows = inkInLastRows || rowHasInk(row);
    EXPECT_TRUE(inkInLastRows);
    // Every earlier row must be all zero; ASSERT stops at the first row with ink and names it.
    for (int row = 0; row < 576 - 57; ++row)
        ASSERT_FALSE(rowHasInk(row)) << row;
}

TEST(SuperposerTest, OutlineWidensTheTextByTheBorderOnEverySide)
{
    QRect plain;
    // Border 0 comes first, so plain holds the bare text's box before any outlined box is compared
    // with it.
    for (int border : {0, 1, 2, 5}) {
        SCOPED_TRACE(border);
        TInlayRig rig;
        rig.store.setTemplates(QString(), QStringLiteral("Hello 12:34"));
        rig.stage.SetBorderColor(Qt::red);
        rig.stage.SetBorderSize(border);
        const QImage picture = rig.run();
        const QRect ink = InkBox(picture, 0, 576, NotBlack);
        if (border == 0) {
            plain = ink;
            continue;
        }
        // An outline of n pixels grows the box by exactly n on every side. For example, border 2
        // turns a left edge at 100 into 98 and moves the bottom down by 2.
        EXPECT_EQ(ink, plain.adjusted(-border, -border, border, border));
        // The text itself stays in the font colour; its outline is in the border colour.
        const QRect white = InkBox(picture, 0, 576, [](QRgb p) { return p == qRgb(255, 255, 255); });
        EXPECT_FALSE(white.isEmpty());
        // Pure red, the border colour set above, must appear, so the outline is really drawn in
        // its own colour.
        EXPECT_FALSE(InkBox(picture, 0, 576, [](QRgb p) { return p == qRgb(255, 0, 0); }).isEmpty());
    }
    EXPECT_FALSE(plain.isEmpty());
}

// A line that would cross an edge of the picture is moved inside it, in the
// RGB pictures of playback and in the YUV pictures of a conversion alike; a
// line that fits stays where the alignment puts it.
TEST(SuperposerTest, LinesThatWouldCrossAnEdgeAreMovedInside)
{
    struct TCase
    {
        int x, y, align, border;
    };
    // The first case, X 920 with left alignment, would put the date past column 719. The others
    // push a line against the right, left, top and bottom edges, with and without an outline.
    const TCase cases[] = {
        {920, 920, Tdv_Superposer::AlignLeft, 0}, // the conversion's defaults: the date ran off the right edge
        {1000, 500, Tdv_Superposer::AlignCentre, 2},
        {0, 500, Tdv_Superposer::AlignRight, 0},
        {500, 0, Tdv_Superposer::AlignLeft, 2},
        {500, 1000, Tdv_Superposer::AlignSubtitle, 1},
    };
    const QString line1 = QStringLiteral("31 Dec 2007"), line2 = QStringLiteral("23:59:50");
    // Metrics of the font the stage is given, used after the loop to bound how far the date may be
    // moved.
    const QFontMetrics metrics(IncrustQFont({QStringLiteral("Arial"), 16, Qt::white, false, false, false}));
    for (const TCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "X " << c.x << " Y " << c.y << " align " << c.align);
        // Both stages get the same settings, so their ink boxes can be compared.
        const auto configure = [&](Tdv_Superposer &stage) {
            stage.SetIncrustFont({QStringLiteral("Arial"), 16, Qt::white, false, false, false});
            stage.SetBorderSize(c.border);
            stage.SetAlign(c.align);
            stage.SetX(c.x);
            stage.SetY(c.y);
        };
        // Playback: RGB pictures.
        TInlayRig rig;
        rig.store.setTemplates(line1, line2);
        configure(rig.stage);
        const QRect rgb = InkBox(rig.run(), 0, 576, NotBlack);

        // Conversion: the DV decoder's I420 pictures, black (Y 16).
        TPipeline pipeline;
        THandSource source(RawVideoType(media::I420, 720, 576, kPalFrame));
        // A second stage on the same store, fed by hand. Because it keeps no picture, it can take
        // planar input.
        Tdv_Superposer stage(&rig.store);
        stage.SetKeepPicture(false);
        configure(stage);
        THandSink sink;
        ASSERT_TRUE(JoinByHand(pipeline, {&source, &stage, &sink}));
        stage.startStreaming();
        TMediaSample black;
        // Chroma bytes of 128 and luma of 16 make the picture black. Luma comes first in the
        // buffer, and its 720*576 bytes are overwritten with 16.
        black.data = QByteArray(qsizetype(RawPictureBytes(media::I420, 720, 576)), char(128));
        std::memset(black.data.data(), 16, 720 * 576);
        source.push(black);
        // The sink is read only after the pipeline is taken apart.
        pipeline.removeAll();
        ASSERT_EQ(sink.samples.size(), 1u);
        QRect yuv;
        // Luma above 40, well over black's 16, counts as ink. Only the luma plane is scanned, so
        // the box is in full-picture pixels like the RGB one.
        for (int y = 0; y < 576; ++y)
            for (int x = 0; x < 720; ++x)
                if (quint8(sink.samples[0].data[y * 720 + x]) > 40)
                    yuv |= QRect(x, y, 1, 1);

        for (const QRect &ink : {rgb, yuv}) {
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_GE(ink.left(), 0);
            // right() must stay below 719, so the last column stays clear and the line is moved
            // fully inside, not just up to the edge.
            EXPECT_LT(ink.right(), 720 - 1) << "the text does not reach the edge";
            EXPECT_GT(ink.top(), 0);
            EXPECT_LT(ink.bottom(), 576 - 1);
        }
        // The planar and RGB paths must place the text within one pixel of each other
        // horizontally.
        EXPECT_NEAR(yuv.left(), rgb.left(), 1);
        EXPECT_NEAR(yuv.right(), rgb.right(), 1);
    }

    // Without an outline only the longer first line is moved: the time stays
    // centred at X, where the left alignment puts it.
    TInlayRig rig;
    rig.store.setTemplates(line1, line2);
    rig.stage.SetX(920);
    rig.stage.SetY(920);
    rig.stage.SetAlign(Tdv_Superposer::AlignLeft);
    rig.stage.SetBorderSize(0);
    const QImage picture = rig.run();
    // For X 920 and Y 920: bx = 662 (662.4 cut), by = 529 (529.92 cut) and h = 21. The time fills
    // rows [508, 529) and the date fills [487, 508).
    const int by = 576 * 920 / 1000, h = IncrustLineHeight(16), bx = 720 * 920 / 1000;
    const QRect time = InkBox(picture, by - h, by, NotBlack);
    EXPECT_NEAR((time.left() + time.right()) / 2.0, bx, 2);
    const QRect date = InkBox(picture, by - 2 * h, by - h, NotBlack);
    EXPECT_LT(date.left(), time.left()) << "moved left, inside the picture";
    // The date is moved only as far as needed: its left edge may lie no further left than where a
    // line of its own advance would end at the last column, less one pixel.
    EXPECT_GE(date.left(), 720 - metrics.horizontalAdvance(line1) - 1);
}

TEST(SuperposerTest, ModesShowTheTextForTheirCountdowns)
{
    const TDateTime s = OneSecond;
    struct TCase
    {
        int when;
        std::vector<TDateTime> datecodes;
        std::vector<std::pair<int, int>> shown; // ranges [first, last) of pictures with text
    };
    std::vector<TCase> cases;
    {
        // The datecode never changes, so nothing after the first picture can start a new display.
        std::vector<TDateTime> d(40, EncodeDateTime(2005, 6, 7, 10, 0, 0));
        // Permanently shows text on all 40 pictures; Once shows it only at the start.
        cases.push_back({Tdv_Superposer::Permanently, d, {{0, 40}}});
        cases.push_back({Tdv_Superposer::Once, d, {{0, 23}}}); // display frames 25
    }
    {
        // Steps of one second, a step of 5 at picture 30, a step back at 60.
        std::vector<TDateTime> d;
        // Picture i is dated i seconds after 10:00:00, plus 4 from picture 30 and minus 10 from
        // picture 60. Pictures 29 and 30 are 29 s and 34 s in, a 5-second step. Pictures 59 and 60
        // are 63 s and 54 s in, a step back. Only these two changes start a new 25-picture
        // display; the one-second steps do not.
        for (int i = 0; i < 100; ++i)
            d.push_back(EncodeDateTime(2005, 6, 7, 10, 0, 0) + (i + (i >= 30 ? 4 : 0) - (i >= 60 ? 10 : 0)) * s);
        cases.push_back({Tdv_Superposer::EachNewScene, d, {{0, 25}, {30, 55}, {60, 85}}});
    }
    {
        // Midnight between the 3rd and the 4th at picture 40, then the same day one month later at 70.
        std::vector<TDateTime> d;
        // Counting from 23:59:20 on the 3rd, picture 40 falls at 00:00:00 on the 4th and starts a
        // display. Picture 70 jumps to 4 February, a new day with the same day number, and starts
        // another.
        for (int i = 0; i < 70; ++i)
            d.push_back(EncodeDateTime(2005, 1, 3, 23, 59, 20) + i * s);
        for (int i = 0; i < 30; ++i)
            d.push_back(EncodeDateTime(2005, 2, 4, 0, 0, 30 + i));
        cases.push_back({Tdv_Superposer::EachNewDay, d, {{0, 25}, {40, 65}, {70, 95}}});
    }
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.when);
        // A small 160x120 picture keeps each run quick; Y 1000 puts the text block against the
        // bottom edge.
        TInlayRig rig(160, 120);
        rig.stage.SetY(1000);
        rig.stage.SetWhen(c.when);
        // SetDuration takes seconds; at kPalFrame per picture, one second is 25 pictures.
        rig.stage.SetDuration(1); // 25 pictures at 25 per second
        ASSERT_EQ(rig.stage.displayFrames(), 25);
        for (TDateTime d : c.datecodes)
            rig.frames.push_back(Dated(d));
        rig.stage.prepareStream(160, 120, kPalFrame);
        for (size_t i = 0; i < c.datecodes.size(); ++i) {
            bool expected = false;
            // A picture expects text when its index falls in any of the half-open ranges.
            for (auto [first, last] : c.shown)
                expected = expected || (int(i) >= first && int(i) < last);
            const QImage picture = rig.run();
            // ASSERT stops at the first wrong picture and names it.
            ASSERT_EQ(!InkBox(picture, 0, 120, NotBlack).isEmpty(), expected) << "picture " << i;
        }
    }
}

TEST(SuperposerTest, SettersFollowTheirRules)
{
    Tdv_Superposer stage;
    EXPECT_EQ(stage.align(), settings::DefaultInteger(u"Align"));
    // Setting X after choosing subtitle alignment switches the alignment to centre, and an X above
    // 1000 is held at 1000.
    stage.SetAlign(Tdv_Superposer::AlignSubtitle);
    stage.SetX(1500);
    EXPECT_EQ(stage.align(), Tdv_Superposer::AlignCentre);
    EXPECT_EQ(stage.x(), 1000);
    // A Y below 0 is held at 0.
    stage.SetY(-3);
    EXPECT_EQ(stage.y(), 0);
    // A border of 6 is refused and the default stays; the other tests use borders from 0 to 5.
    stage.SetBorderSize(6);
    EXPECT_EQ(stage.borderSize(), settings::DefaultInteger(u"BorderSize"));

    // Display time in pictures, halves to even; set before the frame time is known it still counts.
    stage.SetDuration(5);
    // Five seconds set before any stream is prepared count at 25 pictures a second: 125. With a
    // frame time of 333667, 50000000/333667 ≈ 149.85 gives 150, and the countdown starts one below
    // that, at 149.
    EXPECT_EQ(stage.displayFrames(), 125);
    stage.prepareStream(720, 480, 333667);
    EXPECT_EQ(stage.displayFrames(), 150);
    EXPECT_EQ(stage.countdown(), 149);
    stage.prepareStream(720, 576, kPalFrame);
    stage.SetDuration(300); // more than a 32-bit product allows
    // 300 seconds is 3*10^9 frame-time units, past the signed 32-bit range, and the count still
    // comes out as 300*25 = 7500.
    EXPECT_EQ(stage.displayFrames(), 7500);

    // Automatic font size follows the picture width.
    stage.SetIncrustFont({QStringLiteral("Arial"), -1, Qt::white, false, false, false});
    // A size of -1 asks for an automatic size. Preparing a 720-wide stream turns it into -21,
    // whose line cell is 28 pixels high.
    EXPECT_TRUE(stage.autoFontSize());
    stage.prepareStream(720, 576, kPalFrame);
    EXPECT_EQ(stage.incrustFont().size, -21);
    EXPECT_EQ(IncrustLineHeight(-21), 28);
}

TEST(SuperposerTest, FontSizesGiveTheirPixelHeights)
{
    // Size 16: characters 21 pixels high; size -21: a cell 28 pixels high.
    EXPECT_EQ(IncrustQFont({QStringLiteral("Arial"), 16, Qt::white, false, false, false}).pixelSize(), 21);
    // The test expects a request for Arial to resolve to Liberation Sans, and one for Courier New
    // to Liberation Mono, on the machine that runs it.
    EXPECT_EQ(QFontInfo(IncrustQFont({QStringLiteral("Arial"), 16, {}, false, false, false})).family(),
              QStringLiteral("Liberation Sans"));
    EXPECT_EQ(QFontInfo(IncrustQFont({QStringLiteral("Courier New"), 16, {}, false, false, false})).family(),
              QStringLiteral("Liberation Mono"));
    const QFontMetrics cell(IncrustQFont({QStringLiteral("Arial"), -21, Qt::white, false, false, false}));
    // The ascent plus descent of size -21 must come within one pixel of the 28-pixel cell that
    // IncrustLineHeight gives.
    EXPECT_NEAR(cell.ascent() + cell.descent(), 28, 1);
}

TEST(SuperposerTest, StillPictureIsStoredWhenAskedFor)
{
    TInlayRig rig;
    rig.store.setTemplates(QStringLiteral("HHHH"), QStringLiteral("HHHH"));
    int stillCalls = 0;
    // The second hook makes the still picture; here it counts its calls and copies its source. The
    // first hook, used for output pictures, is left empty.
    rig.stage.setDeinterlacers({}, [&](const QImage &source, QImage &destination) {
        ++stillCalls;
        destination = source.copy();
    });
    // Clearing the shared flag asks for a still picture; the next run makes one through the hook
    // and sets the flag again.
    Tdv_Superposer::stillPictureFlag() = false;
    rig.run();
    EXPECT_TRUE(Tdv_Superposer::stillPictureFlag());
    EXPECT_EQ(stillCalls, 1);
    rig.run(); // nobody asked
    EXPECT_EQ(stillCalls, 1);

    // 180x144 is a quarter of 720x576 in each direction; GetPicture scales the stored picture into
    // it.
    QImage thumbnail(180, 144, QImage::Format_RGB32);
    thumbnail.fill(Qt::black);
    ASSERT_TRUE(rig.stage.GetPicture(thumbnail));
    // Stretched to a quarter: the text sits near the bottom right.
    const QRect ink = InkBox(thumbnail, 0, 144, NotBlack);
    EXPECT_FALSE(ink.isEmpty());
    // Text at the starting Y near the bottom lands below the thumbnail's middle row, 72.
    EXPECT_GT(ink.top(), 144 / 2);

    QImage copy(720, 576, QImage::Format_RGB32);
    // Getting the deinterlaced picture calls the still hook a second time.
    ASSERT_TRUE(rig.stage.GetDeinterlacedPicture(copy));
    EXPECT_EQ(stillCalls, 2);
    // The same input and text give the same output, so the stored copy, converted to the rig's
    // format, must equal the next run's picture.
    EXPECT_EQ(copy.convertToFormat(QImage::Format_BGR888), rig.run());
}

TEST(SuperposerTest, DeinterlaceHookMakesTheOutputPicture)
{
    TInlayRig rig(64, 48);
    // Empty templates draw no text, so the output is only what the hook writes.
    rig.store.setTemplates(QString(), QString());
    rig.stage.SetDeinterlace(true);
    rig.stage.setDeinterlacers(
        [](const QImage &source, QImage &destination, QImage &comb, QImage &kept) {
            // The stage passes comb and kept as work images of the source's size.
            EXPECT_EQ(comb.size(), source.size());
            EXPECT_EQ(kept.size(), source.size());
            destination.fill(Qt::blue);
        },
        {});
    const QImage picture = rig.run();
    // The hook's blue reaches the output, so with deinterlacing on, the hook's destination becomes
    // the output picture.
    EXPECT_EQ(picture.pixel(10, 10), qRgb(0, 0, 255));
}

TEST(SuperposerTest, RefusesOtherTypesAndShortSamples)
{
    TInlayRig rig(64, 48);
    // 24-bit RGB is accepted even though its size differs from the rig's 64x48 stream.
    EXPECT_EQ(rig.stage.checkInputType(0, TMediaType::rgb24(720, 576, kPalFrame)), TResult::Ok);
    TMediaType rgb32 = TMediaType::rgb24(720, 576, kPalFrame);
    TVideoInfoHeader info = rgb32.videoInfo();
    // The same header with 32 bits per pixel, still tagged Rgb24, is refused.
    info.bitmap.bitCount = 32;
    rgb32 = TMediaType::video(media::Rgb24, info);
    EXPECT_EQ(rig.stage.checkInputType(0, rgb32), TResult::TypeNotAccepted);
    TMediaType dv = TMediaType::rgb24(720, 576, kPalFrame);
    dv.subtype = media::Dvsd;
    EXPECT_EQ(rig.stage.checkInputType(0, dv), TResult::TypeNotAccepted);
    TMediaType truncated = TMediaType::rgb24(720, 576, kPalFrame);
    // A format block cut to 20 bytes is refused.
    truncated.format.truncate(20);
    EXPECT_EQ(rig.stage.checkInputType(0, truncated), TResult::TypeNotAccepted);

    TMediaSample shortIn;
    shortIn.data = QByteArray(100, '\0');
    // A 100-byte input is shorter than a 64x48 picture, which needs 192*48 = 9216 bytes.
    EXPECT_EQ(rig.stage.inlayPicture(shortIn, rig.out), TResult::Fail);
    TMediaSample shortOut;
    shortOut.data = QByteArray(10, '\0');
    EXPECT_EQ(rig.stage.inlayPicture(rig.in, shortOut), TResult::Fail);
    // Zero width, negative height and zero frame time leave no usable picture size, so even
    // full-size buffers fail.
    rig.stage.prepareStream(0, -5, 0);
    EXPECT_EQ(rig.stage.inlayPicture(rig.in, rig.out), TResult::Fail);
}

TEST(SuperposerTest, SettingsWrittenWhilePicturesPass)
{
    TInlayRig rig(320, 240);
    // The main thread sets this when its pictures are done; the writer checks it every round.
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done; ++i) {
            // Fonts, colours and styles change every round. Sizes run from 8 to 27, and every
            // third round subtracts 30, which gives negative sizes from -22 to -3 as well.
            rig.stage.SetIncrustFont({i % 2 ? QStringLiteral("Courier New") : QStringLiteral("Arial"), 8 + i % 20 - (i % 3 ? 0 : 30),
                                      QColor(i % 256, 200, 10), bool(i & 1), bool(i & 2), bool(i & 4)});
            // X and Y sweep the full 0 to 1000 range. Alignment, mode, border and duration cycle
            // through small ranges, with no pause between writes.
            rig.stage.SetX(i % 1001);
            rig.stage.SetY((i * 7) % 1001);
            rig.stage.SetAlign(i % 4);
            rig.stage.SetBorderSize(i % 6);
            rig.stage.SetWhen(i % 4);
            rig.stage.SetDuration(i % 3);
            rig.stage.SetVisible(i % 5 != 0);
            rig.stage.SetDeinterlace(i % 7 == 0);
            // Templates and the date format change too, with the %D1, %T and %D2 placeholders.
            rig.store.setTemplates(QStringLiteral("%D1 %T line %1").arg(i), QStringLiteral("%D2"));
            rig.store.setFormat1(i % 2 ? QStringLiteral("dddddd") : QStringLiteral("yyyy"));
        }
    });
    for (int i = 0; i < 300; ++i) {
        // Datecodes are 3 seconds apart, and each record also says a timecode is present.
        TFrameInfo frame = Dated(EncodeDateTime(2005, 6, 7, 10, 0, 0) + i * 3 * OneSecond);
        frame.timecodePresent = true;
        rig.frames.push_back(frame);
        rig.run();
        // Preparing the stream again every 50 pictures also overlaps with the writer's calls.
        if (i % 50 == 0)
            rig.stage.prepareStream(320, 240, kPalFrame);
    }
    // The test passes when neither thread crashes and every run returns Ok.
    done = true;
    writer.join();
}

TEST(IncrustTemplatesTest, TemplatesForEachChoice)
{
    // A fixed template source whose texts show up in the expanded templates.
    struct TVideo final : TTemplateSource
    {
        QString templateFullPath() const override { return QStringLiteral("/films/Holiday.avi"); }
        QString templateCodec() const override { return QStringLiteral("dvsd"); }
        QString templateVideoText() const override { return QStringLiteral("720 x 576 (Pal"); }
        QString templateAspectText() const override { return QStringLiteral(" 4x3)"); }
        QString templateAudioText() const override { return QStringLiteral("48 kHz"); }
        QString templateDurationText() const override { return QStringLiteral("0:01:00"); }
        TDateTime templateFirstDatecode() const override { return 0; }
        TDateTime templateDisplayShift() const override { return 0; }
        QString templateTimecodeText() const override { return QStringLiteral("N/A"); }
    } video;
    struct TCase
    {
        int what;
        const TTemplateSource *shown;
        QString perso1, perso2, line1, line2;
    };
    const TCase cases[] = {
        {0, &video, "x", "y", "%D1", "%D2"},
        {1, &video, "x", "y", "", "%T"},
        {2, nullptr, "%D %d", "%F", "%D %d", "%F"},
        {2, &video, "%D %d", "%D %F%E %I %t", "%D1 %D1", "%D2 Holiday.avi 720 x 576 (Pal 4x3) %T"},
    };
    for (const TCase &c : cases) {
        const TIncrustTemplates t = IncrustTemplates(c.what, c.perso1, c.perso2, c.shown);
        EXPECT_EQ(t.line1, c.line1) << c.what;
        EXPECT_EQ(t.line2, c.line2) << c.what;
    }
}

} // namespace

namespace {

// A 90x60 picture source (rows padded to 272 bytes) -> the stage -> a sink.
struct TPipelineRig
{
    explicit TPipelineRig(const TDatecodeTextSettingsStore &store) : stage(&store)
    {
        // && stops at the first false, so each add runs only while every earlier call succeeded,
        // and connected ends false if any of them failed.
        for (TElement *e : std::initializer_list<TElement *>{&source, &stage, &sink})
            connected = connected && pipeline.add(e) == TResult::Ok;
        connected = connected && pipeline.connect(source.output(0), stage.input(0)) == TResult::Ok
                    && pipeline.connect(stage.output(0), sink.input(0)) == TResult::Ok;
    }
    // Members are built in declaration order before the constructor body runs, so the stage
    // already points at the store when it is added.
    TPipeline pipeline;
    // A 90x60 RGB24 source; its rows are 272 bytes, as Stride(90) gives.
    THandSource source{TMediaType::rgb24(90, 60, kPalFrame)};
    Tdv_Superposer stage;
    THandSink sink;
    bool connected = true;
};

TEST(SuperposerTest, PassesPicturesWithTheirTimesThroughAPipeline)
{
    TDatecodeTextSettingsStore store;
    store.setTemplates(QStringLiteral("HHHH"), QStringLiteral("HHHH"));
    TPipelineRig rig(store);
    ASSERT_TRUE(rig.connected);
    // Binds names to the rig's members by reference, in declaration order.
    auto &[pipeline, source, stage, sink, connected] = rig;
    // The output sample size is the padded picture: 272 bytes times 60 rows, 16320.
    EXPECT_EQ(stage.output(0)->mediaType().sampleSize, 272u * 60);

    stage.SetIncrustFont({QStringLiteral("Arial"), 8, Qt::white, false, false, false});
    stage.startStreaming();
    TMediaSample untimed;
    untimed.data = QByteArray(272 * 60, '\0');
    source.push(untimed);
    // A copy of the untimed sample that also carries media positions 40 to 41 and a start time.
    TMediaSample timed = untimed;
    timed.mediaStart = 40;
    timed.mediaStop = 41;
    timed.timeStart = 16000000;
    source.push(timed);
    pipeline.removeAll();

    ASSERT_EQ(sink.samples.size(), 2u);
    // The untimed sample comes out with media positions 0 and 1; the timed one keeps 40 and its
    // start time.
    EXPECT_EQ(sink.samples[0].mediaStart, 0);
    EXPECT_EQ(sink.samples[0].mediaStop, 1);
    EXPECT_EQ(sink.samples[1].mediaStart, 40);
    EXPECT_EQ(sink.samples[1].timeStart, 16000000);
    // Even text at size 8 on a 90x60 picture leaves ink.
    EXPECT_FALSE(InkBox(TopDown(sink.samples[1], 90, 60), 0, 60, NotBlack).isEmpty());
}

// A stage that keeps no picture draws straight into the output picture: the
// same picture as the stage that keeps one.
TEST(SuperposerTest, DrawingWithoutKeepingThePictureGivesTheSamePicture)
{
    TDatecodeTextSettingsStore store;
    store.setTemplates(QStringLiteral("Line one"), QStringLiteral("Line two 12:34"));
    std::vector<QByteArray> outputs;
    // Both modes get the same store, font, outline and position; only keeping the picture differs.
    for (bool keep : {true, false}) {
        TPipelineRig rig(store);
        ASSERT_TRUE(rig.connected);
        auto &[pipeline, source, stage, sink, connected] = rig;
        stage.SetKeepPicture(keep);
        stage.SetIncrustFont({QStringLiteral("Arial"), 8, Qt::white, false, false, false});
        stage.SetBorderSize(1);
        stage.SetX(500);
        stage.SetY(900);
        stage.startStreaming();
        TMediaSample picture;
        picture.data = QByteArray(272 * 60, '\0');
        // Background bytes stay below 200, so only the white text passes the test below, which
        // needs red and green over 240.
        for (qsizetype i = 0; i < picture.data.size(); ++i)
            picture.data[i] = char(i * 13 % 200);
        picture.mediaStart = 0;
        source.push(picture);
        pipeline.removeAll();
        ASSERT_EQ(sink.samples.size(), 1u);
        outputs.push_back(sink.samples[0].data);
        EXPECT_FALSE(InkBox(TopDown(sink.samples[0], 90, 60), 0, 60, [](QRgb p) { return qRed(p) > 240 && qGreen(p) > 240; }).isEmpty());
    }
    // The two modes must give byte-identical pictures.
    EXPECT_TRUE(outputs[0] == outputs[1]);
}

// A stage that keeps no picture takes the decoder's planar pictures and
// draws into them: the same picture, within rounding, as the trip through
// RGB (convert, draw, convert back the changed rows), and the rows without
// text untouched.
TEST(SuperposerTest, PlanarPicturesGetTheLinesOfTheRgbTrip)
{
    // The width is a multiple of four and the height is even, so the chroma planes of both I420
    // and Y41B have whole sizes.
    constexpr int w = 96, h = 64;
    TDatecodeTextSettingsStore store;
    store.setTemplates(QStringLiteral("Line one"), QStringLiteral("Line two 12:34"));
    for (const TFourcc subtype : {media::I420, media::Y41B}) {
        SCOPED_TRACE(subtype == media::I420 ? "I420" : "Y41B");
        const TMediaType type = RawVideoType(subtype, w, h, kPalFrame);
        TMediaSample picture;
        picture.data = QByteArray(qsizetype(RawPictureBytes(subtype, w, h)), Qt::Uninitialized);
        // Luma is a repeating ramp from 40 to 199 and chroma stays near neutral, from 118 to 138,
        // so the colours convert to RGB without clipping.
        for (qsizetype i = 0; i < picture.data.size(); ++i)
            picture.data[i] = char(i < w * h ? 40 + (i * 7) % 160 : 118 + (i * 5) % 21); // colours within RGB
        picture.mediaStart = 0;

        std::vector<QByteArray> outputs;
        // The planar path runs first, so outputs[0] is the direct path and outputs[1] is the trip
        // through RGB.
        for (const bool planar : {true, false}) {
            TPipeline pipeline;
            THandSource source{type};
            Tdv_Superposer stage(&store);
            stage.SetKeepPicture(!planar);
            TColorConverterElement toRgb(media::Rgb24), toYuv(subtype);
            const auto memory = std::make_shared<TPictureMemory>();
            toRgb.setMemory(memory);
            toYuv.setMemory(memory);
            THandSink sink;
            for (TElement *e : std::initializer_list<TElement *>{&source, &stage, &sink, &toRgb, &toYuv})
                ASSERT_EQ(pipeline.add(e), TResult::Ok);
            if (planar) {
                ASSERT_EQ(pipeline.connect(source.output(0), stage.input(0)), TResult::Ok);
                ASSERT_EQ(pipeline.connect(stage.output(0), sink.input(0)), TResult::Ok);
            } else {
                // A stage that keeps its pictures needs RGB.
                ASSERT_EQ(pipeline.connect(source.output(0), stage.input(0)), TResult::TypeNotAccepted);
                // The converters turn pictures into RGB for the stage, and back into the planar
                // layout for the sink.
                ASSERT_EQ(pipeline.connect(source.output(0), toRgb.input(0)), TResult::Ok);
                ASSERT_EQ(pipeline.connect(toRgb.output(0), stage.input(0)), TResult::Ok);
                ASSERT_EQ(pipeline.connect(stage.output(0), toYuv.input(0)), TResult::Ok);
                ASSERT_EQ(pipeline.connect(toYuv.output(0), sink.input(0)), TResult::Ok);
            }
            stage.SetIncrustFont({QStringLiteral("Arial"), 8, Qt::white, false, false, false});
            stage.SetBorderSize(1);
            stage.SetX(500);
            stage.SetY(900);
            for (TElement *e : std::initializer_list<TElement *>{&toRgb, &stage, &toYuv})
                e->startStreaming();
            source.push(picture);
            pipeline.removeAll();
            ASSERT_EQ(sink.samples.size(), 1u);
            outputs.push_back(sink.samples[0].data);
        }
        ASSERT_EQ(outputs[0].size(), picture.data.size());
        ASSERT_EQ(outputs[1].size(), picture.data.size());
        // changed counts the bytes the direct path altered; worst is the largest byte difference
        // between the two paths.
        int changed = 0, worst = 0;
        for (qsizetype i = 0; i < picture.data.size(); ++i) {
            changed += outputs[0][i] != picture.data[i] ? 1 : 0;
            worst = std::max(worst, std::abs(int(quint8(outputs[0][i])) - int(quint8(outputs[1][i]))));
        }
        // More than 200 changed bytes show that the text was drawn. The final check compares the
        // first w*h/3 = 2048 luma bytes, the top 21 rows and a third, which lie far above text
        // placed at Y 900.
        EXPECT_GT(changed, 200); // the text is there
        // Any byte may differ by at most 3 between the two paths, the allowance for rounding in
        // the conversions.
        EXPECT_LE(worst, 3);
        // The rows above the text are as they came.
        EXPECT_EQ(outputs[0].left(w * h / 3), picture.data.left(w * h / 3));
    }
}

// With threads between the scene-detect stage and the inlay, the scene-detect
// stage runs frames ahead: each picture still gets its own frame's datecode.
TEST(SuperposerTest, EachPictureShowsItsOwnFramesDatecodeBehindAQueue)
{
    QTemporaryDir dir;
    // A 40-frame recording whose datecode jumps at frame 20; the expectations below give the dates
    // before and after the jump.
    const QString file = MakeSampleRecording(dir, "tape.avi", {"--frames", "40", "--type", "2", "--jump-at", "20"});
    ASSERT_FALSE(file.isEmpty());
    TDatecodeTextSettingsStore store;
    store.setFormat1(QStringLiteral("yyyy-mm-dd"));
    store.setTemplates(QStringLiteral("%D1"), QStringLiteral("%D2"));
    TPipeline pipeline;
    TFileSourceElement source;
    TAviSplitter splitter;
    Tdv_sceneDetect detect(&store);
    // A queue of 8 samples lets scene detection run up to that many frames ahead of the inlay.
    TQueueElement queue(8);
    TDvVideoDecoderElement decoder;
    TColorConverterElement toRgb(media::Rgb24);
    Tdv_Superposer stage(&store);
    // Records the lines the stage drew for each picture, together with the picture's media start.
    TInlayLineRecorder recorder(stage);
    TNullRenderer end;
    for (TElement *e : std::initializer_list<TElement *>{&source, &splitter, &detect, &queue, &decoder, &toRgb, &stage, &recorder, &end})
        ASSERT_EQ(pipeline.add(e), TResult::Ok);
    ASSERT_EQ(source.Load(file), TResult::Ok);
    ASSERT_EQ(pipeline.connect(source.output(0), splitter.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(splitter.output(0), detect.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(detect.output(0), queue.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(queue.output(0), decoder.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(decoder.output(0), toRgb.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(toRgb.output(0), stage.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(stage.output(0), recorder.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(recorder.output(0), end.input(0)), TResult::Ok);
    stage.SetVisible(true);

    // Without the clock, the pipeline runs as fast as it can.
    pipeline.setUseClock(false);
    QSignalSpy complete(&pipeline, &TPipeline::complete);
    pipeline.run();
    // complete may have fired already; otherwise the test waits up to 60 seconds for it.
    ASSERT_TRUE(complete.count() > 0 || complete.wait(60000));
    pipeline.stop();

    ASSERT_EQ(recorder.lines.size(), 40u);
    // Frames before 20 must show the first date and later ones the second, so no picture took a
    // neighbouring frame's datecode.
    for (const TInlayLineRecorder::TLines &picture : recorder.lines)
        EXPECT_EQ(picture.line1, picture.mediaStart < 20 ? "2007-12-31" : "2008-01-02") << "picture " << picture.mediaStart;
}

} // namespace

namespace {

// A DV frame of a textured picture (gradients, fine detail, edges), encoded
// by libavcodec; and the picture decoded from a frame.
QByteArray TexturedFrame(TDvStandard standard)
{
    // PAL frames are 4:2:0 and NTSC frames 4:1:1, matching the planar types the DV test uses.
    const bool pal = standard == TDvStandard::Pal;
    TPicture picture(720, pal ? 576 : 480, pal ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUV411P);
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are 360x288 for PAL and 180x480 for NTSC; luma is always 720 wide.
        const int w = plane ? (pal ? 360 : 180) : 720, h = plane && pal ? 288 : picture.height();
        // Luma is a diagonal ramp from 30 to 209, plus 20 on alternate 9x7 cells to make edges.
        // Chroma ramps from 110 to 146.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.plane(plane)[y * picture.stride(plane) + x] =
                    quint8(plane ? 110 + (x * 3 + y) % 37 : 30 + (x + 2 * y) % 180 + ((x / 9 + y / 7) % 2) * 20);
    }
    // The encoder runs on the calling thread.
    TDvVideoEncoder encoder({standard, false}, TDvEncodeThreads::Calling);
    EXPECT_TRUE(encoder.encode(picture)) << encoder.errorString().toStdString();
    // A failed encode is recorded, but the frame is still returned.
    return encoder.frame();
}

QByteArray DecodedPacked(const QByteArray &frame)
{
    TDvVideoDecoder decoder(1);
    QByteArray packed;
    EXPECT_TRUE(decoder.decode(reinterpret_cast<const quint8 *>(frame.constData()), frame.size()));
    // Packs the decoded planes into a single byte array, the form a planar sample carries.
    EXPECT_TRUE(PackPicture(decoder.picture(), packed));
    return packed;
}

// Samples of that type through a conversion's inlay stage (one that keeps no
// picture), one after the other; `before` sets the stage up for each.
std::vector<QByteArray> ThroughInlay(const TDatecodeTextSettingsStore &store, const TMediaType &type,
                                     const std::vector<QByteArray> &samples,
                                     const std::function<void(Tdv_Superposer &, size_t)> &before = {},
                                     int *leftAsTheyWere = nullptr)
{
    TPipeline pipeline;
    THandSource hand{type};
    Tdv_Superposer stage(&store);
    // A stage that keeps no picture takes the planar and DV types the callers pass.
    stage.SetKeepPicture(false);
    THandSink sink;
    EXPECT_TRUE(JoinByHand(pipeline, {&hand, &stage, &sink}));
    stage.startStreaming();
    for (size_t i = 0; i < samples.size(); ++i) {
        // before runs ahead of each push and gets the sample's index, so a test can change the
        // stage's settings per sample.
        if (before)
            before(stage, i);
        TMediaSample sample;
        sample.data = samples[i];
        hand.push(sample);
    }
    std::vector<QByteArray> out;
    // The sink is read right after the last push, with the pipeline still joined.
    for (const TMediaSample &sample : sink.samples)
        out.push_back(sample.data);
    if (leftAsTheyWere)
        *leftAsTheyWere = stage.framesLeftAsTheyWere();
    return out;
}

// Byte-wise peak signal-to-noise ratio in decibels, 10·log10(255²/mean squared error); identical
// arrays give 99 instead of infinity. For example, a mean squared error of 6.5 gives 65025/6.5 ≈
// 10004, about 40 dB, the bound used below.
double PackedPsnr(const QByteArray &a, const QByteArray &b)
{
    double sum = 0;
    // b is read at every index of a, so it must be at least as long.
    for (qsizetype i = 0; i < a.size(); ++i) {
        const double e = double(quint8(a[i])) - double(quint8(b[i]));
        sum += e * e;
    }
    return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / (sum / double(a.size())));
}

} // namespace

// A stage that keeps no picture takes DV frames: the segments its lines cover
// are decoded, drawn into and encoded again, and every other byte stays. The
// picture is as close to the drawn picture as decoding, drawing and encoding
// the whole frame again makes it; a sample that is not a frame gives way to
// the last good one; a frame without text passes as it came, and so does,
// counted, a frame that cannot be drawn into: garbage, a 4:1:1 PAL frame, a
// frame whose covered segments are damaged.
TEST(SuperposerTest, DvFramesGetTheLinesInTheSegmentsTheyCover)
{
    TDatecodeTextSettingsStore store;
    store.setTemplates(QStringLiteral("Line one 31/12"), QStringLiteral("Line two 12:34:56"));
    for (const TDvStandard standard : {TDvStandard::Pal, TDvStandard::Ntsc}) {
        const bool pal = standard == TDvStandard::Pal;
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        const TFourcc planar = pal ? media::I420 : media::Y41B;
        const QByteArray source = TexturedFrame(standard);
        // The source frame decoded: the reference for how much the text changes the picture.
        const QByteArray decoded = DecodedPacked(source);

        // The whole picture decoded, drawn into and encoded again.
        const std::vector<QByteArray> drawnPictures =
            ThroughInlay(store, RawVideoType(planar, 720, pal ? 576 : 480, kPalFrame), {decoded});
        ASSERT_EQ(drawnPictures.size(), 1u);
        const QByteArray &drawn = drawnPictures[0];
        TPicture drawnPicture;
        ASSERT_TRUE(UnpackPicture(drawn, planar, 720, pal ? 576 : 480, drawnPicture));
        TDvVideoEncoder encoder({standard, false}, TDvEncodeThreads::Calling);
        ASSERT_TRUE(encoder.encode(drawnPicture));
        // The whole drawn picture encoded again, the baseline the segment method is compared with.
        const QByteArray whole = encoder.frame();

        // The frames through the stage: the textured one, garbage, and the
        // textured one with the inlay hidden.
        TVideoInfoHeader info;
        // The DV type carries only size and frame time; each sample's bytes are a whole DV frame.
        info.bitmap.width = 720;
        info.bitmap.height = pal ? 576 : 480;
        info.avgTimePerFrame = kPalFrame;
        const QByteArray sourceCopy = source;
        const QByteArray garbage(source.size(), '\x5a');
        // Starts at -1, so a count that is never written fails the check.
        int untouched = -1;
        // The lines are visible for samples 0 and 1 and hidden for sample 2.
        const std::vector<QByteArray> out =
            ThroughInlay(store, TMediaType::video(media::Dvsd, info), {source, garbage, source},
                         [](Tdv_Superposer &stage, size_t i) { stage.SetVisible(i < 2); }, &untouched);
        ASSERT_EQ(out.size(), 3u);
        const QByteArray &inlaid = out[0];
        // source shares its bytes with the pushed sample, so this shows the stage left those bytes
        // unwritten.
        EXPECT_EQ(source, sourceCopy) << "the source frame is not written";

        // Only whole video segments changed, a few of them.
        int changed = 0;
        // A segment counts as changed when any of its SegmentSize bytes differ.
        for (int segment = 0; segment < dvseg::SegmentCount(standard); ++segment) {
            const qsizetype at = dvseg::SegmentOffset(standard, segment);
            changed += inlaid.mid(at, dvseg::SegmentSize) != source.mid(at, dvseg::SegmentSize) ? 1 : 0;
        }
        QByteArray outside = inlaid, sourceOutside = source;
        for (int segment = 0; segment < dvseg::SegmentCount(standard); ++segment) {
            const qsizetype at = dvseg::SegmentOffset(standard, segment);
            // Zeroing every video segment in both copies leaves only the bytes outside them to
            // compare.
            outside.replace(at, dvseg::SegmentSize, QByteArray(dvseg::SegmentSize, '\0'));
            sourceOutside.replace(at, dvseg::SegmentSize, QByteArray(dvseg::SegmentSize, '\0'));
        }
        EXPECT_EQ(outside, sourceOutside) << "header, subcode, VAUX and audio blocks stay";
        EXPECT_GT(changed, 3);
        // More than 3 segments and fewer than a quarter of them changed, so only the segments near
        // the text were redone.
        EXPECT_LT(changed, dvseg::SegmentCount(standard) / 4);

        // As close to the drawn picture as the whole frame encoded again.
        const QByteArray fromSegments = DecodedPacked(inlaid), fromWhole = DecodedPacked(whole);
        // Redrawing only the covered segments must come closer to the drawn picture than encoding
        // the whole drawn picture again.
        EXPECT_GT(PackedPsnr(fromSegments, drawn), PackedPsnr(fromWhole, drawn));
        // Below 40 dB against the plain decode means the text visibly changed the picture.
        EXPECT_LT(PackedPsnr(fromSegments, decoded), 40.0) << "the text is there";

        EXPECT_EQ(out[1], garbage) << "garbage passes as it came";
        EXPECT_EQ(out[2], source) << "no text: the frame as it came";
        // Only the garbage sample is counted; the frame with hidden text passes as it came without
        // being counted.
        EXPECT_EQ(untouched, 1);

        // Frames that cannot be drawn into go on as they came, and the
        // stream goes on: a frame whose covered segments hold noise (their
        // block IDs kept), a 4:1:1 PAL frame of a DVCPRO camera; a sample
        // of another size gives way to the last good frame.
        QByteArray damaged = source;
        // Seed of the linear congruential generator below, whose top byte becomes each noise byte.
        quint32 noise = 12345;
        for (int segment = 0; segment < dvseg::SegmentCount(standard); ++segment) {
            const qsizetype at = dvseg::SegmentOffset(standard, segment);
            // Only segments that the text changed in inlaid are damaged.
            if (inlaid.mid(at, dvseg::SegmentSize) == source.mid(at, dvseg::SegmentSize))
                continue;
            // Each 80-byte block keeps its first 3 bytes, the block ID, and gets noise in the
            // other 77.
            for (qsizetype block = 0; block < dvseg::SegmentSize; block += 80)
                for (qsizetype b = 3; b < 80; ++b)
                    damaged[at + block + b] = char((noise = noise * 1103515245u + 12345u) >> 24);
        }
        QByteArray dvcpro = source;
        // Sets the low bit of byte 4, which the test takes to mark a 4:1:1 PAL frame; only the PAL
        // run includes it.
        dvcpro[4] = char(quint8(dvcpro[4]) | 1);
        // A new stage gets the clean frame first, so the short sample after it has a last good
        // frame to fall back on.
        std::vector<QByteArray> bad = {source, damaged, source.left(1000)};
        if (pal)
            bad.push_back(dvcpro);
        const std::vector<QByteArray> through = ThroughInlay(store, TMediaType::video(media::Dvsd, info), bad, {}, &untouched);
        ASSERT_EQ(through.size(), bad.size());
        // The new stage draws the clean frame exactly as the first stage did.
        EXPECT_EQ(through[0], inlaid);
        EXPECT_EQ(through[1], damaged) << "damaged segments are not drawn into";
        EXPECT_EQ(through[2], inlaid) << "a short sample gives way to the last good frame";
        if (pal) {
            EXPECT_EQ(through[3], dvcpro);
        }
        // PAL counts the damaged and the 4:1:1 frames, NTSC only the damaged one; the short sample
        // is not counted.
        EXPECT_EQ(untouched, pal ? 2 : 1);
    }
}
