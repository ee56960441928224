#pragma once

// TListFichierMan: the file-list manager, the actions that open, paste,
// empty, remove, abort and save the file list, and the settings that keep the
// list between runs. Each action does one operation of the list model it
// drives; the window gives the dialogs the open and save actions ask with,
// and the way to show a file in the file manager.
//
// "All" searches every local disk; when that reaches beyond the user's home
// folder, its menu item and key ask first (a No does nothing); a script or
// the command line that names it has asked already.
//
// Keeping the list between runs: saving stores every listed path
// ("FileNames") and the active file ("ActiveFile"). At load, when
// "OpenlastFiles" is on, the stored paths are opened again and the stored
// active file becomes active as soon as it is listed; when it is off, the
// stored paths are forgotten.
//
// Main thread only.

#include "framework/qvactionlist.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class TFichierListModel;

// What a file or folder dialog shows: its title, its filters in Qt's form
// ("Avi Files (*.avi)", first one chosen) and the folder or file it starts at.
struct TFileDialogRequest
{
    QString title;
    QStringList filters;
    QString start;
};

// How the manager asks the user; an empty function asks nothing (the action
// then does nothing), an answer of nullopt is a cancel.
struct TListFichierDialogs
{
    // Files to open.
    std::function<std::optional<QStringList>(const TFileDialogRequest &)> openFiles;
    // A folder (no filters).
    std::function<std::optional<QString>(const TFileDialogRequest &)> chooseFolder;
    // An existing file to open.
    std::function<std::optional<QString>(const TFileDialogRequest &)> openFile;
    // A file to write.
    std::function<std::optional<QString>(const TFileDialogRequest &)> saveFile;
    // A question answered Yes (true) or No.
    std::function<bool(const QString &question)> confirm;
    // Shows a file selected in the file manager.
    std::function<void(const QString &fullPath)> showInFileManager;
};

// The dialog titles and filters of the manager's actions.
namespace listfichierman {
inline constexpr char kOpenFilesTitle[] = "Select the files to open";
inline constexpr char kFolderTitle[] = "Select a folder";
inline constexpr char kOpenPlayListTitle[] = "Select the playlist to open";
inline constexpr char kPreferredPlayListTitle[] = "Choose the preferred playlist";
inline constexpr char kSavePlayListTitle[] = "Save the playlist as...";
inline constexpr char kAllFilesFilter[] = "All files (*)";
inline constexpr char kPlayListFilter[] = "Text files (*.txt)";
// The roots that reach beyond the home folder: neither the home folder nor in it.
QStringList RootsBeyondHome(const QStringList &roots, const QString &home);
// The question asked before "All" searches roots beyond the home folder.
QString OpenAllQuestion(const QStringList &roots, const QString &home);
} // namespace listfichierman

class TListFichierMan final : public TQvActionComponent
{
    Q_OBJECT

public:
    explicit TListFichierMan(QObject *parent = nullptr);

    // The list the actions drive; none: the actions do nothing.
    TFichierListModel *fichierListBox() const { return m_list; }
    void setFichierListBox(TFichierListModel *list) { m_list = list; }
    void setDialogs(TListFichierDialogs dialogs) { m_dialogs = std::move(dialogs); }

    // The title and slogan lines of the play lists written.
    const QString &titre() const { return m_titre; }
    void setTitre(const QString &titre) { m_titre = titre; }
    const QString &slogan() const { return m_slogan; }
    void setSlogan(const QString &slogan) { m_slogan = slogan; }
    // The first folder of the open dialog (with a trailing separator).
    const QString &initialDir() const { return m_initialDir; }
    void setInitialDir(const QString &folder);
    // The open dialog's own filter, before "All files (*)": "Avi Files (*.avi)".
    const QString &filter() const { return m_filter; }
    void setFilter(const QString &filter) { m_filter = filter; }
    // The home folder: "All" asks before it searches more than that
    // (the user's home by default).
    const QString &homeFolder() const { return m_home; }
    void setHomeFolder(const QString &folder) { m_home = folder; }

    // Why the last play-list save failed; empty when it did not.
    const QString &errorString() const { return m_error; }

protected:
    void CreateActions() override;
    void LinkActions() override;

private:
    template <typename A>
    A *action(const char *name) const;
    void linkOpening();
    void linkSaving();
    void linkKeeping();

    TFichierListModel *m_list = nullptr;
    TListFichierDialogs m_dialogs;
    QString m_titre;
    QString m_slogan;
    QString m_initialDir;
    QString m_filter;
    QString m_home;
    QString m_error;
};
