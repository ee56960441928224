#include "framework/trash.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Errno(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool SetReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
    return false;
}

// Makes the folder (and those above it) with the owner's rights only.
bool MakeFolder(const QString &path, QString *reason)
{
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return SetReason(reason, QStringLiteral("cannot make the trash folder %1").arg(path));
    ::chmod(QFile::encodeName(path).constData(), 0700);
    return true;
}

dev_t DeviceOf(const QString &path)
{
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return dev_t(-1);
    return st.st_dev;
}

// The mount point of the file system that holds path.
QString TopDirOf(const QString &path)
{
    const dev_t device = DeviceOf(path);
    QString dir = QFileInfo(path).absolutePath();
    for (;;) {
        const QString up = QFileInfo(dir).absolutePath();
        if (up == dir || DeviceOf(up) != device)
            return dir;
        dir = up;
    }
}

// The trash folder for a file on another file system than the home trash:
// $topdir/.Trash/$uid where an administrator made a sticky, safe .Trash,
// else $topdir/.Trash-$uid.
QString TopTrashOf(const QString &path)
{
    const QString top = TopDirOf(path);
    const QString uid = QString::number(::getuid());
    const QString shared = top + QStringLiteral("/.Trash");
    struct stat st{};
    if (::lstat(QFile::encodeName(shared).constData(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX))
        return shared + QLatin1Char('/') + uid;
    return top + QStringLiteral("/.Trash-") + uid;
}

// Writes the info file of a trashed file under a name no other trashed file
// has; the name chosen (without ".trashinfo"), or empty.
QString WriteInfo(const QString &trash, const QString &path, const QString &shownPath, QString *reason)
{
    const QString base = QFileInfo(path).fileName();
    const QByteArray text = QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(shownPath, "/") +
                            QByteArrayLiteral("\nDeletionDate=") +
                            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() +
                            QByteArrayLiteral("\n");
    for (int n = 1; n < 10000; ++n) {
        const QString name = n == 1 ? base : QStringLiteral("%1.%2").arg(base).arg(n);
        const QString info = trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo");
        if (QFileInfo::exists(trash + QStringLiteral("/files/") + name))
            continue;
        const int fd = ::open(QFile::encodeName(info).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            SetReason(reason, QStringLiteral("cannot write %1: %2").arg(info, Errno(errno)));
            return {};
        }
        const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
        const bool closed = ::close(fd) == 0;
        if (!written || !closed) {
            ::unlink(QFile::encodeName(info).constData());
            SetReason(reason, QStringLiteral("cannot write %1").arg(info));
            return {};
        }
        return name;
    }
    SetReason(reason, QStringLiteral("the trash holds too many files named %1").arg(base));
    return {};
}

// Renames the file into the trash; errno of the rename when it fails.
int MoveInto(const QString &trash, const QString &path, const QString &shownPath, QString *reason)
{
    if (!MakeFolder(trash, reason) || !MakeFolder(trash + QStringLiteral("/files"), reason) ||
        !MakeFolder(trash + QStringLiteral("/info"), reason))
        return -1;
    const QString name = WriteInfo(trash, path, shownPath, reason);
    if (name.isEmpty())
        return -1;
    const QString target = trash + QStringLiteral("/files/") + name;
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0)
        return 0;
    const int error = errno;
    ::unlink(QFile::encodeName(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")).constData());
    SetReason(reason, QStringLiteral("cannot move %1 to the trash: %2").arg(path, Errno(error)));
    return error;
}

} // namespace

QString HomeTrashPath()
{
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    if (data.isEmpty() || QDir::isRelativePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(data + QStringLiteral("/Trash"));
}

bool MoveToTrash(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return SetReason(reason, QStringLiteral("%1 does not exist").arg(path));
    const QString absolute = info.absoluteFilePath();
    const QString home = HomeTrashPath();
    // The home trash is on the home's file system, whether it exists yet or not.
    QString homeDevicePath = home;
    while (!QFileInfo::exists(homeDevicePath))
        homeDevicePath = QFileInfo(homeDevicePath).absolutePath();
    if (DeviceOf(homeDevicePath) == DeviceOf(absolute)) {
        const int error = MoveInto(home, absolute, absolute, reason);
        if (error != EXDEV)
            return error == 0;
    }
    // Another file system: its own trash, where the path is kept relative to its top.
    const QString top = TopDirOf(absolute);
    const QString relative = QDir(top).relativeFilePath(absolute);
    return MoveInto(TopTrashOf(absolute), absolute, relative, reason) == 0;
}
