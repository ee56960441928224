// tarvex-cli on damaged and unusual files: recordings of tarvex-sample with
// damage written at chosen bytes, files that are no AVI file, and entries
// that are no regular file. Where a command cannot do its work it says why
// for that file and the run's exit status is not 0.

#include "clirun.h"

#include "support/dvdamage.h"
#include "support/ffprobe.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

class DamagedFiles : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // A copy of source under name with bytes written at offset.
    QString damaged(const QString &source, const QString &name, qint64 offset, const QByteArray &bytes) const
    {
        QFile in(source);
        EXPECT_TRUE(in.open(QIODevice::ReadOnly));
        QByteArray all = in.readAll();
        all.replace(offset, bytes.size(), bytes);
        return write(name, all);
    }
    static QByteArray le32(quint32 v)
    {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        return QByteArray(b, 4);
    }
    static QByteArray readAll(const QString &file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static qint64 offsetOf(const QString &file, const char *tag)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.read(1 << 20).indexOf(tag) : -1;
    }
    QString write(const QString &name, const QByteArray &bytes) const
    {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

// info of a file without any stream gives no record of zeros: each such
// file is named with its reason, the others are listed, the status is 1.
TEST_F(DamagedFiles, InfoReportsFilesWithoutAStream)
{
    const QByteArray wav = QByteArray("RIFF") + QByteArray("\x24\0\0\0", 4) + "WAVEfmt " + QByteArray("\x10\0\0\0", 4)
                           + QByteArray("\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0", 16) + "data"
                           + QByteArray(4, '\0');
    const QString tape = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "10", tape}).exitCode, 0);
    const struct
    {
        QString file;
        const char *reason;
    } cases[] = {
        {write("empty.avi", {}), "The file is empty"},
        {write("zeros.avi", QByteArray(100000, '\0')), "Not an AVI file"},
        {write("sound.avi", wav), "Not an AVI file (a RIFF WAVE file)"},
        {write("nostream.avi", QByteArray("RIFF\x04\0\0\0AVI ", 12)), "No video or audio stream could be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        for (const QStringList &options : {QStringList{}, QStringList{"--json"}}) {
            const TRun r = cli(QStringList{"info"} + options + QStringList{c.file, tape});
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(QString::fromUtf8(r.err).trimmed(), QStringLiteral("tarvex-cli: %1: %2").arg(c.file, c.reason));
            EXPECT_FALSE(r.out.contains(QFile::encodeName(c.file)));
            EXPECT_TRUE(r.out.contains(QFile::encodeName(tape)));
        }
    }
    const TRun riff = cli({"riff", cases[0].file});
    EXPECT_EQ(riff.exitCode, 1);
    EXPECT_TRUE(riff.out.isEmpty());
    EXPECT_EQ(QString::fromUtf8(riff.err).trimmed(), QStringLiteral("tarvex-cli: %1: The file is empty").arg(cases[0].file));
}

// A FIFO or a device is never opened (opening a FIFO waits for a writer):
// named on the command line or found in a folder, it is reported.
TEST_F(DamagedFiles, FifosAndDevicesAreReportedNotOpened)
{
    const QString fifo = path("pipe.avi");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString device = path("zero.avi");
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), device));
    const QString tape = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "10", tape}).exitCode, 0);

    const QStringList commands[] = {{"info"}, {"riff"}, {"frames"}, {"CreerSrt", "--yes"}, {"ConvertirDV2", "--yes"}};
    for (const QStringList &command : commands) {
        for (const QString &file : {fifo, device}) {
            SCOPED_TRACE((command.join(' ') + ' ' + file).toStdString());
            const TRun r = run(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), command + QStringList{file}, 15000);
            EXPECT_EQ(r.exitCode, 1) << "-1: the run did not end";
            EXPECT_TRUE(r.err.contains(QFile::encodeName(file) + ": Not a regular file")) << r.err.constData();
        }
    }

    // In a folder: the FIFO is named, the video beside it is done.
    const TRun r = run(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"CreerSrt", "--yes", dir.path()}, 15000);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("pipe.avi: Not a regular file (a FIFO)")) << r.err.constData();
    EXPECT_TRUE(QFile::exists(path("tape.srt")));
}

// Frames behind a header or movi list whose size is impossible are found as
// ffprobe finds them: every command works on all of them.
TEST_F(DamagedFiles, FramesBehindListsOfImpossibleSizeAreFound)
{
    if (!haveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    for (const char *type : {"1", "2"}) {
        const QString tape = path(QStringLiteral("tape%1.avi").arg(type));
        ASSERT_EQ(sample({"--frames", "50", "--type", type, tape}).exitCode, 0);
        const qint64 hdrl = offsetOf(tape, "hdrl") - 8, movi = offsetOf(tape, "movi") - 8;
        ASSERT_EQ(cli({"CreerSrt", "--yes", tape}).exitCode, 0);
        const QByteArray wholeSrt = readAll(QString(tape).replace(".avi", ".srt"));
        ASSERT_FALSE(wholeSrt.isEmpty());
        const struct
        {
            const char *name;
            qint64 sizeAt;
            quint32 size;
        } cases[] = {{"hdrl-huge", hdrl + 4, 0xFFFFFFF0u}, {"hdrl-empty", hdrl + 4, 4},
                     {"movi-empty", movi + 4, 4}, {"movi-short", movi + 4, 200000}};
        for (const auto &c : cases) {
            const QString file = damaged(tape, QStringLiteral("%1-type%2.avi").arg(c.name, type), c.sizeAt, le32(c.size));
            SCOPED_TRACE(file.toStdString());
            const std::vector<TProbedStream> probed = Probe(file);
            ASSERT_FALSE(probed.empty());
            EXPECT_EQ(probed[0].packets, 50) << "ffprobe reads every frame";

            const TRun info = cli({"info", "--json", file});
            EXPECT_EQ(info.exitCode, 0) << info.err.constData();
            const QJsonObject record = QJsonDocument::fromJson(info.out).array()[0].toObject();
            EXPECT_EQ(record["frame_count"].toInt(), 50);
            EXPECT_EQ(record["dv_type"].toInt(), QByteArray(type).toInt());
            EXPECT_EQ(cli({"frames", file}).rows().size(), 1 + 50);

            const TRun srt = cli({"CreerSrt", "--yes", file});
            EXPECT_EQ(srt.exitCode, 0) << srt.err.constData();
            EXPECT_EQ(readAll(QString(file).replace(".avi", ".srt")), wholeSrt);
        }
    }
}

// One damaged pack in frame 0 decides nothing for the file: a PAL file whose
// first frame says 60 fields, or 32 kHz sound, is PAL at 25 fps with 48 kHz
// sound for the record, the subtitles, the interval scenes, the sound
// extraction and the conversions, as for the undamaged file.
TEST_F(DamagedFiles, OneDamagedPackInTheFirstFrameDecidesNothing)
{
    if (!haveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    const QString tape = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "50", tape}).exitCode, 0);
    ASSERT_EQ(cli({"CreerSrt", "--yes", tape}).exitCode, 0);
    ASSERT_EQ(cli({"CreerScnByIntervalle", "--yes", "--set", "Intervalle=1", tape}).exitCode, 0);
    const QByteArray wholeSrt = readAll(path("tape.srt"));
    const QByteArray wholeScenes = cli({"scenes", tape}).out;
    const qint64 frame0 = offsetOf(tape, "00dc") + 8;
    ASSERT_GT(frame0, 8);
    const QByteArray frame = readAll(tape).mid(frame0, 144000);

    const struct
    {
        const char *name;
        QByteArray frame;
    } cases[] = {{"vaux", WithoutFiftyFieldsFlag(frame)}, {"aaux", WithAudioAt32k(frame)}};
    for (const auto &c : cases) {
        const QString file = damaged(tape, QStringLiteral("%1.avi").arg(c.name), frame0, c.frame);
        SCOPED_TRACE(file.toStdString());
        const TRun info = cli({"info", "--json", file});
        const QJsonObject record = QJsonDocument::fromJson(info.out).array()[0].toObject();
        EXPECT_EQ(record["standard"].toInt(), 0) << "PAL";
        EXPECT_EQ(record["frame_rate"].toDouble(), 25);
        EXPECT_EQ(record["frame_count"].toInt(), 50);
        EXPECT_EQ(record["audio_text"].toString(), "48000Hz 16 bits  stereo");

        EXPECT_EQ(cli({"CreerSrt", "--yes", file}).exitCode, 0);
        EXPECT_EQ(readAll(path(QStringLiteral("%1.srt").arg(c.name))), wholeSrt);
        EXPECT_EQ(cli({"CreerScnByIntervalle", "--yes", "--set", "Intervalle=1", file}).exitCode, 0);
        EXPECT_EQ(cli({"scenes", file}).out, wholeScenes);

        EXPECT_EQ(cli({"ExtraireAudio", "--yes", file}).exitCode, 0);
        EXPECT_EQ(cli({"ConvertirDV2", "--yes", file}).exitCode, 0);
        for (const QString &output : {path(QStringLiteral("%1.wav").arg(c.name)), path(QStringLiteral("%1_type2.avi").arg(c.name))}) {
            SCOPED_TRACE(output.toStdString());
            QProcess probe;
            probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=sample_rate,r_frame_rate,height", "-of", "csv=p=0", output});
            ASSERT_TRUE(probe.waitForFinished(60000));
            const QString streams = QString::fromUtf8(probe.readAllStandardOutput());
            EXPECT_TRUE(streams.contains("48000")) << streams.toStdString();
            EXPECT_FALSE(streams.contains("32000")) << streams.toStdString();
            if (output.endsWith(".avi")) {
                EXPECT_TRUE(streams.contains("576,25/1")) << streams.toStdString();
            }
        }
    }
}

// A DV stream whose header gives a rate of 0 runs at the rate of its frames.
TEST_F(DamagedFiles, DvStreamWithoutARateRunsAtItsFramesRate)
{
    if (!haveTool("ffprobe"))
        GTEST_SKIP() << "ffprobe is needed";
    for (const char *type : {"1", "2"}) {
        const QString tape = path(QStringLiteral("tape%1.avi").arg(type));
        ASSERT_EQ(sample({"--frames", "50", "--type", type, tape}).exitCode, 0);
        ASSERT_EQ(cli({"CreerSrt", "--yes", tape}).exitCode, 0);
        const qint64 strh = offsetOf(tape, "strh") + 8; // the first stream: the DV
        const QString file = damaged(tape, QStringLiteral("norate%1.avi").arg(type), strh + 24, le32(0));
        SCOPED_TRACE(file.toStdString());

        const QJsonObject record = QJsonDocument::fromJson(cli({"info", "--json", file}).out).array()[0].toObject();
        EXPECT_EQ(record["frame_rate"].toDouble(), 25);
        EXPECT_EQ(record["frame_count"].toInt(), 50);
        EXPECT_EQ(record["duration_text"].toString(), "2s 00fr");
        EXPECT_EQ(cli({"CreerSrt", "--yes", file}).exitCode, 0);
        EXPECT_EQ(readAll(QString(file).replace(".avi", ".srt")), readAll(QString(tape).replace(".avi", ".srt")));

        const char *other = QByteArray(type) == "1" ? "2" : "1";
        EXPECT_EQ(cli({QStringLiteral("ConvertirDV%1").arg(other), "--yes", file}).exitCode, 0);
        const std::vector<TProbedStream> converted = Probe(path(QStringLiteral("norate%1_type%2.avi").arg(type, other)));
        ASSERT_FALSE(converted.empty());
        EXPECT_EQ(converted[0].packets, 50);
    }
}

// A sound stream whose format header is zeroed: beside DV, the frames' own
// sound packs give its format; without DV it is reported, nothing is written.
TEST_F(DamagedFiles, ZeroedSoundFormatIsTakenFromTheFramesOrReported)
{
    if (!haveTool("ffprobe") || !haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg and ffprobe are needed";
    const auto zeroSoundFormat = [&](const QString &source, const QString &name) {
        const QByteArray bytes = readAll(source);
        const qint64 strf = bytes.indexOf("strf", bytes.indexOf("auds"));
        return damaged(source, name, strf + 8, QByteArray(16, '\0'));
    };
    const QString tape = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "50", "--type", "2", tape}).exitCode, 0);
    const QString file = zeroSoundFormat(tape, "nosoundformat.avi");

    const QJsonObject record = QJsonDocument::fromJson(cli({"info", "--json", file}).out).array()[0].toObject();
    EXPECT_EQ(record["audio_text"].toString(), "48000Hz 16 bits  stereo");
    const TRun extract = cli({"ExtraireAudio", "--yes", file});
    EXPECT_EQ(extract.exitCode, 0) << extract.err.constData();
    const TRun type1 = cli({"ConvertirDV1", "--yes", file});
    EXPECT_EQ(type1.exitCode, 0) << type1.err.constData();
    for (const QString &output : {path("nosoundformat.wav"), path("nosoundformat_type1.avi")}) {
        SCOPED_TRACE(output.toStdString());
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-select_streams", "a", "-show_entries", "stream=sample_rate,channels", "-of",
                                "csv=p=0", output});
        ASSERT_TRUE(probe.waitForFinished(60000));
        EXPECT_EQ(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), "48000,2");
    }
    const std::vector<TFrameRow> rows = FrameRows(path("nosoundformat_type1.avi"));
    ASSERT_EQ(rows.size(), 50u);
    EXPECT_EQ(rows[0].audio, "48000/16/2") << "the frames carry the sound";

    // Motion JPEG beside PCM: no frame tells the sound's format.
    const QString mjpeg = path("mjpeg.avi");
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-f", "lavfi", "-i",
                            "sine=sample_rate=48000", "-t", "1", "-c:v", "mjpeg", "-c:a", "pcm_s16le", mjpeg});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    const QString unreadable = zeroSoundFormat(mjpeg, "unreadable.avi");
    const TRun refused = cli({"ExtraireAudio", "--yes", unreadable});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.err.contains("The sound format of " + QFile::encodeName(unreadable) + " cannot be read"))
        << refused.err.constData();
    EXPECT_FALSE(QFile::exists(path("unreadable.wav")));
}

} // namespace
