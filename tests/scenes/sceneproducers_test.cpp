/*
 * Checks the two ways of writing a video's scene file and what the file holds afterwards. The
 * datecode producer takes scenes through callbacks, ignores any after the end callback, and only
 * puts its file in place on Commit. The interval writer cuts the video into fixed runs of frames
 * and reports its progress through optional callbacks. Both are checked with ReadRanges, which
 * reads the ranges back from the file beside the video. Each test also checks that an aborted,
 * discarded or failed run leaves the existing file unchanged and adds no files of its own.
 */
#include "scenetestsupport.h"

#include "avi/bytesource.h"
#include "scenes/sceneproducers.h"

#include "sceneranges.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

// Marks the datecode as present, so every frame built here reads as one that carries a datecode.
TFrameInfo Frame(quint32 index)
{
    TFrameInfo f;
    f.frameIndex = index;
    f.datecodePresent = true;
    return f;
}

} // namespace

TEST(SceneByDatecode, WritesEachReportedSceneAndClosesAtTheEnd)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("tape.avi"));
    TSceneByDatecode producer(video);
    ASSERT_TRUE(producer.ok());
    // The callbacks are taken once and then called directly, in the order a run would call them.
    TSceneCallback onScene = producer.sceneCallback();
    TEndCallback onEnd = producer.endCallback();

    onScene(Frame(0), Frame(100));
    onScene(Frame(100), Frame(106));
    onScene(Frame(106), Frame(1500));
    onEnd();
    onScene(Frame(1500), Frame(1600)); // after the end: ignored
    // The scene file is named only once the run is known to be whole.
    EXPECT_FALSE(QFileInfo::exists(producer.fileName()));
    // Commit puts the finished run in place, and the ranges read back are only the three reported
    // before the end.
    ASSERT_TRUE(producer.Commit());
    bool ok = false;
    EXPECT_EQ(ReadRanges(video, &ok), (TRanges{{0, 100}, {100, 106}, {106, 1500}}));
    EXPECT_TRUE(ok);
    // The late scene reported after the end is not counted.
    EXPECT_EQ(producer.sceneCount(), 3);
    EXPECT_TRUE(producer.ok());
    // The scene file sits beside the video, with .scn in place of .avi.
    EXPECT_EQ(producer.fileName(), dir.filePath(QStringLiteral("tape.scn")));

    // A run that is not whole (an abort, a failure) leaves the scene file as
    // it was, and nothing of its own.
    for (const bool discard : {true, false}) {
        // Neither pass calls Commit. The true pass calls Discard; the false pass relies only on
        // the destructor.
        TSceneByDatecode again(video);
        again.sceneCallback()(Frame(0), Frame(7));
        again.endCallback()();
        if (discard)
            again.Discard();
    }
    EXPECT_EQ(ReadRanges(video, &ok), (TRanges{{0, 100}, {100, 106}, {106, 1500}}));
    // QDir::Hidden makes hidden leftovers count too, so tape.scn must be the only file.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"tape.scn"});
}

TEST(SceneByDatecode, UnwritableDestinationIsReportedAfterTheRun)
{
    // /dev/null is not a folder, so nothing can be created beside this video.
    TSceneByDatecode producer(QStringLiteral("/dev/null/tape.avi"));
    producer.sceneCallback()(Frame(0), Frame(10));
    producer.endCallback()();
    // The failure shows up after the end callback, and the scene reported before it is not
    // counted.
    EXPECT_FALSE(producer.ok());
    EXPECT_FALSE(producer.errorString().isEmpty());
    EXPECT_EQ(producer.sceneCount(), 0);
}

TEST(SceneByInterval, IntervalTextAndStep)
{
    // Surrounding spaces are trimmed. Empty text, non-numeric text, fractions and numbers beyond
    // int all give 0, while a negative whole number passes through unchanged.
    const struct { const char *text; int seconds; } texts[] = {
        {"20", 20}, {"  7 ", 7}, {"", 0}, {"abc", 0}, {"2.5", 0}, {"-3", -3}, {"99999999999", 0},
    };
    for (const auto &t : texts)
        EXPECT_EQ(IntervalSeconds(QString::fromUtf8(t.text)), t.seconds) << t.text;

    // The step is seconds times fps rounded to a whole frame. For example, 20 x 25 = 500, 20 x
    // 29.97 = 599.4 gives 599, and 1 x 29.97 gives 30. A seconds or fps value of zero or below
    // gives 0.
    const struct { int seconds; double fps; qint64 step; } steps[] = {
        {20, 25, 500}, {20, 29.97, 599}, {1, 29.97, 30}, {0, 25, 0}, {-3, 25, 0}, {20, 0, 0},
        {1, 2.5, 2}, {3, 2.5, 8}, // 2.5 and 7.5 frames: halves to even
    };
    for (const auto &s : steps)
        EXPECT_EQ(IntervalStep(s.seconds, s.fps), s.step) << s.seconds << " s at " << s.fps;
}

TEST(SceneByInterval, ScenesOfNSecondsForPalAndNtsc)
{
    // The last scene takes whatever remains. 1201 frames in steps of 500 leave a 201-frame tail;
    // 1000 frames divide exactly and leave no empty tail; 10 s at 29.97 fps is a step of 300
    // (299.7 rounded); a step longer than the video gives one scene.
    const struct { int seconds; double fps; quint32 frames; TRanges scenes; } cases[] = {
        {20, 25, 1201, {{0, 500}, {500, 1000}, {1000, 1201}}},
        {20, 25, 1000, {{0, 500}, {500, 1000}}},
        {10, 29.97, 700, {{0, 300}, {300, 600}, {600, 700}}},
        {60, 25, 10, {{0, 10}}},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        const QString video = dir.filePath(QStringLiteral("v.avi"));
        std::vector<quint32> positions;
        quint32 total = 0;
        bool ended = false;
        // begin receives the frame total, position is called once per scene starting at 0, and end
        // is called once.
        TIntervalProgress progress;
        progress.begin = [&](quint32 t) { total = t; };
        progress.position = [&](quint32 p) { positions.push_back(p); };
        progress.end = [&] { ended = true; };
        const TIntervalResult result = WriteScenesByInterval(video, c.seconds, c.fps, c.frames, progress);
        EXPECT_TRUE(result.written);
        EXPECT_TRUE(result.ok());
        EXPECT_EQ(result.scenes, int(c.scenes.size()));
        bool ok = false;
        EXPECT_EQ(ReadRanges(video, &ok), c.scenes) << c.seconds << " s at " << c.fps;
        EXPECT_TRUE(ok);
        EXPECT_EQ(total, c.frames);
        EXPECT_EQ(positions.size(), c.scenes.size());
        EXPECT_EQ(positions.front(), 0u);
        EXPECT_TRUE(ended);
    }
}

// An abort leaves the scene file as it was (here, none), and nothing of its own.
TEST(SceneByInterval, AbortLeavesTheSceneFileAsItWas)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("v.avi"));
    int asked = 0;
    TIntervalProgress progress;
    // aborted answers true from its third call onwards. The two scenes written before that are
    // counted in result.scenes, yet no file of any kind is left behind.
    progress.aborted = [&] { return ++asked > 2; };
    const TIntervalResult result = WriteScenesByInterval(video, 20, 25, 5000, progress);
    EXPECT_EQ(result.scenes, 2);
    EXPECT_TRUE(result.aborted);
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The progress argument may be left out, and a later whole run writes its file normally.
    const TIntervalResult whole = WriteScenesByInterval(video, 20, 25, 1000);
    EXPECT_FALSE(whole.aborted);
    bool ok = false;
    EXPECT_EQ(ReadRanges(video, &ok), (TRanges{{0, 500}, {500, 1000}}));
    EXPECT_TRUE(ok);
}

TEST(SceneByInterval, NoStepNoFileAndUnwritableIsAFailure)
{
    QTemporaryDir dir;
    const QString video = dir.filePath(QStringLiteral("v.avi"));
    // A placeholder scene file shows that a run without a step leaves the existing file alone.
    ASSERT_TRUE(WriteAll(SceneFilePath(video), "keep"));
    for (int seconds : {0, -20}) {
        const TIntervalResult result = WriteScenesByInterval(video, seconds, 25, 1000);
        // With no step there is no run, so written is false while ok stays true.
        EXPECT_FALSE(result.written);
        EXPECT_TRUE(result.ok());
    }
    EXPECT_EQ(ReadAll(SceneFilePath(video)), QByteArray("keep"));

    // A valid step with an impossible destination counts as written but not ok, and no scenes are
    // counted.
    const TIntervalResult failed = WriteScenesByInterval(QStringLiteral("/dev/null/v.avi"), 20, 25, 1000);
    EXPECT_TRUE(failed.written);
    EXPECT_FALSE(failed.ok());
    EXPECT_EQ(failed.scenes, 0);
}
