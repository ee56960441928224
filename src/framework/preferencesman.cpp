/*
 * Implements the preferences back ends declared in the header. The base class turns key moves into
 * one joined path and turns typed values into text. Each back end supplies openPath and the string
 * reads and writes. OpenKey, CloseKey and OpenRoot build the new path first and store it in m_path
 * only when openPath accepts it, so a failure leaves the current key unchanged. TRegPreferencesMan
 * maps paths onto QSettings groups, reusing stored spellings and sorting its listings naturally.
 * TIniPreferencesMan edits a TIniDocument section by its index and writes the file from Flush only
 * when something changed.
 */
#include "framework/preferencesman.h"

#include "framework/frameworktext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>

#include <algorithm>

namespace {

// TRegPreferencesMan turns paths built with this separator into QSettings' "/" groups in openPath,
// so IsPlainName rejects both characters in names.
const QChar kKeySeparator = QLatin1Char('\\');

// QSettings keeps no empty group: a created key holds this value, which no
// listing shows, so that an emptied list stays an empty list.
const QString kKeyMarker = QStringLiteral(".");

QString JoinPath(const QString &path, const QString &name)
{
    // An empty path is the root, so joining "" and "Sub" gives "Sub" and not "\Sub".
    return path.isEmpty() ? name : path + kKeySeparator + name;
}

// A key or value name a store can hold: not empty, no separator, no line break.
bool IsPlainName(const QString &name)
{
    // QSettings reads '/' as a group separator, and a line break would split an ini line, so names
    // holding either are refused along with the key separator.
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(kKeySeparator)
        && !name.contains(QLatin1Char('\r')) && !name.contains(QLatin1Char('\n'));
}

// Orders value names as a user reads them: "String2" before "String10".
bool NaturalLess(const QString &a, const QString &b)
{
    // Walks both strings in step. For example, with "String2" and "String10" the letters match up
    // to i = j = 6; then the digit runs "2" and "10" are compared as numbers, one digit against
    // two, so "String2" is less.
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a.at(i).isDigit() && b.at(j).isDigit()) {
            qsizetype ei = i;
            qsizetype ej = j;
            while (ei < a.size() && a.at(ei).isDigit())
                ++ei;
            while (ej < b.size() && b.at(ej).isDigit())
                ++ej;
            // Compare the digit runs as numbers of any length: without their
            // leading zeros, the longer is the larger.
            QStringView da = QStringView(a).sliced(i, ei - i);
            QStringView db = QStringView(b).sliced(j, ej - j);
            // Leading zeros are dropped but one digit is kept, so "007" and "7" compare equal and
            // "0" stays "0"; equal runs go on to the rest of the text.
            while (da.size() > 1 && da.front() == QLatin1Char('0'))
                da = da.sliced(1);
            while (db.size() > 1 && db.front() == QLatin1Char('0'))
                db = db.sliced(1);
            // Comparing lengths and then digits avoids converting a run to an integer, so runs of
            // any length cannot overflow.
            if (da.size() != db.size())
                return da.size() < db.size();
            // With equal lengths, comparing the digits as text gives numeric order.
            if (const int c = da.compare(db); c != 0)
                return c < 0;
            i = ei;
            j = ej;
            continue;
        }
        // Characters that are not digits are compared one at a time ignoring case, so "a" and "A"
        // are equal here.
        if (const int c = QString::compare(a.sliced(i, 1), b.sliced(j, 1), Qt::CaseInsensitive); c != 0)
            return c < 0;
        ++i;
        ++j;
    }
    // One string has run out, and the one with less text left is less, so a prefix sorts first.
    // Equal remainders, such as "x01" against "x1" or names that differ only in case, give false
    // both ways and keep their order under the stable sort.
    return a.size() - i < b.size() - j;
}

} // namespace

QString LocaleFloatText(double value)
{
    // The default QLocale, so the text follows the user's locale setting at the time of the call.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // FloatingPointShortest gives the fewest digits that read back as the same double; 0.1 becomes
    // "0.1", or "0,1" under a locale with a decimal comma.
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

std::optional<double> ParseLocaleFloat(const QString &text)
{
    QLocale locale;
    // Group separators are refused. Under a locale whose group separator is ".", the text "1.5"
    // fails here and is then read as 1.5 through the C locale, not as fifteen.
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    double value = locale.toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    if (!ok)
        return std::nullopt;
    return value;
}

// ---------------------------------------------------------------- TPreferencesMan

bool TPreferencesMan::OpenKey(const QString &name, bool create)
{
    // A name must be a single key; a name holding the separator would move several levels at once.
    if (!IsPlainName(name))
        return false;
    const QString path = JoinPath(m_path, name);
    if (!openPath(path, create))
        return false;
    // m_path changes only after the back end accepts the path, which keeps the two in step.
    m_path = path;
    return true;
}

bool TPreferencesMan::CloseKey()
{
    // Cuts at the last separator. With none, lastIndexOf gives -1, which is clamped to 0, so "A\B"
    // goes to "A" and "A" goes to the root "". The parent of the root is the root.
    const QString parent = m_path.left(std::max<qsizetype>(0, m_path.lastIndexOf(kKeySeparator)));
    if (!openPath(parent, false))
        return false;
    m_path = parent;
    return true;
}

bool TPreferencesMan::OpenRoot()
{
    if (!openPath(QString(), false))
        return false;
    m_path.clear();
    return true;
}

bool TPreferencesMan::WriteBool(const QString &name, bool value)
{
    // The texts come from the back end's rules: "1" and "0" for TRegPreferencesMan, "True" and
    // "False" for TIniPreferencesMan.
    return WriteString(name, value ? m_rules.trueText : m_rules.falseText);
}

std::optional<bool> TPreferencesMan::ReadBool(const QString &name)
{
    const auto text = ReadString(name);
    // The comparison is exact, case included. A missing value equals neither text and reads as
    // nullopt, like any other text.
    if (text == m_rules.trueText)
        return true;
    if (text == m_rules.falseText)
        return false;
    return std::nullopt;
}

bool TPreferencesMan::WriteInteger(const QString &name, qint32 value)
{
    return WriteString(name, QString::number(value));
}

std::optional<qint32> TPreferencesMan::ReadInteger(const QString &name)
{
    const auto text = ReadString(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    // toInt reads base 10 and fails on text outside the qint32 range, which then counts as a
    // number that does not parse.
    const qint32 value = text->toInt(&ok);
    if (ok)
        return value;
    // A missing value never reads as zero; only text that is present but does not parse follows
    // the back end's rule.
    return m_rules.noNumberReadsZero ? std::optional<qint32>(0) : std::nullopt;
}

bool TPreferencesMan::WriteFloat(const QString &name, double value)
{
    // QString::number ignores the locale, so doubles in the QSettings store read back the same
    // under any locale.
    return WriteString(name, m_rules.localeNumbers ? LocaleFloatText(value)
                                                   : QString::number(value, 'g', QLocale::FloatingPointShortest));
}

std::optional<double> TPreferencesMan::ReadFloat(const QString &name)
{
    const auto text = ReadString(name);
    if (!text)
        return std::nullopt;
    std::optional<double> value;
    if (m_rules.localeNumbers) {
        value = ParseLocaleFloat(*text);
    } else {
        bool ok = false;
        const double number = QLocale::c().toDouble(*text, &ok);
        if (ok)
            value = number;
    }
    // A parsed value is returned as it is. Text that does not parse gives nullopt, or 0.0 when the
    // back end reads such numbers as zero.
    return value || !m_rules.noNumberReadsZero ? value : std::optional<double>(0.0);
}

// ---------------------------------------------------------------- TRegPreferencesMan

namespace {

// QSettings reads a value written "@Variant(...)" (or "@Rect(...)", ...) as a
// serialised object, and complains on the terminal of types it does not know.
// The store writes only texts, a leading '@' doubled, so such a value is
// damage (a hand edit, another program, a broken disk): its '@' is doubled
// too, so that QSettings reads it as the text it is and no typed reader
// takes it. The lines of the file with those values escaped; nothing when
// none needs it.
std::optional<QByteArray> EscapeSerialisedValues(const QByteArray &contents)
{
    // Lines are split on '\n' only, so the '\r' of a CRLF file stays at each line end and is
    // written back unchanged.
    QList<QByteArray> lines = contents.split('\n');
    bool changed = false;
    for (QByteArray &line : lines) {
        // Section headers and comment lines are left as they are.
        if (line.startsWith('[') || line.startsWith(';') || line.startsWith('#'))
            continue;
        qsizetype at = line.indexOf('=');
        if (at < 0)
            continue;
        // Spaces and tabs after '=' are skipped, so "key = @Rect(...)" is caught as well.
        ++at;
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
            ++at;
        // Only a single '@' is doubled: "@Variant(x)" becomes "@@Variant(x)", while "@@text" is
        // left alone, so escaping a file a second time changes nothing.
        if (at < line.size() && line[at] == '@' && (at + 1 >= line.size() || line[at + 1] != '@')) {
            line.insert(at, '@');
            changed = true;
        }
    }
    if (!changed)
        return std::nullopt;
    return lines.join('\n');
}

// The file QSettings is to read for the store in fileName: the file itself,
// rewritten with its serialised values escaped when it is writable; a
// private copy with them escaped for a read-only store.
QString StoreFileToRead(const QString &fileName, bool readOnly, std::unique_ptr<QTemporaryFile> &copy)
{
    QFile file(fileName);
    // A file that cannot be opened is handed to QSettings unchanged.
    if (!file.open(QIODevice::ReadOnly))
        return fileName;
    const std::optional<QByteArray> escaped = EscapeSerialisedValues(file.readAll());
    file.close();
    if (!escaped)
        return fileName;
    if (!readOnly) {
        QSaveFile rewrite(fileName);
        // QSaveFile replaces the file only on commit, so a failed rewrite leaves the original in
        // place and control falls through to the private copy.
        if (rewrite.open(QIODevice::WriteOnly) && rewrite.write(*escaped) == escaped->size() && rewrite.commit())
            return fileName;
    }
    // The temporary file exists for as long as the object in the caller's m_copy lives, which lets
    // QSettings go on reading it.
    copy = std::make_unique<QTemporaryFile>();
    if (!copy->open() || copy->write(*escaped) != escaped->size() || !copy->flush()) {
        // On any failure the copy is dropped and the unescaped file is read.
        copy.reset();
        return fileName;
    }
    return copy->fileName();
}

} // namespace

// The rules are "1" and "0" for Booleans, C-format doubles, and numbers that do not parse are not
// read. m_copy is declared before m_settings, so it is constructed first and StoreFileToRead can
// fill it inside m_settings' initialiser.
TRegPreferencesMan::TRegPreferencesMan(const QString &fileName, bool readOnly)
    : TPreferencesMan({QStringLiteral("1"), QStringLiteral("0"), false, false}),
      m_settings(StoreFileToRead(fileName, readOnly, m_copy), QSettings::IniFormat), m_readOnly(readOnly)
{
    m_settings.setFallbacksEnabled(false);
}

TRegPreferencesMan::~TRegPreferencesMan()
{
    // Pending changes reach the file on destruction; a read-only store returns from Flush without
    // writing.
    Flush();
}

bool TRegPreferencesMan::openPath(const QString &path, bool create)
{
    // Each key of the path as stored, matched ignoring case.
    QString group;
    bool missing = false;
    // Replaces each key with the spelling found among the children of the group built so far. For
    // example, "SETTINGS\view" over a stored "Settings/View" gives the group "Settings/View".
    // After the first miss, the remaining keys keep the caller's spelling.
    for (const QString &key : path.split(kKeySeparator, Qt::SkipEmptyParts)) {
        QString stored = key;
        if (!missing) {
            const QStringList children = childNames(group, &QSettings::childGroups);
            const auto found = std::find_if(children.begin(), children.end(), [&key](const QString &child) {
                return child.compare(key, Qt::CaseInsensitive) == 0;
            });
            if (found != children.end())
                stored = *found;
            else
                missing = true;
        }
        group = group.isEmpty() ? stored : group + QLatin1Char('/') + stored;
    }
    // A missing key is created by writing the marker value under it. Only the deepest group gets a
    // marker; its parents exist through its path.
    if (missing) {
        if (!create || m_readOnly)
            return false;
        m_settings.setValue(group + QLatin1Char('/') + kKeyMarker, QString());
    }
    m_group = group;
    return true;
}

QStringList TRegPreferencesMan::childNames(const QString &group, QStringList (QSettings::*list)() const)
{
    // For a group, beginGroup and endGroup are paired around the listing, so m_settings holds no
    // group prefix between calls and every other call can use full keys.
    if (group.isEmpty())
        return (m_settings.*list)();
    m_settings.beginGroup(group);
    QStringList names = (m_settings.*list)();
    m_settings.endGroup();
    return names;
}

QString TRegPreferencesMan::storedName(const QString &name)
{
    const QString prefix = m_group.isEmpty() ? QString() : m_group + QLatin1Char('/');
    // An exact match skips the scan. Otherwise the first key equal ignoring case gives the stored
    // spelling, so writing "Width" over a stored "width" replaces it instead of adding a second
    // value. An unknown name keeps the caller's spelling.
    if (m_settings.contains(prefix + name))
        return name;
    for (const QString &key : childNames(m_group, &QSettings::childKeys)) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return key;
    }
    return name;
}

std::optional<QStringList> TRegPreferencesMan::GetValueNames()
{
    QStringList names = childNames(m_group, &QSettings::childKeys);
    // The marker that keeps a created group is never listed as a value.
    names.removeAll(kKeyMarker);
    // QSettings lists its keys sorted as text; values written in order, like
    // a list's String0 ... String10, come back in that order.
    std::stable_sort(names.begin(), names.end(), NaturalLess);
    return names;
}

std::optional<QStringList> TRegPreferencesMan::GetKeyNames()
{
    QStringList names = childNames(m_group, &QSettings::childGroups);
    std::stable_sort(names.begin(), names.end(), NaturalLess);
    return names;
}


std::optional<QVariant> TRegPreferencesMan::read(const QString &name)
{
    // The marker name is refused, so a group's placeholder can never be read, written or deleted
    // as a value.
    if (!IsPlainName(name) || name == kKeyMarker)
        return std::nullopt;
    const QString key = (m_group.isEmpty() ? QString() : m_group + QLatin1Char('/')) + storedName(name);
    // contains tells a missing value from an empty one, which value() alone does not.
    if (!m_settings.contains(key))
        return std::nullopt;
    return m_settings.value(key);
}

bool TRegPreferencesMan::WriteString(const QString &name, const QString &value)
{
    if (m_readOnly || !IsPlainName(name) || name == kKeyMarker)
        return false;
    const QString stored = storedName(name);
    m_settings.setValue(m_group.isEmpty() ? stored : m_group + QLatin1Char('/') + stored, value);
    // setValue reports nothing itself, so the status of the settings is the only failure signal
    // here.
    return m_settings.status() != QSettings::AccessError;
}

std::optional<QString> TRegPreferencesMan::ReadString(const QString &name)
{
    const auto value = read(name);
    if (!value)
        return std::nullopt;
    // A hand-written line with commas reads back as a list.
    if (value->metaType().id() == QMetaType::QStringList)
        return value->toStringList().join(QLatin1String(", "));
    return value->toString();
}

bool TRegPreferencesMan::DeleteValue(const QString &name)
{
    // read() applies the same checks on the name, so a refused name or the marker also returns
    // false.
    if (m_readOnly || !read(name))
        return false;
    m_settings.remove((m_group.isEmpty() ? QString() : m_group + QLatin1Char('/')) + storedName(name));
    return true;
}

bool TRegPreferencesMan::Flush()
{
    if (m_readOnly)
        return true;
    // sync writes the pending changes, and the status afterwards shows whether that failed.
    m_settings.sync();
    if (m_settings.status() == QSettings::AccessError) {
        setError(QStringLiteral("The preferences cannot be written to %1").arg(m_settings.fileName()));
        return false;
    }
    return true;
}

bool TRegPreferencesMan::DeleteStore(const QString &fileName)
{
    if (QFileInfo::exists(fileName)) {
        // Through QSettings, so that its cache of the file forgets it too.
        QSettings settings(fileName, QSettings::IniFormat);
        settings.clear();
        settings.sync();
    }
    // Also removes the lock file that may be left beside the store.
    QFile::remove(fileName + QLatin1String(".lock"));
    // A missing file counts as deleted; only a file that exists and cannot be removed fails.
    if (QFile::exists(fileName) && !QFile::remove(fileName))
        return false;
    const QFileInfo info(fileName);
    // The result is ignored: a folder that still holds other files stays, and the call still
    // succeeds.
    QDir().rmdir(info.absolutePath()); // only when empty
    return true;
}

// ---------------------------------------------------------------- TIniPreferencesMan

TIniPreferencesMan::TIniPreferencesMan(const QString &fileName, bool readOnly)
    : TPreferencesMan({QStringLiteral("True"), QStringLiteral("False"), true, true}), m_fileName(fileName), m_readOnly(readOnly)
{
    if (QFileInfo::exists(fileName)) {
        const TFrameworkTextRead read = ReadFrameworkTextFile(fileName);
        if (read.ok) {
            m_document = TIniDocument(read.lines);
        } else {
            // The document stays empty, and Flush refuses to write while this flag is set, so the
            // unread file is never replaced.
            m_unreadable = true;
            setError(QStringLiteral("The preferences file %1 cannot be read: %2").arg(fileName, read.errorString));
        }
    } else {
        m_modified = true; // a new store is written even when nothing is set
    }
    // The root section has the empty name. A read-only store without one keeps m_section at -1, so
    // value reads, writes and listings fail until another key is opened.
    m_section = m_document.findSection(QString());
    if (m_section < 0 && !m_readOnly) {
        m_section = m_document.addSection(QString());
        m_modified = true;
    }
}

TIniPreferencesMan::~TIniPreferencesMan()
{
    Flush();
}

bool TIniPreferencesMan::openPath(const QString &path, bool create)
{
    int section = m_document.findSection(path);
    if (section < 0 && create && !m_readOnly) {
        section = m_document.addSection(path);
        // A failed addSection leaves m_modified as it was.
        m_modified = m_modified || section >= 0;
    }
    if (section < 0)
        return false;
    m_section = section;
    return true;
}

std::optional<QStringList> TIniPreferencesMan::GetValueNames()
{
    if (m_section < 0)
        return std::nullopt;
    return m_document.valueNames(m_section);
}

std::optional<QStringList> TIniPreferencesMan::GetKeyNames()
{
    return m_document.subKeyNames(currentPath());
}

bool TIniPreferencesMan::WriteString(const QString &name, const QString &value)
{
    // setValue's result decides, so a name the document refuses changes nothing and does not mark
    // the store as modified.
    if (m_readOnly || m_section < 0 || !m_document.setValue(m_section, name, value))
        return false;
    m_modified = true;
    return true;
}

std::optional<QString> TIniPreferencesMan::ReadString(const QString &name)
{
    if (m_section < 0)
        return std::nullopt;
    return m_document.value(m_section, name);
}

bool TIniPreferencesMan::DeleteValue(const QString &name)
{
    if (m_readOnly || m_section < 0 || !m_document.deleteValue(m_section, name))
        return false;
    m_modified = true;
    return true;
}

bool TIniPreferencesMan::Flush()
{
    // When nothing changed, nothing is written; a file that did not exist was already marked as
    // changed by the constructor.
    if (m_readOnly || !m_modified)
        return true;
    if (m_unreadable)
        return false; // the error says why; the unread file is kept
    QString error;
    if (!WriteFrameworkTextFile(m_fileName, m_document.lines(), &error)) {
        setError(QStringLiteral("The preferences cannot be written to %1: %2").arg(m_fileName, error));
        return false;
    }
    // Cleared only after a successful write, so after a failed Flush the next call, or the
    // destructor, tries again.
    m_modified = false;
    return true;
}
