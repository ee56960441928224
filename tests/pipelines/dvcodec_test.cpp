/*
 * Tests the DV video encoder, the decoder and the pipeline element that wraps the decoder. A
 * parameterised suite runs four cases (PAL and NTSC, each 4:3 and 16:9). It checks round trips of
 * colour bars and checks that every thread mode writes identical bytes. It compares our frames
 * with libavcodec's: byte for byte outside the compressed video, and by picture quality inside it.
 * When ffmpeg or ffprobe is installed, it also checks that those tools accept our frames. Plain
 * tests then cover reused buffers, refused pictures, recovery after bad frames, dropout damage,
 * blank frames and repetition of the last good picture.
 */
#include "codectestsupport.h"

#include "dv/difframe.h"
#include "dv/dvcodes.h"
#include "pipelines/dvdecoderelement.h"
#include "pipelines/dvvideodecoder.h"
#include "pipelines/dvvideoencoder.h"
#include "pipelines/pipeline.h"
#include "support/handelements.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace codectest;

namespace {

// One parameter set of the suite. The width is fixed at 720; frameSize is the byte count of one
// whole DV frame, 144000 for 625 lines and 120000 for 525.
struct DvCase
{
    const char *name;
    TDvEncoderFormat format;
    int height;
    AVPixelFormat pixelFormat;
    int frameSize;
    // Matched as text against the display_aspect_ratio line ffprobe prints, so it must be written
    // exactly as ffprobe writes it.
    const char *aspect; // as ffprobe states the display aspect
};

// Each name becomes the test-name suffix through the INSTANTIATE lambda below, so each must be
// unique and a valid gtest identifier.
const DvCase kDvCases[] = {
    {"Pal4x3", {TDvStandard::Pal, false}, 576, AV_PIX_FMT_YUV420P, 144000, "4:3"},
    {"Pal16x9", {TDvStandard::Pal, true}, 576, AV_PIX_FMT_YUV420P, 144000, "16:9"},
    {"Ntsc4x3", {TDvStandard::Ntsc, false}, 480, AV_PIX_FMT_YUV411P, 120000, "4:3"},
    {"Ntsc16x9", {TDvStandard::Ntsc, true}, 480, AV_PIX_FMT_YUV411P, 120000, "16:9"},
};

// Colour bars in the encoder's own format.
TPicture BarsFor(const TDvVideoEncoder &encoder)
{
    // The bars are drawn in BGR24 and converted, so the picture converter is exercised too. A
    // failed conversion is only a non-fatal failure, and the picture is still returned.
    const TBgr24Layout layout = TBgr24Layout::make(encoder.width(), encoder.height());
    const std::vector<uint8_t> bgr = MakeBarsBgr(layout);
    TPicture picture(encoder.width(), encoder.height(), encoder.pixelFormat());
    TPictureConverter converter;
    EXPECT_TRUE(converter.fromBgr24(bgr.data(), layout, picture)) << converter.errorString().toStdString();
    return picture;
}

// Empty when encoding fails, so callers catch a failure by comparing the size with the expected
// frame size.
QByteArray EncodedBars(TDvEncoderFormat format)
{
    TDvVideoEncoder encoder(format);
    const TPicture bars = BarsFor(encoder);
    if (!encoder.encode(bars))
        return {};
    return encoder.frame();
}

// The decoder is handed exactly the array's bytes and length, so an empty array reaches it with
// length 0.
bool Decodes(TDvVideoDecoder &decoder, const QByteArray &frame)
{
    return decoder.decode(reinterpret_cast<const uint8_t *>(frame.constData()), frame.size());
}

class DvCodec : public testing::TestWithParam<DvCase>
{
};

} // namespace

TEST_P(DvCodec, EncodeDecodeKeepsThePicture)
{
    const DvCase &c = GetParam();
    TDvVideoEncoder encoder(c.format);
    ASSERT_TRUE(encoder.isOpen()) << encoder.errorString().toStdString();
    EXPECT_EQ(encoder.height(), c.height);
    EXPECT_EQ(encoder.pixelFormat(), c.pixelFormat);
    const TPicture bars = BarsFor(encoder);

    // One decoder serves all three frames, as one encoder does, so state left from one frame would
    // show in the next.
    TDvVideoDecoder decoder;
    ASSERT_TRUE(decoder.isOpen()) << decoder.errorString().toStdString();
    // Several frames through the same instances: nothing carries over badly.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(encoder.encode(bars)) << encoder.errorString().toStdString();
        ASSERT_EQ(encoder.frame().size(), c.frameSize);
        ASSERT_TRUE(Decodes(decoder, encoder.frame()))
            << decoder.errorString().toStdString();
        const TPicture &out = decoder.picture();
        ASSERT_EQ(out.width(), 720);
        ASSERT_EQ(out.height(), c.height);
        ASSERT_EQ(out.format(), c.pixelFormat);
        // 45 dB over all planes means a mean squared error of about 2: 10·log10(65025 / 2) ≈ 45.1.
        EXPECT_GT(Psnr(bars, out), 45.0);
        // The 4:3 / 16:9 flag the encoder wrote comes back as the pixel shape.
        const double displayAspect = av_q2d(out.sampleAspectRatio()) * 720 / c.height;
        // The display aspect is the pixel shape times the storage shape. For example, 64/45 ·
        // 720/576 = 16/9 for PAL wide, and 8/9 · 720/480 = 4/3 for NTSC 4:3.
        EXPECT_NEAR(displayAspect, c.format.wide16x9 ? 16.0 / 9 : 4.0 / 3, 0.01);
    }
}

// A frame does not depend on the threads that encoded its segments: every
// mode writes the same bytes, frame after frame, for a picture whose every
// segment differs from the others.
TEST_P(DvCodec, EveryThreadModeWritesTheSameFrames)
{
    const DvCase &c = GetParam();
    // Three encoders differ only in their thread mode. The calling-thread encoder's frame is the
    // reference each time.
    TDvVideoEncoder calling(c.format, TDvEncodeThreads::Calling), perCore(c.format, TDvEncodeThreads::PerCore),
        spare(c.format, TDvEncodeThreads::SpareCore);
    ASSERT_TRUE(calling.isOpen() && perCore.isOpen() && spare.isOpen());
    TPicture picture = BarsFor(calling);
    // The seed is fixed so the run repeats. Each pass overwrites luma on a 5×3 grid with new
    // random values, so every frame differs from the last and every segment from its neighbours.
    std::mt19937 random(7);
    for (int frame = 0; frame < 4; ++frame) {
        for (int y = 0; y < picture.height(); y += 3)
            for (int x = 0; x < picture.width(); x += 5)
                picture.plane(0)[y * picture.stride(0) + x] = uint8_t(16 + random() % 220);
        ASSERT_TRUE(calling.encode(picture) && perCore.encode(picture) && spare.encode(picture));
        EXPECT_EQ(perCore.frame(), calling.frame()) << "frame " << frame;
        EXPECT_EQ(spare.frame(), calling.frame()) << "frame " << frame;
    }
}

// Every block of a frame but the compressed pictures is what libavcodec's
// encoder writes, and the pictures are as good as its own, on bars with
// noisy patches and on fine detail; ffmpeg finds its pictures and ours
// within 40 dB of each other.
TEST_P(DvCodec, FramesAreLibavcodecsAroundPicturesAsGood)
{
    const DvCase &c = GetParam();
    TDvVideoEncoder encoder(c.format, TDvEncodeThreads::Calling);
    ASSERT_TRUE(encoder.isOpen()) << encoder.errorString().toStdString();
    TPicture bars = BarsFor(encoder);
    std::mt19937 random(11);
    // Noisy patches are tiles 90 wide and 96 high where (x/90 + y/96) % 3 == 0. For example, tiles
    // (0,0) and (2,1) are noisy and tile (1,0) is not. Their luma moves by up to ±20, clamped to
    // 16..235.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < 720; ++x) {
            uint8_t &luma = bars.plane(0)[y * bars.stride(0) + x];
            if ((x / 90 + y / 96) % 3 == 0)
                luma = uint8_t(std::clamp(int(luma) + int(random() % 41) - 20, 16, 235));
        }
    TPicture detail(720, c.height, c.pixelFormat);
    // Fine detail: a quadratic luma pattern kept in 16..235, and a chroma ripple of ±11 around
    // 128.
    FillPlanes(detail, [](int plane, int x, int y) {
        return plane ? 128 + ((x * 7 + y * 3) % 23) - 11 : 16 + (x * x / 7 + y * y / 5 + x * y / 3) % 220;
    });
    QByteArray ourStream, theirStream;
    for (const TPicture *picture : {&bars, &detail}) {
        ASSERT_TRUE(encoder.encode(*picture)) << encoder.errorString().toStdString();
        const QByteArray ours = encoder.frame();
        const QByteArray theirs = LibavcodecDvFrame(*picture, c.format.wide16x9);
        ASSERT_EQ(ours.size(), c.frameSize);
        ASSERT_EQ(theirs.size(), c.frameSize);
        // The frame is walked one DIF block at a time. A block whose first byte has 4 in its top
        // three bits is video: only its 3 ID bytes must match, since the compressed payload may
        // differ. Every other block must match in full.
        for (qsizetype block = 0; block < ours.size(); block += dif::BlockSize) {
            const bool video = (uint8_t(theirs[block]) >> 5) == 4;
            const qsizetype compared = video ? 3 : dif::BlockSize;
            ASSERT_EQ(ours.mid(block, compared), theirs.mid(block, compared)) << "DIF block at " << block;
        }
        TDvVideoDecoder decoder(1);
        ASSERT_TRUE(Decodes(decoder, theirs));
        const double theirPsnr = Psnr(decoder.picture(), *picture);
        ASSERT_TRUE(Decodes(decoder, ours));
        const double ourPsnr = Psnr(decoder.picture(), *picture);
        // Our picture may be at most 0.5 dB worse than libavcodec's, both measured against the
        // same source picture.
        EXPECT_GT(ourPsnr, theirPsnr - 0.5) << "libavcodec " << theirPsnr << " dB";
        ourStream += ours;
        theirStream += theirs;
    }

    // Without ffmpeg the test ends here, passing on the in-process checks alone.
    const QString ffmpeg = Tool("ffmpeg");
    if (ffmpeg.isEmpty())
        return;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QLatin1String(name)));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    };
    // Each file holds two frames, the bars and then the detail, in the same order.
    ASSERT_TRUE(write("ours.dv", ourStream) && write("theirs.dv", theirStream));
    // The stats file holds one line per frame: "n:1 mse_avg:... psnr_avg:...".
    const QString stats = dir.filePath(QStringLiteral("psnr.txt"));
    // ffmpeg's psnr filter compares the two decoded streams frame by frame and writes one stats
    // line per frame. A nonzero exit fails the assertion.
    ASSERT_TRUE(RunTool(ffmpeg, {"-v", "error", "-f", "dv", "-i", dir.filePath(QStringLiteral("ours.dv")), "-f", "dv",
                                 "-i", dir.filePath(QStringLiteral("theirs.dv")), "-lavfi",
                                 QStringLiteral("[0:v][1:v]psnr=stats_file=%1").arg(stats), "-f", "null", "-"})
                    .has_value());
    QFile file(stats);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    int frames = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype at = line.indexOf("psnr_avg:");
        if (at < 0)
            continue;
        ++frames;
        // at + 9 skips "psnr_avg:"; the value runs to the next space.
        const double psnr = line.mid(at + 9).split(' ').first().toDouble();
        EXPECT_GE(psnr, 40.0) << line.constData();
    }
    // Exactly one stats line per frame pair is expected, so a frame that ffmpeg dropped would show
    // here.
    EXPECT_EQ(frames, 2);
}

TEST_P(DvCodec, FfprobeReadsOurFrames)
{
    const QString ffprobe = Tool("ffprobe");
    if (ffprobe.isEmpty())
        GTEST_SKIP() << "ffprobe is not installed";
    const DvCase &c = GetParam();
    const QByteArray frame = EncodedBars(c.format);
    ASSERT_EQ(frame.size(), c.frameSize);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bars.dv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Five copies of the same frame make a raw DV stream that ffprobe can identify.
    for (int i = 0; i < 5; ++i)
        file.write(frame);
    file.close();

    // With noprint_wrappers each entry prints as key=value followed by a newline. The checks
    // include the newline so that, for example, height=480 cannot match a longer value.
    const auto out = RunTool(ffprobe, {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                   "stream=codec_name,width,height,display_aspect_ratio", "-of",
                                   "default=noprint_wrappers=1", path});
    ASSERT_TRUE(out.has_value());
    const QString text = QString::fromUtf8(*out);
    EXPECT_TRUE(text.contains(QStringLiteral("codec_name=dvvideo\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("width=720\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("height=%1\n").arg(c.height))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("display_aspect_ratio=%1\n").arg(QLatin1String(c.aspect))))
        << text.toStdString();
}

// The case name is used as the parameter label, for example
// DvCodec.EncodeDecodeKeepsThePicture/Pal16x9.
INSTANTIATE_TEST_SUITE_P(Formats, DvCodec, testing::ValuesIn(kDvCases),
                         [](const testing::TestParamInfo<DvCase> &info) { return info.param.name; });

TEST(DvVideoEncoder, FramesDependOnlyOnTheirPicture)
{
    // Frame buffers are reused from one frame to the next: nothing of an
    // earlier frame may stay in a later one.
    for (const TDvStandard standard : {TDvStandard::Pal, TDvStandard::Ntsc}) {
        TDvVideoEncoder encoder({standard, false});
        const TPicture bars = BarsFor(encoder);
        TPicture grey(encoder.width(), encoder.height(), encoder.pixelFormat());
        // Plane p is set to 100 + 20·p: luma 100 and chroma 120 and 140. The grey frame must
        // differ from the bars frame, and bars encoded again must reproduce the first frame byte
        // for byte.
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < (p ? encoder.height() / 2 : encoder.height()); ++y)
                std::memset(grey.plane(p) + qint64(y) * grey.stride(p), 100 + 20 * p, size_t(grey.stride(p)));

        ASSERT_TRUE(encoder.encode(bars));
        const QByteArray first = encoder.frame();
        ASSERT_TRUE(encoder.encode(grey));
        EXPECT_NE(encoder.frame(), first);
        ASSERT_TRUE(encoder.encode(bars));
        EXPECT_EQ(encoder.frame(), first);
    }
}

TEST(DvVideoEncoder, RefusesPicturesOfAnotherShape)
{
    TDvVideoEncoder encoder({TDvStandard::Pal, false});
    ASSERT_TRUE(encoder.isOpen());
    // Three refusals for a PAL 4:3 encoder: NTSC height, a 4:2:2 format at the right size, and a
    // null picture. Each must leave an empty frame and an error text.
    const TPicture ntscSized(720, 480, AV_PIX_FMT_YUV420P);
    const TPicture wrongFormat(720, 576, AV_PIX_FMT_YUV422P);
    const TPicture none;
    for (const TPicture *p : {&ntscSized, &wrongFormat, &none}) {
        EXPECT_FALSE(encoder.encode(*p));
        EXPECT_TRUE(encoder.frame().isEmpty());
        EXPECT_FALSE(encoder.errorString().isEmpty());
    }
    // A good picture after the refusals still gives a full 625-line frame, so a refusal leaves the
    // encoder usable.
    EXPECT_TRUE(encoder.encode(BarsFor(encoder)));
    EXPECT_EQ(encoder.frame().size(), 144000);
}

TEST(DvVideoDecoder, BadFramesFailAndTheNextGoodFrameDecodes)
{
    const QByteArray pal = EncodedBars({TDvStandard::Pal, false});
    const QByteArray ntsc = EncodedBars({TDvStandard::Ntsc, false});
    ASSERT_EQ(pal.size(), 144000);
    ASSERT_EQ(ntsc.size(), 120000);

    std::mt19937 random(7);
    // Random bytes from a fixed seed, so the garbage cases repeat from run to run.
    QByteArray garbage(144000, Qt::Uninitialized);
    for (char &b : garbage)
        b = char(random());

    // The bad inputs cover wrong lengths (one byte short, one byte over, half a frame, cut NTSC)
    // and frames of the right length with random or zero content.
    const struct
    {
        const char *name;
        QByteArray bytes;
    } bad[] = {
        {"empty", QByteArray()},
        {"truncated PAL", pal.left(143999)},
        {"half a PAL frame", pal.left(72000)},
        {"PAL frame with a byte too many", pal + QByteArray(1, 0)},
        {"NTSC frame cut to 100000 bytes", ntsc.left(100000)},
        {"garbage of PAL size", garbage},
        {"garbage of NTSC size", garbage.left(120000)},
        {"zeros of PAL size", QByteArray(144000, 0)},
    };

    TDvVideoDecoder decoder;
    ASSERT_TRUE(decoder.isOpen());
    for (const auto &b : bad) {
        SCOPED_TRACE(b.name);
        // A good frame before, so the decoder has a profile it could fall back on.
        ASSERT_TRUE(Decodes(decoder, pal));
        EXPECT_FALSE(Decodes(decoder, b.bytes));
        EXPECT_TRUE(decoder.picture().isNull());
        EXPECT_FALSE(decoder.errorString().isEmpty());
        // An NTSC frame after a PAL frame and a bad one must decode at 480 lines and clear the
        // error text. This shows the decoder switches system and recovers.
        ASSERT_TRUE(Decodes(decoder, ntsc)) << decoder.errorString().toStdString();
        EXPECT_EQ(decoder.picture().height(), 480);
        EXPECT_TRUE(decoder.errorString().isEmpty());
    }
    // A null pointer with a full PAL length must be refused.
    EXPECT_FALSE(decoder.decode(nullptr, 144000));
}

TEST(DvVideoDecoder, FrameWithDamagedVideoBlocksStillDecodes)
{
    // A tape dropout: the compressed data of some blocks is lost, their IDs stay.
    QByteArray frame = EncodedBars({TDvStandard::Pal, false});
    std::mt19937 random(11);
    // Damages DIF sequences 3 to 5 at blocks 7, 10, 13, … below 150. It skips every block numbered
    // 6 + 16n, the audio positions in a sequence, for example 22 and 70. Bytes from 3 on are
    // randomised, so each ID stays intact.
    for (int s = 3; s < 6; ++s)
        for (int b = 7; b < 150; b += 3)
            if ((b - 6) % 16 != 0)
                for (int i = 3; i < dif::BlockSize; ++i)
                    frame[dif::SequenceOffset(s) + b * dif::BlockSize + i] = char(random());

    TDvVideoDecoder decoder;
    ASSERT_TRUE(Decodes(decoder, frame)) << decoder.errorString().toStdString();
    EXPECT_EQ(decoder.picture().height(), 576);
}

TEST(DvVideoDecoder, DecodesTheBlankFramesOfOurFrameMaker)
{
    TDvVideoDecoder decoder;
    for (const bool pal : {true, false}) {
        SCOPED_TRACE(pal ? "PAL" : "NTSC");
        // MakeBlankDifFrame(true) gives a PAL frame and false an NTSC frame; both must decode as
        // mid grey at their own height.
        ASSERT_TRUE(Decodes(decoder, MakeBlankDifFrame(pal))) << decoder.errorString().toStdString();
        const TPicture &p = decoder.picture();
        EXPECT_EQ(p.width(), 720);
        EXPECT_EQ(p.height(), pal ? 576 : 480);
        // Mid grey: luma near the middle of its range, no colour.
        EXPECT_NEAR(p.plane(0)[p.stride(0) * (p.height() / 2) + 360], 128, 24);
        EXPECT_NEAR(p.plane(1)[p.stride(1) * 10 + 20], 128, 4);
        EXPECT_NEAR(p.plane(2)[p.stride(2) * 10 + 20], 128, 4);
    }
}

namespace {

// A frame that does not decode gives the last good frame's picture again
// (none before the first good frame), so the pictures stay in step with
// the frames.
TEST(DvVideoDecoderElement, ADamagedFrameRepeatsTheLastGoodPicture)
{
    // The media type of a PAL DV stream: 720×576, with 144000 bytes per sample.
    TVideoInfoHeader info;
    info.bitmap.width = 720;
    info.bitmap.height = 576;
    info.bitmap.sizeImage = 144000;
    info.avgTimePerFrame = 400000;
    TPipeline pipeline;
    THandSource source(TMediaType::video(media::Dvsd, info));
    TDvVideoDecoderElement decoder;
    THandSink sink;
    // Elements are added to the pipeline before any of their pins are connected.
    for (TElement *e : std::initializer_list<TElement *>{&source, &decoder, &sink})
        ASSERT_EQ(pipeline.add(e), TResult::Ok);
    ASSERT_EQ(pipeline.connect(source.output(0), decoder.input(0)), TResult::Ok);
    ASSERT_EQ(pipeline.connect(decoder.output(0), sink.input(0)), TResult::Ok);
    decoder.startStreaming();

    const QByteArray bars = EncodedBars({TDvStandard::Pal, false}), blank = MakeBlankDifFrame(true);
    const QByteArray garbage(144000, 0);
    // Expected outcomes in order: garbage before any good frame gives nothing; bars decode;
    // garbage repeats the bars; blank decodes; truncated bars repeat the blank. That makes four
    // outputs, stamped 1 to 4.
    const QByteArray frames[] = {garbage, bars, garbage, blank, bars.left(1000)};
    for (qint64 i = 0; i < 5; ++i) {
        TMediaSample sample;
        sample.data = frames[i];
        sample.mediaStart = i;
        source.push(sample);
    }
    // The sink's samples are checked after the pipeline is torn down.
    pipeline.removeAll();

    ASSERT_EQ(sink.samples.size(), 4u);
    EXPECT_EQ(sink.samples[0].mediaStart, 1);
    EXPECT_EQ(sink.samples[1].mediaStart, 2);
    // A yuv420p picture is 720·576 luma bytes plus two quarter-size chroma planes: 414720 · 3/2 =
    // 622080 bytes.
    EXPECT_EQ(sink.samples[0].length(), 720 * 576 * 3 / 2);
    // A repeated picture carries the same bytes as the last good one. The blank picture differs
    // from the bars and is repeated in its turn.
    EXPECT_TRUE(sink.samples[1].data == sink.samples[0].data);
    EXPECT_FALSE(sink.samples[2].data == sink.samples[0].data);
    EXPECT_TRUE(sink.samples[3].data == sink.samples[2].data);
}

} // namespace
