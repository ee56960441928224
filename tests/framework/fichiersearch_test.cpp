/*
 * Checks the file-search layer: the mask and volume predicates through one parameterised table,
 * the extension filter, the local disk roots, and the folder, request and play-list walks. Each
 * walk reports into TCollect, which keeps every callback as text and can ask the search to stop
 * after a given number of files. Each walk test builds a throwaway tree with TFileTree and runs
 * one search entry point. It then compares what was reported, relative to the tree root. Links,
 * FIFOs, a link to /dev/null and an unreadable folder are made with POSIX calls, so the handling
 * of entries that are not regular files is checked too.
 */
#include "framework/fichiersearch.h"

#include "filetree.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Sink that records each search callback so a test can compare whole lists.
struct TCollect final : TFileSearchSink
{
    QStringList files;
    QStringList folders;
    QStringList missing; // "entry: reason"
    // A negative stopAfter, the default, never stops the search.
    int stopAfter = -1; // files

    // With stopAfter 1 this turns true after the first fileFound, and the search must then end, as
    // the omDrop case checks with exactly one file.
    bool stopped() const override { return stopAfter >= 0 && files.size() >= stopAfter; }
    void folderFound(const QString &folder) override { folders.append(folder); }
    void fileFound(const QString &path, const TFileStamp &stamp) override
    {
        // Every file handed to the sink must carry a valid stamp; a failure names the path.
        EXPECT_TRUE(stamp.valid()) << qPrintable(path);
        files.append(path);
    }
    // Each entry is joined with its reason so a test compares strings such as "v/gone.avi: no such
    // file".
    void entryMissing(const QString &entry, const QString &reason) override { missing.append(entry + ": " + reason); }
    QStringList others; // "path: reason"
    void otherFileFound(const QString &path, const QString &reason) override { others.append(path + ": " + reason); }
};

// Predicates on two texts: a name and a mask, a device and a file system type.
struct TTextPairCase
{
    // A function pointer lets one table hold both MatchesMask and IsLocalDiskVolume rows.
    bool (*predicate)(const QString &, const QString &);
    const char *first;
    const char *second;
    bool holds;
};

class TextPairTest : public testing::TestWithParam<TTextPairCase> {};

TEST_P(TextPairTest, Holds)
{
    const TTextPairCase &c = GetParam();
    // Both texts go through UTF-8 so that rows such as "été*" reach the predicate as the intended
    // characters.
    EXPECT_EQ(c.predicate(QString::fromUtf8(c.first), QString::fromUtf8(c.second)), c.holds) << c.first << " " << c.second;
}

// Masks of stars and question marks, matched with case.
INSTANTIATE_TEST_SUITE_P(
    Masks, TextPairTest,
    testing::Values(TTextPairCase{MatchesMask, "tape.avi", "*.avi", true}, TTextPairCase{MatchesMask, "tape.avi.txt", "*.avi", false},
                    TTextPairCase{MatchesMask, "noext", "*.*", true}, TTextPairCase{MatchesMask, "tape1.avi", "tape?.avi", true},
                    TTextPairCase{MatchesMask, "tape12.avi", "tape?.avi", false}, TTextPairCase{MatchesMask, "TAPE.AVI", "*.avi", false},
                    TTextPairCase{MatchesMask, "a-b-c.avi", "a*c*.avi", true}, TTextPairCase{MatchesMask, "été 2005.avi", "été*", true},
                    TTextPairCase{MatchesMask, "x", "*x*", true}, TTextPairCase{MatchesMask, "", "?", false}));

// Only local disks are searched by "All".
INSTANTIATE_TEST_SUITE_P(
    Volumes, TextPairTest,
    testing::Values(TTextPairCase{IsLocalDiskVolume, "/dev/sda1", "ext4", true},
                    TTextPairCase{IsLocalDiskVolume, "/dev/nvme0n1p2", "btrfs", true},
                    TTextPairCase{IsLocalDiskVolume, "/dev/sdb1", "fuseblk", true},
                    TTextPairCase{IsLocalDiskVolume, "/dev/sdc1", "vfat", true},
                    TTextPairCase{IsLocalDiskVolume, "tank/videos", "zfs", true},
                    TTextPairCase{IsLocalDiskVolume, "proc", "proc", false},
                    TTextPairCase{IsLocalDiskVolume, "sysfs", "sysfs", false},
                    TTextPairCase{IsLocalDiskVolume, "udev", "devtmpfs", false},
                    TTextPairCase{IsLocalDiskVolume, "tmpfs", "tmpfs", false},
                    TTextPairCase{IsLocalDiskVolume, "/dev/loop3", "squashfs", false},
                    TTextPairCase{IsLocalDiskVolume, "/dev/sr0", "iso9660", false},
                    TTextPairCase{IsLocalDiskVolume, "server:/videos", "nfs4", false},
                    TTextPairCase{IsLocalDiskVolume, "//nas/videos", "cifs", false},
                    TTextPairCase{IsLocalDiskVolume, "overlay", "overlay", false},
                    TTextPairCase{IsLocalDiskVolume, "ext4-without-device", "ext4", false}));

// The listed extensions are normalised: "AVI" becomes ".avi", ".Dv" becomes ".dv", and the blank "
// " is dropped. Matching ignores case and looks only at the last extension, so "tape.avi.txt" and
// a bare "avi" are refused, while a default filter accepts any name.
TEST(ExtensionFilterTest, TakesListedExtensionsInAnyCase)
{
    const TExtensionFilter avi(QStringList{"AVI", ".Dv", " "});
    EXPECT_EQ(avi.extensions(), (QStringList{".avi", ".dv"}));
    EXPECT_TRUE(avi.accepts("Tape.AVI"));
    EXPECT_TRUE(avi.accepts("clip.dv"));
    EXPECT_FALSE(avi.accepts("tape.avi.txt"));
    EXPECT_FALSE(avi.accepts("avi"));
    EXPECT_TRUE(TExtensionFilter().accepts("anything"));
}

// Holds for whatever disks the machine has; an empty list passes.
TEST(LocalDiskRootsTest, NeverNamesThePseudoFileSystems)
{
    for (const QString &root : LocalDiskRoots()) {
        EXPECT_FALSE(root.startsWith("/proc") || root.startsWith("/sys") || root.startsWith("/dev")) << qPrintable(root);
        EXPECT_TRUE(QFileInfo(root).isDir()) << qPrintable(root);
    }
}

TEST(FolderSearchTest, WalksTheTreeOnceWithoutFollowingFolderLinks)
{
    TFileTree tree;
    tree.add("a.avi");
    tree.add("notes.txt");
    tree.add("sub/b.AVI");
    tree.add("sub/deeper/c.avi");
    const QString outside = tree.add("elsewhere/outside.avi");
    // If folder links were followed, this link back to the root would make the walk endless.
    ASSERT_TRUE(tree.link(tree.root(), "sub/loop"));               // a link back to the root
    ASSERT_TRUE(tree.link(tree.path("elsewhere"), "sub/shortcut")); // a link to a folder
    ASSERT_TRUE(tree.link(tree.path("sub/b.AVI"), "again.avi"));    // a link to a listed file
    ASSERT_TRUE(tree.link(outside, "outside-link.avi"));            // a link to a file of another folder
    ASSERT_TRUE(tree.link(tree.path("gone.avi"), "dangling.avi"));
    // The FIFO is named .avi so that it passes the filter; leaving it out must come from its file
    // type, not its name.
    ASSERT_EQ(mkfifo(QFile::encodeName(tree.path("pipe.avi")).constData(), 0600), 0);

    TCollect found;
    // Searching "sub" enters neither loop nor shortcut, so it gives only the two real files and
    // the two real folders; b.AVI passes ".avi" despite its case.
    SearchPath(tree.path("sub"), true, TExtensionFilter({".avi"}), found);
    EXPECT_EQ(tree.relative(found.files), (QStringList{"sub/b.AVI", "sub/deeper/c.avi"}));
    EXPECT_EQ(tree.relative(found.folders), (QStringList{"sub/", "sub/deeper/"}));

    TCollect all;
    // From the root, again.avi and outside-link.avi are reported as their targets, so those two
    // targets each appear twice. dangling.avi names no file and pipe.avi is a FIFO, so neither
    // appears.
    SearchPath(tree.root(), true, TExtensionFilter({".avi"}), all);
    // Links to files are taken as the files they name; pipes never.
    EXPECT_EQ(tree.relative(all.files),
              (QStringList{"a.avi", "elsewhere/outside.avi", "elsewhere/outside.avi", "sub/b.AVI", "sub/b.AVI", "sub/deeper/c.avi"}));
}

TEST(FolderSearchTest, NamedPathsAndPatternsWithoutRecursion)
{
    TFileTree tree;
    const QString one = tree.add("v/one.avi");
    tree.add("v/two.avi");
    tree.add("v/two.mov");
    tree.add("v/sub/three.avi");
    TCollect found;
    // The fields are mode, paths and filter. The paths are a file, a mask, a folder and a missing
    // file; with the empty filter the mask "t*.*" gives both two.avi and two.mov.
    TOpenRequest request{TOpenMode::omPaths, {one, tree.path("v/t*.*"), tree.path("v/sub"), tree.path("v/missing.avi")}, {}};
    SearchRequest(request, found);
    // In omPaths mode the folder v/sub yields neither files nor folders, and the missing path
    // yields no file.
    EXPECT_EQ(tree.relative(found.files), (QStringList{"v/one.avi", "v/two.avi", "v/two.mov"}));
    EXPECT_TRUE(found.folders.isEmpty());

    TCollect stopped;
    stopped.stopAfter = 1;
    // The same request in omDrop mode; stopAfter 1 must end it after the first file.
    request.mode = TOpenMode::omDrop; // recursive
    SearchRequest(request, stopped);
    EXPECT_EQ(stopped.files.size(), 1);
}

// A play list's entries: each file once however many entries name it, and
// every entry that names no file said.
TEST(PlayListSearchTest, FilesOnceAndMissingEntriesSaid)
{
    TFileTree tree;
    const QString a = tree.add("v/a.avi"), b = tree.add("v/b.avi");
    tree.add("v/notes.doc");
    // The list holds a "#" comment line, CRLF endings, relative entries, a's absolute path, a
    // mask, a missing file, a mask with no match, a file the filter refuses, and an entry holding
    // a NUL.
    const QString list = tree.add("tapes.txt", QStringLiteral("# tapes\r\nv/a.avi\r\nv/*.avi\r\n%1\r\nv/gone.avi\r\n"
                                                              "w/*.avi\r\nv/notes.doc\r\nv/x\u0000y.avi\r\n")
                                                   .arg(a)
                                                   .toUtf8());
    TCollect sink;
    // The filter is given as "avi", without the dot.
    SearchPlayList(list, TExtensionFilter({"avi"}), sink);
    EXPECT_EQ(sink.files, (QStringList{a, b}));
    // Missing entries keep the text written in the list, each with its own reason.
    EXPECT_EQ(sink.missing, (QStringList{"v/gone.avi: no such file", "w/*.avi: no file matches",
                                         QStringLiteral("v/x") + QChar(0) + "y.avi: not a valid path"}));

    TCollect unreadable;
    // A list that cannot be read gives exactly one missing entry, with the list's path followed by
    // a reason.
    SearchPlayList(tree.path("none.txt"), TExtensionFilter({"avi"}), unreadable);
    ASSERT_EQ(unreadable.missing.size(), 1);
    EXPECT_TRUE(unreadable.missing[0].startsWith(tree.path("none.txt") + ": ")) << qPrintable(unreadable.missing[0]);
}

// A FIFO or a device is named with its reason, never taken as a file, in a
// folder as when named itself; the filter applies to them as to files.
TEST(FolderSearchTest, NamesFifosAndDevicesWithoutTakingThem)
{
    TFileTree tree;
    tree.add("v/one.avi");
    ASSERT_EQ(mkfifo(QFile::encodeName(tree.path("v/pipe.avi")).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(tree.path("v/pipe.txt")).constData(), 0600), 0);
    // /dev/null is a character device, so this link must be reported as a device, not followed as
    // a file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), tree.path("v/null.avi")));
    TCollect found;
    TOpenRequest request{TOpenMode::omFolder, {tree.path("v")}, TExtensionFilter({"avi"})};
    SearchRequest(request, found);
    // pipe.txt fails the "avi" filter, so it is not reported at all.
    EXPECT_EQ(tree.relative(found.files), QStringList{"v/one.avi"});
    // Sorted before comparing, since the walk order of a folder is not fixed.
    found.others.sort();
    EXPECT_EQ(found.others, (QStringList{tree.path("v/null.avi") + ": Not a regular file (a device)",
                                         tree.path("v/pipe.avi") + ": Not a regular file (a FIFO)"}));

    TCollect named;
    // A FIFO named directly, even with an empty filter, is reported with its reason and not taken.
    SearchRequest({TOpenMode::omPaths, {tree.path("v/pipe.avi")}, {}}, named);
    EXPECT_TRUE(named.files.isEmpty());
    EXPECT_EQ(named.others, QStringList{tree.path("v/pipe.avi") + ": Not a regular file (a FIFO)"});
}

TEST(FolderSearchTest, SkipsAFolderThatCannotBeRead)
{
    // The root user bypasses permission bits, so the closed folder would be read.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    TFileTree tree;
    tree.add("open/a.avi");
    tree.add("closed/b.avi");
    // Mode 0 denies listing the folder to its owner.
    ASSERT_EQ(chmod(QFile::encodeName(tree.path("closed")).constData(), 0), 0);
    TCollect found;
    // An empty filter takes every file.
    SearchPath(tree.root(), true, {}, found);
    // Permissions come back right after the search. The walk skipped the closed folder without
    // ending, so open/a.avi is still found.
    chmod(QFile::encodeName(tree.path("closed")).constData(), 0700);
    EXPECT_EQ(tree.relative(found.files), (QStringList{"open/a.avi"}));
}

} // namespace
