/*
 * Encodes each line with the system encoder and appends CR LF.
 */
#include "scenes/writefile.h"

TwriteFile::TwriteFile(const QString &path)
{
    open(path);
}

bool TwriteFile::WriteLine(const QString &text)
{
    QByteArray line = m_encoder.encode(text);
    line.append("\r\n");
    return m_out.write(line);
}
