// The file list as a user handles it: a click picks one file, Ctrl+click and
// Shift+click add to the pick, the arrow keys move the active file, and a
// command leaves the pick and the active file as the user made them.

#include "main_fixture.h"

#include "ui/afficherfichier.h"
#include "ui/uvueframe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListView>
#include <QSlider>
#include <QTest>

namespace {

class TSelectionTest : public TMainWindowTest
{
protected:
    QStringList selectedNames() const
    {
        QStringList out;
        for (int i = 0; i < form->fileList().count(); ++i)
            if (form->fileList().isSelected(i))
                out << form->fileList().record(i)->fileName();
        return out;
    }
    QString activeName() const
    {
        const TAbstractListFichier *active = form->fileList().activeRecord();
        return active ? active->fileName() : QString();
    }
    void click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QListView *view = form->listView();
        const QRect rect = view->visualRect(form->fileList().index(row));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, rect.center());
        QCoreApplication::processEvents();
    }
    void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(form->listView(), k, modifiers);
        QCoreApplication::processEvents();
    }
};

TEST_F(TSelectionTest, ClicksAndKeysPickFilesAsInEveryList)
{
    showForm();
    listSamples({QStringLiteral("a.avi"), QStringLiteral("b.avi"), QStringLiteral("c.avi"), QStringLiteral("d.avi")});
    form->fileList().SelectAll(true);
    form->listView()->setFocus();

    click(1);
    EXPECT_EQ(selectedNames(), QStringList{"b.avi"});
    EXPECT_EQ(activeName(), "b.avi");
    EXPECT_EQ(form->windowTitle(), QStringLiteral("b.avi \u2014 Tarvex"));

    click(3, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), (QStringList{"b.avi", "d.avi"}));
    EXPECT_EQ(activeName(), "d.avi");
    click(3, Qt::ControlModifier);
    EXPECT_EQ(selectedNames(), QStringList{"b.avi"});
    EXPECT_EQ(activeName(), "b.avi");

    click(0);
    click(2, Qt::ShiftModifier);
    EXPECT_EQ(selectedNames(), (QStringList{"a.avi", "b.avi", "c.avi"}));

    click(0);
    for (const char *expected : {"b.avi", "c.avi", "d.avi", "d.avi"}) {
        key(Qt::Key_Down);
        EXPECT_EQ(selectedNames(), QStringList{expected});
        EXPECT_EQ(activeName(), expected);
    }
    key(Qt::Key_Up);
    EXPECT_EQ(activeName(), "c.avi");
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selectedNames(), (QStringList{"b.avi", "c.avi"}));
}

TEST_F(TSelectionTest, ACommandRunsOnThePickedFileAndLeavesThePickAsItWas)
{
    showForm();
    listSamples({QStringLiteral("a.avi"), QStringLiteral("b.avi"), QStringLiteral("c.avi")});
    form->fileList().SelectAll(true);
    click(1);
    ASSERT_EQ(selectedNames(), QStringList{"b.avi"});

    act<TNopeAction>("naCreerScnByDate")->Execute();
    ASSERT_TRUE(PumpUntil([this] { return !form->ce().isRunning(); }));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("b.scn"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.scn"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("c.scn"))));
    EXPECT_EQ(selectedNames(), QStringList{"b.avi"});
    EXPECT_EQ(activeName(), "b.avi");
    // The view shows the same pick.
    const QModelIndexList shown = form->listView()->selectionModel()->selectedRows();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown.front().row(), 1);
    EXPECT_EQ(form->listView()->currentIndex().row(), 1);

    // A second command takes the same file alone.
    act<TNopeAction>("ccCreerSrt")->Execute();
    ASSERT_TRUE(PumpUntil([this] { return !form->ce().isRunning(); }));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("b.srt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("a.srt"))));
    EXPECT_EQ(selectedNames(), QStringList{"b.avi"});
}

// Files, folders and play lists named on the command line join the list kept
// from the last run and become the selection, the first file the active one,
// so that the switches work on them alone.
TEST_F(TSelectionTest, NamedFilesBecomeTheSelectionBesideTheKeptList)
{
    showForm();
    listSamples({QStringLiteral("kept1.avi"), QStringLiteral("kept2.avi")});
    form->fileList().SelectAll(true);
    form->gp().SetMode(TSavePreferences::spRegistre);
    form->close();

    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const QString named = MakeSampleRecording(dir, QStringLiteral("named.avi"), {QStringLiteral("--frames"), QStringLiteral("10")});
    const QString inFolder = MakeSampleRecording(dir, QStringLiteral("folder/inside.avi"), {QStringLiteral("--frames"), QStringLiteral("10")});
    ASSERT_FALSE(named.isEmpty() || inFolder.isEmpty());
    makeForm({named, dir.filePath(QStringLiteral("folder")), QStringLiteral("/sr")});
    showForm();
    EXPECT_EQ(form->fileList().count(), 4);
    EXPECT_EQ(selectedNames(), (QStringList{"inside.avi", "named.avi"}));
    EXPECT_EQ(activeName(), "named.avi");
    // The switch ran on the named files alone.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("named.srt"))));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("folder/inside.srt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("kept1.srt"))));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("kept2.srt"))));
}

// A setting's switch applies whatever the list holds; one that names nothing is said.
TEST_F(TSelectionTest, SettingSwitchesApplyToAnEmptyListAndUnknownOnesAreReported)
{
    makeForm({QStringLiteral("/Volume=7000"), QStringLiteral("/IncrustX=500"), QStringLiteral("/NoSuchThing=3"),
              QStringLiteral("/sr")});
    QStringList refused;
    QObject::connect(&form->switches(), &TQvSwitch::switchRefused, form.get(),
                     [&refused](const QString &argument, const QString &) { refused << argument; });
    showForm();
    EXPECT_EQ(form->fileList().count(), 0);
    EXPECT_EQ(act<TIntegerAction>("iaVolume")->value(), 7000);
    EXPECT_EQ(act<TIntegerAction>("iaIncrustX")->value(), 500);
    EXPECT_EQ(refused, (QStringList{"/NoSuchThing=3", "/sr"}));
}

// The end of a run says what was done, names each file skipped and why, and
// where each output went.
TEST_F(TSelectionTest, TheEndOfARunSaysWhatWasDoneAndWhatWasSkipped)
{
    showForm();
    QFile junk(dir.filePath(QStringLiteral("junk.avi")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write(QByteArray(5000, 'x'));
    junk.close();
    const QString video = MakeSampleRecording(dir, QStringLiteral("video.avi"), {QStringLiteral("--frames"), QStringLiteral("10")});
    ASSERT_FALSE(video.isEmpty());
    form->fileList().OpenPaths({junk.fileName(), video});
    ASSERT_TRUE(PumpUntil([this] { return !form->fileList().isOpening() && form->fileList().count() == 2; }));
    form->fileList().SelectAll(true);
    // While the gauge shows, the panel holds all of its lines.
    int squeezed = -1;
    QObject::connect(&form->ce(), &TCommandEngine::OnStartProgress, form.get(), [this, &squeezed] {
        squeezed = form->baseFrame().sizeHint().height() - form->baseFrame().height();
    });
    act<TNopeAction>("ccCreerSrt")->Execute();
    ASSERT_TRUE(PumpUntil([this] { return !form->ce().isRunning(); }));
    EXPECT_LE(squeezed, 0);
    EXPECT_EQ(form->statusText(), QStringLiteral("1 file given subtitles, 1 skipped: not an AVI file"));
    EXPECT_EQ(form->statusHint(), QStringLiteral("junk.avi: skipped, not an AVI file\nOutput: ") + dir.filePath(QStringLiteral("video.srt")));
    EXPECT_EQ(form->baseFrame().runText(), form->statusText());
    EXPECT_EQ(selectedNames(), (QStringList{"junk.avi", "video.avi"}));
    // The video's entry, read again after the run, knows its subtitle file.
    const auto *record = dynamic_cast<const TaviFichier *>(form->fileList().record(1));
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->facts().hasSubtitleFile);
}

// A click in the position slider's groove goes to the point clicked.
TEST_F(TSelectionTest, AClickInTheSlidersGrooveSeeksThere)
{
    showForm();
    listSamples({QStringLiteral("long.avi")}, {QStringLiteral("--frames"), QStringLiteral("200")});
    ASSERT_TRUE(PumpUntil([this] { return playback.duration() > 0; }));
    QSlider *slider = form->vueFrame().positionSlider();
    ASSERT_TRUE(PumpUntil([slider] { return slider->isVisible() && slider->width() > 100; }));
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() * 3 / 4, slider->height() / 2));
    EXPECT_TRUE(PumpUntil([this] { return playback.currentPosition() > 120; }, 5000)) << playback.currentPosition();
    EXPECT_LT(playback.currentPosition(), 180);
}

} // namespace
