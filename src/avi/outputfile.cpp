/*
 * Creates, writes and names output files through direct system calls, so that each failure carries
 * the system's reason. CreateOutputFile unlinks whatever is at the path and then creates the file
 * anew, and WriteOutput loops until every byte is written. TStagedFile ties these together: open
 * picks a free hidden name beside the final path and creates it there, write and writeAt go
 * through WriteOutputAt, finish flushes and closes, and close renames the hidden file onto the
 * final name or removes it. The first failure is kept in m_error; after it, writeAt does nothing
 * and close discards the hidden file.
 */
#include "avi/outputfile.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

bool CreateOutputFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString &error)
{
    file.setFileName(path);
    // QFile::remove says nothing of why it fails: a folder of that name
    // must come back as "Is a directory", not as "File exists" on creation.
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT) {
        error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // NewOnly makes the open fail rather than reuse a file that appeared after the unlink;
    // Unbuffered passes each write straight to the system, so its error shows up at the write that
    // caused it.
    if (!file.open(mode | QIODevice::NewOnly | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    return true;
}

bool WriteOutput(QFile &file, const QByteArray &data, QString &error)
{
    // A write the system cuts short (the disk fills up) carries no reason;
    // the next one, for the rest, fails with it.
    const char *p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const qint64 written = file.write(p, left);
        // Zero is treated as failure too, since looping on it would never end.
        if (written <= 0) {
            error = file.errorString();
            return false;
        }
        p += written;
        left -= written;
    }
    return true;
}

bool WriteOutputAt(QFile &file, qint64 pos, const QByteArray &data, QString &error)
{
    if (!file.seek(pos)) {
        error = file.errorString();
        return false;
    }
    return WriteOutput(file, data, error);
}

QString StagingPath(const QString &path)
{
    const QFileInfo info(path);
    const QString prefix = info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".part-"));
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    // There are 36^6 possible suffixes, so the loop normally ends on its first try.
    for (;;) {
        QString candidate = prefix;
        for (int i = 0; i < 6; ++i)
            candidate += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters - 1))]);
        if (!QFileInfo::exists(candidate))
            return candidate;
    }
}

QString OutputNameProblem(const QString &path)
{
    return QFileInfo(path).isDir() ? QString::fromLocal8Bit(std::strerror(EISDIR)) : QString();
}

bool CommitStaged(const QString &staged, const QString &path, QString &error)
{
    // On POSIX, rename replaces any file at path in one step, so path holds either the old file or
    // the complete new one.
    if (::rename(QFile::encodeName(staged).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

void DiscardStaged(const QString &staged)
{
    if (!staged.isEmpty())
        ::unlink(QFile::encodeName(staged).constData());
}

bool TStagedFile::open(const QString &path)
{
    m_path = path;
    QString error = OutputNameProblem(path);
    if (!error.isEmpty())
        return fail(QStringLiteral("cannot create %1: %2").arg(path, error));
    const QString staged = StagingPath(path);
    if (!CreateOutputFile(m_file, staged, QIODevice::WriteOnly, error))
        return fail(QStringLiteral("cannot create %1: %2").arg(path, error));
    m_staged = staged;
    return true;
}

bool TStagedFile::fail(const QString &error)
{
    // A later failure never overwrites the first reason.
    if (m_error.isEmpty())
        m_error = error.isEmpty() ? QStringLiteral("Unknown error") : error;
    return false;
}

bool TStagedFile::write(const QByteArray &data)
{
    // Appends at the file's size, not at its position, so an earlier writeAt into the middle of
    // the file does not misplace the next append.
    return writeAt(m_file.size(), data);
}

bool TStagedFile::writeAt(qint64 pos, const QByteArray &data)
{
    if (!ok() || !m_file.isOpen())
        return false;
    QString error;
    return WriteOutputAt(m_file, pos, data, error) || fail(QStringLiteral("cannot write %1: %2").arg(m_path, error));
}

bool TStagedFile::finish()
{
    if (m_file.isOpen()) {
        if (!m_file.flush())
            fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
        m_file.close();
    }
    return ok();
}

bool TStagedFile::close()
{
    // If finish failed, or open never created a hidden file, nothing is renamed. A record that was
    // never opened returns true here.
    if (!finish() || m_staged.isEmpty()) {
        discard();
        return ok();
    }
    QString error;
    if (!CommitStaged(m_staged, m_path, error)) {
        discard();
        return fail(QStringLiteral("cannot create %1: %2").arg(m_path, error));
    }
    // Cleared so that discard, and so the destructor, has nothing left to remove.
    m_staged.clear();
    return true;
}

void TStagedFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    DiscardStaged(m_staged);
    m_staged.clear();
}
