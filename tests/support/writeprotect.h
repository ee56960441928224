#pragma once

// A file or folder that refuses to be written for the life of the object, as
// for a user without the right to write it: its write permissions are taken
// away and, for a process whose privileges override permissions (root), the
// file system's immutable flag is set as well. Everything is put back at the
// end.

#include <QFileDevice>
#include <QString>

class TWriteProtect
{
public:
    explicit TWriteProtect(const QString &path);
    ~TWriteProtect();
    TWriteProtect(const TWriteProtect &) = delete;
    TWriteProtect &operator=(const TWriteProtect &) = delete;

    // Whether writes are refused now (a folder takes no new entry, a file
    // does not open for writing); false where neither way is available.
    bool holds() const;

private:
    QString m_path;
    QFileDevice::Permissions m_permissions;
    bool m_immutable = false;
};
