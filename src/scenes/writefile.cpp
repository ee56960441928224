#include "scenes/writefile.h"

#include "avi/outputfile.h"

TwriteFile::TwriteFile(const QString &path)
{
    open(path);
}

bool TwriteFile::open(const QString &path)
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

TwriteFile::~TwriteFile()
{
    discard();
}

bool TwriteFile::fail(const QString &error)
{
    if (m_error.isEmpty())
        m_error = error.isEmpty() ? QStringLiteral("Unknown error") : error;
    return false;
}

bool TwriteFile::WriteLine(const QString &text)
{
    if (!ok() || !m_file.isOpen())
        return false;
    QByteArray line = m_encoder.encode(text);
    line.append("\r\n");
    QString error;
    return WriteOutput(m_file, line, error) || fail(QStringLiteral("cannot write %1: %2").arg(m_path, error));
}

bool TwriteFile::finish()
{
    if (m_file.isOpen()) {
        if (!m_file.flush())
            fail(QStringLiteral("cannot write %1: %2").arg(m_path, m_file.errorString()));
        m_file.close();
    }
    return ok();
}

bool TwriteFile::close()
{
    if (!finish() || m_staged.isEmpty()) {
        discard();
        return ok();
    }
    QString error;
    if (!CommitStaged(m_staged, m_path, error)) {
        discard();
        return fail(QStringLiteral("cannot create %1: %2").arg(m_path, error));
    }
    m_staged.clear();
    return true;
}

void TwriteFile::discard()
{
    if (m_file.isOpen())
        m_file.close();
    DiscardStaged(m_staged);
    m_staged.clear();
}
