#pragma once

// The user's trash, laid out as desktops on Linux share it: a
// file on the home trash's file system goes to $XDG_DATA_HOME/Trash
// (~/.local/share/Trash), one on another mounted file system to the
// top-level trash of that file system ($topdir/.Trash-$uid). The folders
// are made where they are missing, with the owner's rights only. A file is
// only ever renamed into a trash, never copied: where no trash on its own
// file system can be had, it stays where it is and the reason is given.

#include <QString>

// Moves the file to the trash; false, with the reason in *reason, when it
// could not (the file is then untouched).
bool MoveToTrash(const QString &path, QString *reason = nullptr);

// The home trash folder (it may not exist yet).
QString HomeTrashPath();
