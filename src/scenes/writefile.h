#pragma once

// A text file written line by line in the system's encoding, each line ended
// by CR LF, without byte-order mark. The lines go to a hidden file beside the
// final one (StagingPath), which close() gives the final name: a file of
// that name is replaced only by a complete one.

#include "avi/outputfile.h"

#include <QFile>
#include <QString>
#include <QStringEncoder>

class TwriteFile
{
public:
    // Creates the file's hidden stand-in. On failure ok() is false,
    // errorString() says why, and every write does nothing.
    explicit TwriteFile(const QString &path);
    // Removes the stand-in of a file that was not closed.
    virtual ~TwriteFile() = default;
    TwriteFile(const TwriteFile &) = delete;
    TwriteFile &operator=(const TwriteFile &) = delete;

    // Appends text and CR LF; false once a write has failed.
    bool WriteLine(const QString &text);

    // Writes out what was written and stops the writing, without giving the
    // file its name yet; false when it or an earlier write failed.
    bool finish() { return m_out.finish(); }
    // Finishes the file and gives it its final name, in place of any file
    // there; false when that or an earlier write failed (nothing is then
    // left of it). Later writes do nothing.
    bool close() { return m_out.close(); }
    // Drops what was written: the final name keeps what it held.
    void discard() { m_out.discard(); }

    bool ok() const { return m_out.ok(); }
    QString errorString() const { return m_out.errorString(); }
    // The final name.
    QString fileName() const { return m_out.fileName(); }

protected:
    // No file yet: a derived writer opens one or records why it cannot.
    TwriteFile() = default;
    bool open(const QString &path) { return m_out.open(path); }
    bool fail(const QString &error) { return m_out.fail(error); }

private:
    TStagedFile m_out;
    QStringEncoder m_encoder{QStringConverter::System};
};
