/*
 * Wires the file-list manager's catalogue actions to the list model it drives and to the dialog
 * functions the window supplies. CreateActions makes the actions of the FileList catalogue, and
 * LinkActions then looks each one up by name and gives it handlers in three groups: opening,
 * saving, and keeping the list between runs. A prepare handler asks the user through m_dialogs and
 * returns false when no dialog function is set or the user cancels. An apply handler works on
 * m_list only when a list is set. The listfichierman helpers decide whether "All" reaches beyond
 * the home folder and word the question it asks.
 */
#include "framework/listfichierman.h"

#include "framework/catalogueactions.h"
#include "framework/fichierlistmodel.h"
#include "framework/fichiersearch.h"
#include "framework/listfichier.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>

namespace listfichierman {

// Keeps each root that is neither the home folder nor inside it, and compares cleaned paths.
// Example: home "/home/u" gives below "/home/u/". Root "/" is kept, "/home/u/media" is dropped,
// and "/home/user2" is kept, because the trailing separator in below stops a bare prefix match.
QStringList RootsBeyondHome(const QStringList &roots, const QString &home)
{
    // cleanPath drops a trailing separator except on the root "/". The check on the next line
    // stops "/" from becoming "//".
    const QString inside = QDir::cleanPath(home);
    const QString below = inside.endsWith(QLatin1Char('/')) ? inside : inside + QLatin1Char('/');
    QStringList beyond;
    for (const QString &root : roots) {
        const QString clean = QDir::cleanPath(root);
        // An empty home matches nothing, so every root counts as beyond it. The root is appended
        // as given, not in its cleaned form.
        if (inside.isEmpty() || (clean != inside && !clean.startsWith(below)))
            beyond.append(root);
    }
    return beyond;
}

QString OpenAllQuestion(const QStringList &roots, const QString &home)
{
    // %1 takes the roots joined by ", " and %2 takes the home folder.
    return QStringLiteral("\"All\" searches every local disk for video files: %1.\n"
                          "That is more than your home folder (%2): the files of other users are listed too, "
                          "and the search may take long. Esc stops it; the files found so far stay listed.\n\n"
                          "Search all the disks?")
        .arg(roots.join(QStringLiteral(", ")), home);
}

} // namespace listfichierman

// m_home holds the user's home until setHomeFolder replaces it. It is set in the initialiser list,
// before Initialise runs.
TListFichierMan::TListFichierMan(QObject *parent) : TQvActionComponent(parent), m_home(QDir::homePath())
{
    Initialise();
}

void TListFichierMan::setInitialDir(const QString &folder)
{
    // An empty folder stays empty rather than becoming "/". "/videos" becomes "/videos/".
    m_initialDir = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

template <typename A>
A *TListFichierMan::action(const char *name) const
{
    // The lookup matches both the name and the action type A. Every handler below uses the result
    // without a check, so a missing or mistyped action ends the process here, with its name on
    // stderr.
    A *found = find<A>(QString::fromLatin1(name));
    if (!found) {
        // The action catalogue names every action the manager wires.
        std::fprintf(stderr, "file-list manager: no action %s\n", name);
        std::abort();
    }
    return found;
}

void TListFichierMan::CreateActions()
{
    CreateCatalogueActions(*this, actioncatalogue::TOwner::FileList);
    // Each action that customActions() returns gets the category "internal".
    for (TCustomAbstractAction *a : customActions())
        a->setCategory(QStringLiteral("internal"));
}

void TListFichierMan::LinkActions()
{
    linkOpening();
    linkSaving();
    linkKeeping();
}

void TListFichierMan::linkOpening()
{
    // The dialog's filters are the manager's own filter, when one is set, followed by "All files
    // (*)". Example: m_filter "Avi Files (*.avi)" gives ["Avi Files (*.avi)", "All files (*)"].
    // The dialog starts at m_initialDir.
    auto *openFiles = action<TWStringsAction>("saOpenFiles");
    openFiles->setInternalPrepare([this](QStringList &files) {
        if (!m_dialogs.openFiles)
            return false;
        QStringList filters;
        if (!m_filter.isEmpty())
            filters << m_filter;
        filters << QString::fromLatin1(listfichierman::kAllFilesFilter);
        const std::optional<QStringList> chosen =
            m_dialogs.openFiles({QString::fromLatin1(listfichierman::kOpenFilesTitle), filters, m_initialDir});
        if (!chosen)
            return false;
        files = *chosen;
        return true;
    });
    openFiles->setInternalApply([this](const QStringList &files) {
        if (m_list && !files.isEmpty())
            m_list->OpenPaths(files);
    });

    auto *openFolder = action<TWidestringAction>("waOpenFolder");
    // The folder dialog starts at the action's own current value.
    openFolder->setInternalPrepare([this, openFolder](QString &folder) {
        if (!m_dialogs.chooseFolder)
            return false;
        const std::optional<QString> chosen =
            m_dialogs.chooseFolder({QString::fromLatin1(listfichierman::kFolderTitle), {}, openFolder->value()});
        if (!chosen)
            return false;
        folder = *chosen;
        return true;
    });
    openFolder->setInternalApply([this](const QString &folder) {
        if (m_list && !folder.isEmpty())
            m_list->OpenFolder(folder);
    });

    auto *openPlayList = action<TWidestringAction>("waOpenPlayList");
    openPlayList->setInternalPrepare([this, openPlayList](QString &file) {
        if (!m_dialogs.openFile)
            return false;
        // The start is the action's value when it has one. Otherwise it is the list's preferred
        // play list when a list is set, or an empty value when none is.
        const std::optional<QString> chosen = m_dialogs.openFile(
            {QString::fromLatin1(listfichierman::kOpenPlayListTitle), {QString::fromLatin1(listfichierman::kPlayListFilter)},
             openPlayList->value().isEmpty() && m_list ? m_list->preferredPlayList() : openPlayList->value()});
        if (!chosen)
            return false;
        file = *chosen;
        return true;
    });
    openPlayList->setInternalApply([this](const QString &file) {
        if (m_list && !file.isEmpty())
            m_list->OpenPlayList(file);
    });

    // Binds a no-argument action to one operation on the list. The operation is skipped while no
    // list is set, and it is captured by value so that it outlives this function.
    const auto onList = [this](const char *name, std::function<void(TFichierListModel &)> operation) {
        action<TNopeAction>(name)->setInternalApply([this, operation] {
            if (m_list)
                operation(*m_list);
        });
    };
    onList("naOpenPreferredFolder", [](TFichierListModel &l) { l.OpenPreferredFolder(); });
    onList("naOpenPreferredPlayList", [](TFichierListModel &l) { l.OpenPreferredPlayList(); });
    onList("naPasteFiles", [](TFichierListModel &l) { l.PasteFiles(); });
    onList("naOpenAll", [](TFichierListModel &l) { l.OpenAllDisks(); });
    // Beyond the home folder only after a Yes.
    action<TNopeAction>("naOpenAll")->setInternalPrepare([this] {
        // Without a list, "All" does not run. When every root lies within the home folder, it runs
        // without asking. Otherwise it needs a confirm function that answers Yes, and a missing
        // function counts as No.
        if (!m_list)
            return false;
        const QStringList beyond = listfichierman::RootsBeyondHome(m_list->diskRoots(), m_home);
        if (beyond.isEmpty())
            return true;
        return m_dialogs.confirm && m_dialogs.confirm(listfichierman::OpenAllQuestion(beyond, m_home));
    });
    onList("naVider", [](TFichierListModel &l) { l.ViderListe(); });
    onList("naClearSelected", [](TFichierListModel &l) { l.RemoveSelected(); });
    onList("naAbort", [](TFichierListModel &l) { l.StopOpening(); });
    // Needs both an active record and a showInFileManager function; without either it does
    // nothing.
    onList("naParentFolder", [this](TFichierListModel &l) {
        if (l.activeRecord() && m_dialogs.showInFileManager)
            m_dialogs.showInFileManager(l.activeRecord()->fullPath());
    });

    auto *preferredFolder = action<TWidestringAction>("waPreferredFolderName");
    preferredFolder->setInternalPrepare([this](QString &folder) {
        if (!m_dialogs.chooseFolder)
            return false;
        // The dialog starts at the list's current preferred folder, or at an empty value without a
        // list.
        const std::optional<QString> chosen = m_dialogs.chooseFolder(
            {QString::fromLatin1(listfichierman::kFolderTitle), {}, m_list ? m_list->preferredFolder() : QString()});
        if (!chosen)
            return false;
        folder = *chosen;
        return true;
    });
    preferredFolder->setInternalApply([this](const QString &folder) {
        if (m_list)
            m_list->setPreferredFolder(folder);
    });

    auto *preferredPlayList = action<TWidestringAction>("waPreferredPlayListName");
    preferredPlayList->setInternalPrepare([this](QString &file) {
        if (!m_dialogs.openFile)
            return false;
        const std::optional<QString> chosen =
            m_dialogs.openFile({QString::fromLatin1(listfichierman::kPreferredPlayListTitle),
                                {QString::fromLatin1(listfichierman::kPlayListFilter)},
                                m_list ? m_list->preferredPlayList() : QString()});
        if (!chosen)
            return false;
        file = *chosen;
        return true;
    });
    preferredPlayList->setInternalApply([this](const QString &file) {
        if (m_list)
            m_list->setPreferredPlayList(file);
    });
}

void TListFichierMan::linkSaving()
{
    auto *saveAs = action<TWidestringAction>("waSavePlayList");
    // Start choice: the action's value when set. When it is empty and there is a preferred play
    // list, the start is that play list's folder. Example: value "" and preferred
    // "/lists/tarvex.list" give "/lists".
    saveAs->setInternalPrepare([this, saveAs](QString &file) {
        if (!m_dialogs.saveFile)
            return false;
        const std::optional<QString> chosen =
            m_dialogs.saveFile({QString::fromLatin1(listfichierman::kSavePlayListTitle),
                                {QString::fromLatin1(listfichierman::kPlayListFilter)},
                                // the last play list saved, else the play lists' folder
                                !saveAs->value().isEmpty() || !m_list || m_list->preferredPlayList().isEmpty()
                                    ? saveAs->value()
                                    : QFileInfo(m_list->preferredPlayList()).path()});
        if (!chosen)
            return false;
        file = *chosen;
        return true;
    });
    saveAs->setInternalApply([this](const QString &file) {
        // The error is cleared first, so that errorString() describes only this save. SavePlayList
        // writes its reason into m_error.
        m_error.clear();
        if (m_list && !file.isEmpty())
            m_list->SavePlayList(file, m_titre, m_slogan, &m_error);
    });
    action<TNopeAction>("naSavePreferredPlayList")->setInternalApply([this] {
        // The same clearing as the save-as apply, here for the preferred play list.
        m_error.clear();
        if (m_list)
            m_list->SavePreferredPlayList(m_titre, m_slogan, &m_error);
    });
}

void TListFichierMan::linkKeeping()
{
    auto *fileNames = action<TWStringsAction>("saFileNames");
    auto *reopen = action<TBooleanAction>("baOpenlastFiles");
    auto *activeFile = action<TWidestringAction>("waActiveFile");

    // Before saving, the stored paths are replaced by the list's current paths, or by none without
    // a list.
    fileNames->setInternalBeforeSave([this](QStringList &paths) {
        paths = m_list ? m_list->GetPaths() : QStringList();
        return true;
    });
    fileNames->setInternalApply([this](const QStringList &paths) {
        if (!m_list || paths.isEmpty())
            return;
        // A file on a disk that is not mounted stays listed, shown as
        // missing, so that the list keeps it until the disk is back.
        QStringList reachable;
        // A path for which OnAbsentVolume is true goes in directly as a TSRFichier record. Every
        // other path is collected and opened in one OpenPaths call.
        for (const QString &path : paths) {
            if (OnAbsentVolume(path))
                m_list->AddFichier(std::make_unique<TSRFichier>(path), false);
            else
                reachable << path;
        }
        if (!reachable.isEmpty())
            m_list->OpenPaths(reachable);
    });
    // The stored list is opened again, or forgotten.
    reopen->setInternalApply([fileNames](bool on) {
        // On re-runs the file-names apply above, which reopens the stored paths. Off assigns an
        // empty list, which forgets them.
        if (on)
            fileNames->Apply();
        else
            fileNames->Assign({});
    });
    reopen->setInternalBeforeSave([fileNames](bool &on) {
        // When the option is off at save time, the file-names value is emptied.
        if (!on)
            fileNames->Assign({});
        return true;
    });
    activeFile->setInternalBeforeSave([this](QString &path) {
        // Stores the active record's full path, or an empty path when there is no list or no
        // active record.
        path = m_list && m_list->activeRecord() ? m_list->activeRecord()->fullPath() : QString();
        return true;
    });
    activeFile->setInternalApply([this, reopen](const QString &path) {
        // The stored active file is made active only when reopening is on, the path is not empty,
        // and the file still exists.
        if (m_list && reopen->value() && !path.isEmpty() && QFileInfo::exists(path))
            m_list->SetActivePath(path);
    });
}
