/*
 * Searches the file system with POSIX stat, opendir and fstatat, and reports to a sink.
 * SearchRequest picks a search by mode: SearchPath, SearchPlayList, or one TWalker walk per disk
 * root. SearchFrom makes a path absolute against a base. It takes an existing path through
 * takePath, or splits a missing one into a folder and a wildcard mask for walk. walk keeps an
 * explicit stack of folders and a set of (device, inode) pairs it has already entered. Regular
 * files pass through takeFile and other entries through takeOther. For play lists, TOnceSink wraps
 * the sink to pass each file once and count matches per entry.
 */
#include "framework/fichiersearch.h"

#include "framework/playlist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <unordered_set>
#include <vector>

namespace {

TFileStamp StampOf(const struct stat &st)
{
    // Size plus modification time in nanoseconds: tv_sec 2 and tv_nsec 5 give 2000000005.
    return {std::int64_t(st.st_size), std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

QString WithSlash(const QString &folder)
{
    // "/a" becomes "/a/", and "/" stays "/".
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

bool HasWildcard(const QString &name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

// The kernel's own file systems, and automounters (entering one mounts a share).
bool IsPseudoFileSystem(const QByteArray &type)
{
    static const char *const kPseudo[] = {
        "proc", "sysfs", "devtmpfs", "devpts", "cgroup", "cgroup2", "securityfs", "debugfs", "tracefs",
        "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "autofs", "binfmt_misc", "efivarfs",
        "rpc_pipefs", "nsfs", "selinuxfs", "ramfs"};
    // Exact, case-sensitive comparison against the type name.
    return std::any_of(std::begin(kPseudo), std::end(kPseudo), [&](const char *p) { return type == p; });
}

// Names a folder by device and inode, so a folder reached by two paths, as through a bind mount,
// is entered once.
struct TDirId
{
    dev_t dev;
    ino_t ino;
    bool operator==(const TDirId &) const = default;
};

struct TDirIdHash
{
    size_t operator()(const TDirId &id) const
    {
        // The device is multiplied by a large odd constant before the xor, so the same inode on
        // two devices rarely hashes alike.
        return std::hash<std::uint64_t>()((std::uint64_t(id.dev) * 0x9E3779B97F4A7C15ull) ^ std::uint64_t(id.ino));
    }
};

class TWalker
{
public:
    TWalker(const TExtensionFilter &filter, TFileSearchSink &sink) : m_filter(filter), m_sink(sink) {}

    // A path named by the request: a file (or a link to one) is taken, a
    // folder (or a link to one) is searched when recursive.
    void takePath(const QString &path, bool recursive)
    {
        struct stat st, own;
        const QByteArray encoded = QFile::encodeName(path);
        // stat follows a link to decide the type, and lstat tells whether the path itself is a
        // link. A dangling link fails stat and gives nothing.
        if (stat(encoded.constData(), &st) != 0 || lstat(encoded.constData(), &own) != 0)
            return;
        if (S_ISDIR(st.st_mode)) {
            if (recursive)
                walk(path, QString(), true, false);
        } else if (S_ISREG(st.st_mode)) {
            takeFile(path, st, S_ISLNK(own.st_mode));
        } else {
            takeOther(path, st);
        }
    }

    // Searches a folder for the files matching mask (empty: every file), and
    // its sub-folders when recursive; with stayOnDevice no other file system
    // is entered.
    void walk(const QString &folder, const QString &mask, bool recursive, bool stayOnDevice)
    {
        struct stat st;
        const QString root = WithSlash(folder);
        // The root must be a folder once links are followed.
        if (stat(QFile::encodeName(root).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return;
        std::unordered_set<TDirId, TDirIdHash> visited{{st.st_dev, st.st_ino}};
        std::vector<TFolder> pending{{root, st.st_dev}};
        std::vector<TFolder> subFolders;
        // Depth-first from the back of the stack. Sub-folders are pushed in reverse, so for A then
        // B listed, A is searched next.
        while (!pending.empty() && !m_sink.stopped()) {
            const TFolder current = std::move(pending.back());
            pending.pop_back();
            if (recursive)
                m_sink.folderFound(current.path);
            subFolders.clear();
            // Without recursion no sub-folders are collected, so the loop runs once.
            list(current, mask, recursive ? &subFolders : nullptr);
            for (auto it = subFolders.rbegin(); it != subFolders.rend(); ++it) {
                if (!visited.insert({it->dev, it->ino}).second)
                    continue;
                // The visited mark is set first, so a folder skipped here stays skipped. The file
                // system type is only asked when the device changes.
                if (it->dev != current.dev && (stayOnDevice || IsPseudoFileSystem(QStorageInfo(it->path).fileSystemType())))
                    continue;
                pending.push_back({std::move(it->path), it->dev});
            }
        }
    }

private:
    struct TFolder
    {
        QString path; // with its trailing "/"
        dev_t dev;
        // Left at 0 on the stack, because visited already holds the pair.
        ino_t ino = 0;
    };

    // The entries of one folder: files are reported, sub-folders collected
    // (symbolic links to folders are not).
    void list(const TFolder &folder, const QString &mask, std::vector<TFolder> *subFolders)
    {
        DIR *dir = opendir(QFile::encodeName(folder.path).constData());
        if (!dir)
            return; // cannot be read, or vanished
        // Entries are examined relative to this folder's descriptor, by their raw bytes.
        const int fd = dirfd(dir);
        while (!m_sink.stopped()) {
            const dirent *entry = readdir(dir);
            if (!entry)
                break;
            const char *raw = entry->d_name;
            if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
                continue;
            unsigned char type = entry->d_type;
            struct stat st;
            bool known = false;
            // Some file systems leave d_type unknown. The entry is examined without following
            // links and mapped; types other than folder, file or link stay unknown and go the file
            // way below.
            if (type == DT_UNKNOWN) {
                if (fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
                    continue;
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
                known = true;
            }
            if (type == DT_DIR) {
                // A folder's device and inode are needed, and st is read unless it already was. A
                // link to a folder has DT_LNK, so it is never collected; the stat below follows it
                // and then skips it as a folder.
                if (!subFolders || (!known && fstatat(fd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0) || !S_ISDIR(st.st_mode))
                    continue;
                subFolders->push_back({folder.path + QFile::decodeName(raw) + QLatin1Char('/'), st.st_dev, st.st_ino});
                continue;
            }
            const QString name = QFile::decodeName(raw);
            // The mask applies to the entry's own name, before any link is followed.
            if (!MatchesMask(name, mask))
                continue;
            // The entry is looked at again through the link, if it is one.
            // Devices, pipes and sockets are never files to open: they are
            // named, as opening one could wait forever.
            if (fstatat(fd, raw, &st, 0) != 0 || S_ISDIR(st.st_mode))
                continue;
            // The link flag comes from the entry's own type, not from st, which was read through
            // the link.
            if (S_ISREG(st.st_mode))
                takeFile(folder.path + name, st, type == DT_LNK);
            else
                takeOther(folder.path + name, st);
        }
        // Also reached when stopped() ends the loop, so the folder is always closed.
        closedir(dir);
    }

    // An entry that is no regular file, named when the filter takes it.
    void takeOther(const QString &path, const struct stat &st)
    {
        // Filtered on the last path component.
        if (m_filter.accepts(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1)))
            m_sink.otherFileFound(path, NotRegularFileReason(st.st_mode));
    }

    // A regular file found at path (st: what stat says through the link, if
    // path is one); a link is taken as the file it names.
    void takeFile(const QString &path, const struct stat &st, bool isLink)
    {
        QString file = path;
        if (isLink) {
            // realpath resolves every link and "..". A target that vanished gives nothing, and two
            // links to one file report the same path. The buffer is malloc'd, hence the free.
            char *target = realpath(QFile::encodeName(path).constData(), nullptr);
            if (!target)
                return;
            file = QFile::decodeName(target);
            std::free(target);
        }
        // Filtered on the target's name: a link "x.lnk" naming "y.avi" passes an ".avi" filter,
        // and the stamp is the target's.
        if (m_filter.accepts(file.mid(file.lastIndexOf(QLatin1Char('/')) + 1)))
            m_sink.fileFound(file, StampOf(st));
    }

    const TExtensionFilter &m_filter;
    TFileSearchSink &m_sink;
};

QString AbsoluteClean(const QString &path, const QString &base = QString())
{
    // A relative path joins base, or the current folder when base is empty: base "/m/lists" with
    // "../a.avi" gives "/m/a.avi".
    const QString absolute = QDir::isAbsolutePath(path) ? path : (base.isEmpty() ? QDir::currentPath() : base) + QLatin1Char('/') + path;
    return QDir::cleanPath(absolute);
}

void SearchFrom(const QString &path, const QString &base, bool recursive, const TExtensionFilter &filter, TFileSearchSink &sink)
{
    // No file name holds a NUL: such a path (a damaged play list) names nothing.
    if (path.isEmpty() || path.contains(QChar(0)))
        return;
    const QString clean = AbsoluteClean(path, base);
    TWalker walker(filter, sink);
    // A dangling link is taken as a path, so a name with "*" is not read as a pattern; takePath
    // then gives nothing.
    if (QFileInfo::exists(clean) || QFileInfo(clean).isSymLink()) {
        walker.takePath(clean, recursive);
        return;
    }
    const qsizetype slash = clean.lastIndexOf(QLatin1Char('/'));
    const QString mask = clean.mid(slash + 1);
    if (HasWildcard(mask) && !HasWildcard(clean.left(slash)))
        walker.walk(slash > 0 ? clean.left(slash) : QStringLiteral("/"), mask, recursive, false);
}

} // namespace

QString NotRegularFileReason(unsigned mode)
{
    if (S_ISFIFO(mode))
        return QStringLiteral("Not a regular file (a FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("Not a regular file (a device)");
    if (S_ISSOCK(mode))
        return QStringLiteral("Not a regular file (a socket)");
    return QStringLiteral("Not a regular file");
}

TFileStamp FileStampOf(const QString &path)
{
    struct stat st;
    // A failed stat or a non-regular file gives the default stamp, whose size of -1 is not valid.
    if (stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return StampOf(st);
}

TExtensionFilter::TExtensionFilter(const QStringList &extensions)
{
    for (const QString &e : extensions) {
        // " AVI " becomes ".avi"; empty entries and duplicates are dropped, so the list never
        // holds an empty extension.
        const QString trimmed = e.trimmed().toLower();
        if (trimmed.isEmpty())
            continue;
        const QString dotted = trimmed.startsWith(QLatin1Char('.')) ? trimmed : QLatin1Char('.') + trimmed;
        if (!m_extensions.contains(dotted))
            m_extensions.append(dotted);
    }
}

QString TExtensionFilter::ExtensionOf(const QString &fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // "a.tar.GZ" gives ".gz", "README" gives "", and ".bashrc" gives ".bashrc".
    return dot >= 0 ? fileName.mid(dot).toLower() : QString();
}

bool TExtensionFilter::accepts(const QString &fileName) const
{
    // A name without a dot passes only an empty filter.
    return m_extensions.isEmpty() || m_extensions.contains(ExtensionOf(fileName));
}

bool MatchesMask(const QString &name, const QString &mask)
{
    if (mask.isEmpty() || mask == QLatin1String("*") || mask == QLatin1String("*.*"))
        return true;
    // Greedy match with one backtrack point: the last "*" seen.
    qsizetype n = 0, m = 0, starMask = -1, starName = 0;
    // "ab.c" against "*.c": the star first matches nothing, then the failure on 'a' and on 'b'
    // each retry with one more character, until ".c" matches and both are used up.
    while (n < name.size()) {
        if (m < mask.size() && (mask[m] == QLatin1Char('?') || mask[m] == name[n])) {
            ++n;
            ++m;
        } else if (m < mask.size() && mask[m] == QLatin1Char('*')) {
            starMask = m++;
            starName = n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing stars match the empty rest, so "ab" matches "ab**".
    while (m < mask.size() && mask[m] == QLatin1Char('*'))
        ++m;
    return m == mask.size();
}

void SearchPath(const QString &path, bool recursive, const TExtensionFilter &filter, TFileSearchSink &sink)
{
    SearchFrom(path, QString(), recursive, filter, sink);
}

namespace {

// Passes on each file once, and counts what it passed on for the current entry.
class TOnceSink final : public TFileSearchSink
{
public:
    explicit TOnceSink(TFileSearchSink &sink) : m_sink(sink) {}
    bool stopped() const override { return m_sink.stopped(); }
    void folderFound(const QString &folder) override { m_sink.folderFound(folder); }
    void fileFound(const QString &path, const TFileStamp &stamp) override
    {
        // Counted before the duplicate check, so an entry naming only files taken earlier is not
        // reported missing.
        ++m_matched;
        if (!m_seen.insert(path).second)
            return;
        m_sink.fileFound(path, stamp);
    }
    // The files the current entry named, taken or seen before.
    int matched() const { return m_matched; }
    void nextEntry() { m_matched = 0; }

private:
    TFileSearchSink &m_sink;
    std::unordered_set<QString> m_seen;
    int m_matched = 0;
};

} // namespace

void SearchPlayList(const QString &playList, const TExtensionFilter &filter, TFileSearchSink &sink)
{
    const TPlayListRead read = ReadPlayList(playList);
    // A list read in part still yields its entries.
    if (!read.ok && read.entries.isEmpty()) {
        sink.entryMissing(playList, read.errorString.isEmpty() ? QStringLiteral("the play list cannot be read") : read.errorString);
        return;
    }
    // Relative entries resolve against the list's own folder.
    const QString base = QFileInfo(AbsoluteClean(playList)).path();
    TOnceSink once(sink);
    for (const QString &entry : read.entries) {
        if (sink.stopped())
            return;
        once.nextEntry();
        SearchFrom(entry, base, false, filter, once);
        if (once.matched() > 0 || sink.stopped())
            continue;
        // Found nothing: said unless the entry names a file the filter leaves out.
        const QString clean = entry.contains(QChar(0)) ? QString() : AbsoluteClean(entry, base);
        // An entry holding a NUL gives an empty path here.
        if (clean.isEmpty())
            sink.entryMissing(entry, QStringLiteral("not a valid path"));
        else if (HasWildcard(clean.mid(clean.lastIndexOf(QLatin1Char('/')) + 1)))
            sink.entryMissing(entry, QStringLiteral("no file matches"));
        else if (!QFileInfo::exists(clean))
            sink.entryMissing(entry, QStringLiteral("no such file"));
    }
}

bool OnAbsentVolume(const QString &path)
{
    if (path.contains(QChar(0)) || !QDir::isAbsolutePath(path))
        return false;
    const QFileInfo file(path);
    // A dangling link or a missing file in a folder that exists is taken as absent, not as an
    // absent volume.
    return !file.exists() && !file.isSymLink() && !QFileInfo::exists(file.absolutePath());
}

bool IsLocalDiskVolume(const QString &device, const QString &fileSystemType)
{
    static const char *const kDisk[] = {"ext2", "ext3", "ext4", "btrfs", "xfs", "jfs", "reiserfs", "f2fs",
                                        "bcachefs", "nilfs2", "vfat", "msdos", "exfat", "ntfs", "ntfs3",
                                        "fuseblk", "hfsplus", "apfs", "zfs"};
    const QString type = fileSystemType.toLower();
    if (!std::any_of(std::begin(kDisk), std::end(kDisk), [&](const char *d) { return type == QLatin1String(d); }))
        return false;
    // A ZFS dataset is named after its pool; every other disk is a block device.
    return type == QLatin1String("zfs") || device.startsWith(QLatin1String("/dev/"));
}

QStringList LocalDiskRoots()
{
    // Keyed by device, so a device mounted several times yields one root.
    std::map<QByteArray, QString> byDevice;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady()
            || !IsLocalDiskVolume(QString::fromLocal8Bit(volume.device()), QString::fromLatin1(volume.fileSystemType())))
            continue;
        const QString root = volume.rootPath();
        auto [it, added] = byDevice.emplace(volume.device(), root);
        // Of "/" and "/mnt/x" on one device, "/" is kept; on equal lengths the first one seen
        // stays.
        if (!added && root.size() < it->second.size())
            it->second = root;
    }
    QStringList roots;
    for (const auto &[device, root] : byDevice)
        roots.append(root);
    roots.sort();
    return roots;
}

void SearchRequest(const TOpenRequest &request, TFileSearchSink &sink)
{
    const TExtensionFilter &filter = request.filter;
    switch (request.mode) {
    case TOpenMode::omPaths:
        for (const QString &path : request.paths) {
            if (sink.stopped())
                return;
            SearchPath(path, false, filter, sink);
        }
        break;
    case TOpenMode::omFolder:
        // An empty first path searches nothing.
        if (!request.paths.isEmpty() && !request.paths.first().isEmpty())
            SearchPath(request.paths.first(), true, filter, sink);
        break;
    case TOpenMode::omPlayList:
        if (!request.paths.isEmpty() && !request.paths.first().isEmpty())
            SearchPlayList(request.paths.first(), filter, sink);
        break;
    case TOpenMode::omAllDisks:
        for (const QString &root : request.paths) {
            if (sink.stopped())
                return;
            // Each walk stays on its root's device, so other disks mounted beneath it are left to
            // their own roots.
            TWalker(filter, sink).walk(root, QString(), true, true);
        }
        break;
    case TOpenMode::omPaste:
    case TOpenMode::omDrop:
        for (const QString &path : request.paths) {
            if (sink.stopped())
                return;
            if (path.size() > kMaxDroppedPathLength)
                continue;
            // Case-sensitive: ".TXT" is searched as a path, not read as a play list.
            if (request.mode == TOpenMode::omDrop && path.endsWith(QLatin1String(".txt")))
                SearchPlayList(path, filter, sink);
            else
                SearchPath(path, true, filter, sink);
        }
        break;
    }
}
