/*
 * Builds, writes and reads play lists. PlayListLines makes a header block holding the title and
 * slogan, then the paths indented by five blanks, then a footer with the count, the sort order and
 * the date. WritePlayList hands those lines to WriteFrameworkTextFile. ReadPlayList reads a file
 * through ReadFrameworkTextFile and keeps the lines that PlayListEntries accepts. The small
 * helpers recognise play-list files and derive the names they are saved under.
 */
#include "framework/playlist.h"

#include "dv/datecode.h"
#include "framework/fichiersearch.h"
#include "framework/frameworktext.h"

#include <QFileInfo>

namespace {

QString RuleLine()
{
    // "#" followed by 61 dashes, 62 characters in all.
    return QLatin1Char('#') + QString(61, QLatin1Char('-'));
}

// Example: count 2 with byText "in alphabetical order" gives "# 2 files sorted in alphabetical
// order". Count 1 gives "# One file - sorted …" and 0 gives "# No file - sorted …".
QString CountLine(qsizetype count, const TSortIndex &sortIndex)
{
    QString text;
    if (count >= 2)
        text = QString::number(count) + QLatin1String(" files sorted ");
    else if (count == 1)
        text = QStringLiteral("One file - sorted ");
    else
        text = QStringLiteral("No file - sorted ");
    return QLatin1String("# ") + text + sortIndex.byText;
}

} // namespace

bool IsPlayListFile(const QString &path)
{
    const QString extension = TExtensionFilter::ExtensionOf(path);
    return extension == QLatin1String(".txt") || extension == QLatin1String(".list");
}

QString PreferredPlayListPath(const QString &folder)
{
    // "/lists" gives "/lists/tarvex.list". An empty folder gives the bare name.
    const QString base = folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return base + QLatin1String(kPreferredPlayListName);
}

QString PlayListSaveName(const QString &fileName)
{
    // The dot is looked for only in the file name, so a dot in a folder is ignored. "/a.b/list"
    // gives "/a.b/list.txt", and "/x/my.list" gives "/x/my.txt".
    const QString name = QFileInfo(fileName).fileName();
    const QString folder = fileName.left(fileName.size() - name.size());
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return folder + (dot >= 0 ? name.left(dot) : name) + QLatin1String(".txt");
}

QStringList PlayListLines(const QStringList &paths, const TPlayListHeader &header, qsizetype *leftOut)
{
    const QString rule = RuleLine();
    const QString hash = QStringLiteral("#");
    // Ten header lines: rule, blank "#", title, "#", rule, "#", slogan, "#", rule, and an empty
    // line before the paths.
    QStringList lines{rule, hash, QLatin1String("#   ") + header.titre, hash, rule,
                      hash, QLatin1String("#   ") + header.slogan, hash, rule, QString()};
    qsizetype written = 0;
    qsizetype skipped = 0;
    for (const QString &path : paths) {
        // A path holding CR or LF would split into several lines, so it is skipped. The footer's
        // count covers only the paths written.
        if (path.contains(QLatin1Char('\n')) || path.contains(QLatin1Char('\r'))) {
            ++skipped;
            continue;
        }
        lines.append(QLatin1String("     ") + path);
        ++written;
    }
    lines << QString() << rule << CountLine(written, header.sortIndex)
          << QLatin1String("# Done on ") + FormatDateTime(QStringLiteral("dddddd tt"), QDateTimeToDateTime(header.doneOn));
    // leftOut may be null, in which case the skipped count is dropped.
    if (leftOut)
        *leftOut = skipped;
    return lines;
}

bool WritePlayList(const QString &fileName, const QStringList &paths, const TPlayListHeader &header,
                   QString *errorString, qsizetype *leftOut)
{
    return WriteFrameworkTextFile(fileName, PlayListLines(paths, header, leftOut), errorString);
}

QStringList PlayListEntries(const QStringList &lines)
{
    QStringList entries;
    for (const QString &line : lines) {
        // Trimming removes the five-blank indent, and with it any leading or trailing spaces of
        // the path itself.
        const QString entry = line.trimmed();
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#')))
            entries.append(entry);
    }
    return entries;
}

TPlayListRead ReadPlayList(const QString &fileName)
{
    const TFrameworkTextRead text = ReadFrameworkTextFile(fileName);
    TPlayListRead read;
    read.ok = text.ok;
    read.truncated = text.truncated;
    read.errorString = text.errorString;
    read.entries = PlayListEntries(text.lines);
    return read;
}
