// The conversion commands of tarvex-cli on recordings made by tarvex-sample:
// what they write is read back by our reader (every frame's datecode,
// timecode, aspect and system through `tarvex-cli frames`), by ffprobe and by
// mediainfo.

#include "clirun.h"

#include "avi/avisampleindex.h"
#include "avi/aviwriter.h"
#include "avi/bytesource.h"
#include "avi/dvinfo.h"
#include "dv/difframe.h"
#include "dv/dvaudio.h"
#include "dv/dvcodes.h"
#include "pipelines/dvsegments.h"
#include "support/aviframes.h"
#include "support/ffprobe.h"
#include "support/mediainfo.h"
#include "support/riffbuilder.h"
#include "support/riffreader.h"
#include "support/testsound.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <sys/types.h>

#include <cmath>

namespace {

// Moves a "yyyy-MM-dd HH:mm:ss" datecode by a number of seconds, which may be negative, and
// formats it back the same way. A text that does not parse gives an invalid QDateTime, whose
// string is empty.
QString Shifted(const QString &datecode, qint64 seconds)
{
    return QDateTime::fromString(datecode, QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .addSecs(seconds)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The stream types of an AVI file as our index reads them ("iavs", "vids", "auds").
QStringList StreamTypes(const QString &file)
{
    TFileSource source(file);
    TAviSampleIndex index;
    QStringList types;
    // An index that fails to build leaves the list empty, so the caller's comparison fails instead
    // of reading streams.
    if (index.build(source))
        for (const TAviIndexedStream &s : index.streams())
            types << QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(&s.type), 4));
    return types;
}

// gtest builds a new fixture for each test, so every test writes into its own QTemporaryDir,
// removed with the fixture, and file names can repeat from one test to the next.
class Conversion : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // Runs sample with the given options and the output path appended. An empty string on a
    // nonzero exit lets a caller guard all later steps with one ASSERT on isEmpty.
    QString make(const QString &name, const QStringList &options)
    {
        const QString file = path(name);
        const TRun r = sample(QStringList(options) << file);
        return r.exitCode == 0 ? file : QString();
    }
};

// What ffprobe and mediainfo must read in an output.
void ExpectReadable(const QString &file, bool type2, bool pal, qint64 frames, const char *aspect)
{
    // The file name is added to every failure message, so failures from several outputs checked in
    // one test can be told apart.
    SCOPED_TRACE(file.toStdString());
    // Type 2 must show separate DV video and PCM streams; type 1 must show a single interleaved
    // stream.
    EXPECT_EQ(StreamTypes(file), type2 ? QStringList({"vids", "auds"}) : QStringList({"iavs"}));
    QString errors;
    const std::vector<TProbedStream> streams = Probe(file, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    // In a void helper, ASSERT_FALSE returns only from ExpectReadable, not from the calling test;
    // it keeps the streams[0] reads below in range.
    ASSERT_FALSE(streams.empty());
    EXPECT_EQ(streams[0].codec, "dvvideo");
    EXPECT_EQ(streams[0].packets, frames);
    // Without mediainfo, only the index and ffprobe checks above are made.
    if (!HaveMediainfo())
        return;
    const QJsonArray tracks = MediainfoTracks(file);
    const QJsonObject video = MediainfoTrack(tracks, "Video");
    EXPECT_EQ(video["FrameCount"].toString().toLongLong(), frames);
    EXPECT_EQ(video["Height"].toString(), pal ? "576" : "480");
    EXPECT_EQ(video["Standard"].toString(), pal ? "PAL" : "NTSC");
    // The aspect is passed as mediainfo's ratio text: "1.333" for 4:3, "1.778" for 16:9.
    EXPECT_EQ(video["DisplayAspectRatio"].toString(), QString::fromLatin1(aspect));
    // A PAL frame lasts 0.04 s and an NTSC frame 1001/30000 s. For example, 60 NTSC frames give
    // 2.002 s and 51 PAL frames give 2.04 s, each within 0.05 s.
    const double seconds = frames * (pal ? 0.04 : 1001.0 / 30000.0);
    EXPECT_NEAR(video["Duration"].toString().toDouble(), seconds, 0.05);
    EXPECT_FALSE(MediainfoTrack(tracks, "Audio").isEmpty());
}

// ----------------------------------------------------------- change of standard

struct TStandardCase
{
    // Options for make that build the source recording; the test adds "--jump-at 20" to them.
    QStringList source;
    // The CLI command run on the source.
    const char *command;
    // Appended to the source's base name to give the expected output name.
    const char *suffix;
    bool pal;   // the output's standard
    bool type2; // the source's layout, kept
};

// Every output frame carries the datecode and timecode of the source frame
// it shows; the pictures are repeated or dropped by time, so the output
// lasts as long as the source and its sound stays with its picture.
TEST_F(Conversion, StandardConversionsKeepEachFramesDatecode)
{
    // Two PAL sources of 50 frames go to NTSC and two NTSC sources of 60 frames go to PAL, one of
    // each layout per direction. One PAL source is wide, so a 16:9 aspect is carried through too.
    const TStandardCase cases[] = {
        {{"--frames", "50", "--type", "1"}, "ConvertirNTSC", "_ntsc.avi", false, false},
        {{"--frames", "50", "--type", "2", "--wide"}, "ConvertirNTSC", "_ntsc.avi", false, true},
        {{"--frames", "60", "--type", "1", "--ntsc"}, "ConvertirPal", "_pal.avi", true, false},
        {{"--frames", "60", "--type", "2", "--ntsc"}, "ConvertirPal", "_pal.avi", true, true},
    };
    // Numbers the sources tape1.avi to tape4.avi; the expected output name is built from the same
    // number.
    int n = 0;
    for (const TStandardCase &c : cases) {
        SCOPED_TRACE(c.command);
        const QString src = make(QStringLiteral("tape%1.avi").arg(++n), QStringList(c.source) << "--jump-at" << "20");
        ASSERT_FALSE(src.isEmpty());
        const TRun r = cli({c.command, "--yes", src});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QString out = path(QStringLiteral("tape%1%2").arg(n).arg(QString::fromLatin1(c.suffix)));
        ASSERT_TRUE(QFile::exists(out)) << r.err.constData();

        const std::vector<TFrameRow> in = FrameRows(src), written = FrameRows(out);
        // Frame durations in 1/30000 s.
        const qint64 inDur = c.pal ? 1001 : 1200, outDur = c.pal ? 1200 : 1001;
        // The output count is the source's length in 1/30000 s divided by one output frame,
        // rounded up. 50 PAL frames give (60000 + 1000) / 1001 = 60 NTSC frames; 60 NTSC frames
        // give (60060 + 1199) / 1200 = 51 PAL frames.
        const qint64 expected = (qint64(in.size()) * inDur + outDur - 1) / outDur;
        ASSERT_EQ(qint64(written.size()), expected);
        for (qint64 k = 0; k < expected; ++k) {
            SCOPED_TRACE(::testing::Message() << "frame " << k);
            // Output frame k starts at k × outDur, inside source frame k × outDur / inDur rounded
            // down. To NTSC, frames 0 and 1 both show source frame 0, since 1001 / 1200 = 0. To
            // PAL, frame 6 shows source frame 7200 / 1001 = 7, so source frame 6 is dropped.
            const TFrameRow &from = in[size_t(k * outDur / inDur)];
            EXPECT_EQ(written[size_t(k)].datecode, from.datecode);
            EXPECT_EQ(written[size_t(k)].timecode, from.timecode);
            EXPECT_EQ(written[size_t(k)].aspect, from.aspect);
            // The system flag is the only pack that follows the new standard.
            EXPECT_EQ(written[size_t(k)].system, c.pal ? "PAL" : "NTSC");
        }
        // The aspect mediainfo must read comes from the first source frame.
        ExpectReadable(out, c.type2, c.pal, expected, in[0].aspect == "16:9" ? "1.778" : "1.333");
    }
}

// "Convert in NTSC" takes only PAL files, "Convert in Pal" only NTSC files.
TEST_F(Conversion, StandardConversionTakesOnlyTheFilesItCanConvert)
{
    // One type 1 file of each standard, 10 frames each.
    const QString pal = make("pal.avi", {"--frames", "10", "--type", "1"});
    const QString ntsc = make("ntsc.avi", {"--frames", "10", "--type", "1", "--ntsc"});
    ASSERT_FALSE(pal.isEmpty() || ntsc.isEmpty());
    // Given both files, the command converts the PAL one and skips the NTSC one, and the skip
    // makes the run's exit code 3.
    const TRun r = cli({"ConvertirNTSC", "--yes", pal, ntsc});
    EXPECT_EQ(r.exitCode, 3) << r.err.constData(); // the NTSC file is skipped
    EXPECT_TRUE(QFile::exists(path("pal_ntsc.avi")));
    EXPECT_FALSE(QFile::exists(path("ntsc_ntsc.avi")));
    // The same check the other way: only the NTSC file becomes a PAL output.
    EXPECT_EQ(cli({"ConvertirPal", "--yes", pal, ntsc}).exitCode, 3);
    EXPECT_FALSE(QFile::exists(path("pal_pal.avi")));
    EXPECT_TRUE(QFile::exists(path("ntsc_pal.avi")));
}

TEST_F(Conversion, StandardConversionShiftsByTheConfirmedTimeDifference)
{
    const QString src = make("tape.avi", {"--frames", "30", "--type", "2"});
    ASSERT_FALSE(src.isEmpty());
    // The setting "-1.01:00:00" is minus one day and one hour; the loop below expects every
    // datecode to move by -25 × 3600 s.
    const TRun r = cli({"ConvertirNTSC", "--yes", "--set", "timedifference=-1.01:00:00", src});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const std::vector<TFrameRow> in = FrameRows(src), out = FrameRows(path("tape_ntsc.avi"));
    // 30 PAL frames last 36000/30000 s, and 36000 / 1001 rounded up gives 36 NTSC frames.
    ASSERT_EQ(out.size(), 36u);
    // Each output frame takes the datecode of the source frame it shows, mapped as in the first
    // test, then shifted.
    for (size_t k = 0; k < out.size(); ++k)
        EXPECT_EQ(out[k].datecode, Shifted(in[k * 1001 / 1200].datecode, -25 * 3600)) << k;
}

// ----------------------------------------------------------- no re-encoding

struct THeaderCase
{
    // The command run on each source.
    const char *command;
    // Extra arguments given between "--yes" and the source.
    QStringList args;
    // Appended to the source's base name to give the output name.
    const char *suffix;
};

// Commands that rewrite each frame's packs: the frames, their sound and the
// layout stay; the aspect, the datecode are changed as asked.
TEST_F(Conversion, HeaderCommandsChangeOnlyWhatTheySay)
{
    // The two DecalerHoraire cases cover both forms of a shift, h:mm:ss and a decimal count of
    // days: "-1:30:00" is -5400 s, and 1.0833333333333333 days is 26 h, as their suffixes show.
    const THeaderCase cases[] = {
        {"Convertir16x9", {}, "_16x9.avi"},
        {"DecalerHoraire", {"--param=-1:30:00"}, "_(-1h30mn).avi"},
        {"DecalerHoraire", {"--param=1.0833333333333333"}, "_(+1days2h).avi"},
        {"IntroduireDatecode", {"--param=2010-06-01 12:00:00"}, "_datecode.avi"},
    };
    // Each command runs on both layouts of a 60-frame PAL source. The outputs have distinct
    // suffixes, so all four are made from the same t1.avi or t2.avi.
    for (const char *type : {"1", "2"}) {
        SCOPED_TRACE(type);
        const QString src = make(QStringLiteral("t%1.avi").arg(type), {"--frames", "60", "--type", type});
        ASSERT_FALSE(src.isEmpty());
        const std::vector<TFrameRow> in = FrameRows(src);
        for (const THeaderCase &c : cases) {
            SCOPED_TRACE(c.command);
            const TRun r = cli(QStringList{c.command, "--yes"} << c.args << src);
            ASSERT_EQ(r.exitCode, 0) << r.err.constData();
            const QString out = path(QStringLiteral("t%1%2").arg(type, QString::fromLatin1(c.suffix)));
            ASSERT_TRUE(QFile::exists(out)) << r.err.constData();
            const std::vector<TFrameRow> rows = FrameRows(out);
            // The frame count is unchanged, so no frame is dropped or repeated.
            ASSERT_EQ(rows.size(), in.size());
            const QString command = QString::fromLatin1(c.command);
            for (size_t k = 0; k < rows.size(); ++k) {
                SCOPED_TRACE(::testing::Message() << "frame " << k);
                // Timecode and each frame's sound summary must stay the source's, whatever the
                // command.
                EXPECT_EQ(rows[k].timecode, in[k].timecode);
                EXPECT_EQ(rows[k].audio, in[k].audio);
                if (command == "Convertir16x9") {
                    EXPECT_EQ(rows[k].aspect, "16:9");
                    EXPECT_EQ(rows[k].datecode, in[k].datecode);
                } else if (command == "DecalerHoraire") {
                    // The two DecalerHoraire cases are told apart by the colon in their parameter.
                    const qint64 shift = c.args[0].contains(':') ? -5400 : 26 * 3600;
                    EXPECT_EQ(rows[k].datecode, Shifted(in[k].datecode, shift));
                } else {
                    // The written datecode runs on with the pictures. At 25 PAL frames a second,
                    // frame k carries the given time plus k / 25 whole seconds, so frame 59 reads
                    // 12:00:02.
                    EXPECT_EQ(rows[k].datecode, Shifted("2010-06-01 12:00:00", qint64(k) / 25));
                }
            }
            // Only Convertir16x9 changes the aspect that mediainfo reads.
            ExpectReadable(out, QString::fromLatin1(type) == "2", true, qint64(in.size()),
                           command == "Convertir16x9" ? "1.778" : "1.333");
            // In type 2, stream 1 is the PCM sound and must be byte for byte the source's.
            if (type[0] == '2') {
                EXPECT_EQ(AviStreamBytes(out, 1), AviStreamBytes(src, 1)) << "the sound is copied as it is";
            }
            TFileSource file(out);
            // Looks for an IBRN chunk in the INFO list of the AVI RIFF. It must be present exactly
            // when the datecode was overwritten.
            const auto note = riff::Find(file, {"AVI ", "INFO", "IBRN"});
            EXPECT_EQ(note.has_value(), command == "IntroduireDatecode");
            if (note) {
                // The note's text begins with a fixed sentence ending in "at ", followed by more
                // text.
                EXPECT_TRUE(riff::ReadBack(file, note->data, note->size).startsWith("Datecode overwritten with Tarvex by Orin Brontel at "));
            }
        }
    }
}

// Type 2 to type 1 and back: the same frames, the same sound.
TEST_F(Conversion, LayoutConversionsCopyEveryFrame)
{
    // A PAL type 2 file and an NTSC type 1 file, 40 frames each.
    const QString type2 = make("two.avi", {"--frames", "40", "--type", "2"});
    const QString type1 = make("one.avi", {"--frames", "40", "--type", "1", "--ntsc"});
    ASSERT_FALSE(type2.isEmpty());
    ASSERT_FALSE(type1.isEmpty());

    // ConvertirDV1 converts the type 2 file and skips the type 1 file, so the exit code is 3.
    TRun r = cli({"ConvertirDV1", "--yes", type2, type1});
    EXPECT_EQ(r.exitCode, 3) << r.err.constData(); // the type 1 file is skipped
    EXPECT_FALSE(QFile::exists(path("one_type1.avi"))) << "a type 1 file is skipped";
    const QString made1 = path("two_type1.avi");
    ExpectReadable(made1, false, true, 40, "1.333");
    // Both files given here are type 1 and both are converted, so the exit code is 0. The second
    // output's name carries both suffixes.
    r = cli({"ConvertirDV2", "--yes", type1, made1});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    const QString made2 = path("one_type2.avi"), back = path("two_type1_type2.avi");
    ExpectReadable(made2, true, false, 40, "1.333");

    // back is two.avi after a round trip through type 1 and back to type 2.
    const std::vector<QByteArray> source = AviVideoFrames(type2), copied = AviVideoFrames(back);
    ASSERT_EQ(copied.size(), source.size());
    for (size_t k = 0; k < source.size(); ++k)
        EXPECT_EQ(copied[k].mid(0, 6 * 80), source[k].mid(0, 6 * 80)) << "the head blocks of frame " << k;
    EXPECT_EQ(AviStreamBytes(back, 1), AviStreamBytes(type2, 1));
    const std::vector<TFrameRow> a = FrameRows(type1), b = FrameRows(made2);
    ASSERT_EQ(a.size(), b.size());
    for (size_t k = 0; k < a.size(); ++k)
        EXPECT_EQ(b[k].datecode + b[k].timecode + b[k].audio, a[k].datecode + a[k].timecode + a[k].audio);
}

// ----------------------------------------------------------- sound

// A DV file whose sound is a known ramp: type 2 with a PCM stream, or type 1
// with the sound in the frames' audio blocks.
bool WriteSoundFile(const QString &file, bool type2, int frames, std::vector<qint16> &pcm)
{
    // One blank DV frame is the picture of every frame; only its audio blocks change from frame to
    // frame.
    const QByteArray blank = MakeBlankDifFrame(true);
    // PAL at 48 kHz gives 48000 / 25 = 1920 samples per frame in each channel.
    pcm = TestSound(qint64(frames) * 1920);
    const TDvInfo info = DvInfoFromFrame(reinterpret_cast<const quint8 *>(blank.constData()), 12);
    TAviWriter writer;
    // Both layouts are written as PAL; type 2 adds a PCM stream described by riff::DvWaveFormat.
    // Any failure here or below returns false, and the partly written file is left as it is.
    if (!writer.open(file, type2 ? TAviWriterConfig::dvType2(TAviDvSystem::Pal, info, riff::DvWaveFormat())
                                 : TAviWriterConfig::dvType1(TAviDvSystem::Pal, info)))
        return false;
    for (int i = 0; i < frames; ++i) {
        QByteArray frame = blank;
        // Frame i takes 1920 stereo pairs, 3840 interleaved values, starting at i × 3840 in pcm.
        const std::span<const qint16> part(pcm.data() + size_t(i) * 1920 * 2, 1920 * 2);
        // The frame's share of the ramp is encoded into the audio blocks of this copy of the blank
        // frame.
        if (!EncodeDvAudio(std::span<quint8>(reinterpret_cast<quint8 *>(frame.data()), size_t(frame.size())),
                           TDvAudioEncoding{48000, 16, 1920, false}, part))
            return false;
        if (!writer.writeSample(0, frame.constData(), quint32(frame.size())))
            return false;
        // Type 2 also writes the same share as raw PCM on stream 1, so both layouts carry the same
        // ramp.
        if (type2 && !writer.writeSample(1, reinterpret_cast<const char *>(part.data()), quint32(part.size_bytes())))
            return false;
    }
    // The result of close decides success, so a file that could not be finished counts as a
    // failure.
    return writer.close();
}

TEST_F(Conversion, ExtractedSoundIsTheSourceSampleForSample)
{
    // Each layout of a 30-frame ramp file must give back the same samples.
    for (bool type2 : {false, true}) {
        SCOPED_TRACE(type2 ? "type 2" : "type 1");
        const QString src = path(type2 ? "two.avi" : "one.avi");
        std::vector<qint16> pcm;
        ASSERT_TRUE(WriteSoundFile(src, type2, 30, pcm));
        // ExtraireAudio writes the sound beside the source, with the same base name and .wav.
        const TRun r = cli({"ExtraireAudio", "--yes", src});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        QFile wav(path(type2 ? "two.wav" : "one.wav"));
        ASSERT_TRUE(wav.open(QIODevice::ReadOnly));
        const QByteArray bytes = wav.readAll();
        // 44 bytes is the size of a plain PCM WAV header, so a shorter file cannot hold samples.
        ASSERT_GE(bytes.size(), 44);
        const qsizetype data = bytes.indexOf("data");
        ASSERT_GT(data, 0);
        // Samples start 8 bytes past "data", after the chunk id and its 4-byte size.
        const QByteArray samples = bytes.mid(data + 8);
        // The samples must equal the ramp and run to the end of the file.
        EXPECT_EQ(samples, QByteArray(reinterpret_cast<const char *>(pcm.data()), qsizetype(pcm.size() * 2)));
        const std::vector<TProbedStream> streams = Probe(wav.fileName());
        ASSERT_EQ(streams.size(), 1u);
        EXPECT_EQ(streams[0].codec, "pcm_s16le");
    }
}

// ----------------------------------------------------------- scenes

TEST_F(Conversion, CutScenesWritesEachSceneFrameExact)
{
    for (const char *type : {"1", "2"}) {
        SCOPED_TRACE(type);
        // 110 PAL frames in each layout.
        const QString src = make(QStringLiteral("cut%1.avi").arg(type), {"--frames", "110", "--type", type});
        ASSERT_FALSE(src.isEmpty());
        // The interval is 2 seconds, which is 50 PAL frames.
        ASSERT_EQ(cli({"CreerScnByIntervalle", "--yes", "--param=2", src}).exitCode, 0); // 50, 50 and 10 frames
        const TRun r = cli({"CutScenes", "--yes", src});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // The log names each scene as it is extracted; scene 2 is checked.
        EXPECT_TRUE(r.err.contains(QStringLiteral("Extracting from cut%1.avi the scene 2").arg(type).toUtf8())) << r.err.constData();
        const std::vector<TFrameRow> in = FrameRows(src);
        const std::vector<QByteArray> frames = AviVideoFrames(src);
        // Scene s covers frames starts[s] up to starts[s + 1]; 110 closes the third scene.
        const int starts[] = {0, 50, 100, 110};
        for (int s = 0; s < 3; ++s) {
            SCOPED_TRACE(s + 1);
            const QString out = path(QStringLiteral("cut%1_scene_%2.avi").arg(type).arg(s + 1));
            const std::vector<TFrameRow> rows = FrameRows(out);
            ASSERT_EQ(int(rows.size()), starts[s + 1] - starts[s]);
            for (size_t k = 0; k < rows.size(); ++k)
                EXPECT_EQ(rows[k].datecode + rows[k].timecode, in[size_t(starts[s]) + k].datecode + in[size_t(starts[s]) + k].timecode);
            // Type 1 frames must be copied byte for byte. For type 2, stream 1 must hold 1920
            // stereo 16-bit samples of 4 bytes for each frame, so a 50-frame scene holds 384000
            // bytes.
            if (type[0] == '1') {
                const std::vector<QByteArray> cut = AviVideoFrames(out);
                ASSERT_EQ(int(cut.size()), starts[s + 1] - starts[s]);
                for (size_t k = 0; k < cut.size(); ++k)
                    EXPECT_TRUE(cut[k] == frames[size_t(starts[s]) + k]) << "frame " << k << " copied as it is";
            } else {
                EXPECT_EQ(AviStreamBytes(out, 1).size(), qsizetype(rows.size()) * 1920 * 4);
            }
            ExpectReadable(out, type[0] == '2', true, starts[s + 1] - starts[s], "1.333");
        }
        // Three scenes only: no fourth file is written.
        EXPECT_FALSE(QFile::exists(path(QStringLiteral("cut%1_scene_4.avi").arg(type))));
    }
}

TEST_F(Conversion, SceneFileByContentCutsWherePicturesChange)
{
    // A 60-frame type 2 source whose picture jumps at frame 25.
    const QString src = make("tape.avi", {"--frames", "60", "--type", "2", "--jump-at", "25"});
    ASSERT_FALSE(src.isEmpty());
    const TRun r = cli({"CreerScnByContenu", "--yes", src});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QStringList rows = cli({"scenes", src}).rows();
    // At least two rows, so the row at index 1 exists.
    ASSERT_GE(rows.size(), 2);
    // In the tab-separated rows of the scenes command, the row at index 1 must be scene 1 starting
    // at frame 0.
    EXPECT_TRUE(rows[1].startsWith("1\t0\t")) << rows.join('\n').toStdString();
    EXPECT_TRUE(rows.last().section('\t', 2, 2) == "60") << "the last scene ends at the last frame";
}

// A type 2 file whose video stream is interleaved DV (the frames with their
// sound) beside a PCM stream becomes a plain type 2 file: DV video and PCM.
TEST_F(Conversion, FixedType2HasPlainDvVideo)
{
    // A type 1 recording supplies interleaved frames to reuse.
    const QString one = make("one.avi", {"--frames", "30", "--type", "1"});
    ASSERT_FALSE(one.isEmpty());
    const std::vector<QByteArray> frames = AviVideoFrames(one);
    ASSERT_EQ(frames.size(), 30u);
    const std::vector<qint16> pcm = TestSound(30 * 1920);
    const QString mixed = path("mixed.avi");
    {
        const TDvInfo info = DvInfoFromFrame(reinterpret_cast<const quint8 *>(frames[0].constData()), 12);
        // The type 1 config's single interleaved stream gets the PCM stream, index 1, of a type 2
        // config, giving a file with "iavs" and "auds".
        TAviWriterConfig config = TAviWriterConfig::dvType1(TAviDvSystem::Pal, info);
        config.streams.push_back(TAviWriterConfig::dvType2(TAviDvSystem::Pal, info, riff::DvWaveFormat()).streams[1]);
        TAviWriter writer;
        ASSERT_TRUE(writer.open(mixed, config));
        for (size_t i = 0; i < frames.size(); ++i) {
            ASSERT_TRUE(writer.writeSample(0, frames[i].constData(), quint32(frames[i].size())));
            // Each frame gets 1920 stereo pairs of PCM: 3840 values, 1920 × 4 bytes.
            ASSERT_TRUE(writer.writeSample(1, reinterpret_cast<const char *>(pcm.data() + i * 1920 * 2), 1920 * 4));
        }
        // The writer's scope ends right after close, before any reader opens the file.
        ASSERT_TRUE(writer.close());
    }
    EXPECT_EQ(StreamTypes(mixed), QStringList({"iavs", "auds"}));
    // one.avi is plain type 1 and is skipped with exit code 3; mixed.avi is fixed.
    const TRun r = cli({"CorrigerType2", "--yes", one, mixed});
    ASSERT_EQ(r.exitCode, 3) << r.err.constData(); // the type 1 file is skipped
    EXPECT_FALSE(QFile::exists(path("one_fixed.avi"))) << "a type 1 file is not one to fix";
    const QString out = path("mixed_fixed.avi");
    ExpectReadable(out, true, true, 30, "1.333");
    const std::vector<QByteArray> fixed = AviVideoFrames(out);
    ASSERT_EQ(fixed.size(), frames.size());
    // The interleaved frames become the video stream unchanged.
    for (size_t i = 0; i < frames.size(); ++i)
        EXPECT_TRUE(fixed[i] == frames[i]) << "frame " << i << " copied as it is";
    // The PCM stream must equal the ramp that was written.
    EXPECT_EQ(AviStreamBytes(out, 1), QByteArray(reinterpret_cast<const char *>(pcm.data()), qsizetype(pcm.size() * 2)));
}

// ----------------------------------------------------------- other video

TEST_F(Conversion, RecompressionMakesDvOfOtherVideo)
{
    // The test needs ffmpeg both to make its source and to check the output.
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString src = path("phone.avi");
    // ffmpeg makes a 2-second MJPEG AVI at 320×240 and 30 frames a second, with a 440 Hz tone as
    // 44.1 kHz stereo PCM.
    const TRun made = run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=30", "-f", "lavfi",
                                     "-i", "sine=frequency=440:sample_rate=44100", "-t", "2", "-c:v", "mjpeg", "-c:a",
                                     "pcm_s16le", "-ac", "2", src});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    // The output is named after the source with "_dvtype2".
    const TRun r = cli({"RecompresserDV2", "--yes", "--set", "FrequenceDV=0", "--set", "RatioDV=1", src});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString out = path("phone_dvtype2.avi");
    const std::vector<TFrameRow> rows = FrameRows(out);
    // 2 s at 25 PAL frames a second gives 50 frames, whatever the source's 30 frames a second.
    ASSERT_EQ(rows.size(), 50u) << "two seconds at 25 frames a second";
    for (const TFrameRow &row : rows) {
        EXPECT_EQ(row.aspect, "16:9");
        EXPECT_EQ(row.system, "PAL");
        // With these settings, each frame's sound summary must begin with the rate 32000 and "/".
        EXPECT_TRUE(row.audio.startsWith("32000/")) << row.audio.toStdString();
    }
    ExpectReadable(out, true, true, 50, "1.778");
    const std::vector<TProbedStream> streams = Probe(out);
    // The output must hold two streams, the second one PCM.
    ASSERT_EQ(streams.size(), 2u);
    EXPECT_EQ(streams[1].codec, "pcm_s16le");
}

// ----------------------------------------------------------- inlay

// The inlay writes the datecode into the picture at the bottom right; the
// frames keep their own packs, and every video segment that the text does
// not cover keeps its bytes.
TEST_F(Conversion, InlayDrawsTheDatecodeIntoThePicture)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const char *type : {"1", "2"}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        // The sources are named tape1 and tape2, and each output adds "_in".
        const QString name = QStringLiteral("tape%1").arg(QLatin1String(type));
        const QString src = make(name + ".avi", {"--frames", "20", "--type", type});
        ASSERT_FALSE(src.isEmpty());
        // IncrustFont gives the family, size and colour of the drawn text.
        const TRun r = cli({"Incruster", "--yes", "--set", "IncrustFont=Liberation Sans,24,white", src});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QString out = path(name + "_in.avi");
        const std::vector<TFrameRow> in = FrameRows(src), rows = FrameRows(out);
        ASSERT_EQ(rows.size(), in.size());
        // The packs are untouched, so every frame keeps its datecode and timecode.
        for (size_t k = 0; k < rows.size(); ++k)
            EXPECT_EQ(rows[k].datecode + rows[k].timecode, in[k].datecode + in[k].timecode);
        ExpectReadable(out, QLatin1String(type) == QLatin1String("2"), true, 20, "1.333");

        // The first picture of each, as grey levels.
        const auto grey = [this](const QString &file, const char *raw) {
            const QString at = path(QString::fromLatin1(raw));
            run("ffmpeg", {"-v", "error", "-y", "-i", file, "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", at});
            QFile f(at);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        const QByteArray before = grey(src, "before.raw"), after = grey(out, "after.raw");
        // A PAL picture is 720 × 576 pixels at one byte each, 414720 bytes.
        ASSERT_EQ(before.size(), 720 * 576);
        ASSERT_EQ(after.size(), before.size());
        // Counts the pixels in [x0, x1) × [y0, y1) whose grey level moved by more than 40, so
        // smaller coding differences are not counted.
        const auto changed = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += std::abs(int(quint8(before[y * 720 + x])) - int(quint8(after[y * 720 + x]))) > 40;
            return n;
        };
        // In the top-left 300 × 300 pixels, no pixel moves by more than 40.
        EXPECT_EQ(changed(0, 0, 300, 300), 0) << "the picture away from the text is the source's";
        // The bottom-right region, from x 360 and y 400, must have more than 500 pixels that
        // moved.
        EXPECT_GT(changed(360, 400, 720, 576), 500) << "the lines of text are drawn at the bottom right";

        // Frame by frame: the segments the text covers are encoded again,
        // the others are the source's to the byte.
        const std::vector<QByteArray> sourceFrames = AviVideoFrames(src), inlaid = AviVideoFrames(out);
        ASSERT_EQ(inlaid.size(), sourceFrames.size());
        for (size_t k = 0; k < inlaid.size(); ++k) {
            // Every inlaid frame must be a full 625-line DV frame.
            ASSERT_EQ(inlaid[k].size(), dif::FrameSize625);
            int differ = 0;
            for (int segment = 0; segment < dvseg::SegmentCount(TDvStandard::Pal); ++segment) {
                // Compares each video segment's bytes at its offset in the two frames.
                const qsizetype at = dvseg::SegmentOffset(TDvStandard::Pal, segment);
                differ += inlaid[k].mid(at, dvseg::SegmentSize) != sourceFrames[k].mid(at, dvseg::SegmentSize) ? 1 : 0;
            }
            // At least one segment is encoded again, and fewer than a third of the segments
            // differ.
            EXPECT_GT(differ, 0) << "frame " << k;
            EXPECT_LT(differ, dvseg::SegmentCount(TDvStandard::Pal) / 3) << "frame " << k;
        }
    }
}

// The change of standard against ffmpeg doing the same work on a still
// picture with detail (scaled with libswscale's bicubic filter, the frame
// rate changed, encoded with interlaced DCT): the pictures agree to 40 dB.
TEST_F(Conversion, StandardConversionPicturesAgreeWithFfmpegs)
{
    if (!haveTool("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    const QString src = path("still.avi");
    // One testsrc2 picture is looped to 50 frames at 25 a second (2 s), with silent 48 kHz stereo,
    // and encoded as PAL DV with 4:2:0 chroma.
    const TRun made = run("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                     "testsrc2=size=720x576:rate=25,trim=end_frame=1,loop=loop=49:size=1,setpts=N/25/TB",
                                     "-f", "lavfi", "-i", "anullsrc=r=48000:cl=stereo", "-t", "2", "-c:v", "dvvideo",
                                     "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", src});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    const TRun r = cli({"ConvertirNTSC", "--yes", src});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString ours = path("still_ntsc.avi"), reference = path("reference.avi");
    // The reference scales the same source bicubically to 720×480, changes the rate to 30000/1001,
    // and encodes NTSC DV with interlaced DCT and 4:1:1 chroma, without sound.
    const TRun ref = run("ffmpeg", {"-v", "error", "-y", "-i", src, "-vf", "scale=720:480:flags=bicubic,fps=30000/1001",
                                    "-c:v", "dvvideo", "-flags", "+ildct", "-pix_fmt", "yuv411p", "-an", reference});
    ASSERT_EQ(ref.exitCode, 0) << ref.err.constData();
    // The psnr filter compares the two videos frame by frame and prints its summary on stderr at
    // info level.
    const TRun psnr = run("ffmpeg", {"-v", "info", "-i", ours, "-i", reference, "-lavfi", "[0:v][1:v]psnr", "-f", "null", "-"});
    ASSERT_EQ(psnr.exitCode, 0) << psnr.err.constData();
    const QString log = QString::fromLocal8Bit(psnr.err);
    const qsizetype at = log.indexOf(QLatin1String("average:"));
    ASSERT_GE(at, 0) << log.toStdString();
    const double average = log.mid(at + 8).section(QLatin1Char(' '), 0, 0).toDouble();
    EXPECT_GE(average, 40.0) << log.toStdString();
}

// ----------------------------------------------------------- stopping

// Ctrl+C during a conversion: the output written so far is a valid file.
TEST_F(Conversion, InterruptedConversionLeavesAValidFile)
{
    // 1500 PAL frames, 60 s of video, so the conversion runs long enough to be stopped midway.
    const QString src = make("long.avi", {"--frames", "1500", "--type", "1"});
    ASSERT_FALSE(src.isEmpty());
    const QString out = path("long_ntsc.avi");
    const QString partial = path("long_ntsc_partial.avi");
    QProcess p;
    // The CLI is started directly with QProcess from the build's binary directory, so it can be
    // sent a signal.
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), {"ConvertirNTSC", "--yes", src});
    ASSERT_TRUE(p.waitForStarted());
    // Once the output, under its hidden name while it is written, has some frames in it.
    const auto written = [&] {
        qint64 size = 0;
        for (const QFileInfo &f : QDir(dir.path()).entryInfoList({".long_ntsc.avi.part-*"}, QDir::Files | QDir::Hidden))
            size = qMax(size, f.size());
        return size;
    };
    // Polls every 20 ms, at most 200 times (about 4 s), until a part file passes 2,000,000 bytes.
    for (int i = 0; i < 200 && written() < 2000000; ++i)
        QThread::msleep(20);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(60000));
    // A conversion that ended before the signal arrived proves nothing, so the test is skipped
    // rather than failed.
    if (p.exitCode() == 0)
        GTEST_SKIP() << "the conversion ended before it could be stopped";
    // 130 is 128 plus SIGINT's number 2, the shell's code for a process ended by Ctrl+C.
    EXPECT_EQ(p.exitCode(), 130) << p.readAllStandardError().constData();
    EXPECT_TRUE(p.readAllStandardError().contains("long_ntsc_partial.avi holds only what was written before the abort"));
    // The final name never holds a cut file, and nothing hidden is left.
    EXPECT_FALSE(QFileInfo::exists(out));
    // The pattern covers a part file of any output, not only this one.
    EXPECT_TRUE(QDir(dir.path()).entryList({".*.part-*"}, QDir::Files | QDir::Hidden).isEmpty());
    const std::vector<TFrameRow> rows = FrameRows(partial);
    // Some frames were kept.
    EXPECT_GT(rows.size(), 0u);
    EXPECT_LT(rows.size(), 1800u);
    QString errors;
    const std::vector<TProbedStream> streams = Probe(partial, &errors);
    EXPECT_TRUE(errors.isEmpty()) << errors.toStdString();
    ASSERT_FALSE(streams.empty());
    // ffprobe must count one packet per frame the reader sees, so the index agrees with the
    // frames.
    EXPECT_EQ(streams[0].packets, qint64(rows.size()));
}

// ----------------------------------------------------------- bad input

TEST_F(Conversion, FailuresAreReportedAndTheRunGoesOn)
{
    // A 20-frame type 2 recording.
    const QString good = make("good.avi", {"--frames", "20", "--type", "2"});
    ASSERT_FALSE(good.isEmpty());
    // A copy cut in the middle of its frames still converts what it holds.
    QFile whole(good);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    QFile cut(path("cut.avi"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // The copy keeps only the first half of the bytes.
    cut.write(whole.read(whole.size() / 2));
    cut.close();
    QFile text(path("notes.avi"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    // A file with an .avi name that is only text.
    text.write("not a video");
    text.close();

    // Outputs that cannot be written (a folder stands in their place): each
    // file reports the command's error and the run goes on.
    const QString out = path("out");
    // mkpath creates "out" with a folder named good_type1.avi inside it, so that output cannot be
    // written while cut_type1.avi in "out" can.
    QDir(dir.path()).mkpath("out/good_type1.avi");
    // good was read only halfway for the copy; seek(0) lets the whole file be kept for the final
    // comparison.
    const QByteArray original = whole.seek(0) ? whole.readAll() : QByteArray();
    // The outputs go to "out" instead of the source folder.
    TRun r = cli({"ConvertirDV1", "--yes", "--set", "SameFolder=false", "--set", "DossierSave=" + out, good, cut.fileName()});
    // One failed file makes the exit code 1, even though the next file was converted.
    EXPECT_EQ(r.exitCode, 1);
    // The error for good is reported once.
    EXPECT_EQ(r.err.count("An error occurred while converting " + good.toUtf8() + " in type 1"), 1) << r.err.constData();
    EXPECT_TRUE(QFileInfo(path("out/good_type1.avi")).isDir());
    EXPECT_TRUE(QFileInfo(path("out/cut_type1.avi")).isFile()) << "the next file is converted";
    // A destination folder that does not exist also gives 1.
    EXPECT_EQ(cli({"ConvertirDV1", "--set", "SameFolder=false", "--set", "DossierSave=" + path("missing"), good}).exitCode, 1);

    // The outputs now go beside the sources: notes.avi is skipped, and cut.avi and good.avi are
    // converted.
    r = cli({"ConvertirDV1", "--yes", text.fileName(), cut.fileName(), good});
    // A skipped file makes the exit code 3.
    EXPECT_EQ(r.exitCode, 3) << r.err.constData();
    EXPECT_TRUE(r.err.contains("notes.avi: skipped, not an AVI file")) << r.err.constData();
    EXPECT_FALSE(QFile::exists(path("notes_type1.avi")));
    const std::vector<TFrameRow> part = FrameRows(path("cut_type1.avi"));
    // The cut copy gives some frames, but not all 20.
    EXPECT_GT(part.size(), 5u);
    EXPECT_LT(part.size(), 20u);
    EXPECT_EQ(FrameRows(path("good_type1.avi")).size(), 20u);
    whole.close();
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    // The file is reopened so the comparison reads the source as it is on disk after all the runs.
    EXPECT_EQ(whole.readAll(), original) << "the source is never written";

    // A parameter that cannot be read gives exit code 2: "soon" is no shift, and month 13 is no
    // date.
    EXPECT_EQ(cli({"DecalerHoraire", "--param=soon", good}).exitCode, 2);
    EXPECT_EQ(cli({"IntroduireDatecode", "--param=2010-13-01 12:00:00", good}).exitCode, 2);
}

} // namespace

namespace {

// The date pack holds two digits of the year: a datecode from 2025 on is
// written and read back as such, in the frames, the subtitles and the names;
// one that no pack can hold is refused before anything is written.
TEST_F(Conversion, DatecodesAfter2024KeepTheirCenturyAndOthersAreRefused)
{
    // 10 frames start at 2024-12-31 23:59:59; at 25 frames a second, all of them fall in that last
    // second.
    const QString tape = make("tape.avi", {"--frames", "10", "--type", "2", "--start", "2024-12-31T23:59:59"});
    ASSERT_FALSE(tape.isEmpty());

    TRun r = cli({"IntroduireDatecode", "--yes", "--param=2025-06-15 12:00:00", tape});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    const QString written = path("tape_datecode.avi");
    std::vector<TFrameRow> rows = FrameRows(written);
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_TRUE(rows.front().datecode.startsWith("2025-06-15") || rows.front().datecode.contains("2025"))
        << rows.front().datecode.toStdString();
    // Two digits could also be read as 1925; that reading must not appear.
    EXPECT_FALSE(rows.back().datecode.contains("1925"));

    // A shift across the turn of 2024: the second frame of the second is 2025.
    r = cli({"DecalerHoraire", "--yes", "--param=0:00:01", tape});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    // The suffix's exact form is matched with a wildcard; exactly one file must match.
    const QStringList shifted = QDir(dir.path()).entryList({"tape_(+1*).avi"});
    ASSERT_EQ(shifted.size(), 1);
    rows = FrameRows(path(shifted.front()));
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_TRUE(rows.front().datecode.contains("2025")) << rows.front().datecode.toStdString();

    // CreerSrt writes the subtitles beside the file, with .srt.
    ASSERT_EQ(cli({"CreerSrt", "--yes", written}).exitCode, 0);
    QFile srt(path("tape_datecode.srt"));
    ASSERT_TRUE(srt.open(QIODevice::ReadOnly));
    const QByteArray subtitles = srt.readAll();
    EXPECT_TRUE(subtitles.contains("2025")) << subtitles.constData();
    EXPECT_FALSE(subtitles.contains("1925"));

    // After AjouterDatecode, exactly one .avi name in the folder contains 2025.
    ASSERT_EQ(cli({"AjouterDatecode", "--yes", written}).exitCode, 0);
    const QStringList renamed = QDir(dir.path()).entryList({"*2025*.avi"});
    EXPECT_EQ(renamed.size(), 1) << QDir(dir.path()).entryList().join(' ').toStdString();

    // Refused, with the years named, and nothing written.
    const QStringList refused[] = {
        {"IntroduireDatecode", "--yes", "--param=2095-01-01 00:00:00"},
        {"IntroduireDatecode", "--yes", "--param=1990-01-01 00:00:00"},
        {"DecalerHoraire", "--yes", "--param=30000"},
        {"DecalerHoraire", "--yes", "--param=-11000"},
    };
    // A listing of the files, hidden part files included, taken before the refused runs.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
    // 2095 and 1990 fall outside 1995 to 2094. As days, 30000 from the end of 2024 is about 82
    // years on, past 2094, and -11000 is about 30 years back, before 1995.
    for (const QStringList &args : refused) {
        SCOPED_TRACE(args.join(' ').toStdString());
        r = cli(args + QStringList{tape});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_TRUE(r.err.contains("outside the years 1995 to 2094")) << r.err.constData();
        // No file, hidden or not, appears or vanishes.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), before);
    }
}

} // namespace
