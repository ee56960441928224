/*
 * Implements the file-backed and memory-backed byte sources. The file source opens only regular
 * files and reads with pread at absolute offsets, so reads share no file position. The memory
 * source copies from its buffer, clamped to the buffer's end.
 */
#include "avi/bytesource.h"

#include "framework/fichiersearch.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>


TFileSource::~TFileSource()
{
    close();
}

bool TFileSource::open(const QString &path)
{
    // Reopening releases any earlier descriptor, and clearing m_error keeps a stale message from
    // outliving a success.
    close();
    m_error.clear();
    const QByteArray native = QFile::encodeName(path);
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never
    // come; the type is checked on the open descriptor before any read.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        ::close(fd);
        return false;
    }
    if (S_ISDIR(st.st_mode)) {
        m_error = QStringLiteral("Is a directory");
        ::close(fd);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        m_error = NotRegularFileReason(st.st_mode);
        ::close(fd);
        return false;
    }
    // Reads of a regular file block as usual.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    m_fd = fd;
    // The size is fixed at open, so bytes appended later lie beyond size().
    m_size = st.st_size;
    return true;
}

void TFileSource::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
}

qint64 TFileSource::readAt(qint64 pos, void *buffer, qint64 n) const
{
    if (m_fd < 0 || pos < 0 || n < 0)
        return -1;
    qint64 done = 0;
    auto *out = static_cast<char *>(buffer);
    while (done < n) {
        const ssize_t got = ::pread(m_fd, out + done, size_t(n - done), off_t(pos + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // After a partial read, an error returns the bytes already read, giving a short count;
            // -1 means nothing was read.
            return done > 0 ? done : -1;
        }
        // Zero means end of file: n=100 at pos 950 of a 1000-byte file returns 50.
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

qint64 TMemorySource::readAt(qint64 pos, void *buffer, qint64 n) const
{
    if (pos < 0 || n < 0)
        return -1;
    const qint64 total = m_bytes.size();
    if (pos >= total)
        return 0;
    // With total 10, pos 8 and n 5, two bytes are copied.
    const qint64 count = qMin(n, total - pos);
    std::memcpy(buffer, m_bytes.constData() + pos, size_t(count));
    return count;
}
