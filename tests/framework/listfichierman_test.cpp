// The file-list manager: its actions drive the list, and the list is kept
// between runs through the preferences store.

#include "framework/fichierlistmodel.h"
#include "framework/listfichier.h"
#include "framework/listfichierman.h"
#include "framework/playlist.h"

#include "actionstore.h"
#include "filetree.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

// Readable QString values in failure messages.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Runs the event loop in 5 ms slices until the model is no longer opening and at least 20 ms have
// passed, so an open that starts after the action returns is not missed. Gives up with false after
// 20 s, then calls DeliverFound before the checks.
bool WaitForEnd(TFichierListModel &list)
{
    QElapsedTimer timer;
    timer.start();
    while (list.isOpening() || timer.elapsed() < 20) {
        if (timer.elapsed() > 20000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    list.DeliverFound();
    return true;
}

QString ActivePath(const TFichierListModel &list)
{
    // "-" stands for no active record, so a failed comparison still prints something readable.
    return list.activeRecord() ? list.activeRecord()->fullPath() : QStringLiteral("-");
}

class ListFichierManTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Three .avi files, one in a sub-folder, and a .txt that the .avi extension setting leaves
        // out.
        a = tree.add("tapes/a.avi");
        b = tree.add("tapes/b.avi");
        c = tree.add("tapes/sub/c.avi");
        tree.add("tapes/notes.txt");
    }
    // A list and its manager as the window makes them.
    struct TPair
    {
        TFichierListModel list;
        TListFichierMan man;
        TPair()
        {
            // The extension is set before the manager is attached, in the order the window uses.
            list.setOpenExtensions({QStringLiteral(".avi")});
            man.setFichierListBox(&list);
        }
        // The result of findByName is used unchecked, so a misspelt action name crashes the test.
        void run(const char *name) { man.findByName(QString::fromLatin1(name))->Execute(); }
    };
    TFileTree tree;
    TTempStore store;
    QString a, b, c;
};

TEST_F(ListFichierManTest, TheListAndItsActiveFileComeBackAtTheNextStart)
{
    {
        TPair first;
        auto gp = store.open(); // the first start: nothing stored
        // Loading from an empty store succeeds.
        ASSERT_TRUE(first.man.LoadAllFromPrefs(*gp));
        first.list.OpenPaths({a, b, c});
        ASSERT_TRUE(WaitForEnd(first.list));
        ASSERT_EQ(first.list.count(), 3);
        first.list.SetActive(first.list.FindByPath(b));
        // Saving needs a real mode and the UIForm key opened first.
        gp->SetMode(TSavePreferences::spRegistre);
        ASSERT_TRUE(gp->OpenKey(QStringLiteral("UIForm")));
        ASSERT_TRUE(first.man.SaveAllToPrefs(*gp)) << qPrintable(first.man.errorStrings().join('\n'));
    }
    {
        TPair second;
        auto gp = store.open();
        // Loading reopens the stored paths in the background, hence the wait.
        ASSERT_TRUE(second.man.LoadAllFromPrefs(*gp));
        ASSERT_TRUE(WaitForEnd(second.list));
        EXPECT_EQ(second.list.GetPaths().join('|').toStdString(), QStringList({a, b, c}).join('|').toStdString());
        EXPECT_EQ(ActivePath(second.list).toStdString(), b.toStdString());
        // Reopening switched off: the next start lists nothing.
        second.man.find<TBooleanAction>(QStringLiteral("baOpenlastFiles"))->SetValue(false);
        // Saved with reopening off, so the third start can check that the list stays empty.
        ASSERT_TRUE(second.man.SaveAllToPrefs(*gp));
    }
    {
        TPair third;
        auto gp = store.open();
        ASSERT_TRUE(third.man.LoadAllFromPrefs(*gp));
        ASSERT_TRUE(WaitForEnd(third.list));
        EXPECT_EQ(third.list.count(), 0);
        // The stored file names are cleared as well, not just left unopened.
        EXPECT_TRUE(third.man.find<TWStringsAction>(QStringLiteral("saFileNames"))->value().isEmpty());
    }
}

// A file on a disk that is not mounted at the start (its folder is gone too)
// stays in the kept list, shown as missing; a file deleted from a folder
// that is there is forgotten.
TEST_F(ListFichierManTest, FilesOnADiskThatIsNotMountedAreKept)
{
    // Its folder "media" is never created, which stands for a disk that is not mounted.
    const QString unmounted = tree.path("media/usb/tapes/d.avi");
    const QString deleted = tree.path("tapes/deleted.avi");
    {
        auto gp = store.open();
        gp->SetMode(TSavePreferences::spRegistre);
        ASSERT_TRUE(gp->OpenKey(QStringLiteral("UIForm")));
        // Written directly under UIForm, as a previous quit would leave it.
        ASSERT_TRUE(gp->WriteStrings(QStringLiteral("FileNames"), {a, unmounted, deleted}));
    }
    // The second start loads what the first one saved, so the missing file must survive a save as
    // well as a load.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        TPair pair;
        auto gp = store.open();
        ASSERT_TRUE(pair.man.LoadAllFromPrefs(*gp)) << qPrintable(pair.man.errorStrings().join('\n'));
        ASSERT_TRUE(WaitForEnd(pair.list));
        // deleted.avi is dropped because its folder exists; the file in the absent folder is kept.
        EXPECT_EQ(pair.list.GetPaths(), (QStringList{a, unmounted}));
        const QModelIndex row = pair.list.index(pair.list.FindByPath(unmounted));
        // The kept but absent file is flagged through MissingRole and a "not found" tooltip; the
        // present file a is not flagged.
        EXPECT_TRUE(pair.list.data(row, TFichierListModel::MissingRole).toBool());
        EXPECT_TRUE(pair.list.data(row, Qt::ToolTipRole).toString().contains("not found"));
        EXPECT_FALSE(pair.list.data(pair.list.index(pair.list.FindByPath(a)), TFichierListModel::MissingRole).toBool());
        ASSERT_TRUE(pair.man.SaveAllToPrefs(*gp)); // the quit
        // The saved list read back still holds the absent file.
        EXPECT_EQ(gp->ReadStrings(QStringLiteral("FileNames"), {}), (QStringList{a, unmounted}));
    }
}

TEST_F(ListFichierManTest, ActionsDriveTheList)
{
    TPair p;
    QList<TFileDialogRequest> asked;
    TListFichierDialogs dialogs;
    std::optional<QString> folderAnswer;
    // Each dialog records its request; folderAnswer starts empty, which stands for a cancelled
    // dialog.
    dialogs.chooseFolder = [&](const TFileDialogRequest &r) {
        asked << r;
        return folderAnswer;
    };
    const QString saved = tree.path("saved.txt");
    dialogs.saveFile = [&](const TFileDialogRequest &r) {
        asked << r;
        return std::optional<QString>(saved);
    };
    QString shown;
    dialogs.showInFileManager = [&](const QString &path) { shown = path; };
    p.man.setDialogs(dialogs);
    p.man.setTitre(QStringLiteral("Tarvex"));

    p.run("waOpenFolder"); // the dialog is cancelled: nothing opens
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.count(), 0);
    // The second ask answers with the tapes folder, which is opened recursively.
    folderAnswer = tree.path("tapes");
    p.run("waOpenFolder");
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.GetPaths().join('|').toStdString(), QStringList({a, b, c}).join('|').toStdString())
        << "the folder and its sub-folders, .avi files only";
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].title, QStringLiteral("Select a folder"));
    EXPECT_EQ(asked[1].title, QStringLiteral("Select a folder"));
    EXPECT_EQ(asked[1].start, QString()) << "the first choice was cancelled";

    p.run("naParentFolder");
    // The parent-folder action hands the active file's path to showInFileManager.
    EXPECT_EQ(shown.toStdString(), ActivePath(p.list).toStdString());
    // The play list is written to saved.txt through the saveFile dialog, and no error is left.
    p.run("waSavePlayList");
    EXPECT_TRUE(p.man.errorString().isEmpty()) << qPrintable(p.man.errorString());
    ASSERT_EQ(asked.size(), 3);
    EXPECT_EQ(asked[2].title, QStringLiteral("Save the playlist as..."));
    EXPECT_EQ(asked[2].filters, QStringList{QStringLiteral("Text files (*.txt)")});
    // The saved play list holds the three paths in list order.
    const TPlayListRead read = ReadPlayList(saved);
    EXPECT_EQ(read.entries.join('|').toStdString(), QStringList({a, b, c}).join('|').toStdString());

    p.list.SelectAll(true);
    // Everything but c is selected, so clearing the selection leaves only c.
    p.list.setSelected(p.list.FindByPath(c), false);
    p.run("naClearSelected");
    EXPECT_EQ(p.list.GetPaths(), QStringList{c});
    p.run("naVider");
    EXPECT_EQ(p.list.count(), 0);
    // Actions whose dialog is missing do nothing.
    p.run("saOpenFiles");
    p.run("waOpenPlayList");
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.count(), 0);
}

// Each dialog action asks with its own title, filters and first folder, and
// its answer reaches the list.
TEST_F(ListFichierManTest, DialogsAskWithTheirTitlesFiltersAndFolders)
{
    // The filter and the first folder must reach the file dialogs.
    TPair p;
    p.man.setFilter(QStringLiteral("Avi Files (*.avi)"));
    p.man.setInitialDir(tree.path("tapes"));
    const QString playList = tree.path("list.txt");
    // A play list naming only b, which is added to a and c later.
    ASSERT_TRUE(WritePlayList(playList, {b}, {}));
    QList<TFileDialogRequest> asked;
    TListFichierDialogs dialogs;
    dialogs.openFiles = [&](const TFileDialogRequest &r) {
        asked << r;
        return std::optional<QStringList>({a, c});
    };
    dialogs.openFile = [&](const TFileDialogRequest &r) {
        asked << r;
        return std::optional<QString>(playList);
    };
    dialogs.chooseFolder = [&](const TFileDialogRequest &r) {
        asked << r;
        return std::optional<QString>(tree.path("tapes/sub"));
    };
    p.man.setDialogs(dialogs);

    // openFiles answers a and c.
    p.run("saOpenFiles");
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.GetPaths(), (QStringList{a, c}));
    p.run("waOpenPlayList");
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.GetPaths(), (QStringList{a, b, c}));
    // The folder chosen becomes the list's preferred folder; the preferred play list comes from
    // openFile.
    p.run("waPreferredFolderName");
    EXPECT_EQ(p.list.preferredFolder(), tree.path("tapes/sub"));
    p.run("waPreferredPlayListName");
    EXPECT_EQ(p.list.preferredPlayList(), playList);

    struct Expected
    {
        const char *title;
        QStringList filters;
        QString start;
    };
    const QStringList text{QStringLiteral("Text files (*.txt)")};
    // Only the open-files dialog gets a first folder, taken from setInitialDir with a trailing
    // slash, and the set filter followed by "All files (*)".
    const Expected expected[] = {
        {"Select the files to open", {QStringLiteral("Avi Files (*.avi)"), QStringLiteral("All files (*)")}, tree.path("tapes/")},
        {"Select the playlist to open", text, QString()},
        {"Select a folder", {}, QString()},
        {"Choose the preferred playlist", text, QString()},
    };
    // Four asks: the preferred folder reuses chooseFolder and the preferred play list reuses
    // openFile.
    ASSERT_EQ(asked.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].title);
        EXPECT_EQ(asked[int(i)].title, QString::fromLatin1(expected[i].title));
        EXPECT_EQ(asked[int(i)].filters, expected[i].filters);
        EXPECT_EQ(asked[int(i)].start, expected[i].start);
    }
}

TEST(ListFichierManAll, RootsBeyondTheHomeFolder)
{
    struct Case
    {
        QStringList roots;
        QString home;
        QStringList beyond;
    };
    // A root is beyond the home folder unless it is the home folder or inside it. Trailing slashes
    // on either side are ignored, "/home/anna" is not inside "/home/ann" despite the shared
    // prefix, and "/" contains the home folder so it is beyond. An empty home puts every root
    // beyond.
    const Case cases[] = {
        {{"/", "/home"}, "/home/ann", {"/", "/home"}},
        {{"/home/ann"}, "/home/ann", {}},
        {{"/home/ann/"}, "/home/ann", {}},
        {{"/home/ann/disk2", "/home/anna"}, "/home/ann/", {"/home/anna"}},
        {{"/media/ann/usb"}, "/home/ann", {"/media/ann/usb"}},
        {{"/home/ann"}, "", {"/home/ann"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(listfichierman::RootsBeyondHome(c.roots, c.home), c.beyond) << qPrintable(c.roots.join(','));
}

// "All" asks before it searches beyond the home folder; a No opens nothing.
TEST_F(ListFichierManTest, AllAsksBeforeSearchingBeyondTheHomeFolder)
{
    TPair p;
    // The disk roots are replaced by the tree's tapes folder, so "All" searches only the tree.
    p.list.setDiskRoots([this] { return QStringList{tree.path("tapes")}; });
    QStringList questions;
    bool answer = false;
    TListFichierDialogs dialogs;
    // Records each question and returns the current answer.
    dialogs.confirm = [&](const QString &question) {
        questions << question;
        return answer;
    };
    p.man.setDialogs(dialogs);

    // The home folder lies elsewhere in the tree, so tapes is beyond it and a question is due.
    p.man.setHomeFolder(tree.path("home"));
    p.run("naOpenAll");
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.count(), 0) << "answered No";
    ASSERT_EQ(questions.size(), 1);
    // The question names both the root to be searched and the home folder.
    EXPECT_TRUE(questions[0].contains(tree.path("tapes"))) << qPrintable(questions[0]);
    EXPECT_TRUE(questions[0].contains(tree.path("home"))) << qPrintable(questions[0]);

    answer = true;
    p.run("naOpenAll");
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.GetPaths(), (QStringList{a, b, c}));
    EXPECT_EQ(questions.size(), 2);

    // Within the home folder nothing is asked.
    p.list.ViderListe();
    // The tree root contains tapes, so nothing is beyond home and the question count stays at 2.
    p.man.setHomeFolder(tree.root());
    p.run("naOpenAll");
    ASSERT_TRUE(WaitForEnd(p.list));
    EXPECT_EQ(p.list.count(), 3);
    EXPECT_EQ(questions.size(), 2);
}

} // namespace
