// The window's start-up and close: the command line, the settings saved
// after the commands were stopped, and the program itself run as a user runs it.

#include "main_fixture.h"

#include "framework/storedsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

// Closing while a subtitle command still runs must stop the commands first and save once
// afterwards. The savePrefs handler records the engine's state at the moment of saving, and the
// store is then read back from disk as the next start would read it.
TEST_F(TMainWindowTest, CloseWhileACommandRunsAbortsAndWaitsBeforeSaving)
{
    showForm();
    listSamples({QStringLiteral("long.avi")}, {QStringLiteral("--frames"), QStringLiteral("1500")});
    // The store mode makes the close write the preferences, which the reading at the end of the
    // test needs.
    form->gp().SetMode(TSavePreferences::spRegistre);
    bool savedWhileRunning = true;
    bool abortedBeforeSave = false;
    int saves = 0;
    // The lambda captures by reference, so the flags hold the state seen at the last save and
    // saves counts every save; a second save would show in the count.
    QObject::connect(&form->gp(), &TBrontelPreferences::savePrefs, form.get(), [&] {
        ++saves;
        savedWhileRunning = form->ce().isRunning();
        abortedBeforeSave = form->ce().AbortedAll();
    });
    // With 1500 frames the run is still going when the next line checks, so the close meets a
    // running command.
    act<TNopeAction>("ccCreerSrt")->Execute();
    ASSERT_TRUE(form->ce().isRunning());
    EXPECT_TRUE(form->close());
    EXPECT_EQ(saves, 1);
    EXPECT_FALSE(savedWhileRunning);
    EXPECT_TRUE(abortedBeforeSave);
    EXPECT_FALSE(form->ce().isRunning());
    // The window goes before a second preferences object reads the same folders, as between two
    // runs.
    form.reset();
    // What was saved is there for the next run.
    TBrontelPreferences store(TPreferencesPlaces::At(QStringLiteral("Tarvex"), dir.filePath(QStringLiteral("program/tarvex")),
                                                     dir.filePath(QStringLiteral("config"))));
    store.LoadAtStart();
    ASSERT_TRUE(store.OpenKey(settings::MainWindowKey.toString()));
    // The default of -1 makes a missing key fail the check rather than match by chance.
    EXPECT_EQ(store.ReadInteger(QStringLiteral("Volume"), -1), 5000);
}

// Switches on the command line apply after the stored settings load. So /Volume=7000 reaches both
// the action and the played volume, -ww leaves caListeGauche off, and the path joins the list as
// an absolute path.
TEST_F(TMainWindowTest, SwitchesSetActionsAfterTheSettingsAreLoaded)
{
    const QString path = MakeSampleRecording(dir, QStringLiteral("one.avi"), {QStringLiteral("--frames"), QStringLiteral("5")});
    ASSERT_FALSE(path.isEmpty());
    makeForm({path, QStringLiteral("/Volume=7000"), QStringLiteral("-ww")});
    showForm();
    EXPECT_EQ(act<TIntegerAction>("iaVolume")->value(), 7000);
    EXPECT_EQ(form->playedVolume(), 7000);
    EXPECT_FALSE(act<TCheckAction>("caListeGauche")->value());
    ASSERT_EQ(form->fileList().count(), 1);
    EXPECT_EQ(form->fileList().record(0)->fullPath(), QFileInfo(path).absoluteFilePath());
    EXPECT_EQ(form->vue(), 0);
}

// The program with its own configuration folder, holding a store so that the
// first quit does not ask where to save.
struct TProgramRun
{
    // -1 stands for a run that was killed after the timeout or ended by a crash; after a timeout
    // err is empty.
    int exitCode = -1;
    QByteArray err;
};

// Runs the built program with its settings under config and with no X or Wayland display. A true
// display forces Qt's offscreen platform; false removes any platform choice so the program finds
// no display. The result carries the exit code and everything written to standard error.
TProgramRun RunTarvex(const QStringList &args, const QString &config, bool display)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // XDG_CONFIG_HOME sends the program's settings to the config folder, where the tests make and
    // read the store.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display)
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    else
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex"), args);
    // Two minutes at most; a hung program is killed and waited for, and the returned default fails
    // the exit-code check.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    // A crash gives -1 whatever exitCode reports.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardError()};
}

// An empty store file made beforehand lets /quit save without asking where. The run must exit with
// 0, leave a subtitle file beside the video and keep the video in the store.
TEST(TarvexProgram, CreatesSubtitlesFromTheCommandLineAndQuits)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Orin Brontel")));
    QFile store(config + QStringLiteral("/Orin Brontel/Tarvex.conf"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.close();
    const QString video = MakeSampleRecording(dir, QStringLiteral("trip.avi"), {QStringLiteral("--frames"), QStringLiteral("60")});
    ASSERT_FALSE(video.isEmpty());
    const QString srt = dir.filePath(QStringLiteral("trip.srt"));

    const TProgramRun run = RunTarvex({video, QStringLiteral("/sr"), QStringLiteral("/quit")}, config, true);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    ASSERT_TRUE(QFileInfo::exists(srt));
    QFile subtitles(srt);
    ASSERT_TRUE(subtitles.open(QIODevice::ReadOnly));
    // Each SRT cue has a time line with " --> " between its start and its end.
    EXPECT_TRUE(subtitles.readAll().contains(" --> "));
    // The run kept its settings and list.
    QFile kept(config + QStringLiteral("/Orin Brontel/Tarvex.conf"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_TRUE(kept.readAll().contains("trip.avi"));
}

// With no display, the program must fail with code 1 and a single line that names the lack of a
// display and tarvex-cli.
TEST(TarvexProgram, WithoutADisplaySaysSoAndFails)
{
    QTemporaryDir dir;
    const TProgramRun run = RunTarvex({}, dir.path(), false);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains("no display")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("tarvex-cli")) << run.err.toStdString();
    // Exactly one newline: nothing else, such as Qt's platform messages, may follow the program's
    // own line.
    EXPECT_EQ(run.err.count('\n'), 1);
}

} // namespace

namespace {

// A damaged store: the window names what is damaged and goes on with the
// defaults; Qt's own complaints (about the values, a path holding a NUL, the
// session, the sound server, the platform) never reach the terminal. The
// files of a disk that is not mounted stay in the kept list after the quit.
TEST(TarvexProgram, ADamagedStoreIsNamedAndQtKeepsQuiet)
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("config"));
    ASSERT_TRUE(QDir().mkpath(config + QStringLiteral("/Orin Brontel")));
    const QString video = MakeSampleRecording(dir, QStringLiteral("trip.avi"), {QStringLiteral("--frames"), QStringLiteral("10")});
    ASSERT_FALSE(video.isEmpty());
    const QString unmounted = dir.filePath(QStringLiteral("usb/tapes/tape.avi"));
    QFile store(config + QStringLiteral("/Orin Brontel/Tarvex.conf"));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    // The store mixes four things: an out-of-range DecalageDisplay, a Volume in @Variant form, a
    // DossierSave with an escaped NUL, and a list holding the real video and a path under a folder
    // never made, standing for the unmounted disk.
    store.write("[UIForm]\nDecalageDisplay=1e308\nVolume=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5Blah\\0)\n"
                "DossierSave=/tmp/a\\0b\nOpenlastFiles=1\nFileNames\\String0="
                + video.toUtf8() + "\nFileNames\\String1=" + unmounted.toUtf8() + "\n");
    store.close();

    const TProgramRun run = RunTarvex({QStringLiteral("/quit")}, config, true);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The message names the bad key together with the range it takes; the DossierSave message is
    // checked in the same output.
    EXPECT_TRUE(run.err.contains("tarvex: the stored settings are damaged; defaults apply: DecalageDisplay takes -36525 to 36525"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("DossierSave takes no NUL character")) << run.err.toStdString();
    // These are substrings of Qt's own warnings about variants, file names, standard paths, sound
    // and the platform plugin.
    for (const char *qt : {"QVariant", "Broken filename", "QStandardPaths", "PulseAudio", "This plugin"})
        EXPECT_FALSE(run.err.contains(qt)) << run.err.toStdString();
    TBrontelPreferences kept(TPreferencesPlaces::At(QStringLiteral("Tarvex"), dir.filePath(QStringLiteral("program/tarvex")), config));
    kept.LoadAtStart();
    ASSERT_TRUE(kept.OpenKey(settings::MainWindowKey.toString()));
    QStringList listed = kept.ReadStrings(QStringLiteral("FileNames"), {});
    // Sorting makes the order in which the list was saved irrelevant.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{video, unmounted}));
    // The damaged shift was stored back as the default 0 when the quit saved.
    EXPECT_EQ(kept.ReadFloat(QStringLiteral("DecalageDisplay"), -1), 0.0);
}

} // namespace
