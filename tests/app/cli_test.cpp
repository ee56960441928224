// tarvex-cli as a user runs it: on recordings made by tarvex-sample, on DV made
// by ffmpeg (checked against mediainfo), on damaged files and on wrong input.

#include "clirun.h"

#include "avi/aviwriter.h"
#include "avi/dvinfo.h"
#include "dv/dvcodes.h"
#include "scenes/scenefile.h"
#include "scenes/scenes.h"
#include "support/mediainfo.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// Splits one output row into its fields at each tab. Qt keeps empty parts by default, so a row
// whose last field is empty, such as a scene without a title, still gives that field.
QStringList columns(const QString &row)
{
    return row.split(QLatin1Char('\t'));
}

// The recording date (to the second) and the first frame's timecode that
// mediainfo reads from a file; empty strings for what it does not report.
std::pair<QString, QString> mediainfoFacts(const QString &file)
{
    // Every track is checked and a later track overwrites an earlier one, so the last track that
    // reports a field wins. left(19) keeps "yyyy-MM-dd HH:mm:ss" (for example "2004-02-28
    // 23:59:58" is exactly 19 characters) and drops anything after the seconds.
    QString recorded, timecode;
    for (const QJsonValue &track : MediainfoTracks(file)) {
        if (track["Recorded_Date"].isString())
            recorded = track["Recorded_Date"].toString().left(19);
        if (track["TimeCode_FirstFrame"].isString())
            timecode = track["TimeCode_FirstFrame"].toString();
    }
    return {recorded, timecode};
}

// Writes the DV frames of a raw DV file (a run of whole frames) as a DV AVI file of type 1.
bool wrapRawDv(const QString &dvPath, const QString &aviPath)
{
    // Returns false as soon as the input cannot be read, the system cannot be told, or the writer
    // refuses a step. The caller only learns whether the whole wrap worked.
    QFile in(dvPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // The whole raw file is read into memory, and the first frame is read from its start.
    const QByteArray bytes = in.readAll();
    bool ntsc = false;
    // At least 4 bytes are required before ReadSystem looks at the first frame. ReadSystem sets
    // ntsc, which chooses the 525-line or 625-line frame size for every frame in the file.
    if (bytes.size() < 4 || !ReadSystem(reinterpret_cast<const quint8 *>(bytes.constData()), ntsc))
        return false;
    const int frameSize = ntsc ? dif::FrameSize525 : dif::FrameSize625;
    const auto *first = reinterpret_cast<const quint8 *>(bytes.constData());
    TAviWriter writer;
    // The DV info written into the AVI header comes from the first frame alone.
    if (!writer.open(aviPath, TAviWriterConfig::dvType1(ntsc ? TAviDvSystem::Ntsc : TAviDvSystem::Pal,
                                                        DvInfoFromFrame(first, DifSequenceCount(frameSize)))))
        return false;
    // Only whole frames are written, each as one sample of stream 0. A tail shorter than frameSize
    // is dropped by the loop condition.
    for (qsizetype at = 0; at + frameSize <= bytes.size(); at += frameSize)
        if (!writer.writeSample(0, bytes.constData() + at, quint32(frameSize)))
            return false;
    return writer.close();
}

// Each test gets its own temporary directory, removed with the fixture. path() names a file inside
// it, so tests never see one another's files.
class Cli : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// One tarvex-sample recording and what the frames command should print for it. jumpAt is the frame
// where the second scene starts, and fps is the whole number of frames per timecode second.
struct TSampleCase
{
    const char *name;
    QStringList options;
    int frames;
    int jumpAt;
    const char *aspect;
    const char *system;
    int fps;
};

TEST_F(Cli, FramesListsEverySampleRecording)
{
    const TSampleCase cases[] = {
        {"type1-pal", {"--type", "1"}, 60, 30, "4:3", "PAL", 25},
        {"type2-ntsc-wide", {"--type", "2", "--ntsc", "--wide"}, 70, 40, "16:9", "NTSC", 30},
    };
    for (const TSampleCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(c.name) + QStringLiteral(".avi");
        QStringList args = c.options;
        args << "--frames" << QString::number(c.frames) << "--jump-at" << QString::number(c.jumpAt)
             << "--start" << "2004-02-28T23:59:58" << file;
        // The recording is made first by tarvex-sample. A failure here stops this case before
        // tarvex-cli is run.
        ASSERT_EQ(sample(args).exitCode, 0);

        const TRun r = cli({"frames", file});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.constData();
        const QStringList rows = r.rows();
        // Expects one header row plus one row per frame; any missing or extra row fails here.
        ASSERT_EQ(rows.size(), c.frames + 1);
        EXPECT_EQ(rows[0], "frame\tdatecode\ttimecode\taspect\tsystem\taudio");

        // The camcorder clock runs in whole seconds (across the leap day), the
        // second scene starts a day, 3 hours and 17 minutes later, and the
        // timecode runs on over the jump.
        const QDateTime start(QDate(2004, 2, 28), QTime(23, 59, 58));
        for (int i = 0; i < c.frames; ++i) {
            const QStringList col = columns(rows[i + 1]);
            ASSERT_EQ(col.size(), 6) << rows[i + 1].toStdString();
            EXPECT_EQ(col[0].toInt(), i);
            // Integer division gives whole seconds. For PAL, frame 29 is 23:59:59 and frame 30
            // (jumpAt) is 2004-02-28 23:59:58 plus one day, 3 h and 17 min, which is 2004-03-01
            // 03:16:58 because 2004 has a 29 February.
            const QDateTime expected = i < c.jumpAt ? start.addSecs(i / c.fps)
                                                    : start.addDays(1).addSecs(3 * 3600 + 17 * 60 + (i - c.jumpAt) / c.fps);
            EXPECT_EQ(col[1], expected.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) << "frame " << i;
            // The timecode is not reset at the jump. PAL frame 30 gives 00:00:01:05 and NTSC frame
            // 40 gives 00:00:01:10, both counted at c.fps frames per second.
            EXPECT_EQ(col[2], QStringLiteral("00:00:%1:%2").arg(i / c.fps, 2, 10, QLatin1Char('0')).arg(i % c.fps, 2, 10, QLatin1Char('0')));
            EXPECT_EQ(col[3], c.aspect);
            EXPECT_EQ(col[4], c.system);
            EXPECT_EQ(col[5], "48000/16/2");
        }

        // An optional cross-check that is skipped when ffprobe is absent. It counts the packets of
        // the first video stream, and csv=p=0 prints only "codec,count", for example "dvvideo,60".
        if (haveTool("ffprobe")) {
            const TRun probe = run("ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                                               "stream=codec_name,nb_read_packets", "-of", "csv=p=0", file});
            EXPECT_EQ(probe.exitCode, 0);
            EXPECT_TRUE(probe.err.isEmpty()) << probe.err.constData();
            EXPECT_EQ(probe.out.trimmed(), QByteArray("dvvideo,") + QByteArray::number(c.frames));
        }
        if (haveTool("mediainfo")) {
            // mediainfo reads only the start of the recording, so the datecode is the --start time
            // and the timecode is all zeros.
            EXPECT_EQ(mediainfoFacts(file), std::make_pair(QString("2004-02-28 23:59:58"), QString("00:00:00:00")));
        }
    }
}

// DV written by ffmpeg's own DV muxer, wrapped in an AVI file: the first row
// carries the recording date and timecode that mediainfo reads from the DV.
TEST_F(Cli, FramesAgreesWithMediainfoOnFfmpegDv)
{
    // Both tools are needed: ffmpeg makes the DV and mediainfo gives the values to compare.
    if (!haveTool("ffmpeg") || !haveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg and mediainfo are needed";
    struct TCase
    {
        const char *name, *size, *rate, *pixfmt, *created, *timecode, *system;
    } cases[] = {
        {"pal", "720x576", "25", "yuv420p", "2019-05-06T07:08:09", "01:02:03:04", "PAL"},
        {"ntsc", "720x480", "30000/1001", "yuv411p", "1999-12-31T23:59:58", "10:20:30:15", "NTSC"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dv = path(c.name) + QStringLiteral(".dv");
        const QString avi = path(c.name) + QStringLiteral(".avi");
        // ffmpeg encodes six frames of a test pattern with 48 kHz stereo 16-bit audio into raw DV.
        // It stores the creation_time and timecode given as metadata, and -shortest ends the audio
        // with the video.
        const TRun made = run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                         QStringLiteral("testsrc=size=%1:rate=%2").arg(c.size, c.rate), "-f", "lavfi",
                                         "-i", "sine=sample_rate=48000", "-frames:v", "6", "-shortest", "-c:v", "dvvideo",
                                         "-pix_fmt", c.pixfmt, "-c:a", "pcm_s16le", "-ac", "2", "-metadata",
                                         QStringLiteral("creation_time=%1").arg(c.created), "-metadata",
                                         QStringLiteral("timecode=%1").arg(c.timecode), "-f", "dv", dv});
        ASSERT_EQ(made.exitCode, 0) << made.err.constData();
        ASSERT_TRUE(wrapRawDv(dv, avi));

        // The facts are read from ffmpeg's raw .dv rather than from the wrapped AVI, so the
        // reference does not depend on wrapRawDv.
        const auto [recorded, timecode] = mediainfoFacts(dv);
        ASSERT_FALSE(recorded.isEmpty());
        ASSERT_FALSE(timecode.isEmpty());

        const TRun r = cli({"frames", avi});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // value(1) gives an empty string when there is no first frame row, so the size check fails
        // instead of indexing out of range.
        const QStringList first = columns(r.rows().value(1));
        ASSERT_EQ(first.size(), 6);
        EXPECT_EQ(first[1], recorded);
        EXPECT_EQ(first[2], timecode);
        EXPECT_EQ(first[4], c.system);
        EXPECT_EQ(first[5], "48000/16/2");
    }
}

// A sample that is not a whole DV frame, and a file cut short inside its last
// frame: their rows have '-' in every column, the rest is read.
TEST_F(Cli, FramesMarksDamagedSamplesAndReadsTruncatedFiles)
{
    const QString good = path("good.avi");
    ASSERT_EQ(sample({"--frames", "4", good}).exitCode, 0);
    QFile goodFile(good);
    ASSERT_TRUE(goodFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = goodFile.readAll();

    // The sample's first frame twice, with a short sample in between.
    const QString mixed = path("mixed.avi");
    {
        TAviWriter writer;
        // Finds the movi list, then the first 00dc chunk after it. Adding 8 skips that chunk's
        // fourcc and 4-byte size, leaving one PAL frame of DV data.
        const qsizetype movi = bytes.indexOf("movi");
        ASSERT_GT(movi, 0);
        const QByteArray frame = bytes.mid(bytes.indexOf("00dc", movi) + 8, dif::FrameSize625);
        const auto *f = reinterpret_cast<const quint8 *>(frame.constData());
        ASSERT_TRUE(writer.open(mixed, TAviWriterConfig::dvType1(TAviDvSystem::Pal, DvInfoFromFrame(f, 12))));
        ASSERT_TRUE(writer.writeSample(0, frame.constData(), quint32(frame.size())));
        // A 7-byte sample between two whole frames, so the file has three video samples with the
        // middle one damaged.
        ASSERT_TRUE(writer.writeSample(0, "garbage", 7));
        ASSERT_TRUE(writer.writeSample(0, frame.constData(), quint32(frame.size())));
        ASSERT_TRUE(writer.close());
    }
    TRun r = cli({"frames", mixed});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    QStringList rows = r.rows();
    // Three samples give three rows after the header. The damaged one is row 2, and the copy of
    // the first frame after it still reads the first frame's datecode and timecode.
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows[2], "1\t-\t-\t-\t-\t-");
    EXPECT_EQ(columns(rows[3])[1], "2007-12-31 23:59:50");
    EXPECT_EQ(columns(rows[3])[2], "00:00:00:00");

    // Cut in the middle of the last frame: the index at the end is gone too.
    // The frames of a type 1 file follow each other as 00dc chunks.
    const QString cut = path("cut.avi");
    QFile cutFile(cut);
    ASSERT_TRUE(cutFile.open(QIODevice::WriteOnly));
    // The payload of the first frame plus three whole chunks, each a frame and its 8-byte header,
    // is where the fourth and last frame's data starts. Keeping 5000 bytes of it cuts the file
    // inside that frame and drops the idx1 index after movi.
    const qsizetype lastFrame = bytes.indexOf("00dc", bytes.indexOf("movi")) + 8 + 3 * (dif::FrameSize625 + 8);
    cutFile.write(bytes.left(lastFrame + 5000));
    cutFile.close();
    r = cli({"frames", cut});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The exit status stays 0 while stderr carries a note about the damage.
    EXPECT_FALSE(r.err.isEmpty()) << "a note on stderr says that the file is damaged";
    rows = r.rows();
    // Four frame rows: frame 2 still has timecode 00:00:00:02, and the cut frame 3 is all '-'.
    ASSERT_EQ(rows.size(), 5);
    EXPECT_EQ(columns(rows[3])[2], "00:00:00:02");
    EXPECT_EQ(rows[4], "3\t-\t-\t-\t-\t-");
}

TEST_F(Cli, WrongInputIsReportedWithItsFileName)
{
    QDir(dir.path()).mkdir("folder");
    // Writes the bytes to a file in the test directory and returns its full path. The open result
    // is not checked.
    auto write = [&](const char *name, const QByteArray &bytes) {
        QFile f(path(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return path(name);
    };
    // A RIFF file of form WAVE with an empty data chunk, so it is a valid RIFF file that is not
    // AVI.
    QByteArray wav = QByteArray("RIFF") + QByteArray("\x24\0\0\0", 4) + "WAVEfmt " + QByteArray("\x10\0\0\0", 4)
                     + QByteArray("\x01\0\x02\0\x80\xbb\0\0\0\xee\x02\0\x04\0\x10\0", 16) + "data" + QByteArray(4, '\0');
    // An AVI file with a single MJPG video stream and one tiny sample, so it is AVI without DV.
    const QString mjpeg = path("mjpeg.avi");
    {
        TAviWriterConfig config;
        TAviStreamConfig video;
        video.header.fccType = fcc::vids;
        video.header.fccHandler = MakeFourcc("MJPG");
        video.header.scale = 1;
        video.header.rate = 25;
        TBitmapInfoHeader bih;
        bih.width = 64;
        bih.height = 48;
        bih.compression = MakeFourcc("MJPG");
        // The format buffer is sized to a bitmap info header before bih.write fills it in place.
        video.format = QByteArray(TBitmapInfoHeader::kSize, '\0');
        bih.write(reinterpret_cast<quint8 *>(video.format.data()));
        config.streams.push_back(video);
        config.width = 64;
        config.height = 48;
        // 40000 µs per frame is 25 frames a second, the same as rate 25 over scale 1.
        config.microSecPerFrame = 40000;
        TAviWriter writer;
        ASSERT_TRUE(writer.open(mjpeg, config));
        ASSERT_TRUE(writer.writeSample(0, "\xff\xd8\xff\xd9", 4));
        ASSERT_TRUE(writer.close());
    }
    // One frame's worth of bytes as a bare file, not wrapped in AVI.
    const QString raw = write("raw.dv", QByteArray(dif::FrameSize625, '\x1f'));

    // Each of these must fail with status 1, print nothing on stdout and write exactly one stderr
    // line that names the file.
    const QString files[] = {path("missing.avi"), path("folder"), write("empty.avi", {}), write("notes.txt", "hello\n"),
                             write("sound.wav", wav), raw, mjpeg};
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const TRun r = cli({"frames", file});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.constData();
        EXPECT_TRUE(r.err.contains(file.toUtf8())) << r.err.constData();
    }
    const TRun missingReport = cli({"riff", path("missing.avi")});
    EXPECT_EQ(missingReport.exitCode, 1);
    EXPECT_TRUE(missingReport.err.contains("missing.avi"));

    // Usage errors give status 2: no command, no file, two files, an unknown command, riff without
    // a file, and an unknown option.
    const QStringList usage[] = {{}, {"frames"}, {"frames", "a", "b"}, {"nosuch", "a"}, {"riff"}, {"riff", "--bogus", "a"}};
    for (const QStringList &args : usage) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun r = cli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_FALSE(r.err.isEmpty());
    }
    // --help works both before and after a command name, prints usage on stdout and exits 0.
    for (const QStringList &args : {QStringList{"--help"}, QStringList{"frames", "--help"}, QStringList{"riff", "--help"}}) {
        const TRun r = cli(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out.startsWith("Usage: tarvex-cli"));
    }
}

TEST_F(Cli, RiffReportsTheChunkTreePlainOrWithMarkup)
{
    const QString file = path("type1.avi");
    ASSERT_EQ(sample({"--frames", "3", file}).exitCode, 0);

    const TRun plain = cli({"riff", file});
    ASSERT_EQ(plain.exitCode, 0) << plain.err.constData();
    const QString text = QString::fromUtf8(plain.out);
    // The plain report shows the header lists, the DV info and the movi and idx1 chunks without
    // any markup.
    for (const char *expected : {"\nRIFF  ", "\nAVI \n", "avih  00000038", "(Interleaved)", "Start of DVInfo",
                                 "FourccType = iavs", "FourccHandler = dvsd", "movi", "idx1", " End of Header "})
        EXPECT_TRUE(text.contains(QLatin1String(expected))) << expected;
    EXPECT_FALSE(text.contains(QLatin1String("<B>")));
    EXPECT_FALSE(text.contains(QLatin1String("00dc  "))) << "sample chunks are not listed";

    // --rich adds markup tags around the same report.
    const TRun rich = cli({"riff", "--rich", file});
    ASSERT_EQ(rich.exitCode, 0);
    EXPECT_TRUE(rich.out.contains("<B><COLOR Blue>"));
    EXPECT_TRUE(rich.out.contains("(Interleaved)"));
}

TEST_F(Cli, InfoGivesTheRecordOfEachFile)
{
    const QString dv = path("tape.avi");
    // A 50-frame type 2 NTSC 16:9 recording starting at a known date, so every reported field has
    // a known value.
    ASSERT_EQ(sample({"--frames", "50", "--type", "2", "--ntsc", "--wide", "--start", "2003-07-14T10:20:30", dv}).exitCode, 0);
    QFile notes(path("notes.txt"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not a video\n");
    notes.close();

    // --json prints an array with one object per file that could be read.
    const TRun r = cli({"info", "--json", dv});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QJsonArray array = QJsonDocument::fromJson(r.out).array();
    ASSERT_EQ(array.size(), 1);
    const QJsonObject tape = array[0].toObject();
    const QStringList keys = {"file", "datecode_text", "first_datecode", "timecode_text", "dv_type", "standard",
                              "is_16_9", "width", "display_height", "frame_rate", "frame_count", "duration_text",
                              "audio_text", "codec", "has_scene_file", "has_subtitle_file", "dv_info_valid"};
    // The key count must match as well, so an extra key fails even when every expected key is
    // present.
    EXPECT_EQ(QStringList(tape.keys()).size(), keys.size());
    for (const QString &key : keys)
        EXPECT_TRUE(tape.contains(key)) << key.toStdString();
    EXPECT_EQ(tape["file"].toString(), dv);
    EXPECT_EQ(tape["first_datecode"].toString(), "2003-07-14T10:20:30");
    // info separates the timecode fields with dots, not colons.
    EXPECT_EQ(tape["timecode_text"].toString(), "00.00.00.00");
    EXPECT_EQ(tape["dv_type"].toInt(), 2);
    EXPECT_EQ(tape["standard"].toInt(), 1);
    EXPECT_TRUE(tape["is_16_9"].toBool());
    EXPECT_EQ(tape["display_height"].toInt(), 405);
    EXPECT_EQ(tape["frame_count"].toInt(), 50);
    // The NTSC rate is not a whole number, so it is compared within 0.01 of 29.97.
    EXPECT_NEAR(tape["frame_rate"].toDouble(), 29.97, 0.01);
    EXPECT_TRUE(tape["dv_info_valid"].toBool());

    // A file that is no AVI file: reported, the others still listed, status 1.
    const TRun other = cli({"info", "--json", notes.fileName(), dv});
    EXPECT_EQ(other.exitCode, 1);
    EXPECT_TRUE(other.err.contains("notes.txt: Not an AVI file")) << other.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(other.out).array().size(), 1);

    // A missing file among others: reported, the others still listed, status 1.
    const TRun missing = cli({"info", path("missing.avi"), dv});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("missing.avi"));
    EXPECT_TRUE(missing.out.contains("tape.avi"));
}

// DV written by ffmpeg's DV muxer: info's first datecode and timecode are
// what mediainfo reads.
TEST_F(Cli, InfoAgreesWithMediainfoOnFfmpegDv)
{
    if (!haveTool("ffmpeg") || !haveTool("mediainfo"))
        GTEST_SKIP() << "ffmpeg and mediainfo are needed";
    const QString dv = path("ff.dv"), avi = path("ff.avi");
    // -t 0.4 at 25 frames a second gives 10 PAL frames.
    const TRun made = run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-f", "lavfi",
                                     "-i", "sine=sample_rate=48000", "-t", "0.4", "-c:v", "dvvideo", "-pix_fmt", "yuv420p",
                                     "-c:a", "pcm_s16le", "-ac", "2", "-metadata", "creation_time=2011-11-11T11:11:11",
                                     "-metadata", "timecode=02:03:04:05", "-f", "dv", dv});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    ASSERT_TRUE(wrapRawDv(dv, avi));
    const auto [recorded, timecode] = mediainfoFacts(dv);
    ASSERT_FALSE(recorded.isEmpty());

    const TRun r = cli({"info", "--json", avi});
    ASSERT_EQ(r.exitCode, 0);
    const QJsonObject o = QJsonDocument::fromJson(r.out).array()[0].toObject();
    // info writes a T between date and time and dots in the timecode, while mediainfo uses a space
    // and colons, so both are rewritten before comparing.
    EXPECT_EQ(o["first_datecode"].toString().replace('T', ' '), recorded);
    EXPECT_EQ(o["timecode_text"].toString().replace('.', ':'), timecode);
    EXPECT_EQ(o["dv_type"].toInt(), 1);
}

TEST_F(Cli, ScenesListsTheSceneFileAndReportsDamage)
{
    const QString dv = path("tape.avi");
    // 20 frames with the jump at frame 8, so the two scenes split exactly at the jump.
    ASSERT_EQ(sample({"--frames", "20", "--jump-at", "8", dv}).exitCode, 0);
    const QString scn = path("tape.scn");
    {
        TwriteScene writer(dv);
        // Scenes cover [0, 8) and [8, 20).
        TSceneClass first(0, 8), second(8, 20);
        second.Caption = "Birthday";
        ASSERT_TRUE(writer.AddScene(first));
        ASSERT_TRUE(writer.AddScene(second));
        ASSERT_TRUE(writer.close());
    }
    const TRun r = cli({"scenes", dv});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // Frame 8 is still in the first second, so the second scene's datecode is the start plus one
    // day, 3 h and 17 min: 2007-12-31 23:59:50 becomes 2008-01-02 03:16:50.
    EXPECT_EQ(r.rows(), QStringList({"scene\tstart\tend\tdatecode\ttitle", "1\t0\t8\t2007-12-31 23:59:50\t",
                                      "2\t8\t20\t2008-01-02 03:16:50\tBirthday"}));

    // Cut inside the second record: the first scene is listed, the damage reported.
    QFile file(scn);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Dropping the last 10 bytes leaves the second record incomplete, while the first stays whole.
    file.resize(file.size() - 10);
    file.close();
    const TRun cut = cli({"scenes", dv});
    EXPECT_EQ(cut.exitCode, 1);
    EXPECT_TRUE(cut.err.contains("tape.scn"));
    EXPECT_TRUE(cut.out.contains("1\t0\t8"));

    // No good.avi exists in this test's directory, so the command has nothing to list and fails
    // with status 1.
    const TRun none = cli({"scenes", path("good.avi")});
    EXPECT_EQ(none.exitCode, 1);
}

// The commands of the catalogue, run through the engine over the given files.
TEST_F(Cli, CommandsWriteSubtitleAndSceneFiles)
{
    const QString dv = path("tape.avi");
    // 100 frames with the jump at frame 60, which is 2.4 s into the file at 25 frames a second.
    ASSERT_EQ(sample({"--frames", "100", "--jump-at", "60", dv}).exitCode, 0);
    const QString srt = path("tape.srt"), scn = path("tape.scn");

    // The missing notes.txt gives status 1, but the subtitle file for the video is still written.
    TRun r = cli({"CreerSrt", dv, path("notes.txt")});
    EXPECT_EQ(r.exitCode, 1) << "the missing file is reported";
    ASSERT_TRUE(QFile::exists(srt)) << r.err.constData();
    EXPECT_TRUE(r.err.contains("Creating a srt file for tape.avi"));
    QFile file(srt);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray subtitles = file.readAll();
    file.close();
    // A subtitle per second of the camcorder clock: 60 frames (2.4 s), then the jump and 40 frames.
    EXPECT_TRUE(subtitles.startsWith("1\r\n00:00:00,000 --> 00:00:01,000\r\n"));
    EXPECT_TRUE(subtitles.contains("\r\n3\r\n00:00:02,000 --> 00:00:02,400\r\n"));
    EXPECT_TRUE(subtitles.contains("\r\n5\r\n00:00:03,400 --> 00:00:04,000\r\n"));
    EXPECT_FALSE(subtitles.contains("\r\n6\r\n"));

    // The subtitle file exists: without an answer it is kept, with --yes it is written again.
    r = cli({"creersrt", "--no", "--set", "WhenIncrust=1", "--set", "DureeIncrustation=1", dv});
    EXPECT_EQ(r.exitCode, 3) << "kept: skipped";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), subtitles);
    file.close();
    r = cli({"creersrt", "--yes", "--set", "WhenIncrust=1", "--set", "DureeIncrustation=1", dv});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray once = file.readAll();
    EXPECT_TRUE(once.startsWith("1\r\n00:00:00,000 --> 00:00:00,920\r\n")) << "shown once, on the first 23 frames";
    EXPECT_FALSE(once.contains("\r\n2\r\n"));
    file.close();

    // Scenes by date split at the jump: frames 0–60 and 60–100.
    r = cli({"CreerScnByDate", dv});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(cli({"scenes", dv}).rows().mid(1),
              QStringList({"1\t0\t60\t2007-12-31 23:59:50\t", "2\t60\t100\t2008-01-02 03:16:50\t"}));

    // --param=1 sets a 1 s interval, which turns 100 frames into four scenes. --yes replaces the
    // scene file made above.
    r = cli({"CreerScnByIntervalle", "--yes", "--param=1", dv});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(cli({"scenes", dv}).rows().size(), 1 + 4); // 25, 25, 25 and 25 frames

    // info then reports both companion files next to the video.
    const TRun info = cli({"info", "--json", dv});
    const QJsonObject o = QJsonDocument::fromJson(info.out).array()[0].toObject();
    EXPECT_TRUE(o["has_scene_file"].toBool());
    EXPECT_TRUE(o["has_subtitle_file"].toBool());
}

TEST_F(Cli, CommandsReportFilesTheyCannotWriteAndGoOn)
{
    const QString blocked = path("blocked.avi"), good = path("good.avi");
    ASSERT_EQ(sample({"--frames", "10", blocked}).exitCode, 0);
    ASSERT_EQ(sample({"--frames", "10", good}).exitCode, 0);
    // A folder with the subtitle file's name makes that output impossible to write.
    QDir(dir.path()).mkdir("blocked.srt"); // a folder where the subtitle file should go
    QFile text(path("notes.avi"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a video");
    text.close();

    // Three files in one run: the blocked one fails, the non-video one is skipped, and the last
    // one must still be done.
    const TRun r = cli({"CreerSrt", "--yes", blocked, text.fileName(), good});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("An error occurred while creating a srt file for " + blocked.toUtf8())) << r.err.constData();
    EXPECT_TRUE(QFileInfo(path("blocked.srt")).isDir());
    EXPECT_FALSE(QFile::exists(path("notes.srt"))) << "a file without DV is skipped";
    EXPECT_TRUE(QFile::exists(path("good.srt"))) << "the run goes on after a failure";

    // An unknown setting is a usage error with status 2.
    const TRun usage = cli({"CreerSrt", "--set", "NoSuchSetting=1", good});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(cli({"CreerSrt", "--help"}).exitCode, 0);
}

TEST_F(Cli, DeletingCompanionFilesAsksFirst)
{
    const QString dv = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "10", dv}).exitCode, 0);
    ASSERT_EQ(cli({"CreerScnByDate", dv}).exitCode, 0);
    ASSERT_TRUE(QFile::exists(path("tape.scn")));

    // Answering no keeps the scene file and gives status 3.
    EXPECT_EQ(cli({"SupprimerScn", "--no", dv}).exitCode, 3);
    EXPECT_TRUE(QFile::exists(path("tape.scn")));

    // The trash of a home of the test's own.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    ASSERT_TRUE(QDir().mkpath(dir.filePath("data")));
    env.insert("XDG_DATA_HOME", dir.filePath("data"));
    env.insert("XDG_CONFIG_HOME", TestConfigFolder());
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"SupprimerScn", "--yes", dv});
    // Waits up to 60 s for the process to finish.
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    EXPECT_FALSE(QFile::exists(path("tape.scn")));
    EXPECT_TRUE(QFile::exists(dir.filePath("data/Trash/files/tape.scn"))) << "in the trash, not gone";
    EXPECT_TRUE(QFile::exists(dv));

    // The video itself: a read-only file is left alone, the other one goes to the trash.
    const QString locked = path("locked.avi");
    ASSERT_TRUE(QFile::copy(dv, locked));
    // Only the owner can read the copy; nobody can write to it.
    ASSERT_TRUE(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    // The same QProcess and environment are reused. The read-only copy is skipped (status 3) while
    // the writable video goes to the test's trash.
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"SupprimerFichier", "--yes", locked, dv});
    ASSERT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 3) << "the read-only file is skipped";
    EXPECT_TRUE(QFile::exists(locked));
    EXPECT_FALSE(QFile::exists(dv));
    EXPECT_TRUE(QFile::exists(dir.filePath("data/Trash/files/tape.avi")));
}

} // namespace
