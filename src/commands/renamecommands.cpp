/*
 * Handles the names and dates behind the rename commands. Shortening strips underscore-separated
 * tails from the end of the file name, and numbering appends "_N" until a name is free. A name
 * counts as free only when neither it nor any companion name derived from it is taken, so no video
 * takes another's ".scn" or ".srt". RenameWithCompanions checks every target first, moves the
 * video, then its companions, and moves everything back when a companion cannot follow. The
 * parameter parsers turn texts into a four-character codec code or a frame rate.
 */
#include "commands/renamecommands.h"

#include "framework/settingscatalogue.h"
#include "scenes/derivedpath.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>

namespace {

// Index of the first character of the file name in path.
qsizetype FileNameStart(const QString &path)
{
    // Only '/' is searched; with no slash lastIndexOf gives -1, so the whole path is the file name
    // (index 0).
    return path.lastIndexOf(QLatin1Char('/')) + 1;
}

// For example, "clip_PAL " with the underscore at 4 gives "pal".
QString TailOf(const QString &text, qsizetype underscore)
{
    return text.mid(underscore + 1).toLower().trimmed();
}

// Whether the tail has a letter a-z before its last character.
bool HasLetterBeforeLast(const QString &tail)
{
    // The last character is never examined: "3a" gives false, "take2" gives true.
    for (qsizetype i = 0; i + 1 < tail.size(); ++i)
        if (tail[i] >= QLatin1Char('a') && tail[i] <= QLatin1Char('z'))
            return true;
    return false;
}

} // namespace

TRenameSettings DefaultRenameSettings()
{
    using namespace settings;
    return {DefaultString(u"FormatAjouterDatecode"), DefaultBool(u"DatecodeAvant"), DefaultBool(u"TimecodeAvant"),
            DefaultString(u"TemplateRenommer"), DefaultString(u"FormatRenommer")};
}

bool IsRemovableNameTail(const QString &text)
{
    // Matching is exact, so "pal2" is not removable, while any tail wrapped in parentheses, such
    // as "(copy)", is.
    static constexpr std::array<QStringView, 10> words = {u"type2", u"type1", u"in", u"ntsc", u"pal",
                                                          u"16x9",  u"4x3",   u"am", u"pm",   u"dvtype2"};
    const QString tail = text.toLower().trimmed();
    for (QStringView word : words)
        if (tail == word)
            return true;
    return tail.startsWith(QLatin1Char('(')) && tail.endsWith(QLatin1Char(')'));
}

bool ShortenNameEnabled(const QString &fullPath)
{
    // The last four characters are taken to be the extension; a path shorter than four gives an
    // empty base.
    const QString base = fullPath.left(qMax<qsizetype>(0, fullPath.size() - 4));
    const qsizetype underscore = base.lastIndexOf(QLatin1Char('_'));
    // An underscore in a folder, or as the name's first character, offers nothing: "/v/_x.avi" has
    // the underscore at 3, which is also the name start.
    if (underscore <= FileNameStart(base))
        return false;
    const QString tail = TailOf(base, underscore);
    if (IsRemovableNameTail(tail))
        return true;
    // The first letter decides. "12a" is offered because its only letter is last; "take3" and
    // "123" are not.
    for (qsizetype i = 0; i < tail.size(); ++i)
        if (tail[i] >= QLatin1Char('a') && tail[i] <= QLatin1Char('z'))
            return i == tail.size() - 1;
    return false;
}

QString ShortenedBase(const QString &fullPath)
{
    QString base = fullPath.left(qMax<qsizetype>(0, fullPath.size() - 4));
    const qsizetype nameStart = FileNameStart(base);
    // Tails come off one at a time from the end. "/v/clip_pal_16x9.avi" loses "16x9", then "pal",
    // and stops at "/v/clip", which has no underscore left.
    for (;;) {
        const qsizetype underscore = base.lastIndexOf(QLatin1Char('_'));
        // A name is never cut down to nothing, and folders are never cut.
        if (underscore <= nameStart)
            break;
        const QString tail = TailOf(base, underscore);
        // A tail with no letter before its last character is removed, so "12" and "3a" go but
        // "take2" stays.
        if (!IsRemovableNameTail(tail) && HasLetterBeforeLast(tail))
            break;
        base.truncate(underscore);
    }
    return base;
}

QString FreeShortenedPath(const QString &base)
{
    QString candidate = base;
    // For example, if "clip.avi" or one of its companions exists, "clip_1.avi" is tried next.
    for (int n = 1; !IsFreeVideoName(candidate + QStringLiteral(".avi")); ++n)
        candidate = base + QLatin1Char('_') + QString::number(n);
    return candidate + QStringLiteral(".avi");
}

namespace {

// Whether anything (a file, a folder, a dangling link) has that name.
bool NameTaken(const QString &path)
{
    const QFileInfo info(path);
    // exists() follows links, so a dangling link is caught only by isSymLink().
    return info.exists() || info.isSymLink();
}

} // namespace

bool IsFreeVideoName(const QString &path)
{
    if (NameTaken(path))
        return false;
    for (const char *extension : kCompanionExtensions)
        if (NameTaken(DerivedFilePath(path, QLatin1String(extension))))
            return false;
    return true;
}

QString FreeNumberedPath(const QString &path)
{
    if (IsFreeVideoName(path))
        return path;
    const qsizetype nameStart = FileNameStart(path);
    // A dot before the name start belongs to a folder, so numbering goes at the end. "/v/out.avi"
    // becomes "/v/out_1.avi".
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        dot = path.size();
    const QString stem = path.left(dot);
    const QString extension = path.mid(dot);
    for (int n = 1;; ++n) {
        const QString candidate = stem + QLatin1Char('_') + QString::number(n) + extension;
        if (IsFreeVideoName(candidate))
            return candidate;
    }
}

bool IsUsableFileName(const QString &path)
{
    const QString name = path.mid(FileNameStart(path));
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..");
}

namespace {

// Renames from to to, never over an existing name; the system's reason when it did not.
TError RenameNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    // With RENAME_NOREPLACE, an existing target makes the call fail with EEXIST instead of being
    // replaced.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    int error = errno;
    // EINVAL or ENOSYS means the flag is not supported here.
    if (error == EINVAL || error == ENOSYS) {
        // A file system that cannot refuse to replace: the name is looked at first.
        if (NameTaken(to))
            error = EEXIST;
        else if (::rename(source.constData(), target.constData()) == 0)
            return {};
        else
            error = errno;
    }
    return TError(QString::fromLocal8Bit(std::strerror(error)));
}

} // namespace

TError RenameWithCompanions(const QString &fullPath, const QString &destination)
{
    if (!IsUsableFileName(destination))
        return TError(QStringLiteral("\"%1\" is no file name").arg(destination.mid(FileNameStart(destination))));
    if (NameTaken(destination))
        return TError(QStringLiteral("%1 exists").arg(destination));
    // The new names let a rollback find each moved companion.
    QStringList moved; // the companions that moved, by their new names
    for (const char *extension : kCompanionExtensions) {
        const QString target = DerivedFilePath(destination, QLatin1String(extension));
        // A target equal to the video's own companion name is its own file, not another video's.
        if (target != DerivedFilePath(fullPath, QLatin1String(extension)) && NameTaken(target))
            return TError(QStringLiteral("%1 exists and belongs to another video").arg(target));
    }
    // The video moves before its companions. Every companion target was checked above, so a later
    // failure is unexpected and is undone.
    if (const TError error = RenameNoReplace(fullPath, destination))
        return error.because(QStringLiteral("cannot move it to %1").arg(destination));
    for (const char *extension : kCompanionExtensions) {
        const QString companion = DerivedFilePath(fullPath, QLatin1String(extension));
        if (!NameTaken(companion))
            continue;
        const QString target = DerivedFilePath(destination, QLatin1String(extension));
        if (target == companion)
            continue; // the new name differs from the old in the extension only
        if (const TError error = RenameNoReplace(companion, target)) {
            // The video never goes without its companions: everything goes back.
            for (const QString &done : moved)
                RenameNoReplace(done, DerivedFilePath(fullPath, done.mid(done.lastIndexOf(QLatin1Char('.')))));
            RenameNoReplace(destination, fullPath);
            return error.because(QStringLiteral("%1 cannot follow it").arg(companion));
        }
        moved << target;
    }
    return {};
}

TError SetFileDates(const QString &path, const QDateTime &when)
{
    if (!when.isValid())
        return TError(QStringLiteral("the datecode gives no date"));
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return TError(file.errorString());
    // Linux gives programs no way to set a file's creation (birth) time:
    // the modification time is the file's date.
    if (!file.setFileTime(when, QFileDevice::FileModificationTime))
        return TError(file.errorString());
    return {};
}

std::optional<QString> CodecParameter(const QString &text)
{
    // For example, "dv" gives "dv  ", and "dvsd1" is refused for its length.
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return std::nullopt;
    return text.leftJustified(4, QLatin1Char(' '));
}

std::optional<double> FrameRateParameter(const QString &text)
{
    bool ok = false;
    // The user's locale is tried first, then C notation, so both "29,97" and "29.97" parse under a
    // comma locale.
    double fps = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        fps = QLocale::c().toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(fps) || fps <= 0)
        return std::nullopt;
    // The scale must fit 1 to 4294967295. At 25 fps it is 40000; above 2000000 fps it rounds to 0,
    // and below about 0.00023 fps it overflows, so both are refused.
    const double scale = std::round(1000000.0 / fps);
    if (scale < 1 || scale > 4294967295.0)
        return std::nullopt;
    return fps;
}
