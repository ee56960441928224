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
