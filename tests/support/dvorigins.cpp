/*
 * Builds the DV AVI files the playing tests use, and reads them back for comparison.
 * MakeDvOriginFiles has ffmpeg write a type 2 file and passes it through tarvex-cli's datecode and
 * type conversions with Convert. It then rebuilds the same frames in three capture layouts through
 * CaptureLayout and adds tarvex-sample recordings. It stops at the first failure and returns an
 * empty list. The remaining functions run ffmpeg or tarvex-cli as child processes, waiting at most
 * 120 seconds, or compare the pictures they give back.
 */
#include "support/dvorigins.h"

#include "support/aviframes.h"
#include "support/riffbuilder.h"
#include "support/samplerecording.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <QDir>

#include <cmath>
#include <cstring>

namespace {

// 48000 / 25 gives 1920 samples a frame, at 4 bytes each: 7680 bytes.
constexpr int kPcmBytesPerFrame = 48000 / 25 * 4; // 16-bit stereo at 48 kHz, PAL

// A capture tool's layout of DV frames: type 1 (one iavs stream) or type 2
// (vids dvsd + auds PCM, the sound chunk of each frame first when
// soundFirst). Type 2 sound is cut from pcm, kPcmBytesPerFrame a frame.
QByteArray CaptureLayout(const std::vector<QByteArray> &frames, int type, const QByteArray &pcm, bool soundFirst)
{
    using namespace riff;
    TDvAviSpec spec;
    spec.type = type;
    spec.frames = int(frames.size());
    TAviStreamHeader video = DvVideoStreamHeader(spec);
    video.right = video.bottom = 0; // rcFrame 0 x 0
    video.suggestedBufferSize = 144008;
    QList<QByteArray> header = {Chunk("avih", RecordBytes(DvMainHeader(spec)))};
    // Type 1 gets one stream list whose format is DVINFO. Type 2 gets a video list with a bitmap
    // format and an audio list with a wave format.
    if (type == 1) {
        header.append(List("strl", {Chunk("strh", RecordBytes(video)), Chunk("strf", RecordBytes(DvInfo(spec)))}));
    } else {
        TBitmapInfoHeader bitmap = DvBitmapInfo(spec);
        bitmap.planes = 1;
        bitmap.bitCount = 24;
        bitmap.sizeImage = 144000;
        header.append(List("strl", {Chunk("strh", RecordBytes(video)), Chunk("strf", RecordBytes(bitmap))}));
        header.append(List("strl", {Chunk("strh", RecordBytes(DvAudioStreamHeader())), Chunk("strf", RecordBytes(DvWaveFormat()))}));
    }

    QList<QByteArray> samples;
    QByteArray index;
    qint64 offset = 4; // idx1 offsets count from the movi list type
    const auto add = [&](const char *id, const QByteArray &data) {
        samples.append(Chunk(id, data));
        // Each idx1 entry holds the chunk id, the flags 0x10 (AVI's key-frame flag), the offset,
        // and the data size without the chunk header.
        index += QByteArray(id, 4) + Le32(0x10) + Le32(quint32(offset)) + Le32(quint32(data.size()));
        // The next offset moves past the whole chunk as Chunk built it, header included, so
        // offsets stay right when sound and picture chunks alternate.
        offset += samples.back().size();
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        // Past the end of pcm, mid gives fewer bytes or none, and the appended zeros keep each
        // sound chunk at 7680 bytes. Type 1 computes this but never adds it.
        QByteArray sound = pcm.mid(qsizetype(i) * kPcmBytesPerFrame, kPcmBytesPerFrame);
        sound.append(QByteArray(kPcmBytesPerFrame - sound.size(), '\0'));
        // With soundFirst each frame is 01wb then 00dc; otherwise 00dc then 01wb.
        if (type == 2 && soundFirst)
            add("01wb", sound);
        add(type == 1 ? "00db" : "00dc", frames[i]);
        if (type == 2 && !soundFirst)
            add("01wb", sound);
    }
    return Riff("AVI ", {List("hdrl", header), List("movi", samples), Chunk("idx1", index)});
}

// dir/name's output of a conversion command of tarvex-cli: the path, or empty.
QString Convert(const QString &command, const QString &source, const QString &suffix, const QStringList &extra = {})
{
    QProcess cli;
    // The arguments are the command, --yes, the extra ones, and the source file last.
    cli.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), QStringList{command, QStringLiteral("--yes")} + extra + QStringList{source});
    // A run that is still going after 120 seconds, or that exits with a non-zero code, gives an
    // empty path.
    if (!cli.waitForFinished(120000) || cli.exitCode() != 0)
        return {};
    const QFileInfo in(source);
    // The output sits next to the source and is named by the source's complete base name plus
    // suffix: ffmpeg.avi with _datecode gives ffmpeg_datecode.avi.
    const QString out = in.dir().filePath(in.completeBaseName() + suffix + QStringLiteral(".avi"));
    return QFileInfo::exists(out) ? out : QString();
}

} // namespace

bool HaveFfmpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

QString RunFfmpeg(const QTemporaryDir &dir, const QString &name, const QStringList &args)
{
    const QString path = dir.filePath(name);
    QProcess p;
    // -v error limits ffmpeg's messages to errors, -y lets it overwrite dir/name, and the output
    // path comes last.
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y"} + args + QStringList{path});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    return path;
}

QByteArray RunCli(const QStringList &args)
{
    QProcess cli;
    cli.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
    // This follows the same rule as Convert: a timeout or a non-zero exit gives empty output.
    if (!cli.waitForFinished(120000) || cli.exitCode() != 0)
        return {};
    return cli.readAllStandardOutput();
}

std::vector<TDvOriginFile> MakeDvOriginFiles(const QTemporaryDir &dir, int seconds, QString *why)
{
    std::vector<TDvOriginFile> files;
    // Every failure goes through fail, which puts the reason into *why when given and returns an
    // empty list, so a partly built list is never returned.
    const auto fail = [&](const QString &reason) {
        if (why)
            *why = reason;
        return std::vector<TDvOriginFile>{};
    };
    if (!HaveFfmpeg())
        return fail(QStringLiteral("ffmpeg is needed"));
    const QString duration = QString::number(seconds);
    // The test pattern's hue turns with time, so each frame differs from the others; it is encoded
    // as 720 x 576 DV with a 440 Hz stereo tone in 16-bit PCM.
    const QString ffmpeg = RunFfmpeg(dir, QStringLiteral("ffmpeg.avi"),
                                     {"-f", "lavfi", "-i", "testsrc=size=720x576:rate=25:duration=" + duration + ",hue=H=2*PI*t*0.96", "-f", "lavfi",
                                      "-i", "sine=frequency=440:sample_rate=48000:duration=" + duration, "-ac", "2", "-c:v",
                                      "dvvideo", "-s", "720x576", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-f", "avi"});
    if (ffmpeg.isEmpty())
        return fail(QStringLiteral("ffmpeg did not write a DV file"));
    const QString dated = Convert(QStringLiteral("IntroduireDatecode"), ffmpeg, QStringLiteral("_datecode"),
                                  {QStringLiteral("--param=2021-06-01 10:00:00")});
    // ConvertirDV1 runs only on a datecoded file; a failure of either step ends the whole build.
    const QString datedType1 = dated.isEmpty() ? QString() : Convert(QStringLiteral("ConvertirDV1"), dated, QStringLiteral("_type1"));
    if (datedType1.isEmpty())
        return fail(QStringLiteral("IntroduireDatecode or ConvertirDV1 failed on ffmpeg's file"));
    files.push_back({QStringLiteral("ffmpeg type 2"), dated, 2});
    files.push_back({QStringLiteral("ffmpeg type 1"), datedType1, 1});

    // Stream 1 of the datecoded file, read whole, is the pcm that the type 2 capture layouts cut
    // up frame by frame.
    const QByteArray pcm = AviStreamBytes(dated, 1);
    // All three layouts reuse the datecoded frames. Type 1 takes them from the type 1 conversion,
    // and the two type 2 layouts differ only in where each sound chunk goes.
    const std::pair<const char *, QByteArray> capture[] = {
        {"capture1.avi", CaptureLayout(AviVideoFrames(datedType1), 1, {}, false)},
        {"capture2.avi", CaptureLayout(AviVideoFrames(dated), 2, pcm, true)},
        {"capture2v.avi", CaptureLayout(AviVideoFrames(dated), 2, pcm, false)},
    };
    for (const auto &[name, bytes] : capture) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // The first file that cannot be written ends the build.
        if (!riff::WriteFileBytes(path, bytes))
            return fail(QStringLiteral("cannot write ") + path);
    }
    files.push_back({QStringLiteral("capture type 1"), dir.filePath("capture1.avi"), 1});
    files.push_back({QStringLiteral("capture type 2, sound first"), dir.filePath("capture2.avi"), 2});
    files.push_back({QStringLiteral("capture type 2, picture first"), dir.filePath("capture2v.avi"), 2});

    // At 25 frames a second, 4 seconds give "100".
    const QString frames = QString::number(seconds * 25);
    const QString own1 = MakeSampleRecording(dir, QStringLiteral("own1.avi"), {"--frames", frames, "--type", "1"});
    const QString own2 = MakeSampleRecording(dir, QStringLiteral("own2.avi"), {"--frames", frames, "--type", "2"});
    // ConvertirDV2 runs on own1 only when own1 was made.
    const QString converted = own1.isEmpty() ? QString() : Convert(QStringLiteral("ConvertirDV2"), own1, QStringLiteral("_type2"));
    if (own2.isEmpty() || converted.isEmpty())
        return fail(QStringLiteral("tarvex-sample or ConvertirDV2 failed"));
    files.push_back({QStringLiteral("tarvex-sample type 1"), own1, 1});
    files.push_back({QStringLiteral("tarvex-sample type 2"), own2, 2});
    files.push_back({QStringLiteral("ConvertirDV2 type 2"), converted, 2});
    return files;
}

QStringList CliFrames(const QString &path)
{
    QStringList rows;
    // The first output row is skipped as the listing's header. Each later row keeps its second and
    // third tab-separated columns, and value gives an empty string for a missing column.
    const QStringList lines = QString::fromUtf8(RunCli({QStringLiteral("frames"), path})).split('\n', Qt::SkipEmptyParts);
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList cols = lines[i].split('\t');
        rows << cols.value(1) + '\t' + cols.value(2);
    }
    return rows;
}

std::vector<QImage> FfmpegPictures(const QString &path, const std::vector<int> &frames, int width, int height)
{
    QStringList terms;
    for (int n : frames)
        terms << QStringLiteral("eq(round(t*25)\\,%1)").arg(n);
    QProcess p;
    // passthrough passes the selected frames on without repeating or dropping any to fit a rate,
    // so the output holds one picture for each selected frame.
    p.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", path, "-an", "-vf",
                                        "select='" + terms.join('+') + "',scale=" + QString::number(width) + ':'
                                            + QString::number(height),
                                        "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return {};
    const QByteArray raw = p.readAllStandardOutput();
    // Each picture is width * height * 3 bytes, 1,244,160 at 720 x 576. Any other total, as when a
    // number matches no frame, gives an empty result.
    const qsizetype size = qsizetype(width) * height * 3;
    if (raw.size() != size * qsizetype(frames.size()))
        return {};
    std::vector<QImage> pictures;
    for (size_t i = 0; i < frames.size(); ++i) {
        QImage image(width, height, QImage::Format_RGB888);
        for (int y = 0; y < height; ++y)
            std::memcpy(image.scanLine(y), raw.constData() + qsizetype(i) * size + qsizetype(y) * width * 3, size_t(width) * 3);
        pictures.push_back(image);
    }
    return pictures;
}

double Psnr(const QImage &a, const QImage &b)
{
    // Different sizes, or a null first picture, give 0.
    if (a.size() != b.size() || a.isNull())
        return 0;
    const QImage x = a.convertToFormat(QImage::Format_RGB888), y = b.convertToFormat(QImage::Format_RGB888);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row) {
        const uchar *p = x.constScanLine(row), *q = y.constScanLine(row);
        for (int i = 0; i < x.width() * 3; ++i) {
            const double d = double(p[i]) - double(q[i]);
            sum += d * d;
        }
    }
    const double mse = sum / (double(x.width()) * x.height() * 3);
    // Identical pictures give an MSE of 0 and so 100. An MSE of 1 gives 10 * log10(65025), about
    // 48.1 dB.
    return mse <= 0 ? 100.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}
