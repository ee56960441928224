// The file list's dialogs in the window on a real X server: each is opened
// from the "Files" menu or its key, answered in Qt's own file dialog, and the
// list (or the play list file, or the preferred folder and play list) shows
// the answer; a cancelled dialog does nothing.

#include "ui/main_fixture.h"

#include "framework/listfichier.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QTest>

namespace {

// Where the screenshots go for a person to look at: TARVEX_SCREENSHOTS, else the test's folder.
QString ShotPath(const QTemporaryDir &dir, const QString &name)
{
    const QString folder = qEnvironmentVariable("TARVEX_SCREENSHOTS", dir.path());
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

struct TExpectedDialog
{
    QString title;
    QStringList filters; // empty: not checked (the folder chooser)
    QString folder;      // the folder it starts in; empty: not checked
    QString typed;       // what the user types in the file name field
    QString shot;        // the screenshot's file name; empty: none
};

class FileListDialogs : public TMainWindowTest
{
protected:
    // Answers the next file dialog as the user would: checks what it shows,
    // types the answer and accepts it.
    void answer(const TExpectedDialog &expected)
    {
        WhenModalShown([this, expected](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            ASSERT_NE(files, nullptr) << "not a file dialog: " << dialog.metaObject()->className();
            EXPECT_EQ(files->windowTitle(), expected.title);
            if (!expected.filters.isEmpty()) {
                EXPECT_EQ(files->nameFilters(), expected.filters);
                EXPECT_EQ(files->selectedNameFilter(), expected.filters.first());
            }
            if (!expected.folder.isEmpty()) {
                EXPECT_EQ(files->directory().absolutePath(), QDir(expected.folder).absolutePath());
            }
            if (!expected.shot.isEmpty()) {
                QTest::qWait(500); // painted
                const QImage shot = QGuiApplication::primaryScreen()->grabWindow(files->winId()).toImage();
                EXPECT_TRUE(shot.save(ShotPath(dir, expected.shot)));
            }
            auto *name = files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            // Pasted rather than typed key by key: typing a "/" lets the
            // dialog's completion select entries of the folder shown.
            name->setText(expected.typed);
            QMetaObject::invokeMethod(files, "accept"); // the dialog's accept button
        });
    }
    QAction *filesItem(const char *name)
    {
        QMenu *menu = form->mainMenu(QStringLiteral("Files"));
        EXPECT_NE(menu, nullptr);
        for (QAction *a : menu->actions())
            if (a->objectName() == QLatin1String(name))
                return a;
        ADD_FAILURE() << name << " is not in the Files menu";
        return act(name);
    }
    bool listed(const QStringList &paths)
    {
        return PumpUntil([this, paths] { return !form->fileList().isOpening() && form->fileList().GetPaths() == paths; }, 10000);
    }
    // A key pressed in the window (without a window manager, the window is
    // made active again after a dialog closed).
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
        QTest::keyClick(form.get(), key, modifiers);
    }
};

TEST_F(FileListDialogs, EachDialogAnswersTheList)
{
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs); // Qt's own dialogs, whatever the desktop
    const QString sample = MakeSampleRecording(dir, QStringLiteral("sample.avi"), {QStringLiteral("--frames"), QStringLiteral("2")});
    ASSERT_FALSE(sample.isEmpty());
    const QString tapes = dir.filePath(QStringLiteral("tapes"));
    const QString other = dir.filePath(QStringLiteral("other"));
    QDir().mkpath(tapes);
    QDir().mkpath(other + QStringLiteral("/sub"));
    QDir().mkpath(dir.filePath(QStringLiteral("lists")));
    const QString a = tapes + QStringLiteral("/a.avi"), b = tapes + QStringLiteral("/b.avi");
    const QString c = other + QStringLiteral("/sub/c.avi");
    for (const QString &copy : {a, b, c})
        ASSERT_TRUE(QFile::copy(sample, copy));

    form->resize(962, 751);
    showForm();
    form->move(0, 0);
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    act<TWidestringAction>("waDossierOuvrir")->SetValue(tapes);

    // A cancelled dialog opens nothing.
    WhenModalShown([](QDialog &dialog) { dialog.reject(); });
    filesItem("saOpenFiles")->trigger();
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(form->fileList().count(), 0);

    // "Open...": two files of the first folder.
    answer({QStringLiteral("Select the files to open"), {QStringLiteral("Avi Files (*.avi)"), QStringLiteral("All files (*)")},
            tapes, QStringLiteral("\"a.avi\" \"b.avi\""), QStringLiteral("dialog-open-files.png")});
    filesItem("saOpenFiles")->trigger();
    ASSERT_TRUE(listed({a, b}));

    // "Folder" (Ctrl+F): the folder and its sub-folders.
    answer({QStringLiteral("Select a folder"), {}, {}, other, {}});
    key(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(listed({a, b, c}));

    // "Save as...": the play list, with ".txt" for the name typed.
    answer({QStringLiteral("Save the playlist as..."), {QStringLiteral("Text files (*.txt)")}, {},
            dir.filePath(QStringLiteral("lists/tapes")), QStringLiteral("dialog-save-playlist.png")});
    filesItem("waSavePlayList")->trigger();
    const QString playList = dir.filePath(QStringLiteral("lists/tapes.txt"));
    QFile written(playList);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    ASSERT_TRUE(bytes.startsWith("\xFF\xFE")) << "UTF-16 LE with its byte-order mark";
    const QString text = QString::fromUtf16(reinterpret_cast<const char16_t *>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    ASSERT_GE(lines.size(), 16);
    EXPECT_EQ(lines[0], QStringLiteral("#") + QString(61, QLatin1Char('-')));
    EXPECT_EQ(lines[2], QStringLiteral("#   Tarvex by Orin Brontel"));
    EXPECT_EQ(lines[6], QStringLiteral("#   https://tarvex.app"));
    EXPECT_EQ(lines.mid(10, 3), (QStringList{QStringLiteral("     ") + a, QStringLiteral("     ") + b, QStringLiteral("     ") + c}));
    EXPECT_TRUE(lines[15].startsWith(QStringLiteral("# 3 files sorted "))) << lines[15].toStdString();

    // "Playlist": the list comes back from the play list.
    filesItem("naVider")->trigger();
    ASSERT_EQ(form->fileList().count(), 0);
    answer({QStringLiteral("Select the playlist to open"), {QStringLiteral("Text files (*.txt)")}, {}, playList, {}});
    filesItem("waOpenPlayList")->trigger();
    ASSERT_TRUE(listed({a, b, c}));

    // "Preferred playlist" (Ctrl+Shift+L) chooses the file F6 opens.
    answer({QStringLiteral("Choose the preferred playlist"), {QStringLiteral("Text files (*.txt)")}, {}, playList, {}});
    key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(form->fileList().preferredPlayList(), playList);
    filesItem("naVider")->trigger();
    key(Qt::Key_F6);
    ASSERT_TRUE(listed({a, b, c}));

    // "Preferred Folder" (Ctrl+Shift+F) chooses the folder F7 opens, the setting included.
    answer({QStringLiteral("Select a folder"), {}, {}, other, {}});
    key(Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QDir(form->fileList().preferredFolder()).absolutePath(), other);
    EXPECT_EQ(QDir(act<TWidestringAction>("waDossierFavori")->value()).absolutePath(), other);
    filesItem("naVider")->trigger();
    key(Qt::Key_F7);
    ASSERT_TRUE(listed({c}));
}

} // namespace

