// The main window on a real X server: the picture of a playing recording is
// on the screen and moves, and the information panel shows its datecode.

#include "ui/main_fixture.h"

#include "pipelines/renderers/videorenderer.h"
#include "avi/records/avifichier.h"
#include "dv/datecode.h"
#include "ui/afficherfichier.h"
#include "ui/uvueframe.h"

#include "support/dvorigins.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>
#include <map>

namespace {

// The window as the X server shows it.
QImage GrabFromScreen(QWidget &window)
{
    return QGuiApplication::primaryScreen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share of the image that its most common colour covers (1: uniform).
double LargestColourShare(const QImage &image)
{
    std::map<QRgb, int> counts;
    int total = 0, largest = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2) {
            largest = std::max(largest, ++counts[image.pixel(x, y)]);
            ++total;
        }
    return total ? double(largest) / total : 1.0;
}

// Where the screenshots go for a person to look at: TARVEX_SCREENSHOTS, else the test's folder.
QString ShotPath(const QTemporaryDir &dir, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARVEX_SCREENSHOTS", dir.path());
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

class WindowOnScreen : public TMainWindowTest
{
};

TEST_F(WindowOnScreen, ThePlayingPictureIsShownAndMovesBesideItsDatecode)
{
    const QString file = MakeSampleRecording(dir, QStringLiteral("screen.avi"), {QStringLiteral("--frames"), QStringLiteral("150")});
    ASSERT_FALSE(file.isEmpty());
    makeForm({file});
    form->resize(962, 751);
    showForm();
    form->move(0, 0); // wholly on the server's screen, whatever bounds the settings gave
    ASSERT_TRUE(PumpUntil([this] { return form->fileList().count() == 1 && playback.shown() && playback.hasVideo(); }));
    PumpUntil([] { return false; }, 600); // the first picture painted

    const QImage window = GrabFromScreen(*form);
    ASSERT_FALSE(window.isNull());
    EXPECT_TRUE(window.save(ShotPath(dir, QStringLiteral("window-paused.png"))));
    TVideoWindow *video = form->vueFrame().videoWindow();
    ASSERT_NE(video, nullptr);
    QRect area = video->videoRect().isEmpty() ? video->rect() : video->videoRect();
    area.moveTopLeft(video->mapTo(form.get(), area.topLeft()));
    ASSERT_GT(area.width(), 100);
    ASSERT_GT(area.height(), 80);
    const QImage paused = window.copy(area);
    EXPECT_LT(LargestColourShare(paused), 0.5) << "the picture area is uniform";

    // The panel shows the datecode of the frame on screen, the recording's first.
    const auto *record = dynamic_cast<const TaviFichier *>(form->fileList().activeRecord());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->facts().hasDatecode());
    const QString expected = FormatDateTime(form->baseFrame().datecodeFormat(), *record->facts().firstDatecode);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(form->baseFrame().datecodeText(), expected);

    act("caPlayPause")->Execute();
    ASSERT_TRUE(PumpUntil([this] { return playback.state() == TPipeline::TState::Running; }, 3000));
    PumpUntil([] { return false; }, 300);
    const QImage first = GrabFromScreen(*form).copy(area);
    // The recording's pictures repeat every second (25 frames): grabs a
    // second apart may show the same picture, so the second grab is 1.3 s on.
    PumpUntil([] { return false; }, 1300);
    const QImage playing = GrabFromScreen(*form);
    EXPECT_TRUE(playing.save(ShotPath(dir, QStringLiteral("window-playing.png"))));
    const QImage second = playing.copy(area);
    EXPECT_NE(first, second) << "two pictures 1.3 s apart while playing are the same";
    EXPECT_LT(LargestColourShare(second), 0.5);
}

} // namespace

namespace {

TEST_F(WindowOnScreen, AnEmptyListShowsTheWelcomePanel)
{
    form->resize(962, 751);
    showForm();
    form->move(0, 0);
    ASSERT_EQ(form->vue(), 1);
    PumpUntil([] { return false; }, 300);
    const QImage window = GrabFromScreen(*form);
    EXPECT_TRUE(window.save(ShotPath(dir, QStringLiteral("window-empty.png"))));
    QWidget *welcome = form->welcomePanel();
    ASSERT_NE(welcome, nullptr);
    ASSERT_TRUE(welcome->isVisible());
    QRect area(welcome->mapTo(form.get(), QPoint(0, 0)), welcome->size());
    EXPECT_LT(LargestColourShare(window.copy(area)), 0.995) << "the welcome text is not drawn";
}

} // namespace

namespace {

// tarvex-cli's datecode column as the panel shows it with its format.
QString PanelDatecode(const QString &cliRow, const QString &format)
{
    const QString date = cliRow.section('\t', 0, 0);
    if (date == QLatin1String("-"))
        return QStringLiteral("N/A");
    const QDateTime when = QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return FormatDateTime(format, QDateTimeToDateTime(when));
}

TEST_F(WindowOnScreen, DvFilesOfEveryOriginPlayWithPictureSoundAndDatecode)
{
    QString why;
    const std::vector<TDvOriginFile> files = MakeDvOriginFiles(dir, 3, &why);
    if (files.empty() && !HaveFfmpeg())
        GTEST_SKIP() << why.toStdString();
    ASSERT_FALSE(files.empty()) << why.toStdString();
    form->resize(962, 751);
    showForm();
    form->move(0, 0);
    QStringList paths;
    for (const TDvOriginFile &f : files)
        paths << f.path;
    form->fileList().OpenPaths(paths);
    ASSERT_TRUE(PumpUntil([&] { return !form->fileList().isOpening() && form->fileList().count() == int(files.size()); }));

    for (const TDvOriginFile &file : files) {
        SCOPED_TRACE(file.name.toStdString());
        const QStringList frames = CliFrames(file.path);
        ASSERT_EQ(frames.size(), 75);
        const int index = form->fileList().FindByPath(QFileInfo(file.path).absoluteFilePath());
        ASSERT_GE(index, 0);
        form->fileList().SetActive(index);
        ASSERT_TRUE(PumpUntil([&] {
            return playback.path() == QFileInfo(file.path).absoluteFilePath() && playback.shown() && playback.hasVideo();
        }, 5000)) << form->vueFrame().messageMarkup().toStdString();
        EXPECT_TRUE(playback.hasAudio());
        EXPECT_FALSE(form->vueFrame().messageVisible());

        // Half a second of play, then paused where it got to.
        act("caPlayPause")->Execute();
        ASSERT_TRUE(PumpUntil([this] { return playback.state() == TPipeline::TState::Running; }, 3000));
        PumpUntil([] { return false; }, 500);
        act("caPlayPause")->Execute();
        ASSERT_TRUE(PumpUntil([this] { return playback.state() == TPipeline::TState::Paused; }, 3000));
        PumpUntil([] { return false; }, 300); // the picture painted, ticks made

        const QString name = file.name.simplified().replace(QRegularExpression(QStringLiteral("[^a-z0-9]+"),
                                                                              QRegularExpression::CaseInsensitiveOption),
                                                          QStringLiteral("-"));
        const QImage window = GrabFromScreen(*form);
        EXPECT_TRUE(window.save(ShotPath(dir, QStringLiteral("origin-%1.png").arg(name))));
        TVideoWindow *video = form->vueFrame().videoWindow();
        QRect area = video->videoRect().isEmpty() ? video->rect() : video->videoRect();
        area.moveTopLeft(video->mapTo(form.get(), area.topLeft()));
        EXPECT_LT(LargestColourShare(window.copy(area)), 0.5) << "no picture on the screen";
        const qint64 position = playback.currentPosition();
        ASSERT_GE(position, 0);
        ASSERT_LT(position, 75);
        EXPECT_GT(position, 0) << "it did not play";
        EXPECT_EQ(form->baseFrame().datecodeText(), PanelDatecode(frames[int(position)], form->baseFrame().datecodeFormat()));
    }
}

} // namespace
