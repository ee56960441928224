#pragma once

// The files the program writes through QFile (WAV files, subtitle and scene
// files): made anew in place of any file of the same name and written
// straight through to the system, so that a failure is reported with the
// system's own reason ("No space left on device", "Is a directory",
// "Read-only file system").

#include <QFile>
#include <QString>

// Replaces whatever file is at path by a new, empty one opened unbuffered in
// mode (QIODevice::WriteOnly or ReadWrite). False, with the reason in error,
// when the name is taken by something that cannot be removed (a folder) or
// the file cannot be created.
bool CreateOutputFile(QFile &file, const QString &path, QIODevice::OpenMode mode, QString &error);

// Outputs are written under a hidden name in their own folder and given
// their final name only once complete, so that a final name never holds a
// file cut short (a crash, a kill, a full disk, an abort) and a file it
// replaces stays as it was until then.

// A free hidden name beside path for the file while it is written:
// ".NAME.part-XXXXXX" in path's folder.
QString StagingPath(const QString &path);
// Why path cannot take an output (a folder of that name): empty when it can.
QString OutputNameProblem(const QString &path);
// Gives the staged file the final name path, replacing any file there.
// False with the system's reason in error.
bool CommitStaged(const QString &staged, const QString &path, QString &error);
// Removes the staged file, if there is one.
void DiscardStaged(const QString &staged);

// Writes all of data at the file's position, as many calls as the system
// needs; false with the system's reason in error.
bool WriteOutput(QFile &file, const QByteArray &data, QString &error);
// The same at byte offset pos.
bool WriteOutputAt(QFile &file, qint64 pos, const QByteArray &data, QString &error);

// One output written under its hidden name and named when complete. The
// first failure is kept (errorString); later writes then do nothing.
// Destroying an output that was not closed removes its hidden file.
class TStagedFile
{
public:
    TStagedFile() = default;
    ~TStagedFile() { discard(); }
    TStagedFile(const TStagedFile &) = delete;
    TStagedFile &operator=(const TStagedFile &) = delete;

    // Creates the hidden file of the output path; false when it cannot be.
    bool open(const QString &path);
    // Appends data / writes it at byte offset pos; false once a write failed.
    bool write(const QByteArray &data);
    bool writeAt(qint64 pos, const QByteArray &data);
    // Bytes written so far.
    qint64 size() const { return m_file.size(); }

    // Writes out what was written and closes the hidden file, without naming
    // it yet; false when that or an earlier write failed.
    bool finish();
    // Finishes and gives the file its final name, in place of any file
    // there; false when that or an earlier write failed (nothing is then left
    // of it).
    bool close();
    // Drops what was written: the final name keeps what it held.
    void discard();

    bool isOpen() const { return m_file.isOpen(); }
    bool ok() const { return m_error.isEmpty(); }
    QString errorString() const { return m_error; }
    // The final name.
    QString fileName() const { return m_path; }
    // Keeps error as the output's failure unless one is kept already; false.
    bool fail(const QString &error);

private:
    QFile m_file;
    QString m_path;
    QString m_staged; // the hidden file; empty once named or dropped
    QString m_error;
};
