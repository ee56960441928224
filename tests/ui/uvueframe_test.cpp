// The video view: fitting the picture, the time stamp, the texts of a tick,
// the messages, and the view driving the playback pipeline on a real file.

#include "avi/records/avifichier.h"
#include "pipelines/playback/viewgraph.h"
#include "pipelines/renderers/videorenderer.h"
#include "ui/uvueframe.h"

#include "support/dvorigins.h"
#include "support/pinnedlocale.h"
#include "support/samplerecording.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>

namespace {

// The picture keeps its proportions and is centred. For 1024 × 576 in 1000 × 300 the height is 300
// and the width 300 × 1024 / 576 = 533, so x = 10 + (1000 − 533) / 2 = 243 after truncation.
TEST(VueFrameLayout, FitsThePictureCentredInTheArea)
{
    struct Case
    {
        QRect area;
        int w, h;
        QRect expected;
    };
    const Case cases[] = {
        {{0, 0, 400, 400}, 720, 576, {0, 40, 400, 320}},     // wider: full width, 40 above and below
        {{25, 25, 400, 300}, 768, 576, {25, 25, 400, 300}},  // same proportions: the whole area
        {{0, 0, 400, 400}, 576, 720, {40, 0, 320, 400}},     // taller: full height
        {{10, 20, 1000, 300}, 1024, 576, {243, 20, 533, 300}}, // 16:9 in a wide area
    };
    for (const Case &c : cases)
        EXPECT_EQ(FitPicture(c.area, c.w, c.h), c.expected) << c.w << "x" << c.h;
}

// The sizes fit width / 48, truncated, with 10 as the least: 1000 gives 20, 1920 gives 40, and 500
// or 501 stay at 10.
TEST(VueFrameLayout, TimeStampFontGrowsPast500Pixels)
{
    EXPECT_EQ(TimeStampFontSize(300), 10);
    EXPECT_EQ(TimeStampFontSize(500), 10);
    EXPECT_EQ(TimeStampFontSize(501), 10); // 501 / 48
    EXPECT_EQ(TimeStampFontSize(1000), 20);
    EXPECT_EQ(TimeStampFontSize(1920), 40);
}

// With a frame rate, the position counts frames: 25 × 3723 + 7 is 3723 seconds, that is 1:02:03,
// plus 7 frames. A rate of 0 makes it 100 ns units shown as milliseconds: 12345678 is 1.2345678 s,
// so 0:00:01:234.
TEST(VueFrameTexts, TimeStampInFramesOrMilliseconds)
{
    EXPECT_EQ(TimeStampText(0, 25), QStringLiteral("0:00:00:00"));
    EXPECT_EQ(TimeStampText(25 * 3723 + 7, 25), QStringLiteral("1:02:03:07"));
    EXPECT_EQ(TimeStampText(30, 29.97), QStringLiteral("0:00:01:00")); // 30 - 29.97 truncated
    EXPECT_EQ(TimeStampText(12345678, 0), QStringLiteral("0:00:01:234"));
    // 36001 × 10^7 units are 36001 s, ten hours and one second; qint64 keeps the product, about
    // 3.6e11, from overflowing int.
    EXPECT_EQ(TimeStampText(qint64(36001) * 10000000, 0), QStringLiteral("10:00:01:000"));
}

// Before any frame the codes show - and the slider stays at -1. Once a frame has passed, missing
// codes show N/A. Present codes show the timecode joined by dots and the datecode moved by the
// display shift, one day here, giving 16/03.
TEST(VueFrameTexts, BeforeTheFirstFrameAndWithoutCodes)
{
    TSceneDetectSnapshot none;
    TVueTexts t = MakeVueTexts(none, nullptr, {}, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(t.datecode, QStringLiteral("-"));
    EXPECT_EQ(t.timecode, QStringLiteral("-"));
    EXPECT_TRUE(t.audio1.isEmpty());
    EXPECT_EQ(t.sliderPosition, -1);

    TSceneDetectSnapshot frame;
    frame.framePassed = true;
    t = MakeVueTexts(frame, nullptr, {}, QStringLiteral("dd/mm/yyyy"));
    EXPECT_EQ(t.datecode, QStringLiteral("N/A"));
    EXPECT_EQ(t.timecode, QStringLiteral("N/A"));

    frame.current.timecodePresent = true;
    frame.current.timecode = {1, 2, 3, 4};
    frame.current.datecodePresent = true;
    frame.current.datecode = 45000.5; // 15/03/2023 12:00
    TVuePosition shift;
    shift.displayShift = 1.0;
    t = MakeVueTexts(frame, nullptr, shift, QStringLiteral("dd/mm/yyyy hh:nn"));
    EXPECT_EQ(t.timecode, QStringLiteral("01.02.03.04"));
    EXPECT_EQ(t.datecode, QStringLiteral("16/03/2023 12:00"));
}

// The slider runs from 0 to 1000 over start..stop: (75 − 50) / (150 − 50) × 1000 = 250. The time
// stamp uses the position itself, 75 frames at 25 fps = 3 s, not its offset from start.
TEST(VueFrameTexts, SliderFollowsThePositionInTheRange)
{
    TSceneDetectSnapshot s;
    TVuePosition p;
    p.running = true;
    p.position = 75;
    p.start = 50;
    p.stop = 150;
    p.frameRate = 25;
    const TVueTexts t = MakeVueTexts(s, nullptr, p, {});
    EXPECT_EQ(t.sliderPosition, 250);
    EXPECT_EQ(t.timeStamp, QStringLiteral("0:00:03:00"));
    p.stop = p.start; // an empty range leaves the slider alone
    EXPECT_EQ(MakeVueTexts(s, nullptr, p, {}).sliderPosition, -1);
}

// Each message kind has fixed markup with the path or codec inserted untouched, case included.
// Kinds 0 and 10 give nothing, and kind 9 takes whatever name it is given.
TEST(VueFrameTexts, MessagesShowThePathAsItIs)
{
    const QString path = QStringLiteral("/Videos/Holiday.AVI");
    const QString head = QStringLiteral("<br><br><br><b><i><SIZE 14>Video not available</size></i></b><br><br>");
    EXPECT_EQ(VueMessage(1, path, {}), head + "The file<br><br><b><color blue>/Videos/Holiday.AVI</color></b><br>is not found.");
    EXPECT_EQ(VueMessage(2, path, "CDVC"),
              head + "The file<br><br><b><color blue>/Videos/Holiday.AVI</color></b><br><br>seems to have a non standard "
                     "DV codec.<br>To show the video, try to change the codec \"CDVC\" to \"dvsd\".");
    EXPECT_TRUE(VueMessage(3, path, {}).endsWith("</color></b><br><br>has only audio streams"));
    EXPECT_TRUE(VueMessage(4, path, {}).endsWith("seems not to be a correct AVI file."));
    EXPECT_TRUE(VueMessage(5, path, {}).endsWith("seems not to be a correct DV file."));
    EXPECT_EQ(VueMessage(6, path, "XVID"),
              head + "There is no directshow filter on your system that can decompress the<br><B><COLOR BLUE>codec "
                     "XVID</COLOR></B><br><br><i>You can play the Audio</i>");
    EXPECT_TRUE(VueMessage(7, path, "XVID").endsWith("codec XVID</COLOR></B><br><br><i>Unknown audio</i>"));
    EXPECT_TRUE(VueMessage(8, path, "XVID").endsWith("codec XVID</COLOR></B><br><br><i>No Audio</i>"));
    EXPECT_EQ(VueMessage(9, "Holiday.AVI", {}),
              head + "Temporary break of the video<br>to execute a command<br><br><b><color blue>Holiday.AVI</color></b>");
    EXPECT_TRUE(VueMessage(0, path, {}).isEmpty());
    EXPECT_TRUE(VueMessage(10, path, {}).isEmpty());
    for (int kind = 1; kind <= 5; ++kind)
        EXPECT_TRUE(VueMessage(kind, path, "dvsd").contains(path)) << kind;
}

// The records are owned here so the pointers given to ShowFile stay valid for the whole test; they
// are destroyed before the folder that holds their files.
class VueFrame : public ::testing::Test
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

// A wide DV type 1 sample: the channel mode picks the audio text, and the byte rate is 48000 × 2
// bytes × channels. So mono is 96000, stereo 192000, and mode 4 twice stereo, 384000. The picture
// text adds the frame's aspect to the record's video text.
TEST_F(VueFrame, AudioAndPictureTextsOfADvType1Frame)
{
    const QString path = MakeSampleRecording(dir, "texts.avi", {"--frames", "3", "--wide"});
    ASSERT_FALSE(path.isEmpty());
    const TaviFichier *r = record(path);
    TSceneDetectSnapshot s;
    s.framePassed = true;
    s.current.is16x9 = true;
    s.current.sampleRate = 48000;
    s.current.sampleBits = 16;
    struct Case
    {
        int mode;
        QString audio1, audio2;
    };
    const Case cases[] = {
        {0, "N/A", ""},
        {1, "48000Hz 16Bits mono", "PCM 96000 bytes/s"},
        {2, "48000Hz 16Bits stereo", "PCM 192000 bytes/s"},
        {4, "48000Hz 16Bits stereo(2x)", "PCM 384000 bytes/s"},
    };
    for (const Case &c : cases) {
        s.current.channels = c.mode;
        const TVueTexts t = MakeVueTexts(s, r, {}, {});
        EXPECT_EQ(t.audio1, c.audio1) << c.mode;
        EXPECT_EQ(t.audio2, c.audio2) << c.mode;
        EXPECT_EQ(t.picture, r->texts().video + " 16x9)");
    }
    s.current.is16x9 = false;
    EXPECT_EQ(MakeVueTexts(s, r, {}, {}).picture, r->texts().video + " 4x3)");
    EXPECT_EQ(r->texts().video, QStringLiteral("720 x 576 (Pal"));
    // A file without DV keeps its own picture text, no aspect of a frame after it.
    QFile junk(dir.filePath(QStringLiteral("junk.avi")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(4000, 'j'));
    junk.close();
    const TaviFichier *other = record(junk.fileName());
    EXPECT_EQ(MakeVueTexts(s, other, {}, {}).picture, other->texts().video);
    EXPECT_FALSE(MakeVueTexts(s, other, {}, {}).picture.endsWith(QLatin1Char(')')));
}

// A real 80-frame PAL file in a 1000 × 700 view. The time stamp font is 1000 / 48 = 20, the
// picture keeps 4:3, and the frame comes out 768 × 576, PAL's 576 lines at 4:3. Each move and the
// slider release must land on the expected frame.
TEST_F(VueFrame, ShowsAPalFileAndStepsBySeconds)
{
    const QString path = MakeSampleRecording(dir, "view.avi", {"--frames", "80"});
    ASSERT_FALSE(path.isEmpty());
    Tviewdm playback;
    TVueFrame view(playback);
    view.resize(1000, 700);
    view.show();
    QSignalSpy texts(&view, &TVueFrame::textsReady);
    view.ShowFile(record(path));
    EXPECT_FALSE(view.messageVisible());
    EXPECT_TRUE(view.sliderVisible());
    EXPECT_TRUE(view.timerActive());
    EXPECT_EQ(view.timeStampFontSize(), 20);
    // 4:3 at its display aspect in 950 x (700 - top - bottom), the top
    // leaving room for the position slider.
    const QRect r = view.pictureRect();
    // Width × 3 and height × 4 may differ by up to 4 for rounding.
    EXPECT_LE(std::abs(r.width() * 3 - r.height() * 4), 4);
    EXPECT_EQ(r.height(), 700 - 34 - std::max(25, view.timeStampLabel()->height() + 4));
    EXPECT_GE(view.positionSlider()->y(), 0);
    EXPECT_EQ(view.currentPicture().size(), QSize(768, 576));

    ASSERT_GE(texts.count(), 1);
    TVueTexts t = texts.last().at(0).value<TVueTexts>();
    EXPECT_EQ(t.timeStamp, QStringLiteral("0:00:00:00"));
    EXPECT_EQ(t.timecode, QStringLiteral("00.00.00.00"));
    EXPECT_EQ(t.sliderPosition, 0);

    // One second at 25 fps is frame 25, and the slider then shows 25 × 1000 / 80 = 312.
    view.StepSecond(1);
    EXPECT_EQ(playback.currentPosition(), 25);
    t = texts.last().at(0).value<TVueTexts>();
    EXPECT_EQ(t.timeStamp, QStringLiteral("0:00:01:00"));
    EXPECT_EQ(t.timecode, QStringLiteral("00.00.01.00"));
    EXPECT_EQ(t.sliderPosition, 25 * 1000 / 80);
    view.StepFrame(-1);
    EXPECT_EQ(playback.currentPosition(), 24);
    // The last of 80 frames is 79.
    view.GoToEnd();
    EXPECT_EQ(playback.currentPosition(), 79);
    view.GoToStart();
    EXPECT_EQ(playback.currentPosition(), 0);

    // The slider seeks where it is released.
    view.positionSlider()->setValue(500);
    emit view.positionSlider()->sliderPressed();
    EXPECT_FALSE(view.timerActive());
    emit view.positionSlider()->sliderReleased();
    // 500 of 1000 over 80 frames is frame 40; the press stopped the timer and the release starts
    // it again.
    EXPECT_EQ(playback.currentPosition(), 40);
    EXPECT_TRUE(view.timerActive());

    view.stopTimer40();
    EXPECT_FALSE(view.timerActive());
    view.ShowNoFile();
    EXPECT_FALSE(view.sliderVisible());
}

// A file of sound alone has no frame rate, so positions are in 100 ns units and one second forward
// lands between 0.9 and 1 s. The view shows its audio-only message while keeping the slider.
TEST_F(VueFrame, UnknownFrameRateStepsInHundredNanoseconds)
{
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is needed";
    const QString path = dir.filePath("sound.avi");
    QProcess make;
    // This makes three seconds of a 440 Hz sine as 16-bit PCM in an AVI.
    make.start("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:duration=3", "-c:a",
                          "pcm_s16le", "-f", "avi", path});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0);
    Tviewdm playback;
    TVueFrame view(playback);
    view.resize(400, 400);
    QSignalSpy texts(&view, &TVueFrame::textsReady);
    view.ShowFile(record(path));
    EXPECT_TRUE(view.messageVisible());
    EXPECT_TRUE(view.sliderVisible());
    EXPECT_TRUE(view.messageMarkup().contains(path));
    EXPECT_TRUE(view.messageMarkup().endsWith("has only audio streams"));
    EXPECT_FALSE(playback.framesFormat());
    view.StepSecond(1);
    const qint64 first = playback.currentPosition();
    EXPECT_GE(first, 9000000);
    EXPECT_LE(first, 10000000);
    const TVueTexts t = texts.last().at(0).value<TVueTexts>();
    EXPECT_EQ(t.datecode, QStringLiteral("-"));
    EXPECT_TRUE(t.timeStamp.startsWith(QStringLiteral("0:00:0")));
    // This is the length of a milliseconds stamp, with three digits at the end.
    EXPECT_EQ(t.timeStamp.size(), QStringLiteral("0:00:00:000").size());
}

// A file deleted after its record was read shows message 1 with its path in its own case. Once the
// playback has let the file go, the view shows message 9 with the bare file name.
TEST_F(VueFrame, MissingFileShowsItsPathAsItIs)
{
    const QString path = MakeSampleRecording(dir, "Mixed Case.AVI", {"--frames", "3"});
    ASSERT_FALSE(path.isEmpty());
    TaviFichier *r = record(path);
    ASSERT_TRUE(QFile::remove(path));
    Tviewdm playback;
    TVueFrame view(playback);
    view.resize(400, 400);
    view.ShowFile(r);
    EXPECT_TRUE(view.messageVisible());
    EXPECT_FALSE(view.sliderVisible());
    EXPECT_EQ(view.messageMarkup(), VueMessage(1, path, r->texts().codec));
    playback.ReleaseFile();
    view.ShowFile(r);
    EXPECT_EQ(view.messageMarkup(), VueMessage(9, QStringLiteral("Mixed Case.AVI"), {}));
}

// The inlay is placed by clicks only while it is being edited. A press on the picture then gives
// its position in thousandths of the picture, so half the width and a quarter of the height are
// 500 and 250. Playback runs while the button is held and pauses on release.
TEST_F(VueFrame, PictureClicksPlaceTheInlayWhileItPlays)
{
    const QString path = MakeSampleRecording(dir, "inlay.avi", {"--frames", "100"});
    ASSERT_FALSE(path.isEmpty());
    Tviewdm playback;
    playback.SetVolume(7000);
    TVueFrame view(playback);
    view.resize(600, 500);
    view.show();
    view.ShowFile(record(path));
    QSignalSpy corner(&view, &TVueFrame::cornerClicked);
    QTest::mouseClick(view.cornerSquare(), Qt::LeftButton);
    EXPECT_EQ(corner.count(), 1);

    QSignalSpy chosen(&view, &TVueFrame::inlayPositionChosen);
    QWidget *picture = view.videoWindow();
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 4));
    EXPECT_EQ(chosen.count(), 0); // not while the inlay is not being edited
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 4));

    view.setInlayEditing(true);
    EXPECT_TRUE(view.inlaySliderX()->isVisible());
    QTest::mousePress(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 4));
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_NEAR(chosen.last().at(0).toInt(), 500, 3);
    EXPECT_NEAR(chosen.last().at(1).toInt(), 250, 3);
    EXPECT_EQ(playback.state(), TPipeline::TState::Running);
    QTest::mouseRelease(picture, Qt::LeftButton, {}, QPoint(picture->width() / 2, picture->height() / 4));
    EXPECT_EQ(playback.state(), TPipeline::TState::Paused);
    EXPECT_EQ(view.inlaySliderX()->value(), chosen.last().at(0).toInt());

    // An inlay slider plays silently while it is held.
    emit view.inlaySliderX()->sliderPressed();
    EXPECT_EQ(playback.state(), TPipeline::TState::Running);
    EXPECT_EQ(playback.volume(), 0);
    emit view.inlaySliderX()->sliderReleased();
    EXPECT_EQ(playback.state(), TPipeline::TState::Paused);
    // Releasing puts back the 7000 set at the start.
    EXPECT_EQ(playback.volume(), 7000);
    view.setInlayEditing(false);
    EXPECT_FALSE(view.inlaySliderX()->isVisible());
}

// Full screen takes the video window out of the view as a top-level window fitted to the whole
// screen; leaving full screen puts the window back in the view at pictureRect.
TEST_F(VueFrame, FullScreenFitsThePictureIntoTheWholeScreen)
{
    const QString path = MakeSampleRecording(dir, "full.avi", {"--frames", "5"});
    ASSERT_FALSE(path.isEmpty());
    Tviewdm playback;
    TVueFrame view(playback);
    view.resize(500, 400);
    view.show();
    view.ShowFile(record(path));
    const QScreen *screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    view.setFullScreen(true);
    EXPECT_TRUE(view.fullScreen());
    EXPECT_EQ(view.videoWindow()->parentWidget(), nullptr);
    // 768 × 576 is the picture's display size, as in the PAL test above.
    EXPECT_EQ(view.videoWindow()->videoRect(), FitPicture(QRect(QPoint(0, 0), screen->geometry().size()), 768, 576));
    view.setFullScreen(false);
    EXPECT_EQ(view.videoWindow()->parentWidget(), &view);
    EXPECT_EQ(view.videoWindow()->geometry(), view.pictureRect());
    EXPECT_TRUE(view.videoWindow()->isVisible());
}

// The Y slider runs the other way: Y 800 puts it at 1000 − 800 = 200, and moving it to 100 gives Y
// 900. Setting the position from code sends no inlayPositionChosen; moving a slider does.
TEST_F(VueFrame, InlaySlidersAndCorner)
{
    Tviewdm playback;
    TVueFrame view(playback);
    QSignalSpy chosen(&view, &TVueFrame::inlayPositionChosen);
    view.setInlayPosition(300, 800);
    EXPECT_EQ(view.inlaySliderX()->value(), 300);
    EXPECT_EQ(view.inlaySliderY()->value(), 200);
    EXPECT_EQ(chosen.count(), 0);
    view.inlaySliderY()->setValue(100);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.last().at(0).toInt(), 300);
    EXPECT_EQ(chosen.last().at(1).toInt(), 900);
}

// Threads that keep the cores busy for as long as they live.
class TBusyThreads
{
public:
    // Each thread spins until the destructor raises the stop flag; the volatile counter keeps the
    // loop from being optimised away.
    explicit TBusyThreads(int n)
    {
        for (int i = 0; i < n; ++i)
            m_threads.emplace_back([this] {
                volatile quint64 spin = 0;
                // Relaxed order is enough, since the flag carries no other data.
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
    }
    ~TBusyThreads()
    {
        // Joining every thread before the vector goes keeps any std::thread from being destroyed
        // while joinable, which would call std::terminate.
        m_stop = true;
        for (std::thread &t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// tarvex-cli's "datecode\ttimecode" in the texts the view gives with the
// datecode format "yyyy-mm-dd hh:nn:ss".
std::pair<QString, QString> ViewCodes(const QString &cliRow)
{
    // value() gives an empty string for a missing column instead of failing. A - means no code,
    // and the timecode's colons become the view's dots, so 00:00:01:00 reads 00.00.01.00.
    const QStringList cols = cliRow.split('\t');
    const QString date = cols.value(0), time = cols.value(1);
    return {date == "-" ? QStringLiteral("N/A") : date, time == "-" ? QStringLiteral("N/A") : QString(time).replace(':', '.')};
}

// What the view's window shows, as the renderer drew it (RGB, the file's size).
QImage Shown(const TVueFrame &view)
{
    // Converting to RGB888 gives one format to compare, whatever format the renderer drew in.
    return view.videoWindow()->picture().convertToFormat(QImage::Format_RGB888);
}

// The pictures of the test files against ffmpeg's: the frame sought gives
// this PSNR at least (the same decoder; the colour conversions differ a
// little: 28 dB and more), neighbouring frames less (their colours turn:
// about 20 dB).
constexpr double kSamePicture = 25.0;

// Each DV origin file is opened under load from two spinning threads and moved by seconds, frames,
// start, end and the slider. After each move the playback must be paused on the expected frame,
// its codes must match tarvex-cli's for that frame, and its picture must match ffmpeg's by PSNR.
// The test is skipped only when there are no origin files and no ffmpeg.
TEST_F(VueFrame, EveryDvFileOfEveryOriginPlaysAndPausedMovesShowTheFrameSoughtUnderLoad)
{
    QString why;
    const std::vector<TDvOriginFile> files = MakeDvOriginFiles(dir, 4, &why);
    if (files.empty() && !HaveFfmpeg())
        GTEST_SKIP() << why.toStdString();
    ASSERT_FALSE(files.empty()) << why.toStdString();

    struct Move
    {
        enum { Second, Frame, Start, End, Slider } kind;
        int amount;
        int expected;
    };
    // Positions at 25 fps over 100 frames: a second is 25 frames, the slider's 330 of 1000 is
    // frame 33, and the end is frame 99.
    const Move moves[] = {
        {Move::Second, 1, 25}, {Move::Second, 1, 50}, {Move::Second, 1, 75}, {Move::Frame, 1, 76},
        {Move::Frame, -1, 75}, {Move::Second, -1, 50}, {Move::Slider, 330, 33}, {Move::Frame, 1, 34},
        {Move::End, 0, 99},    {Move::Frame, -1, 98}, {Move::Start, 0, 0},     {Move::Frame, 1, 1},
    };
    // Frame 0 is added for the opening check; sorting and removing duplicates gives the list of
    // frames ffmpeg decodes once per file.
    std::vector<int> wanted{0};
    for (const Move &m : moves)
        wanted.push_back(m.expected);
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());

    for (const TDvOriginFile &file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const QStringList frames = CliFrames(file.path);
        ASSERT_EQ(frames.size(), 100);
        const std::vector<QImage> pictures = FfmpegPictures(file.path, wanted, 720, 576);
        ASSERT_EQ(pictures.size(), wanted.size());
        const auto decoded = [&](int n) {
            // Every position checked is in wanted, so lower_bound finds its own index in pictures.
            return pictures[size_t(std::lower_bound(wanted.begin(), wanted.end(), n) - wanted.begin())];
        };

        Tviewdm playback;
        // The picture alone is compared: no inlay drawn over it.
        playback.superposer().SetVisible(false);
        TVueFrame view(playback);
        view.setDatecodeFormat(QStringLiteral("yyyy-mm-dd hh:nn:ss"));
        view.resize(1000, 700);
        view.show();
        QSignalSpy texts(&view, &TVueFrame::textsReady);
        // The threads live to the end of this file's turn, so every move is made with two cores
        // busy.
        const TBusyThreads busy(2);
        TaviFichier *r = record(file.path);
        view.ShowFile(r);
        ASSERT_FALSE(view.messageVisible()) << view.messageMarkup().toStdString();
        EXPECT_TRUE(playback.hasVideo());
        EXPECT_TRUE(playback.hasAudio());
        // The dvsplitter element is expected exactly for type 1 files.
        EXPECT_EQ(playback.elementNames().contains("dvsplitter"), file.type == 1);

        const auto check = [&](int n, const char *what) {
            SCOPED_TRACE(std::string(what) + " to " + std::to_string(n));
            EXPECT_EQ(playback.currentPosition(), n);
            ASSERT_GE(texts.count(), 1);
            const TVueTexts t = texts.last().at(0).value<TVueTexts>();
            const auto [date, time] = ViewCodes(frames[n]);
            EXPECT_EQ(t.datecode, date);
            EXPECT_EQ(t.timecode, time);
            const QImage shown = Shown(view);
            ASSERT_EQ(shown.size(), QSize(720, 576));
            // The score against frame 0 goes into the message to tell a wrong seek from a poor
            // picture.
            EXPECT_GE(Psnr(shown, decoded(n)), kSamePicture)
                << "the picture shown is not frame " << n << " (against frame 0: " << Psnr(shown, decoded(0)) << " dB)";
        };
        check(0, "open");
        for (const Move &m : moves) {
            const char *what = "";
            switch (m.kind) {
            case Move::Second: view.StepSecond(m.amount); what = "second"; break;
            case Move::Frame: view.StepFrame(m.amount); what = "frame"; break;
            case Move::Start: view.GoToStart(); what = "start"; break;
            case Move::End: view.GoToEnd(); what = "end"; break;
            case Move::Slider:
                view.positionSlider()->setValue(m.amount);
                emit view.positionSlider()->sliderPressed();
                emit view.positionSlider()->sliderReleased();
                what = "slider";
                break;
            }
            check(m.expected, what);
            EXPECT_EQ(playback.state(), TPipeline::TState::Paused);
        }
    }
}

// A motion JPEG file with MP3 sound has a hue that turns with time, so neighbouring pictures
// differ. It must open on picture 0 and then step to 25 and 26.
TEST_F(VueFrame, MotionJpegWithMp3SoundOpensOnItsFirstPicture)
{
    if (!HaveFfmpeg())
        GTEST_SKIP() << "ffmpeg is needed";
    const QString path = RunFfmpeg(dir, "mjpeg.avi",
                                   {"-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3,hue=H=2*PI*t*0.96", "-f", "lavfi", "-i",
                                    "sine=frequency=440:duration=3", "-c:v", "mjpeg", "-q:v", "2", "-c:a", "libmp3lame", "-f", "avi"});
    ASSERT_FALSE(path.isEmpty());
    const std::vector<int> wanted{0, 25, 26};
    const std::vector<QImage> pictures = FfmpegPictures(path, wanted, 320, 240);
    ASSERT_EQ(pictures.size(), wanted.size());

    Tviewdm playback;
    TVueFrame view(playback);
    view.resize(800, 600);
    view.show();
    const TBusyThreads busy(2);
    view.ShowFile(record(path));
    ASSERT_FALSE(view.messageVisible()) << view.messageMarkup().toStdString();
    EXPECT_TRUE(playback.hasAudio());
    EXPECT_GE(Psnr(Shown(view), pictures[0]), kSamePicture) << "opened on another picture than the first";
    view.StepSecond(1);
    EXPECT_EQ(playback.currentPosition(), 25);
    EXPECT_GE(Psnr(Shown(view), pictures[1]), kSamePicture);
    view.StepFrame(1);
    EXPECT_GE(Psnr(Shown(view), pictures[2]), kSamePicture);
}

} // namespace
