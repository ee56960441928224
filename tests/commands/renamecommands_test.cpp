// The rename, file-date, codec and frame-rate commands, run through the
// command engine on sample recordings, and through tarvex-cli.

#include "enginefixture.h"

#include "avi/records/avifichier.h"
#include "avi/fpsunit.h"
#include "commands/renamecommands.h"
#include "commands/udmaction.h"
#include "pipelines/builders/convertirdvunit.h"
#include "support/samplerecording.h"
#include "support/writeprotect.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cstring>

namespace {

// Yields an empty array when the file cannot be opened, so a missing file never equals the
// non-empty contents the tests expect.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class RenameCommandsTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Records the engine builds after a run are TAfficherFichier, the same type addRecording
        // lists.
        engine.setFichierClass([](const QString &p) -> std::unique_ptr<TAbstractListFichier> {
            return std::make_unique<TAfficherFichier>(p);
        });
    }
    // A recording of 2005-06-07 10:00:00, listed and selected.
    QString addRecording(const QString &name, const QStringList &extra = {})
    {
        // The six-frame sample starts at the date the tests expect in names and file dates; extra
        // arguments are appended after these.
        const QString p = MakeSampleRecording(dir, name, QStringList{"--frames", "6", "--start", "2005-06-07T10:00:00"} + extra);
        // An empty path is recorded as a failure, but the record is still pushed, so the test goes
        // on to fail on it.
        EXPECT_FALSE(p.isEmpty());
        list.items.push_back({std::make_unique<TAfficherFichier>(p), true});
        return p;
    }
    // A reference dynamic_cast throws std::bad_cast if the record at i is not a TaviFichier.
    const TaviFichier &video(int i) const { return dynamic_cast<const TaviFichier &>(*list.record(i)); }

    TCdm cdm;
    // actions takes cdm in its initializer, so cdm must be declared first.
    TdmAction actions{cdm};
};

// Each row gives a path, the base the command would produce and whether the command is enabled.
// Trip_2005 shows the two can differ: the base is cut to Trip, yet the command stays disabled.
// _pal, a tail that is the whole name, is not cut.
TEST(ShortenName, TailsCutAndCondition)
{
    struct Case
    {
        const char *path;
        const char *base;
        bool enabled;
    };
    const Case cases[] = {
        {"/v/Holidays_dvtype2_2005.06.07_pal.avi", "/v/Holidays", true},
        {"/v/Holidays_type2.avi", "/v/Holidays", true},
        {"/v/My_Holidays.avi", "/v/My_Holidays", false},
        {"/v/Trip_12h.avi", "/v/Trip", true},
        {"/v/Trip_2005.avi", "/v/Trip", false},
        {"/v/Trip_(-1h30mn).avi", "/v/Trip", true},
        {"/v/Trip_ PAL .avi", "/v/Trip", true},
        {"/v/Trip.avi", "/v/Trip", false},
        // Folders are never examined nor cut.
        {"/v/my_2005/clip.avi", "/v/my_2005/clip", false},
        {"/v/_pal.avi", "/v/_pal", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ShortenedBase(QString::fromUtf8(c.path)), QString::fromUtf8(c.base)) << c.path;
        EXPECT_EQ(ShortenNameEnabled(QString::fromUtf8(c.path)), c.enabled) << c.path;
    }
}

// A free path is returned unchanged; otherwise _1, _2 and so on go before the extension, or at the
// end when there is none. FreeShortenedPath takes a base without extension and adds .avi: with
// s.avi taken, s gives s_1.avi.
TEST(FreeNames, NumberedBeforeTheExtensionNeverOnAPreviousAttempt)
{
    QTemporaryDir dir;
    const auto touch = [&](const QString &n) {
        QFile f(dir.filePath(n));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(FreeNumberedPath(dir.filePath("a.avi")), dir.filePath("a.avi"));
    touch("a.avi");
    EXPECT_EQ(FreeNumberedPath(dir.filePath("a.avi")), dir.filePath("a_1.avi"));
    touch("a_1.avi");
    EXPECT_EQ(FreeNumberedPath(dir.filePath("a.avi")), dir.filePath("a_2.avi"));
    touch("noext");
    EXPECT_EQ(FreeNumberedPath(dir.filePath("noext")), dir.filePath("noext_1"));
    touch("s.avi");
    EXPECT_EQ(FreeShortenedPath(dir.filePath("s")), dir.filePath("s_1.avi"));
    // A name is free only when no companion of it is taken either.
    touch("b.srt");
    touch("b_1.scn");
    // b.srt makes b.avi not free, and b_1.scn makes b_1.avi not free, so the first free name is
    // b_2.avi.
    EXPECT_EQ(FreeNumberedPath(dir.filePath("b.avi")), dir.filePath("b_2.avi"));
    touch("t.scn");
    EXPECT_EQ(FreeShortenedPath(dir.filePath("t")), dir.filePath("t_1.avi"));
    for (const char *bad : {"", ".", ".."})
        EXPECT_FALSE(IsUsableFileName(dir.path() + "/" + QString::fromUtf8(bad))) << bad;
}

// The codec text is padded with spaces to four characters (ab gives "ab  "). An empty text, one
// longer than four characters or one with a tab is refused. The frame rate must be a finite
// positive number; 1e9 is refused as well.
TEST(Parameters, CodecAndFrameRateAsTheDialogsGiveThem)
{
    EXPECT_EQ(CodecParameter("dvsd"), QString("dvsd"));
    EXPECT_EQ(CodecParameter("ab"), QString("ab  "));
    for (const char *bad : {"", "abcde", "a\tb"})
        EXPECT_FALSE(CodecParameter(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(FrameRateParameter("25"), 25.0);
    EXPECT_EQ(FrameRateParameter("29.97"), 29.97);
    for (const char *bad : {"", "abc", "0", "-25", "nan", "inf", "1e9"})
        EXPECT_FALSE(FrameRateParameter(QString::fromUtf8(bad))) << bad;
}

// The datecode name clip_2005.06.07.avi is taken, so the video and both its companions move to the
// _1 name. The taken file keeps its contents, and only one question is asked, naming the final
// path.
TEST_F(RenameCommandsTest, AddDatecodeNumbersTakenNamesAndNeverOverwrites)
{
    actions.renameSettings.formatAjouterDatecode = "yyyy.mm.dd";
    const QString clip = addRecording("clip.avi");
    touch("clip_2005.06.07.avi", "keep");
    touch("clip.scn", "scenes");
    touch("clip.srt", "subtitles");
    ASSERT_TRUE(runToEnd(actions.AjouterDatecode));
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_EQ(ReadAll(path("clip_2005.06.07.avi")), "keep");
    EXPECT_TRUE(QFileInfo::exists(path("clip_2005.06.07_1.avi")));
    EXPECT_EQ(ReadAll(path("clip_2005.06.07_1.scn")), "scenes");
    EXPECT_EQ(ReadAll(path("clip_2005.06.07_1.srt")), "subtitles");
    EXPECT_EQ(list.paths(), QStringList{path("clip_2005.06.07_1.avi")});
    ASSERT_EQ(answerer.questions.size(), 1);
    EXPECT_EQ(answerer.questions[0], "Do you want to rename clip.avi to " + path("clip_2005.06.07_1.avi") + " ?");
}

// Worked names for a recording of 2005-06-07: the datecode put before gives 2005.06.07_v.avi, the
// timecode goes after by default, and the template "Clip %D%E" with format yyyymmdd gives "Clip
// 20050607.avi".
TEST_F(RenameCommandsTest, NamesFromTemplatesAndSettings)
{
    struct Case
    {
        const char *command;
        const char *setting;
        const char *expected; // %T: the record's timecode text
    };
    const Case cases[] = {
        {"AjouterDatecode", "before", "2005.06.07_v.avi"},
        {"AjouterTimecode", "before", "%T_v.avi"},
        {"AjouterTimecode", "", "v_%T.avi"},
        {"Renommer", "", "Clip 20050607.avi"},
    };
    for (const Case &c : cases) {
        // The list is cleared here, and both files are removed at the end, so each case starts
        // from v.avi alone.
        list.items.clear();
        const QString p = addRecording(QStringLiteral("v.avi"));
        TRenameSettings &s = actions.renameSettings;
        s = DefaultRenameSettings();
        s.formatRenommer = "yyyymmdd";
        s.formatAjouterDatecode = "yyyy.mm.dd";
        s.templateRenommer = "Clip %D%E";
        // The datecode and timecode placements are both set from the same row value.
        s.datecodeAvant = s.timecodeAvant = QByteArray(c.setting) == "before";
        // The expected timecode name depends on the record's own timecode text, so %T is filled in
        // from it.
        const QString expected = QString::fromUtf8(c.expected).replace("%T", video(0).texts().timecode);
        ASSERT_TRUE(runToEnd(*actions.find(c.command))) << c.command;
        EXPECT_TRUE(QFileInfo::exists(path(expected))) << c.command << " " << expected.toStdString();
        EXPECT_EQ(list.paths(), QStringList{path(expected)});
        QFile::remove(path(expected));
        QFile::remove(p);
    }
}

TEST_F(RenameCommandsTest, NamesThatAreNoFileNameAreRefusedWithTheirReason)
{
    const QString clip = addRecording("clip.avi");
    // Empty, ".", ".." and a 300-character name are each refused: the file stays and stays listed,
    // with one failure, its reason, and nothing done.
    for (const QString &nameTemplate : {QString(), QString("."), QString(".."), QString(300, 'n') + "%E"}) {
        SCOPED_TRACE(nameTemplate.toStdString());
        actions.renameSettings.templateRenommer = nameTemplate;
        ASSERT_TRUE(runToEnd(actions.Renommer));
        EXPECT_TRUE(QFileInfo::exists(clip));
        EXPECT_EQ(list.paths(), QStringList{clip});
        ASSERT_EQ(engine.report().failed.size(), 1);
        EXPECT_TRUE(engine.report().failed[0].reason.startsWith("Could not rename " + clip + ": "))
            << engine.report().failed[0].reason.toStdString();
        EXPECT_EQ(engine.report().done, 0);
    }
    // After the loop, the report is the one from the 300-character name, whose reason ends with
    // the system's text.
    EXPECT_TRUE(engine.report().failed[0].reason.endsWith("File name too long")) << engine.report().failed[0].reason.toStdString();
}

// Renaming onto a name whose companions exist would pair the video with
// another video's scenes or subtitles: such a name is not free.
TEST_F(RenameCommandsTest, RenamesNeverTakeAnotherVideosCompanions)
{
    // Trip.srt and Trip_1.scn belong to other videos, so Trip_2 is the first free name, and the
    // clip's own subtitles follow it there.
    actions.renameSettings.templateRenommer = "Trip%E";
    const QString clip = addRecording("clip.avi");
    touch("clip.srt", "own subtitles");
    touch("Trip.srt", "other subtitles");
    touch("Trip_1.scn", "other scenes");
    ASSERT_TRUE(runToEnd(actions.Renommer));
    EXPECT_FALSE(QFileInfo::exists(clip));
    EXPECT_EQ(list.paths(), QStringList{path("Trip_2.avi")});
    EXPECT_EQ(ReadAll(path("Trip_2.srt")), "own subtitles");
    EXPECT_EQ(ReadAll(path("Trip.srt")), "other subtitles");
    EXPECT_EQ(ReadAll(path("Trip_1.scn")), "other scenes");
    EXPECT_FALSE(QFileInfo::exists(path("clip.srt")));
}

TEST(RenameWithCompanions, RefusedOrUndoneWhenACompanionCannotFollow)
{
    QTemporaryDir dir;
    const auto make = [&](const QString &name, const QByteArray &content) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    };
    make("a.avi", "video");
    make("a.scn", "scenes");
    make("b.scn", "b's scenes");
    // An existing b.scn blocks the rename before anything moves; the error names that file.
    TError error = RenameWithCompanions(dir.filePath("a.avi"), dir.filePath("b.avi"));
    EXPECT_EQ(error.text(), dir.filePath("b.scn") + " exists and belongs to another video");
    EXPECT_EQ(ReadAll(dir.filePath("a.avi")), "video");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.avi")));
    // A new name that differs in the extension only keeps the video's own companions.
    EXPECT_FALSE(RenameWithCompanions(dir.filePath("a.avi"), dir.filePath("a.AVI")));
    EXPECT_EQ(ReadAll(dir.filePath("a.AVI")), "video");
    EXPECT_EQ(ReadAll(dir.filePath("a.scn")), "scenes");
    // Renames back so the following steps start from a.avi.
    ASSERT_FALSE(RenameWithCompanions(dir.filePath("a.AVI"), dir.filePath("a.avi")));

    // A companion that cannot move takes the video and the companions moved before it back.
    make("a.srt", "subtitles");
    // With b.scn gone, a.srt is the only thing that can stop the rename.
    QFile::remove(dir.filePath("b.scn"));
    const TWriteProtect stuck(dir.filePath("a.srt"));
    // The test skips when the protection does not hold, or when the probe shows a.srt can still be
    // renamed.
    if (!stuck.holds() || QFile::rename(dir.filePath("a.srt"), dir.filePath("probe.srt")))
        GTEST_SKIP() << "no file that cannot be renamed here";
    // The video and a.scn had already moved, and both are moved back; neither b.avi nor b.scn
    // remains.
    error = RenameWithCompanions(dir.filePath("a.avi"), dir.filePath("b.avi"));
    EXPECT_TRUE(error.text().startsWith(dir.filePath("a.srt") + " cannot follow it: ")) << error.text().toStdString();
    EXPECT_EQ(ReadAll(dir.filePath("a.avi")), "video");
    EXPECT_EQ(ReadAll(dir.filePath("a.scn")), "scenes");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.avi")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("b.scn")));
}

TEST_F(RenameCommandsTest, FailuresInAReadOnlyFolderAreSaidPerFile)
{
    const QString clip = addRecording("clip.avi");
    const QString other = addRecording("other.avi");
    actions.renameSettings.formatAjouterDatecode = "yyyy";
    {
        const TWriteProtect folder(dir.path());
        if (!folder.holds())
            GTEST_SKIP() << "the folder cannot be made read-only here";
        ASSERT_TRUE(runToEnd(actions.AjouterDatecode));
    }
    EXPECT_TRUE(QFileInfo::exists(clip));
    EXPECT_TRUE(QFileInfo::exists(other));
    EXPECT_EQ(list.paths(), (QStringList{clip, other}));
    // Each file gets its own failure; the reason says which move failed and its target.
    ASSERT_EQ(engine.report().failed.size(), 2) << "the run goes on with the next file";
    EXPECT_TRUE(engine.report().failed[0].reason.startsWith("Could not rename " + clip + ": cannot move it to "
                                                             + path("clip_2005.avi") + ": "))
        << engine.report().failed[0].reason.toStdString();
}

// The in-place edits of a file that cannot be written say why.
TEST_F(RenameCommandsTest, InPlaceEditsOfAFileThatCannotBeWrittenFail)
{
    // The bytes and modification time taken before the runs must both be unchanged after all three
    // failed edits.
    const QString p = addRecording("t2.avi", {"--type", "2"});
    const QByteArray before = ReadAll(p);
    const QDateTime modified = QFileInfo(p).lastModified();
    struct Case
    {
        tAbstractCmd &cmd;
        QStringList params;
        const char *message;
    };
    const Case cases[] = {
        {actions.ModifierCodec, {"ab"}, "Could not change the codec of "},
        {actions.FrequenceVideo, {"30"}, "Could not change the frame rate of "},
        {actions.DateFichier, {}, "Could not change the date of "},
    };
    const TWriteProtect file(p);
    if (!file.holds())
        GTEST_SKIP() << "the file cannot be made unwritable here";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmd.name.toStdString());
        // Selected again before each run, so every command has the file to work on.
        list.items[0].selected = true;
        ASSERT_TRUE(runToEnd(c.cmd, c.params));
        ASSERT_EQ(engine.report().failed.size(), 1);
        EXPECT_TRUE(engine.report().failed[0].reason.startsWith(c.message + p + ": ")) << engine.report().failed[0].reason.toStdString();
        EXPECT_EQ(engine.report().done, 0);
    }
    EXPECT_EQ(ReadAll(p), before);
    EXPECT_EQ(QFileInfo(p).lastModified(), modified);
}

TEST_F(RenameCommandsTest, ShortenNameRenamesCompanionsAndKeepsTakenNames)
{
    const QString p = addRecording("Holidays_dvtype2_2005.06.07_pal.avi");
    touch("Holidays.avi", "keep");
    touch("Holidays_dvtype2_2005.06.07_pal.scn", "scenes");
    // Holidays.avi is taken, so the shortened name is numbered to Holidays_1, and the scene file
    // follows it.
    ASSERT_TRUE(runToEnd(actions.PurgerNom));
    EXPECT_EQ(ReadAll(path("Holidays.avi")), "keep");
    EXPECT_TRUE(QFileInfo::exists(path("Holidays_1.avi")));
    EXPECT_EQ(ReadAll(path("Holidays_1.scn")), "scenes");
    EXPECT_FALSE(QFileInfo::exists(p));
}

TEST_F(RenameCommandsTest, ConditionsNeedADatecodeOrATimecode)
{
    // Record 0 is a real recording, record 1 a plain record and record 2 a TAfficherFichier of a
    // file that is no video.
    addRecording("clip.avi");
    touch("plain.avi", "not a video");
    list.add(path("plain.avi"), true);
    // The same file as the engine lists it: a video record of a file that is no video.
    list.items.push_back({std::make_unique<TAfficherFichier>(path("plain.avi")), true});
    for (tAbstractCmd *cmd : {static_cast<tAbstractCmd *>(&actions.AjouterDatecode), static_cast<tAbstractCmd *>(&actions.Renommer),
                              static_cast<tAbstractCmd *>(&actions.DateFichier), static_cast<tAbstractCmd *>(&actions.AjouterTimecode)}) {
        bool visible = false, enabled = false;
        cmd->DoFileCondition(list.record(0), visible, enabled);
        EXPECT_TRUE(enabled) << cmd->name.toStdString();
        for (int i : {1, 2}) {
            cmd->DoFileCondition(list.record(i), visible, enabled);
            // visible and enabled are reused across calls; after each call on records 1 and 2 both
            // must be false.
            EXPECT_FALSE(enabled || visible) << cmd->name.toStdString() << " on record " << i;
        }
    }
}

TEST_F(RenameCommandsTest, FileDatesSetFromTheDatecode)
{
    const QString clip = addRecording("clip.avi");
    ASSERT_TRUE(runToEnd(actions.DateFichier));
    // The file date is set from the recording's start, 2005-06-07 10:00:00, in local time.
    EXPECT_EQ(QFileInfo(clip).lastModified(), QDateTime(QDate(2005, 6, 7), QTime(10, 0, 0)));
    ASSERT_EQ(answerer.questions.size(), 1);
    EXPECT_TRUE(answerer.questions[0].startsWith("Do you really want to modify the dates of the file 'clip.avi'\r\n\r\nOld creation date: "));
    EXPECT_TRUE(answerer.questions[0].endsWith("\r\nNew date : " + FormatDateTime("ddddd tt", *video(0).facts().firstDatecode)));
    // The listed record is rebuilt, so its own write time shows the new date.
    EXPECT_EQ(video(0).lastWriteTime(), QDateTime(QDate(2005, 6, 7), QTime(10, 0, 0))) << "the record is rebuilt";
}

TEST_F(RenameCommandsTest, LongFileNameQuestionLeavesTheNameOut)
{
    addRecording(QString(200, 'x') + ".avi");
    // With a 200-character name, the question leaves the name out; answering no runs nothing
    // further, and only the question is checked.
    answerer.answers = {mrNo};
    ASSERT_TRUE(runToEnd(actions.DateFichier));
    ASSERT_EQ(answerer.questions.size(), 1);
    EXPECT_TRUE(answerer.questions[0].startsWith("Do you really want to modify the dates of this file?\r\n\r\nOld creation date: "));
}

TEST_F(RenameCommandsTest, CodecWrittenInPlaceAlsoOnAReadOnlyFile)
{
    const QString type2 = addRecording("t2.avi", {"--type", "2"});
    const QString type1 = addRecording("t1.avi", {"--type", "1"});
    // All write bits are cleared; the edit must still happen in place, keep the size and leave the
    // file read-only.
    QFile::setPermissions(type2, QFile::permissions(type2) & ~(QFile::WriteOwner | QFile::WriteUser | QFile::WriteGroup | QFile::WriteOther));
    const qint64 size = QFileInfo(type2).size();
    ASSERT_TRUE(runToEnd(actions.ModifierCodec, {"ab"}));
    EXPECT_EQ(ReadCodec(type2), CodeFromText("ab  "));
    // Both selected recordings get the new codec, whatever their type.
    EXPECT_EQ(ReadCodec(type1), CodeFromText("ab  "));
    EXPECT_EQ(QFileInfo(type2).size(), size);
    EXPECT_FALSE(QFile::permissions(type2) & QFile::WriteOwner) << "read-only again";
    EXPECT_TRUE(answerer.questions.value(0).startsWith("Do you want to change the codec \"dvsd\" from t2.avi to \"ab  \" ?"));

    QFile::setPermissions(type2, QFile::permissions(type2) | QFile::WriteOwner);
    ASSERT_TRUE(runToEnd(actions.ModifierCodec, {"CDVC"}));
    QProcess probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=codec_tag_string", "-of", "csv=p=0", type2});
    // waitForFinished also returns false if the process could not start, so this fails without
    // ffprobe on PATH.
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "CDVC");
}

TEST_F(RenameCommandsTest, FrameRateWrittenToScaleAndRate)
{
    const QString p = addRecording("t2.avi", {"--type", "2"});
    const qint64 size = QFileInfo(p).size();
    ASSERT_TRUE(runToEnd(actions.FrequenceVideo, {"29.97"}));
    const TVideoHeaderPositions at = LocateVideoHeader(p);
    const QByteArray bytes = ReadAll(p);
    ASSERT_GT(at.scale, 0);
    quint32 scaleRate[2] = {};
    // Reads the two 32-bit fields at the scale offset in host byte order. 29.97 is stored as scale
    // 33367 over rate 1000000: 1000000 / 33367 ≈ 29.97.
    std::memcpy(scaleRate, bytes.constData() + at.scale, 8);
    EXPECT_EQ(scaleRate[0], 33367u);
    EXPECT_EQ(scaleRate[1], 1000000u);
    EXPECT_EQ(QFileInfo(p).size(), size);
    EXPECT_NEAR(video(0).facts().frameRate, 29.97, 0.01) << "the record is rebuilt";
    EXPECT_EQ(answerer.questions.value(0), "Do you want to change the frequency 25 from  t2.avi to 29.97 ?");
}

TEST_F(RenameCommandsTest, RefusedParametersRunNothing)
{
    const QString p = addRecording("t2.avi", {"--type", "2"});
    const QByteArray before = ReadAll(p);
    for (const char *bad : {"", "abcde"})
        EXPECT_FALSE(engine.ExecuteCommand(&actions.ModifierCodec, {QString::fromUtf8(bad)})) << bad;
    for (const char *bad : {"", "x", "0", "-25"})
        EXPECT_FALSE(engine.ExecuteCommand(&actions.FrequenceVideo, {QString::fromUtf8(bad)})) << bad;
    EXPECT_EQ(ReadAll(p), before);
}

TEST_F(RenameCommandsTest, FrameRateNotOfferedForTypeOne)
{
    addRecording("t1.avi", {"--type", "1"});
    // Both start true, so a false enabled can only come from the call.
    bool visible = true, enabled = true;
    actions.FrequenceVideo.DoFileCondition(list.record(0), visible, enabled);
    EXPECT_FALSE(enabled);
}

TEST(RenameCli, SettingsAndParametersFromTheCommandLine)
{
    QTemporaryDir dir;
    const QString p = MakeSampleRecording(dir, "clip.avi", {"--frames", "4", "--start", "2005-06-07T10:00:00"});
    ASSERT_FALSE(p.isEmpty());
    const auto cli = [](const QStringList &args) {
        QProcess process;
        // TARVEX_BIN_DIR is joined to the literal at compile time.
        process.start(QStringLiteral(TARVEX_BIN_DIR "/tarvex-cli"), args);
        process.waitForFinished(60000);
        return process.exitCode();
    };
    // Exit code 2 for a refused parameter or setting value, as with DatecodeAvant=maybe below, and
    // 0 on success.
    EXPECT_EQ(cli({"ModifierCodec", "--yes", "--param=toolong", p}), 2);
    EXPECT_EQ(cli({"FrequenceVideo", "--yes", "--param=0", p}), 2);
    EXPECT_EQ(cli({"ModifierCodec", "--yes", "--param=dsvd", p}), 0);
    EXPECT_EQ(ReadCodec(p), CodeFromText("dsvd"));
    EXPECT_EQ(cli({"AjouterDatecode", "--yes", "--set", "FormatAjouterDatecode=yyyy.mm.dd", "--set", "DatecodeAvant=true", p}), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("2005.06.07_clip.avi")));
    EXPECT_EQ(cli({"AjouterDatecode", "--yes", "--set", "DatecodeAvant=maybe", dir.filePath("2005.06.07_clip.avi")}), 2);
}

} // namespace
