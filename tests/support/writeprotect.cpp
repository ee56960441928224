/*
 * Makes a path refuse writes for the object's lifetime and checks that it does. The constructor
 * keeps the old permissions and clears every write bit. As root it also sets the immutable
 * attribute through the file-system flags ioctl, and the destructor clears that attribute before
 * putting the permissions back.
 */
#include "support/writeprotect.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Sets or clears the immutable flag; false when the file system or the
// process's privileges do not allow it.
bool SetImmutable(const QString &path, bool on)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    int flags = 0;
    // The flags are read first so that only the immutable bit changes.
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

} // namespace

TWriteProtect::TWriteProtect(const QString &path) : m_path(path), m_permissions(QFile::permissions(path))
{
    QFile::setPermissions(path, m_permissions & ~(QFileDevice::WriteOwner | QFileDevice::WriteUser | QFileDevice::WriteGroup
                                                  | QFileDevice::WriteOther));
    // This runs only for root, and its result tells the destructor whether to clear the flag.
    if (::geteuid() == 0)
        m_immutable = SetImmutable(path, true);
}

TWriteProtect::~TWriteProtect()
{
    if (m_immutable)
        SetImmutable(m_path, false);
    QFile::setPermissions(m_path, m_permissions);
}

bool TWriteProtect::holds() const
{
    const QByteArray path = QFile::encodeName(m_path);
    if (QFileInfo(m_path).isDir()) {
        // A folder holds when no new entry can be created in it; a probe that does get created is
        // removed again.
        const QByteArray probe = path + "/.write-probe";
        const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return true;
        ::close(fd);
        ::unlink(probe.constData());
        return false;
    }
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return false;
    }
    // The owner may give the write permission back to himself.
    const QFileDevice::Permissions now = QFile::permissions(m_path);
    // If the owner could give the write bit back, the protection does not hold, and the old bits
    // are restored.
    if (QFile::setPermissions(m_path, now | QFileDevice::WriteOwner)) {
        QFile::setPermissions(m_path, now);
        return false;
    }
    return true;
}
