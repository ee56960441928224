// The playback pipeline on real files: what each kind of file builds and what
// the view is told to show, frame-exact seeks and steps (checked against the
// frames tarvex-cli lists), pause, pacing, the end of the video, letting go of
// the file, and the volume mapping.

#include "avi/records/avifichier.h"
#include "dv/datecode.h"
#include "pipelines/playback/viewgraph.h"
#include "pipelines/renderers/videorenderer.h"

#include "support/dvorigins.h"
#include "support/samplerecording.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <thread>

namespace {

// The latest frame of the playback scene-detect stage, in the same form.
QString StageFrame(Tviewdm &view)
{
    // Reads the last frame that passed the scene-detect stage and formats its date code and
    // timecode separated by a tab. This is the form the tests compare with the lines of CliFrames.
    // A stage that has passed no frame gives none.
    const TSceneDetectSnapshot s = view.sceneDetect().snapshot();
    if (!s.framePassed)
        return QStringLiteral("none");
    const TFrameInfo &f = s.current;
    // A missing date code or timecode becomes a dash, so the two columns stay in place.
    const QString date = f.datecodePresent ? FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss"), f.datecode)
                                           : QStringLiteral("-");
    const QString tc = f.timecodePresent ? QString::asprintf("%02d:%02d:%02d:%02d", f.timecode.hours, f.timecode.minutes,
                                                             f.timecode.seconds, f.timecode.frames)
                                         : QStringLiteral("-");
    return date + '\t' + tc;
}

// Gives the video stream of an AVI file a codec code that no decoder knows.
bool UnknownCodec(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadWrite))
        return false;
    // Only the first 8192 bytes are searched. The replacement has the same length, so every offset
    // in the file stays valid.
    QByteArray head = f.read(8192);
    // Matches are counted before replacing, so a file with neither spelling returns false and is
    // never written.
    const qsizetype before = head.count("MJPG") + head.count("mjpg");
    head.replace("MJPG", "QQQQ").replace("mjpg", "QQQQ");
    return before > 0 && f.seek(0) && f.write(head) == head.size();
}

// Counts this process's open descriptors whose /proc/self/fd link points at the file's canonical
// path, which is a Linux-only view.
int DescriptorsOn(const QString &path)
{
    int n = 0;
    const QString target = QFileInfo(path).canonicalFilePath();
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
        if (fd.symLinkTarget() == target)
            ++n;
    return n;
}

// The fixture owns every record it hands out. Fixture members are destroyed after the test body's
// locals, so each record outlives the Tviewdm made in the body.
class Viewgraph : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    TaviFichier *record(const QString &path)
    {
        records.push_back(std::make_unique<TaviFichier>(path));
        return records.back().get();
    }
    QTemporaryDir dir;
    std::vector<std::unique_ptr<TaviFichier>> records;
};

// Opens each DV type and standard and moves through it by seeks and frame steps. After every move
// the position, and the frame seen by the scene-detect stage, must match the frame CliFrames lists
// at that index.
TEST_F(Viewgraph, DvFilesStandOnTheExactFrameOfEverySeekAndStep)
{
    struct Case
    {
        const char *name;
        QStringList options;
        bool type1;
    };
    const Case cases[] = {
        {"pal1.avi", {"--frames", "60", "--type", "1"}, true},
        {"pal2.avi", {"--frames", "60", "--type", "2"}, false},
        {"ntsc1.avi", {"--frames", "60", "--type", "1", "--ntsc"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = MakeSampleRecording(dir, c.name, c.options);
        ASSERT_FALSE(path.isEmpty());
        const QStringList frames = CliFrames(path);
        ASSERT_EQ(frames.size(), 60);

        Tviewdm view;
        const Tviewdm::TOpenOutcome outcome = view.OpenForViewing(record(path));
        ASSERT_TRUE(outcome.ok);
        EXPECT_EQ(outcome.show, Tviewdm::TShow::Video);
        const QStringList names = view.elementNames();
        // Only the type 1 files build the dvsplitter element; the other named elements are in
        // every DV graph.
        EXPECT_EQ(names.contains("dvsplitter"), c.type1);
        for (const char *name : {"avisplitter", "vScenedetect", "Dvdecoder", "superposer", "Video Renderer"})
            EXPECT_TRUE(names.contains(name)) << name;
        EXPECT_TRUE(view.hasVideo());
        EXPECT_TRUE(view.hasAudio());
        EXPECT_TRUE(view.framesFormat());
        EXPECT_EQ(view.rangeStart(), 0);
        EXPECT_EQ(view.rangeEnd(), 60);
        // Opening leaves the graph paused on frame 0, with that frame already through the
        // scene-detect stage.
        EXPECT_EQ(view.state(), TPipeline::TState::Paused);
        EXPECT_EQ(view.currentPosition(), 0);
        EXPECT_EQ(StageFrame(view), frames[0]);
        EXPECT_EQ(view.currentPicture().width(), 720);

        struct Move
        {
            enum { Seek, Frames, Time } kind;
            qint64 amount;
            qint64 expected;
        };
        // Steps below 0 stop at 0. A seek to 1000 stops at the last frame, 59 of 60, and a further
        // step forward from there stays at 59.
        const Move moves[] = {
            {Move::Seek, 31, 31},  {Move::Frames, 5, 36},  {Move::Frames, -1, 35}, {Move::Frames, -100, 0},
            {Move::Seek, 1000, 59}, {Move::Frames, 1, 59}, {Move::Seek, -5, 0},   {Move::Seek, 29, 29},
        };
        for (const Move &m : moves) {
            if (m.kind == Move::Seek)
                view.SeekAndShow(m.amount);
            else
                view.StepFrames(int(m.amount));
            ASSERT_EQ(view.currentPosition(), m.expected) << m.amount;
            EXPECT_EQ(StageFrame(view), frames[int(m.expected)]) << m.amount;
        }
        // One second forward in 100 ns units: a PAL file moves 25 frames.
        if (!c.options.contains("--ntsc")) {
            // From frame 29, one second at 25 frames a second lands on frame 54.
            view.StepTime(10000000);
            EXPECT_EQ(view.currentPosition(), 54);
            EXPECT_EQ(StageFrame(view), frames[54]);
            EXPECT_TRUE(view.framesFormat());
        }
    }
}

// The slider runs from 0 to 1000 over the current range. Frame 10 of 40 gives 250; once the range
// becomes 10 to 20, a seek to 35 stops at the range end, 20, which gives 1000.
TEST_F(Viewgraph, SeekAndShowMovesTheSliderAndKeepsToTheRange)
{
    const QString path = MakeSampleRecording(dir, "range.avi", {"--frames", "40"});
    Tviewdm view;
    ASSERT_TRUE(view.OpenForViewing(record(path)).ok);
    QSignalSpy slider(&view, &Tviewdm::sliderMoved);
    view.SeekAndShow(10);
    ASSERT_EQ(slider.count(), 1);
    EXPECT_EQ(slider.last().at(0).toInt(), 250);
    view.setRange(10, 20);
    view.SeekAndShow(35);
    EXPECT_EQ(view.currentPosition(), 20);
    EXPECT_EQ(slider.last().at(0).toInt(), 1000);
    // Seeks and steps below the range start stop at 10.
    view.SeekAndShow(0);
    EXPECT_EQ(view.currentPosition(), 10);
    view.StepFrames(-3);
    EXPECT_EQ(view.currentPosition(), 10);
}

TEST_F(Viewgraph, PlaysPacedByTheClockAndPauseHoldsItsFrame)
{
    const QString path = MakeSampleRecording(dir, "pace.avi", {"--frames", "125"});
    const QStringList frames = CliFrames(path);
    ASSERT_EQ(frames.size(), 125);
    TVideoWindow window;
    Tviewdm view;
    view.setVideoWindow(&window);
    ASSERT_TRUE(view.OpenForViewing(record(path)).ok);

    QSignalSpy shown(&window, &TVideoWindow::pictureShown);
    QElapsedTimer clock;
    clock.start();
    view.Play();
    QTest::qWait(2000);
    const qint64 elapsed = clock.elapsed();
    view.Pause();
    const qint64 held = view.currentPosition();
    // About 25 pictures a second.
    const double expected = elapsed * 25.0 / 1000.0;
    // About 2000 ms of play should give near 50 frames; the tolerances allow for timer jitter and
    // start-up.
    EXPECT_NEAR(double(held), expected, 8.0);
    EXPECT_NEAR(double(shown.count()), expected, 10.0);
    EXPECT_EQ(view.state(), TPipeline::TState::Paused);

    // While paused the position must not creep, and RefreshPicture redraws without moving it.
    QTest::qWait(300);
    EXPECT_EQ(view.currentPosition(), held);
    EXPECT_EQ(StageFrame(view), frames[int(held)]);
    view.RefreshPicture();
    EXPECT_EQ(view.currentPosition(), held);
    EXPECT_EQ(StageFrame(view), frames[int(held)]);
}

// A 10-frame file played from frame 5 reaches its end. Without looping, playStateChanged reports
// false and the graph rests paused at frame 0.
TEST_F(Viewgraph, TheEndOfTheVideoPausesAtTheStartOrLoops)
{
    const QString path = MakeSampleRecording(dir, "end.avi", {"--frames", "10"});
    Tviewdm view;
    ASSERT_TRUE(view.OpenForViewing(record(path)).ok);
    view.SeekAndShow(5);
    QSignalSpy state(&view, &Tviewdm::playStateChanged);
    view.Play();
    ASSERT_TRUE(state.wait(3000));
    EXPECT_FALSE(state.last().at(0).toBool());
    EXPECT_EQ(view.state(), TPipeline::TState::Paused);
    EXPECT_EQ(view.currentPosition(), 0);

    // With looping the last signal says playing and the state stays Running. EnsurePaused has
    // emitted false by the time it returns, since no wait comes before that check.
    view.setLoopAtEnd(true);
    state.clear();
    view.Play();
    ASSERT_TRUE(state.wait(3000));
    EXPECT_TRUE(state.last().at(0).toBool());
    EXPECT_EQ(view.state(), TPipeline::TState::Running);
    view.EnsurePaused();
    EXPECT_FALSE(state.last().at(0).toBool());
}

// A motion JPEG file gets the superposer stage but no scene-detect stage; seeks land on the exact
// frame, and the picture keeps its 160x120 size.
TEST_F(Viewgraph, MotionJpegGetsTheInlayStageBeforeTheRenderer)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed";
    const QString path = RunFfmpeg(dir, "mjpeg.avi", {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-frames:v",
                                                   "20", "-c:v", "mjpeg", "-f", "avi"});
    ASSERT_FALSE(path.isEmpty());
    Tviewdm view;
    TaviFichier *r = record(path);
    const Tviewdm::TOpenOutcome outcome = view.OpenForViewing(r);
    ASSERT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.show, Tviewdm::TShow::Video);
    EXPECT_TRUE(view.elementNames().contains("superposer"));
    EXPECT_FALSE(view.elementNames().contains("vScenedetect"));
    EXPECT_TRUE(view.framesFormat());
    EXPECT_EQ(view.rangeEnd(), 20);
    view.SeekAndShow(7);
    EXPECT_EQ(view.currentPosition(), 7);
    EXPECT_EQ(view.currentPicture().size(), QSize(160, 120));
    EXPECT_GT(r->facts().frameRate, 0);
}

TEST_F(Viewgraph, FilesWithoutAPicturePath)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed";
    // There are three AVI files with no picture path: sound alone, pictures with an unknown codec
    // code plus sound, and pictures with an unknown code alone. Only the last one fails to open.
    struct Case
    {
        const char *name;
        QStringList args;
        Tviewdm::TOpenOutcome expected;
    };
    const QStringList sine{"-f", "lavfi", "-i", "sine=frequency=440:duration=2"};
    const QStringList picture{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25:duration=2"};
    const Case cases[] = {
        {"sound.avi", sine + QStringList{"-c:a", "pcm_s16le", "-f", "avi"}, {true, Tviewdm::TShow::PausedNoVideo, 3}},
        // A codec code no decoder knows, with and without sound.
        {"nodecoder.avi",
         picture + sine + QStringList{"-c:v", "mjpeg", "-c:a", "pcm_s16le", "-f", "avi"},
         {true, Tviewdm::TShow::PausedNoVideo, 6}},
        {"silent.avi", picture + QStringList{"-c:v", "mjpeg", "-f", "avi"},
         {false, Tviewdm::TShow::NoVideo, 8}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = RunFfmpeg(dir, c.name, c.args);
        ASSERT_FALSE(path.isEmpty());
        // Every case except the sound-only one has an mjpeg stream, whose code is overwritten so
        // that no decoder matches it.
        if (c.expected.kind != 3) {
            ASSERT_TRUE(UnknownCodec(path));
        }
        Tviewdm view;
        TaviFichier *r = record(path);
        QElapsedTimer clock;
        clock.start();
        const Tviewdm::TOpenOutcome outcome = view.OpenForViewing(r);
        EXPECT_EQ(outcome.ok, c.expected.ok);
        EXPECT_EQ(outcome.show, c.expected.show);
        EXPECT_EQ(outcome.kind, c.expected.kind);
        EXPECT_FALSE(view.hasVideo());
        EXPECT_FALSE(view.framesFormat());
        // With no video the frame rate reads 0, and positions are not counted in frames.
        EXPECT_EQ(view.frameRate(), 0);
        // The record keeps the file's own rate: commands read it on their threads.
        EXPECT_EQ(r->facts().frameRate, c.expected.kind == 3 ? 0 : 25);
        // No picture to wait for.
        view.SeekAndShow(3000000);
        // The seek must return within 2000 ms, since there is no picture to wait for.
        EXPECT_LT(clock.elapsed(), 2000);
        if (outcome.ok) {
            // The sound stands on the block that holds the position.
            EXPECT_TRUE(view.hasAudio());
            // After a seek to 3000000 the position may fall back to the start of the sound block,
            // but no further back than 2000000.
            EXPECT_LE(view.currentPosition(), 3000000);
            EXPECT_GE(view.currentPosition(), 2000000);
            view.Play();
            QTest::qWait(300);
            // Playing for 300 ms moves the position past the seek target.
            EXPECT_GT(view.currentPosition(), 3000000);
            view.EnsurePaused();
        }
    }
}

// A removed file, a file of junk bytes and a null record each give their own outcome kind. After
// ReleaseFile, both files give kind 9.
TEST_F(Viewgraph, FailedOpensGiveTheKindOfMessage)
{
    const QString path = MakeSampleRecording(dir, "gone.avi", {"--frames", "5"});
    TaviFichier *gone = record(path);
    const QString garbage = dir.filePath("garbage.avi");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(5000, 'x'));
    }
    TaviFichier *bad = record(garbage);
    // The record was made while the file existed, and the file is removed before it is opened.
    ASSERT_TRUE(QFile::remove(path));

    Tviewdm view;
    Tviewdm::TOpenOutcome outcome = view.OpenForViewing(gone);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.show, Tviewdm::TShow::NoVideo);
    EXPECT_EQ(outcome.kind, 1);
    EXPECT_FALSE(view.shown());
    EXPECT_EQ(view.OpenForViewing(bad).kind, 4);
    EXPECT_EQ(view.OpenForViewing(nullptr).kind, 0);

    view.ReleaseFile();
    EXPECT_EQ(view.OpenForViewing(gone).kind, 9);
    EXPECT_EQ(view.OpenForViewing(bad).kind, 9);
}

// DV frames whose picture data is spoilt must fail to open with kind 5 before the still-picture
// wait runs out, and must leave no descriptor open on the file.
TEST_F(Viewgraph, DvFramesOfWhichNoPictureDecodesAreNotACorrectDvFile)
{
    const QString path = MakeSampleRecording(dir, "undecodable.avi", {"--frames", "8", "--type", "2"});
    ASSERT_FALSE(path.isEmpty());
    TaviFichier *r = record(path);
    ASSERT_TRUE(r->facts().dvInfoValid);
    // Keep each frame's head blocks (the packs), spoil every other block.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    int spoilt = 0;
    // Walks each 00dc chunk; the four bytes after the tag are its little-endian size.
    for (qsizetype at = bytes.indexOf("00dc"); at >= 0; at = bytes.indexOf("00dc", at + 4)) {
        const quint32 size = quint8(bytes[at + 4]) | quint8(bytes[at + 5]) << 8 | quint8(bytes[at + 6]) << 16
                             | quint32(quint8(bytes[at + 7])) << 24;
        // Only 144000-byte chunks are touched: 12 sequences of 12000 bytes, each keeping its first
        // 480 bytes and filled with 0xff after them.
        if (size != 144000)
            continue;
        for (int seq = 0; seq < 12; ++seq)
            std::memset(bytes.data() + at + 8 + seq * 12000 + 480, 0xff, 12000 - 480);
        ++spoilt;
    }
    // Each of the 8 frames must have been found and spoilt.
    ASSERT_EQ(spoilt, 8);
    ASSERT_TRUE(f.seek(0));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();

    Tviewdm view;
    QElapsedTimer clock;
    clock.start();
    const Tviewdm::TOpenOutcome outcome = view.OpenForViewing(r);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.show, Tviewdm::TShow::NoVideo);
    EXPECT_EQ(outcome.kind, 5);
    EXPECT_LT(clock.elapsed(), Tviewdm::StillWaitMs);
    EXPECT_EQ(DescriptorsOn(path), 0);
}

// ReleaseFile closes every descriptor on the file and stops the graph. The same record then opens
// again, and Clear also closes the file and empties the path.
TEST_F(Viewgraph, ReleaseFileLeavesNoDescriptorOpen)
{
    const QString path = MakeSampleRecording(dir, "release.avi", {"--frames", "10"});
    TaviFichier *r = record(path);
    Tviewdm view;
    ASSERT_TRUE(view.OpenForViewing(r).ok);
    EXPECT_GE(DescriptorsOn(path), 1);
    view.ReleaseFile();
    EXPECT_EQ(DescriptorsOn(path), 0);
    EXPECT_FALSE(view.shown());
    EXPECT_EQ(view.state(), TPipeline::TState::Stopped);
    // The file opens again after a release.
    ASSERT_TRUE(view.OpenForViewing(r).ok);
    view.Clear();
    EXPECT_EQ(DescriptorsOn(path), 0);
    EXPECT_TRUE(view.path().isEmpty());
}

// The three calls from another thread are counted and ignored: the file stays open and shown, and
// the position stays 0. The later ReleaseFile from the test thread does act and is not counted.
TEST_F(Viewgraph, EntryPointsCalledOffTheUserInterfaceThreadAreReportedAndIgnored)
{
    const QString path = MakeSampleRecording(dir, "thread.avi", {"--frames", "10"});
    TaviFichier *r = record(path);
    Tviewdm view;
    ASSERT_TRUE(view.OpenForViewing(r).ok);
    std::thread worker([&] {
        view.ReleaseFile();
        view.StepFrames(3);
        view.SeekAndShow(5);
    });
    worker.join();
    EXPECT_EQ(view.offThreadCalls(), 3);
    EXPECT_TRUE(view.shown());
    EXPECT_EQ(view.currentPosition(), 0);
    EXPECT_GE(DescriptorsOn(path), 1);
    view.ReleaseFile();
    EXPECT_EQ(DescriptorsOn(path), 0);
    EXPECT_EQ(view.offThreadCalls(), 3);
}

// The player's lines are its own: their templates are prepared for the file
// it opens, again at once when what they show changes, and they keep that
// file's values when its record goes.
TEST_F(Viewgraph, InlayLinesArePreparedForTheOpenFile)
{
    const QString path = MakeSampleRecording(dir, "holiday.avi", {"--frames", "5"});
    ASSERT_FALSE(path.isEmpty());
    Tviewdm view;
    TInlayTextSettings text;
    // With whatIncrust 2 the two custom templates are used, and with no file open they come back
    // as given.
    text.whatIncrust = 2;
    text.incrustPerso1 = QStringLiteral("%F");
    text.incrustPerso2 = QStringLiteral("%d %T");
    view.setInlayText(text);
    EXPECT_EQ(view.textSettings().template1, QStringLiteral("%F")) << "no file: as it is";
    auto shown = std::make_unique<TaviFichier>(path);
    view.OpenForViewing(shown.get());
    // Once the file opens, %F becomes its base name, holiday, and %d becomes %D2.
    EXPECT_EQ(view.textSettings().template1, QStringLiteral("holiday"));
    EXPECT_EQ(view.textSettings().template2, QStringLiteral("%D2 %T"));
    view.Clear();
    view.OpenForViewing(shown.get());
    // The record is destroyed while its file is still open. Templates set afterwards still use its
    // values, so %F%E gives holiday.avi.
    shown.reset();
    text.incrustPerso1 = QStringLiteral("Tape %F%E");
    view.setInlayText(text);
    EXPECT_EQ(view.textSettings().template1, QStringLiteral("Tape holiday.avi"));
    view.setDisplayShift(0.5);
    EXPECT_EQ(view.textSettings().displayShift, 0.5);
    // With whatIncrust 1 the first line is empty and the second shows only %T.
    text.whatIncrust = 1;
    view.setInlayText(text);
    EXPECT_EQ(view.textSettings().template1, QString());
    EXPECT_EQ(view.textSettings().template2, QStringLiteral("%T"));
}

TEST(ViewgraphVolume, LinearVolumeToHundredthsOfDecibel)
{
    // Full volume, 10000, and anything above it give 0. Zero and negative values give -10000,
    // while 1 gives -9247, above that floor.
    const std::pair<int, int> table[] = {{10000, 0}, {5000, -752}, {0, -10000}, {1, -9247},
                                         {20000, 0}, {-5, -10000}};
    for (const auto &[linear, db] : table)
        EXPECT_EQ(Tviewdm::VolumeToHundredthsOfDecibel(linear), db) << linear;
}

} // namespace
