// The home trash as the desktops share it: made
// where it is missing, an info file per trashed file, names that never clash,
// and nothing written into the current folder.

#include "framework/trash.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(Trash, FilesGoToTheHomeTrashWhichIsMadeWhereMissing)
{
    QTemporaryDir home, work;
    ASSERT_TRUE(home.isValid() && work.isValid());
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    const QString oldCwd = QDir::currentPath();
    // A data folder that does not exist yet, and a current folder that must stay empty.
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("no/such/share"))));
    QDir::setCurrent(work.path());
    const auto restore = qScopeGuard([&] {
        qputenv("XDG_DATA_HOME", oldData);
        QDir::setCurrent(oldCwd);
    });

    const QString trash = home.filePath(QStringLiteral("no/such/share/Trash"));
    EXPECT_EQ(HomeTrashPath(), trash);
    for (int round = 1; round <= 2; ++round) {
        const QString video = work.filePath(QStringLiteral("tape 1%.avi"));
        QFile f(video);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(round));
        f.close();
        QString reason;
        ASSERT_TRUE(MoveToTrash(video, &reason)) << reason.toStdString();
        EXPECT_FALSE(QFileInfo::exists(video));
    }
    // The second file of the same name gets a name of its own.
    EXPECT_EQ(Read(trash + QStringLiteral("/files/tape 1%.avi")), "1");
    EXPECT_EQ(Read(trash + QStringLiteral("/files/tape 1%.avi.2")), "2");
    const QByteArray info = Read(trash + QStringLiteral("/info/tape 1%.avi.trashinfo"));
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=")) << info.constData();
    EXPECT_TRUE(info.contains("tape%201%25.avi\n")) << info.constData();
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.constData();
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/tape 1%.avi.2.trashinfo")));
    EXPECT_EQ(QFileInfo(trash).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    // Nothing was made in the current folder.
    EXPECT_EQ(QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

TEST(Trash, AMissingFileIsRefusedWithItsReason)
{
    QTemporaryDir work;
    QString reason;
    EXPECT_FALSE(MoveToTrash(work.filePath(QStringLiteral("gone.avi")), &reason));
    EXPECT_TRUE(reason.contains(QStringLiteral("does not exist"))) << reason.toStdString();
}

} // namespace
