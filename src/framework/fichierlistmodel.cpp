/*
 * Keeps the file list as a Qt list model whose rows are records owned by a cache, ordered by the
 * current sort key and then by full path. m_keys maps each listed path to its key so a path is
 * found by binary search, and m_items and m_keys must change together. The active record is always
 * selected. Counts and the active record reach listeners only through refresh, which most public
 * changes end with. Openings run through a TThreadOpen that calls back into the model's open*
 * methods; each found file is cached, then listed, and can fulfil a pending activation. Commands
 * add, remove and replace records directly, and forget clears pointers before a record leaves the
 * cache.
 */
#include "framework/fichierlistmodel.h"

#include <QColor>

#include "framework/playlist.h"

#include <QClipboard>
#include <QColor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

namespace {

// Keys are compared first and paths only on a tie. Because a path is listed at most once, this
// gives a total order: two items with equal keys sort "/a/x" before "/b/x".
bool ItemBefore(const QString &keyA, const QString &pathA, const QString &keyB, const QString &pathB)
{
    const int c = CompareSortKeys(keyA, keyB);
    return c != 0 ? c < 0 : pathA < pathB;
}

// Example: (3, 10) gives "3 files selected among 10"; (1, 0) gives "One file selected among 0".
QString CountsHint(int selected, int total)
{
    if (selected >= 2)
        return QStringLiteral("%1 files selected among %2").arg(selected).arg(total);
    return (selected == 1 ? QStringLiteral("One file selected among ") : QStringLiteral("No file selected among "))
           + QString::number(total);
}

} // namespace

// The opener is handed this model as its receiver, so its callbacks land in the open* methods
// below.
TFichierListModel::TFichierListModel(QObject *parent)
    : QAbstractListModel(parent), m_opener(std::make_unique<TThreadOpen>(static_cast<TOpenReceiver &>(*this)))
{
    m_hint = CountsHint(0, 0);
}

TFichierListModel::~TFichierListModel()
{
    // The opener holds a reference to this model, so it is destroyed first, while every other
    // member still exists.
    m_opener.reset();
}

namespace {

// A record of a file the list keeps while it cannot be reached.
bool IsMissing(const TAbstractListFichier *record)
{
    // Only TSRFichier records can be missing; records of any other class never count as missing.
    const auto *file = dynamic_cast<const TSRFichier *>(record);
    return file && !file->exists();
}

} // namespace

// --- the model ---

int TFichierListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : count();
}

QVariant TFichierListModel::data(const QModelIndex &index, int role) const
{
    // A stale index past the end yields an empty variant rather than touching m_items.
    if (!index.isValid() || index.row() >= count())
        return {};
    const TItem &item = m_items[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return item.record->fileName();
    case Qt::ToolTipRole:
        return IsMissing(item.record) ? item.record->fullPath() + QStringLiteral(" (not found: its disk is not mounted)")
                                      : item.record->fullPath();
    case FullPathRole:
        return item.record->fullPath();
    case MissingRole:
        return IsMissing(item.record);
    case Qt::ForegroundRole:
        return IsMissing(item.record) ? QVariant(QColor(Qt::gray)) : QVariant();
    case SelectedRole:
        return item.selected;
    case ActiveRole:
        return item.record == m_active;
    default:
        return {};
    }
}

bool TFichierListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Only the selection can be written, and it goes through setSelected, so the active row stays
    // selected; true is returned even then.
    if (role != SelectedRole || !index.isValid() || index.row() >= count())
        return false;
    setSelected(index.row(), value.toBool());
    return true;
}

Qt::ItemFlags TFichierListModel::flags(const QModelIndex &index) const
{
    // An invalid index stands for the view's empty area, which accepts drops only while files are
    // accepted.
    if (!index.isValid())
        return m_acceptFiles ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemNeverHasChildren;
    // While disabled, items stay selectable and draggable but are drawn disabled.
    if (m_enabled)
        f |= Qt::ItemIsEnabled;
    return f;
}

QHash<int, QByteArray> TFichierListModel::roleNames() const
{
    QHash<int, QByteArray> names = QAbstractListModel::roleNames();
    names.insert(FullPathRole, "fullPath");
    names.insert(SelectedRole, "selected");
    names.insert(ActiveRole, "active");
    return names;
}

QStringList TFichierListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData *TFichierListModel::mimeData(const QModelIndexList &indexes) const
{
    // Several indexes can share a row; sorting and removing duplicates yields each file once, in
    // list order.
    std::vector<int> rows;
    for (const QModelIndex &index : indexes)
        if (index.isValid() && index.row() < count())
            rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<QUrl> urls;
    for (int row : rows)
        urls.append(QUrl::fromLocalFile(m_items[size_t(row)].record->fullPath()));
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

bool TFichierListModel::canDropMimeData(const QMimeData *data, Qt::DropAction action, int, int, const QModelIndex &) const
{
    // Only copy and link drops are accepted, and only when CanPaste accepts the data.
    return m_acceptFiles && (action == Qt::CopyAction || action == Qt::LinkAction) && CanPaste(data);
}

bool TFichierListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent)
{
    // The drop row and column are ignored: the files are opened through the opener and placed by
    // sort order.
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    OpenDropped(LocalPaths(data));
    return true;
}

Qt::DropActions TFichierListModel::supportedDropActions() const
{
    // Never a move: the source would delete the user's files.
    return Qt::CopyAction | Qt::LinkAction;
}

Qt::DropActions TFichierListModel::supportedDragActions() const
{
    return Qt::CopyAction;
}

// --- settings ---

void TFichierListModel::setRecordFactory(TRecordFactory factory)
{
    // The factory goes to the opener, which builds the records it reports.
    m_opener->setFactory(std::move(factory));
}

void TFichierListModel::setBeforeLister(std::function<bool(const TAbstractListFichier *)> beforeLister)
{
    // A hook that AddRecord consults; returning false keeps the record out of the list although it
    // stays cached.
    m_beforeLister = std::move(beforeLister);
}

void TFichierListModel::setOpenExtensions(const QStringList &extensions)
{
    m_filter = TExtensionFilter(extensions);
}

void TFichierListModel::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    // Every row is repainted because flags depend on m_enabled.
    m_enabled = enabled;
    if (!m_items.empty())
        emit dataChanged(index(0), index(count() - 1));
    emit enabledChanged(enabled);
}

// --- state ---

TAbstractListFichier *TFichierListModel::record(int index) const
{
    // Out of range gives null rather than failing.
    return index >= 0 && index < count() ? m_items[size_t(index)].record : nullptr;
}

bool TFichierListModel::isSelected(int index) const
{
    return index >= 0 && index < count() && m_items[size_t(index)].selected;
}

int TFichierListModel::activeIndex() const
{
    // -1 when there is no active record or it is not listed.
    return m_active ? IndexOf(m_active) : -1;
}

QStringList TFichierListModel::GetPaths() const
{
    QStringList paths;
    paths.reserve(count());
    for (const TItem &item : m_items)
        paths.append(item.record->fullPath());
    return paths;
}

int TFichierListModel::lowerBound(const QString &key, const QString &fullPath) const
{
    // Binary search in the same order as ItemBefore; it returns the first row not before (key,
    // path). m_items must already be sorted. The 0 is only a placeholder value for
    // std::lower_bound.
    const auto it = std::lower_bound(m_items.begin(), m_items.end(), 0, [&](const TItem &item, int) {
        return ItemBefore(item.key, item.record->fullPath(), key, fullPath);
    });
    return int(it - m_items.begin());
}

int TFichierListModel::FindByPath(const QString &fullPath) const
{
    // The stored key is needed to search; an unlisted path has none and gives -1 at once.
    const auto key = m_keys.constFind(fullPath);
    if (key == m_keys.cend())
        return -1;
    const int i = lowerBound(*key, fullPath);
    return i < count() && m_items[size_t(i)].record->fullPath() == fullPath ? i : -1;
}

int TFichierListModel::IndexOf(const TAbstractListFichier *record) const
{
    if (!record)
        return -1;
    const int i = FindByPath(record->fullPath());
    // A path listed under another record object, for instance after a replacement, gives -1.
    return i >= 0 && m_items[size_t(i)].record == record ? i : -1;
}

// --- items ---

int TFichierListModel::insertItem(TAbstractListFichier *record, bool selected)
{
    // The key is computed once and stored with the item, so the order stays fixed until
    // SetSortIndex or a re-insertion.
    const QString key = record->GetSortKey(m_sortIndex);
    const int at = lowerBound(key, record->fullPath());
    beginInsertRows(QModelIndex(), at, at);
    m_items.insert(m_items.begin() + at, TItem{record, key, selected});
    m_keys.insert(record->fullPath(), key);
    if (selected)
        ++m_selectedCount;
    endInsertRows();
    return at;
}

void TFichierListModel::removeItem(int index)
{
    // The index must be valid. The active pointer is left alone, so callers that remove the active
    // row must reset it themselves.
    beginRemoveRows(QModelIndex(), index, index);
    const TItem &item = m_items[size_t(index)];
    if (item.selected)
        --m_selectedCount;
    m_keys.remove(item.record->fullPath());
    m_items.erase(m_items.begin() + index);
    endRemoveRows();
}

void TFichierListModel::changeSelected(int index, bool selected)
{
    // No signal when nothing changes; the counts are refreshed by the callers.
    TItem &item = m_items[size_t(index)];
    if (item.selected == selected)
        return;
    item.selected = selected;
    m_selectedCount += selected ? 1 : -1;
    emit dataChanged(this->index(index), this->index(index), {SelectedRole});
}

void TFichierListModel::setActiveRecord(TAbstractListFichier *record)
{
    if (record == m_active)
        return;
    // The old active row is repainted, but it is not deselected here.
    const int before = activeIndex();
    m_active = record;
    if (before >= 0)
        emit dataChanged(index(before), index(before), {ActiveRole});
    // A record that is not listed becomes active without any row changing.
    if (const int now = activeIndex(); now >= 0) {
        changeSelected(now, true);
        emit dataChanged(index(now), index(now), {ActiveRole});
    }
}

int TFichierListModel::AddRecord(TAbstractListFichier *record, bool select)
{
    // Only records the cache owns and the hook accepts are listed; -1 otherwise.
    if (!m_cache.owns(record) || (m_beforeLister && !m_beforeLister(record)))
        return -1;
    const bool wasEmpty = m_items.empty();
    int at = IndexOf(record);
    if (at >= 0) {
        const TItem &item = m_items[size_t(at)];
        // Adding an already listed record never clears its selection.
        const bool selected = select || item.selected;
        // A changed sort key means the record's data changed; removing and re-inserting puts it
        // back in order.
        if (item.key != record->GetSortKey(m_sortIndex)) {
            removeItem(at);
            at = insertItem(record, selected);
        } else {
            changeSelected(at, selected);
        }
    } else {
        at = insertItem(record, select || record == m_active);
    }
    // The first item added to an empty list becomes active when nothing is, and is thereby
    // selected.
    if (wasEmpty && !m_active)
        setActiveRecord(m_items.front().record);
    refresh();
    // The index is looked up again because a re-insertion can move the record.
    return IndexOf(record);
}

TAbstractListFichier *TFichierListModel::OpenPath(const QString &fullPath)
{
    // Only records already in the cache are listed; nothing is opened from disk. The record is
    // returned even when the hook refused to list it.
    TAbstractListFichier *record = m_cache.find(fullPath);
    if (record && IndexOf(record) < 0)
        AddRecord(record, false);
    return record;
}

void TFichierListModel::setSelected(int index, bool selected)
{
    if (index < 0 || index >= count())
        return;
    // The active item stays selected.
    changeSelected(index, selected || m_items[size_t(index)].record == m_active);
    RefreshCounts();
}

void TFichierListModel::selectRecord(const TAbstractListFichier *record)
{
    // An unlisted record gives -1, which setSelected ignores.
    setSelected(IndexOf(record), true);
}

void TFichierListModel::SetActive(int index)
{
    // -1 clears the active record; any pending activation is cancelled either way.
    if (index < -1 || index >= count())
        return;
    m_pendingActive.clear();
    setActiveRecord(index < 0 ? nullptr : m_items[size_t(index)].record);
    refresh();
}

void TFichierListModel::activatePending(TAbstractListFichier *record)
{
    m_pendingActive.clear();
    TAbstractListFichier *before = m_active;
    setActiveRecord(record);
    // Unlike SetActive, the previous active row is deselected, so the selection follows the
    // activation.
    if (before && before != record)
        changeSelected(IndexOf(before), false);
    refresh();
}

void TFichierListModel::SetActivePath(const QString &fullPath)
{
    TAbstractListFichier *record = OpenPath(fullPath);
    // A listed record is activated now. An uncached path seen during an opening is kept and
    // activated when openFileFound reaches it. A cached record the hook refused is ignored.
    if (record && IndexOf(record) >= 0)
        activatePending(record);
    else if (!record && isOpening())
        m_pendingActive = fullPath;
}

void TFichierListModel::SelectAll(bool select)
{
    if (m_items.empty()) {
        refresh();
        return;
    }
    m_selectedCount = 0;
    for (TItem &item : m_items) {
        // Deselecting all still keeps the active row selected; the count is rebuilt from scratch.
        item.selected = select || item.record == m_active;
        m_selectedCount += item.selected ? 1 : 0;
    }
    emit dataChanged(index(0), index(count() - 1), {SelectedRole});
    refresh();
}

void TFichierListModel::RemoveSelected()
{
    int lowest = -1;
    // The walk runs from the end, so rows not yet visited keep their indexes; each run of selected
    // rows is removed with one beginRemoveRows. Example: with rows 2, 3, 4 and 7 selected, 7 goes
    // first, then 2 to 4.
    for (int i = count() - 1; i >= 0;) {
        if (!m_items[size_t(i)].selected) {
            --i;
            continue;
        }
        const int last = i;
        while (i >= 0 && m_items[size_t(i)].selected)
            --i;
        const int first = i + 1;
        beginRemoveRows(QModelIndex(), first, last);
        for (int k = first; k <= last; ++k)
            m_keys.remove(m_items[size_t(k)].record->fullPath());
        m_selectedCount -= last - first + 1;
        m_items.erase(m_items.begin() + first, m_items.begin() + last + 1);
        endRemoveRows();
        lowest = first;
    }
    // Because it is always selected, the active record is normally among the removed ones; the
    // pointer is cleared so setActiveRecord does not repaint a gone row.
    if (m_active && IndexOf(m_active) < 0)
        m_active = nullptr;
    TAbstractListFichier *next = nullptr;
    // lowest is -1 when nothing was removed. The row just above the lowest removed run becomes
    // active; in the example, row 1.
    if (lowest <= 0)
        next = m_items.empty() ? nullptr : m_items.front().record;
    else
        next = m_items[size_t(lowest - 1)].record;
    setActiveRecord(next);
    refresh();
}

void TFichierListModel::RemoveRecord(const TAbstractListFichier *record)
{
    const int at = IndexOf(record);
    if (at < 0)
        return;
    // The pointer is cleared before setActiveRecord so that it does not look up the removed
    // record.
    const bool wasActive = record == m_active;
    removeItem(at);
    if (wasActive) {
        m_active = nullptr;
        // The row above takes over; removing row 0 gives max(0, -1) = 0, the item that moved up
        // into row 0.
        setActiveRecord(m_items.empty() ? nullptr : m_items[size_t(std::max(0, at - 1))].record);
    }
    refresh();
}

void TFichierListModel::Clear()
{
    beginResetModel();
    m_items.clear();
    m_keys.clear();
    m_selectedCount = 0;
    m_active = nullptr;
    endResetModel();
    m_pendingActive.clear();
    refresh();
}

void TFichierListModel::ViderListe()
{
    // Stopping first keeps a file that is still being found from refilling the emptied list.
    StopOpening();
    Clear();
}

void TFichierListModel::SetSortIndex(const TSortIndex &index)
{
    // The index is stored even for an empty list, so later insertions use it.
    m_sortIndex = index;
    if (m_items.empty())
        return;
    beginResetModel();
    for (TItem &item : m_items)
        item.key = item.record->GetSortKey(m_sortIndex);
    std::sort(m_items.begin(), m_items.end(), [](const TItem &a, const TItem &b) {
        return ItemBefore(a.key, a.record->fullPath(), b.key, b.record->fullPath());
    });
    // QHash::insert overwrites, so each listed path gets its new key.
    for (const TItem &item : m_items)
        m_keys.insert(item.record->fullPath(), item.key);
    endResetModel();
    refresh();
}

void TFichierListModel::SetSortIndexId(const QString &storedId)
{
    SetSortIndex(sortindex::FromStoredId(storedId));
}

QString TFichierListModel::sortIndexId() const
{
    return sortindex::StoredId(m_sortIndex);
}

void TFichierListModel::RefreshCounts()
{
    const int selected = m_selectedCount;
    const int total = count();
    if (selected != m_hintSelected || total != m_hintTotal) {
        m_hintSelected = selected;
        m_hintTotal = total;
        m_hint = CountsHint(selected, total);
    }
    emit OnCountsChange(selected, total);
}

void TFichierListModel::RefreshActive()
{
    // Reports only a change since the last report, unless forget forced the next one.
    if (m_active == m_reported && !m_reportDue)
        return;
    m_reported = m_active;
    m_reportDue = false;
    emit OnActiveChange(m_active);
}

void TFichierListModel::refresh()
{
    RefreshCounts();
    RefreshActive();
}

// --- records handed over by the command engine ---

void TFichierListModel::forget(const TAbstractListFichier *record)
{
    // Called before a record leaves the cache, so neither pointer dangles. m_reportDue forces the
    // next refresh to report even if the pointers then compare equal.
    if (m_active == record)
        m_active = nullptr;
    if (m_reported == record) {
        m_reported = nullptr;
        m_reportDue = true;
    }
}

TAbstractListFichier *TFichierListModel::AddFichier(std::unique_ptr<TAbstractListFichier> record, bool select)
{
    // The model takes the record. If the path is already cached, the old record is replaced, its
    // place in the list is kept, and it is listed or selected as asked.
    if (!record)
        return nullptr;
    const QString path = record->fullPath();
    if (TAbstractListFichier *old = m_cache.find(path)) {
        const bool wasListed = IndexOf(old) >= 0;
        ReplaceFichier(old, std::move(record));
        TAbstractListFichier *fresh = m_cache.find(path);
        if (!wasListed)
            AddRecord(fresh, select);
        else if (select)
            selectRecord(fresh);
        // Null when the hook refused to list the record, although it stays cached.
        return IndexOf(fresh) >= 0 ? fresh : nullptr;
    }
    TAbstractListFichier *fresh = record.get();
    m_cache.insert(std::move(record), FileStampOf(path));
    return AddRecord(fresh, select) >= 0 ? fresh : nullptr;
}

void TFichierListModel::RemoveFichier(const TAbstractListFichier *record)
{
    // The order matters: out of the list, pointers cleared, and only then out of the cache.
    if (!m_cache.owns(record))
        return;
    RemoveRecord(record);
    forget(record);
    m_cache.drop(record);
}

void TFichierListModel::ReplaceFichier(const TAbstractListFichier *old, std::unique_ptr<TAbstractListFichier> record)
{
    if (!record)
        return;
    // An old record the cache does not own is treated as a plain addition.
    if (!m_cache.owns(old)) {
        AddFichier(std::move(record), false);
        return;
    }
    const QString path = record->fullPath();
    bool listed = false, selected = false, active = false;
    // The old record, and a record cached under the new path (a file renamed
    // over a listed one), leave the items.
    const auto leave = [&](const TAbstractListFichier *gone) {
        if (const int at = IndexOf(gone); at >= 0) {
            listed = true;
            selected = selected || m_items[size_t(at)].selected;
            removeItem(at);
        }
        active = active || gone == m_active;
        forget(gone);
    };
    // Both leaving records pass their listed, selected and active states to the fresh record.
    leave(old);
    if (const TAbstractListFichier *other = m_cache.find(path); other && other != old)
        leave(other);
    // The old record is dropped here only when its path differs from the new record's.
    if (old->fullPath() != path)
        m_cache.drop(old);
    const TFileStamp stamp = FileStampOf(path);
    m_cache.replace(std::move(record), stamp);
    TAbstractListFichier *fresh = m_cache.find(path);
    // The fresh record is listed only if a leaving record was, and it is selected when either was
    // selected or active.
    if (listed)
        insertItem(fresh, selected || active);
    if (active)
        setActiveRecord(fresh);
    refresh();
}

// --- opening ---

void TFichierListModel::startOpening(TOpenMode mode, const QStringList &paths)
{
    // NUL paths are collected and reported after the opener starts, empty paths are skipped, and
    // relative paths become absolute against the current directory.
    TOpenRequest request;
    request.mode = mode;
    request.filter = m_filter;
    QStringList invalid;
    for (const QString &path : paths) {
        if (path.contains(QChar(0)))
            invalid << path; // no file name holds a NUL (a damaged list or drop)
        else if (!path.isEmpty())
            request.paths.append(QFileInfo(path).absoluteFilePath());
    }
    m_opener->Start(std::move(request));
    for (const QString &path : invalid)
        emit OnOpenFileError(path, QStringLiteral("not a valid path"));
}

void TFichierListModel::OpenPaths(const QStringList &paths)
{
    startOpening(TOpenMode::omPaths, paths);
}

void TFichierListModel::OpenFolder(const QString &folder)
{
    startOpening(TOpenMode::omFolder, {folder});
}

void TFichierListModel::OpenPlayList(const QString &playList)
{
    startOpening(TOpenMode::omPlayList, {playList});
}

void TFichierListModel::OpenPreferredFolder()
{
    OpenFolder(m_preferredFolder);
}

bool TFichierListModel::OpenPreferredPlayList()
{
    // false when no preferred play list is set or it is not a regular file.
    if (m_preferredPlayList.isEmpty() || !QFileInfo(m_preferredPlayList).isFile())
        return false;
    OpenPlayList(m_preferredPlayList);
    return true;
}

void TFichierListModel::OpenAllDisks()
{
    startOpening(TOpenMode::omAllDisks, diskRoots());
}

void TFichierListModel::PasteFiles(const QStringList &paths)
{
    startOpening(TOpenMode::omPaste, paths);
}

bool TFichierListModel::PasteFiles()
{
    // The clipboard needs a QGuiApplication; false there, and when the clipboard holds no local
    // file.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;
    const QStringList paths = LocalPaths(QGuiApplication::clipboard()->mimeData());
    if (paths.isEmpty())
        return false;
    PasteFiles(paths);
    return true;
}

void TFichierListModel::OpenDropped(const QStringList &paths)
{
    startOpening(TOpenMode::omDrop, paths);
}

void TFichierListModel::StopOpening()
{
    m_opener->Stop();
}

QStringList TFichierListModel::LocalPaths(const QMimeData *data)
{
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    // Only local-file URLs give paths; remote ones are skipped.
    for (const QUrl &url : data->urls()) {
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (!path.isEmpty())
            paths.append(path);
    }
    return paths;
}

bool TFichierListModel::openHolds(const QString &fullPath, const TFileStamp &stamp) const
{
    // Answers the opener from the cache: true when it holds a record for that path with that
    // stamp.
    return m_cache.holds(fullPath, stamp);
}

void TFichierListModel::openStarted()
{
    emit OnOpenStart();
}

void TFichierListModel::openFolderFound(const QString &folder)
{
    emit OnOpenFolderFound(folder);
}

void TFichierListModel::openFileFound(const QString &fullPath, const TFileStamp &stamp,
                                      std::unique_ptr<TAbstractListFichier> record)
{
    // A record comes with the call only when the opener built one. A record whose stamp the cache
    // already holds is not inserted again.
    if (record && !m_cache.holds(fullPath, stamp)) {
        // A new record, or one for a file that changed since it was cached:
        // the older record is retired and the new one takes its item.
        TAbstractListFichier *fresh = record.get();
        // insert returns the record it displaced, if any. The fresh record takes the old one's row
        // and selection, and the active state moves to it.
        if (TAbstractListFichier *old = m_cache.insert(std::move(record), stamp)) {
            if (const int at = IndexOf(old); at >= 0) {
                const bool selected = m_items[size_t(at)].selected;
                removeItem(at);
                insertItem(fresh, selected);
            }
            if (m_active == old)
                setActiveRecord(fresh);
        }
    }
    TAbstractListFichier *listed = m_cache.find(fullPath);
    if (!listed)
        return; // dropped by a command meanwhile
    // Newly opened files are selected as m_selectionnerOuverts says; a record the hook refuses is
    // neither activated nor reported.
    if (AddRecord(listed, m_selectionnerOuverts) < 0)
        return;
    if (fullPath == m_pendingActive)
        activatePending(listed);
    emit OnOpenFileFound(listed->folder(), listed);
}

void TFichierListModel::openFileFailed(const QString &fullPath, const QString &reason)
{
    emit OnOpenFileError(fullPath, reason);
}

void TFichierListModel::openEnded(int count)
{
    // A pending path that was never found is dropped, so it cannot activate later.
    m_pendingActive.clear();
    emit OnOpenEnd(count);
}

// --- play lists ---

bool TFichierListModel::SavePlayList(const QString &fileName, const QString &titre, const QString &slogan,
                                     QString *errorString)
{
    // The paths are saved in list order under the current sort index, and the file name passes
    // through PlayListSaveName.
    TPlayListHeader header{titre, slogan, m_sortIndex, QDateTime::currentDateTime()};
    return WritePlayList(PlayListSaveName(fileName), GetPaths(), header, errorString);
}

bool TFichierListModel::SavePreferredPlayList(const QString &titre, const QString &slogan, QString *errorString)
{
    // Writing without a preferred play list fails, with the reason given only when errorString is
    // set.
    if (m_preferredPlayList.isEmpty()) {
        if (errorString)
            *errorString = QStringLiteral("No preferred play list is set");
        return false;
    }
    TPlayListHeader header{titre, slogan, m_sortIndex, QDateTime::currentDateTime()};
    return WritePlayList(m_preferredPlayList, GetPaths(), header, errorString);
}
