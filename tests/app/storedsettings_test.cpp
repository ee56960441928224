// tarvex-cli and the settings the window stored: read from the same store,
// overridden by --set, ignored with --defaults, and never written.

#include "framework/preferences.h"
#include "framework/storedsettings.h"
#include "clirun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh temporary directory, so the store the commands read lives under it and
// each test starts with no stored settings.
class StoredSettings : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
    // The folder store() writes the window's store into, and the one cliWithStore hands to every
    // run.
    QString config() const { return path("config"); }

    // The window's store with the given settings, as the window saves it.
    void store(const std::vector<std::pair<const char *, settings::TValue>> &values)
    {
        // ASSERT_* in this void helper ends only the helper, not the test; a store left unwritten
        // is caught by the test's own check that storeBytes() is not empty.
        ASSERT_TRUE(QDir().mkpath(config()));
        const TPreferencesPlaces places =
            TPreferencesPlaces::At(QStringLiteral("Tarvex"), path("program/tarvex"), config());
        TBrontelPreferences gp(places);
        gp.SetMode(TSavePreferences::spRegistre);
        // Every value goes under the main window's key, and CloseKey must succeed after the
        // writes.
        ASSERT_TRUE(gp.OpenKey(settings::MainWindowKey.toString()));
        for (const auto &[key, value] : values)
            ASSERT_TRUE(settings::WriteStored(gp, settings::Get(QString::fromLatin1(key)), value)) << key;
        ASSERT_TRUE(gp.CloseKey());
    }
    QByteArray storeBytes() const
    {
        // The store file the damage tests write by hand, at a fixed place under config().
        QFile file(config() + "/Orin Brontel/Tarvex.conf");
        // A missing or unreadable store reads as empty bytes, which the first test takes to mean
        // store() wrote nothing.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    TRun cliWithStore(const QStringList &args) const
    {
        // Every run is handed config(), so the commands see the store the test wrote there.
        return run(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args, 120000, config());
    }
    // The text of the first subtitle of the video's subtitle file.
    QByteArray firstSubtitle(const QString &video) const
    {
        // The .srt path comes from replacing ".avi" in the video's path, for example tape.avi
        // gives tape.srt.
        QFile file(QString(video).replace(".avi", ".srt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QList<QByteArray> lines = file.readAll().split('\n');
        // Subtitle lines are a number, a timing and then the text, ending in "\r\n"; splitting on
        // '\n' leaves a trailing '\r' that trimmed() removes. A file of fewer than three lines
        // gives empty bytes.
        return lines.size() > 2 ? lines[2].trimmed() : QByteArray();
    }
};

TEST_F(StoredSettings, CommandsStartFromTheWindowsStore)
{
    // One stored text value and two stored integers, so the listing below can be checked for both
    // types.
    store({{"FormatDatecode1", QStringLiteral("yyyy")}, {"Volume", qint32(7000)}, {"IncrustX", qint32(100)}});
    const QByteArray before = storeBytes();
    ASSERT_FALSE(before.isEmpty());

    const TRun listed = cliWithStore({"settings"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.constData();
    EXPECT_TRUE(listed.err.contains("Tarvex.conf"));
    // A listing line holds the name, the type, the default, the stored value and a yes/no column,
    // separated by tabs; FormatDatecode2, which was never stored, shows "-" as its stored value.
    EXPECT_TRUE(listed.out.contains("\nFormatDatecode1\ttext\tddddd\tyyyy\tyes\n"));
    EXPECT_TRUE(listed.out.contains("\nVolume\tinteger\t5000\t7000\tno\n"));
    EXPECT_TRUE(listed.out.contains("\nFormatDatecode2\ttext\ttt\t-\tyes\n"));

    const QString video = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "30", video}).exitCode, 0);
    const struct
    {
        QStringList options;
        QByteArray line; // the first subtitle's first line
    } cases[] = {
        {{}, "2007"},                                    // the stored format
        {{"--set", "FormatDatecode1=mm"}, "12"},         // this run's
        {{"--defaults"}, ""},                            // the default ddddd: the locale's short date
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        const TRun r = cliWithStore(QStringList{"CreerSrt", "--yes"} + c.options + QStringList{video});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        const QByteArray line = firstSubtitle(video);
        if (c.line.isEmpty())
            EXPECT_TRUE(line.contains("31") && line.contains("2007") && line.size() > 4) << line.constData();
        else
            EXPECT_EQ(line, c.line);
    }
    // After a listing and three runs, --set and --defaults among them, the store's bytes are
    // unchanged.
    EXPECT_EQ(storeBytes(), before) << "the store is only read";
}

TEST_F(StoredSettings, ADamagedStoreFallsBackToTheDefaults)
{
    ASSERT_TRUE(QDir().mkpath(config() + "/Orin Brontel"));
    QFile file(config() + "/Orin Brontel/Tarvex.conf");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The store mixes one readable value with a value that is not a number, invalid bytes and a
    // section header left unclosed.
    file.write("[UIForm]\nFormatDatecode1=yyyy\nIntervalle=lots\nWhenIncrust=\xff\xfe\x01\n[garbage\n\x00\x01\x02");
    file.close();
    const TRun listed = cliWithStore({"settings"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err.constData();
    // The readable FormatDatecode1 still shows as stored even though other lines of the store are
    // damaged.
    EXPECT_TRUE(listed.out.contains("\nFormatDatecode1\ttext\tddddd\tyyyy\tyes\n")) << listed.out.constData();
    const QString video = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "30", video}).exitCode, 0);
    const TRun r = cliWithStore({"CreerSrt", "--yes", video});
    ASSERT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(firstSubtitle(video), QByteArray("2007"));
}

// Stored values go through the catalogue's range check like --set: one out
// of range, not a number, or a serialised object of another program is
// damaged, said to be, and its default applies. Qt's own complaints about
// such values never reach the terminal.
TEST_F(StoredSettings, DamagedValuesAreNamedAndTheirDefaultsApply)
{
    const QString video = path("tape.avi");
    ASSERT_EQ(sample({"--frames", "30", video}).exitCode, 0);
    ASSERT_TRUE(QDir().mkpath(config() + "/Orin Brontel"));
    const struct
    {
        QByteArray line;
        const char *damage;
    } cases[] = {
        {"DecalageDisplay=nan", "DecalageDisplay takes -36525 to 36525"},
        {"DecalageDisplay=1e308", "DecalageDisplay takes -36525 to 36525"},
        {"DecalageDisplay=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x5Blah\\0)", "DecalageDisplay holds no double value"},
        {"WhenIncrust=7", "WhenIncrust takes 0 to 3"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.constData());
        QFile file(config() + "/Orin Brontel/Tarvex.conf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Each case rewrites the whole store, so the only damage is that case's one line, next to
        // a valid FormatDatecode1.
        file.write("[UIForm]\nFormatDatecode1=yyyy\n" + c.line + "\n");
        file.close();
        const QByteArray before = storeBytes();
        const TRun r = cliWithStore({"CreerSrt", "--yes", video});
        ASSERT_EQ(r.exitCode, 0) << r.err.constData();
        // The damage is named in one warning line and the command still succeeds; any Qt text
        // about the value must not reach the terminal.
        EXPECT_TRUE(r.err.contains("the stored settings are damaged; defaults apply: " + QByteArray(c.damage))) << r.err.constData();
        EXPECT_FALSE(r.err.contains("QVariant")) << r.err.constData();
        EXPECT_EQ(firstSubtitle(video), QByteArray("2007")) << "the other stored settings apply";
        const TRun listed = cliWithStore({"settings"});
        EXPECT_TRUE(listed.err.contains(c.damage)) << listed.err.constData();
        EXPECT_FALSE(listed.err.contains("QVariant")) << listed.err.constData();
        EXPECT_EQ(storeBytes(), before) << "the store is only read";
    }
    // The same values given for one run are refused before anything runs.
    for (const char *assignment : {"DecalageDisplay=1e308", "DecalageDisplay=nan", "WhenIncrust=7"}) {
        const TRun r = cliWithStore({"CreerSrt", "--yes", "--set", assignment, video});
        EXPECT_EQ(r.exitCode, 2) << assignment;
    }
}

} // namespace

namespace {

// Folders and play lists on the command line give the files they name.
TEST(CommandLineFiles, FoldersAndPlayListsGiveTheirVideoFiles)
{
    QTemporaryDir dir;
    const auto path = [&dir](const QString &name) { return dir.filePath(name); };
    ASSERT_TRUE(QDir().mkpath(path("archive/1999/summer")));
    ASSERT_TRUE(QDir().mkpath(path("empty")));
    // Two videos sit in archive, one of them two folders deep, and a third sits outside it.
    for (const char *name : {"archive/tape1.avi", "archive/1999/summer/tape2.avi", "loose.avi"})
        ASSERT_EQ(sample({"--frames", "10", path(QString::fromLatin1(name))}).exitCode, 0);
    // A file that is not a video, in the folder that is named on the command line.
    QFile notes(path("archive/notes.doc"));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.close();
    QFile list(path("tapes.list"));
    ASSERT_TRUE(list.open(QIODevice::WriteOnly));
    // A CRLF play list with a comment line, a blank line, a missing file, a wildcard line and a
    // name holding a NUL byte; the explicit length of 14 keeps the NUL.
    list.write("# my tapes\r\n\r\n" + path("loose.avi").toUtf8() + "\r\n" + path("gone.avi").toUtf8() + "\r\n*.avi\r\n"
               + QByteArray("bad\0name.avi\r\n", 14));
    list.close();

    // The play list also names a file that is gone, and names loose.avi twice.
    TRun r = cli({"CreerScnByDate", path("archive"), path("tapes.list"), path("loose.avi")});
    // The missing file makes the run fail with exit code 1, yet every video that exists still gets
    // its .scn file.
    EXPECT_EQ(r.exitCode, 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains("tarvex-cli: " + path("tapes.list").toUtf8() + ": " + path("gone.avi").toUtf8() + ": no such file"))
        << r.err.constData();
    for (const char *name : {"archive/tape1.scn", "archive/1999/summer/tape2.scn", "loose.scn"})
        EXPECT_TRUE(QFile::exists(path(QString::fromLatin1(name)))) << name;
    // loose.avi is named both in the play list and on the command line, but it is processed only
    // once.
    EXPECT_EQ(r.err.count("Creating a scn file for loose.avi"), 1) << r.err.constData();
    EXPECT_TRUE(r.err.contains(": not a valid path")) << r.err.constData();
    // The name holding a NUL is reported as an invalid path, and Qt's own warning about it is
    // filtered out.
    EXPECT_FALSE(r.err.contains("Broken filename")) << r.err.constData();
    // The three are tape1, tape2 and loose.avi; notes.doc and the second naming of loose.avi are
    // not counted.
    EXPECT_TRUE(r.err.contains("3 files")) << "each file runs once: " << r.err.constData();

    // A folder holding no .avi file is a failure with its own message.
    r = cli({"CreerScnByDate", path("empty")});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains("no .avi file in the folder")) << r.err.constData();
}

} // namespace
