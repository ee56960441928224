// The information panel: the texts of a record, the name's font, the size
// with the user's thousands separators, the copy menu.

#include "main_fixture.h"

#include "avi/records/avifichier.h"
#include "ui/afficherfichier.h"
#include "ui/uvueframe.h"

#include "support/dvorigins.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The expected sizes fit 13 × available / textWidth, truncated and held between 8 and 13. So 260
// in 200 gives 10, 400 in 200 gives 6 and so 8, and no room at all gives 8.
TEST(BasePanel, NameFontShrinksButNeverBelowEight)
{
    struct Case
    {
        int textWidth, available, size;
    };
    const Case cases[] = {{100, 200, 13}, {200, 200, 13}, {400, 200, 8}, {260, 200, 10}, {10000, 200, 8}, {300, 0, 8}};
    for (const Case &c : cases)
        EXPECT_EQ(basepanel::NamePixelSize(c.textWidth, c.available), c.size) << c.textWidth << " in " << c.available;
}

// Rates round to two decimals with trailing zeros dropped: 30000/1001 is 29.97002997 and shows as
// 29.97, 12.5 keeps one decimal, and a rate of 0 or below gives no text.
TEST(BasePanel, FrameRatesWithTwoDecimalsAtMost)
{
    const std::pair<double, const char *> cases[] = {
        {25, "25"}, {30000.0 / 1001, "29.97"}, {29.97002997003, "29.97"}, {12.5, "12.5"}, {0, ""}, {-1, ""}};
    for (const auto &[fps, text] : cases)
        EXPECT_EQ(basepanel::FrameRateText(fps), QString::fromLatin1(text)) << fps;
}

// The group separator comes from the locale, and the expected texts keep it even when the locale's
// OmitGroupSeparator option is set; 999 has no group to separate.
TEST(BasePanel, SizeHasTheLocalesThousandsSeparators)
{
    EXPECT_EQ(basepanel::SizeText(5'000'000'000ULL, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("5,000,000,000"));
    EXPECT_EQ(basepanel::SizeText(5'000'000'000ULL, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("5.000.000.000"));
    QLocale plain(QLocale::English, QLocale::UnitedStates);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    EXPECT_EQ(basepanel::SizeText(1234567, plain), QStringLiteral("1,234,567"));
    EXPECT_EQ(basepanel::SizeText(999, plain), QStringLiteral("999"));
}

class TBasePanelTest : public ::testing::Test
{
protected:
    // EXPECT is used rather than ASSERT, since gtest's fatal assertions only work in functions
    // returning void; an empty path fails the test and is still returned.
    QString sample(const QString &name, const QStringList &options)
    {
        const QString path = MakeSampleRecording(dir, name, options);
        EXPECT_FALSE(path.isEmpty());
        return path;
    }
    // dir is declared before panel, so the panel is destroyed first and the files outlive it.
    QTemporaryDir dir;
    TBaseFrame panel;
};

// One record is shown in a 296 × 220 panel. The name keeps its case, the codec tells DV type 1,
// and the datecode follows the panel's format. Nothing shows for the time shift, scene or subtitle
// files, and the copy menu gives each text.
TEST_F(TBasePanelTest, ShowsTheRecordAndCopiesItsData)
{
    const QString path = sample(QStringLiteral("Holiday.AVI"), {QStringLiteral("--frames"), QStringLiteral("10")});
    TaviFichier record(path);
    panel.resize(296, 220);
    panel.ShowFile(&record);
    EXPECT_EQ(panel.nameText(), QStringLiteral("Holiday.AVI"));
    EXPECT_TRUE(panel.codecText().endsWith(QStringLiteral(" (type 1)"))) << panel.codecText().toStdString();
    EXPECT_EQ(panel.datecodeText(), FormatDateTime(panel.datecodeFormat(), *record.facts().firstDatecode));
    EXPECT_EQ(panel.pictureText(), record.texts().video + record.texts().aspect);
    EXPECT_EQ(panel.frameRateText(), QStringLiteral("25"));
    EXPECT_EQ(panel.timeDifferenceText(), QString());
    EXPECT_FALSE(panel.sceneFileShown());
    EXPECT_FALSE(panel.subtitleFileShown());
    // The copy menu's full and short names come out in lower case, though the name shown keeps
    // Holiday.AVI.
    EXPECT_EQ(panel.copyText(QStringLiteral("Copy the full name")), path.toLower());
    EXPECT_EQ(panel.copyText(QStringLiteral("Copy the short name")), QStringLiteral("holiday.avi"));
    EXPECT_EQ(panel.copyText(QStringLiteral("Copy the size of file")), basepanel::SizeText(QFileInfo(path).size()));
    EXPECT_EQ(panel.copyText(QStringLiteral("Copy the codec")), panel.codecText());
    EXPECT_EQ(panel.copyText(QStringLiteral("Copy audio")), panel.audioText());
    EXPECT_TRUE(panel.toolTip().contains(path));
    EXPECT_TRUE(panel.toolTip().contains(basepanel::SizeText(QFileInfo(path).size())));

    // The display shift is in days: -0.5 shows as -12:00:00 and 1/24 as +01:00:00, and each new
    // ShowFile picks up the new shift.
    record.setDisplayShift(-0.5);
    panel.ShowFile(&record);
    EXPECT_EQ(panel.timeDifferenceText(), QStringLiteral("-12:00:00"));
    record.setDisplayShift(1.0 / 24);
    panel.ShowFile(&record);
    EXPECT_EQ(panel.timeDifferenceText(), QStringLiteral("+01:00:00"));

    // Clear puts back the --- name and empties the other texts and what the copy menu gives.
    panel.Clear();
    EXPECT_EQ(panel.nameText(), QStringLiteral("---"));
    EXPECT_EQ(panel.codecText(), QString());
    EXPECT_EQ(panel.copyText(QStringLiteral("Copy the full name")), QString());
}

TEST_F(TBasePanelTest, CodecTellsTheDvType)
{
    const QString type2 = sample(QStringLiteral("two.avi"), {QStringLiteral("--frames"), QStringLiteral("5"), QStringLiteral("--type"), QStringLiteral("2")});
    TaviFichier record(type2);
    EXPECT_TRUE(basepanel::CodecText(record).endsWith(QStringLiteral(" (type 2)"))) << basepanel::CodecText(record).toStdString();
}

// A name far wider than 296 pixels shrinks the font below the 13 of a short name, but not under 8.
TEST_F(TBasePanelTest, LongNamesShrinkTheFont)
{
    const QString path = sample(QStringLiteral("a_very_long_name_of_a_recording_made_on_a_summer_holiday_far_away.avi"),
                                {QStringLiteral("--frames"), QStringLiteral("3")});
    TaviFichier record(path);
    panel.resize(296, 220);
    panel.show();
    panel.ShowFile(&record);
    EXPECT_LT(panel.namePixelSize(), 13);
    EXPECT_GE(panel.namePixelSize(), 8);
}

// What the panel shows of a record's own codes: its first datecode in the
// panel's format, else its datecode text; "N/A" where the record has no text.
std::pair<QString, QString> RecordCodes(const TaviFichier &record, const QString &format)
{
    const TVideoFileFacts &f = record.facts();
    const QString na = QStringLiteral("N/A");
    // A first datecode of 0 counts as none, so the record's own datecode text is used instead.
    const QString date = f.firstDatecode && *f.firstDatecode != 0 ? FormatDateTime(format, *f.firstDatecode)
                                                                    : record.texts().datecode;
    // An empty text shows as N/A, as the panel shows it.
    return {date.isEmpty() ? na : date, record.texts().timecode.isEmpty() ? na : record.texts().timecode};
}

// After a playing file with a datecode, each broken or odd file made active must take over the
// panel's codes. A view that shows a message must hold no picture of the file before. The set
// holds 5000 bytes of x, the first 20000 bytes of a DV type 2 file, a file deleted after listing,
// and motion JPEG when ffmpeg is there.
TEST_F(TMainWindowTest, ThePanelAndThePictureBelongToTheFileShownWhateverTheViewCanShow)
{
    showForm();
    const QString good = MakeSampleRecording(dir, QStringLiteral("good.avi"),
                                             {QStringLiteral("--frames"), QStringLiteral("30"), QStringLiteral("--start"),
                                              QStringLiteral("2003-04-05T06:07:08")});
    const QString vanished = MakeSampleRecording(dir, QStringLiteral("vanished.avi"),
                                                 {QStringLiteral("--frames"), QStringLiteral("10"), QStringLiteral("--start"),
                                                  QStringLiteral("2011-11-11T11:11:11")});
    const QString whole = MakeSampleRecording(dir, QStringLiteral("whole.avi"),
                                              {QStringLiteral("--frames"), QStringLiteral("10"), QStringLiteral("--type"), QStringLiteral("2")});
    ASSERT_FALSE(good.isEmpty() || vanished.isEmpty() || whole.isEmpty());
    const QString garbage = dir.filePath(QStringLiteral("garbage.avi"));
    const QString truncated = dir.filePath(QStringLiteral("truncated.avi"));
    {
        QFile g(garbage), t(truncated), w(whole);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly) && t.open(QIODevice::WriteOnly) && w.open(QIODevice::ReadOnly));
        g.write(QByteArray(5000, 'x'));
        t.write(w.read(20000)); // the headers and the start of the first frame
    }
    QStringList others{garbage, truncated, vanished};
    if (HaveFfmpeg()) {
        const QString mjpeg = RunFfmpeg(dir, QStringLiteral("nondv.avi"),
                                        {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25:duration=1", "-c:v", "mjpeg", "-f", "avi"});
        ASSERT_FALSE(mjpeg.isEmpty());
        others << mjpeg;
    }
    form->fileList().OpenPaths(QStringList{good} + others);
    // Opening goes on while events are pumped; the list is done when it stops opening and holds
    // every path.
    ASSERT_TRUE(PumpUntil([&] { return !form->fileList().isOpening() && form->fileList().count() == others.size() + 1; }));
    // The file is removed only after it was read, so the list holds a record whose file is gone.
    ASSERT_TRUE(QFile::remove(vanished));

    const QString format = form->baseFrame().datecodeFormat();
    const auto activate = [&](const QString &path) {
        // FindByPath takes the absolute path; an ASSERT inside a lambda only leaves the lambda.
        const int index = form->fileList().FindByPath(QFileInfo(path).absoluteFilePath());
        ASSERT_GE(index, 0) << path.toStdString();
        form->fileList().SetActive(index);
    };
    for (const QString &other : others) {
        SCOPED_TRACE(QFileInfo(other).fileName().toStdString());
        activate(good);
        ASSERT_TRUE(PumpUntil([&] { return playback.shown() && playback.path() == QFileInfo(good).absoluteFilePath(); }, 5000));
        // A predicate that never holds just pumps events for 150 ms, letting the view tick on the
        // good file.
        PumpUntil([] { return false; }, 150); // ticks of the good file
        const auto *goodRecord = dynamic_cast<const TaviFichier *>(form->fileList().activeRecord());
        ASSERT_NE(goodRecord, nullptr);
        ASSERT_EQ(form->baseFrame().datecodeText(), RecordCodes(*goodRecord, format).first);
        ASSERT_FALSE(playback.currentPicture().isNull());

        activate(other);
        PumpUntil([] { return false; }, 300); // several ticks of the view
        const auto *record = dynamic_cast<const TaviFichier *>(form->fileList().activeRecord());
        ASSERT_NE(record, nullptr);
        const auto [date, time] = RecordCodes(*record, format);
        EXPECT_EQ(form->baseFrame().datecodeText(), date);
        EXPECT_EQ(form->baseFrame().timecodeText(), time);
        // Codes equal to the good file's would show that the panel kept the previous file.
        EXPECT_NE(form->baseFrame().datecodeText(), RecordCodes(*goodRecord, format).first);
        // Only when the view shows its message must the picture be empty; a file it can play may
        // show its own picture.
        if (form->vueFrame().messageVisible()) {
            EXPECT_TRUE(playback.currentPicture().isNull()) << "the view keeps the previous file's picture";
        }
    }
}

} // namespace
