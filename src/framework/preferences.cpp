/*
 * Fronts three preference stores behind one set of Find and Write calls: the settings file
 * (spRegistre), an ini file beside the program (spPortable), or no store at all (spNone). At load
 * the mode comes from whichever file exists, and createBackEnd swaps in the matching store.
 * Outside read-only use, createBackEnd also deletes the stores of the other modes. SaveAtQuit asks
 * for a mode when there is none, writes the root values, lets savePrefs handlers write theirs, and
 * flushes. Lists, fonts and rectangles each live in a sub-key of their own, entered and left
 * through inSubKey.
 */
#include "framework/preferences.h"

#include "dv/datecode.h"
#include "framework/appinfo.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {

// String lists are stored as the values "String0", "String1", and so on.
const QString kStringPrefix = QStringLiteral("String");

QString WithTrailingSeparator(const QString &folder)
{
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

} // namespace

// ---------------------------------------------------------------- places

TPreferencesPlaces TPreferencesPlaces::ForApplication(const QString &titre)
{
    TPreferencesPlaces places;
    places.titre = titre;
    places.programFile = QCoreApplication::applicationFilePath();
    places.programFolder = WithTrailingSeparator(QFileInfo(places.programFile).absolutePath());
    // Only the file name of a native, user-scope QSettings for the maker and title is kept; the
    // object is not used beyond that.
    places.settingsFile = QSettings(QSettings::NativeFormat, QSettings::UserScope, QLatin1String(kMakerName), titre).fileName();
    return places;
}

TPreferencesPlaces TPreferencesPlaces::At(const QString &titre, const QString &programFile, const QString &configFolder)
{
    TPreferencesPlaces places;
    places.titre = titre;
    places.programFile = programFile;
    places.programFolder = WithTrailingSeparator(QFileInfo(programFile).absolutePath());
    // Example: config folder "/cfg" gives "/cfg/" + maker + "/" + titre + ".conf".
    places.settingsFile = WithTrailingSeparator(configFolder) + QLatin1String(kMakerName) + QLatin1Char('/') + titre + QLatin1String(".conf");
    return places;
}

// ---------------------------------------------------------------- texts

TSavePrefsQuestion SavePrefsQuestion(const QString &titre)
{
    TSavePrefsQuestion q;
    q.caption = QStringLiteral("Saving the preferences of %1").arg(titre);
    q.message = QStringLiteral(
        "<SIZE 10>Do you want to save your preferences and find them again on next start?<BR><BR>"
        "Click on your choice:<BR><BR><I>"
        "* either to save them in your settings folder (normal mode).<BR>"
        "* either to save them in an ini file beside the program (portable mode).<BR>"
        "* either not to save them. In the last case, all preferences will be lost, "
        "and the default values will be loaded on the next start.</I></SIZE>");
    // One choice for each mode, each with its button text and hint.
    q.choices = {
        {TSavePreferences::spRegistre, QStringLiteral("Normal"),
         QStringLiteral("Save the preferences in your settings folder.\r\nIf an ini file existed, it will be deleted.")},
        {TSavePreferences::spPortable, QStringLiteral("Portable"),
         QStringLiteral("Saves the preferences to an ini file beside the program.\r\nDeletes the preferences from your settings folder.")},
        {TSavePreferences::spNone, QStringLiteral("None"),
         QStringLiteral("Exit without saving the preferences.\r\nIf they existed in an ini file or in your settings folder,\r\nthey will be deleted.")},
    };
    return q;
}

QString PreferencesVersionText(const QString &titleVersionLanguage)
{
    // The separator " by  " holds two spaces after "by".
    return titleVersionLanguage + QLatin1String(" by  ") + QLatin1String(kMakerName);
}

// ---------------------------------------------------------------- TBrontelPreferences

TBrontelPreferences::TBrontelPreferences(const TPreferencesPlaces &places, QObject *parent)
    : TBrontelPreferences(places, false)
{
    // Delegates to the writable constructor, then sets the Qt parent.
    setParent(parent);
}

// Starts with the none back end, so that createBackEnd always has a store to flush and drop.
TBrontelPreferences::TBrontelPreferences(const TPreferencesPlaces &places, bool readOnly)
    : m_places(places), m_version(PreferencesVersionText(places.titre)), m_readOnly(readOnly),
      m_backEnd(std::make_unique<TNonePreferencesMan>())
{
}

TBrontelPreferences::~TBrontelPreferences() = default;

std::unique_ptr<TBrontelPreferences> TBrontelPreferences::OpenReadOnly(const TPreferencesPlaces &places)
{
    // A read-only instance opens the store of the detected mode. createBackEnd returns before the
    // signal and before any file is deleted.
    std::unique_ptr<TBrontelPreferences> gp(new TBrontelPreferences(places, true));
    gp->m_mode = DetectMode(places);
    gp->createBackEnd();
    return gp;
}

TSavePreferences TBrontelPreferences::DetectMode(const TPreferencesPlaces &places)
{
    // The ini file takes precedence over the settings file when both exist.
    if (QFileInfo::exists(places.iniFile()))
        return TSavePreferences::spPortable;
    if (QFileInfo::exists(places.settingsFile))
        return TSavePreferences::spRegistre;
    return TSavePreferences::spNone;
}

void TBrontelPreferences::createBackEnd()
{
    // The old store is closed first: a portable store is written now.
    QString error;
    // A flush failure is remembered. The new store's own error, if it reports one, replaces it in
    // m_error.
    if (!m_backEnd->Flush())
        error = m_backEnd->errorString();
    m_backEnd.reset();

    switch (m_mode) {
    case TSavePreferences::spRegistre:
        m_backEnd = std::make_unique<TRegPreferencesMan>(m_places.settingsFile, m_readOnly);
        break;
    case TSavePreferences::spPortable:
        m_backEnd = std::make_unique<TIniPreferencesMan>(m_places.iniFile(), m_readOnly);
        break;
    case TSavePreferences::spNone:
        m_backEnd = std::make_unique<TNonePreferencesMan>();
        break;
    }
    if (!m_backEnd->errorString().isEmpty())
        error = m_backEnd->errorString();
    m_error = error;
    if (m_readOnly)
        return;
    emit modeChanged(m_mode);
    // Leaving a mode deletes the other stores. Normal removes the ini file, Portable removes the
    // settings store, and None removes both.
    if (m_mode != TSavePreferences::spPortable && QFileInfo::exists(m_places.iniFile()))
        QFile::remove(m_places.iniFile());
    if (m_mode != TSavePreferences::spRegistre)
        TRegPreferencesMan::DeleteStore(m_places.settingsFile);
}

void TBrontelPreferences::SetMode(TSavePreferences mode)
{
    // Setting the same mode again, or any mode on a read-only instance, changes nothing.
    if (mode == m_mode || m_readOnly)
        return;
    m_mode = mode;
    createBackEnd();
}

void TBrontelPreferences::LoadAtStart()
{
    // Runs at most once; later calls return at once.
    if (m_loaded || m_readOnly)
        return;
    m_loaded = true;
    m_mode = DetectMode(m_places);
    createBackEnd();
    emit loadPrefs(this);
}

TBrontelPreferences::TQuitResult TBrontelPreferences::SaveAtQuit(const TAskSaveMode &ask)
{
    if (m_saved || m_readOnly)
        return TQuitResult::NotSaved;
    if (m_mode == TSavePreferences::spNone) {
        // Without an ask function the answer is None. A cancel returns Refused before m_saved is
        // set, so a later call asks again.
        const std::optional<TSavePreferences> chosen = ask ? ask(SavePrefsQuestion(titre())) : TSavePreferences::spNone;
        if (!chosen)
            return TQuitResult::Refused;
        m_mode = *chosen;
        createBackEnd(); // "None" again deletes both stores
    }
    m_saved = true;
    if (m_mode == TSavePreferences::spNone)
        return TQuitResult::NotSaved;
    // The store is put back at its root both before the root values and after the savePrefs
    // handlers. A sub-key left open by a handler therefore does not affect the flush.
    m_backEnd->OpenRoot();
    WriteRootValues(m_version);
    emit savePrefs(this);
    m_backEnd->OpenRoot();
    if (!m_backEnd->Flush()) {
        m_error = m_backEnd->errorString();
        return TQuitResult::Failed;
    }
    return TQuitResult::Saved;
}

bool TBrontelPreferences::OpenKey(const QString &name)
{
    // Opens the sub-key, creating it when missing.
    return m_backEnd->OpenKey(name, true);
}

bool TBrontelPreferences::CloseKey()
{
    return m_backEnd->CloseKey();
}

QString TBrontelPreferences::errorString() const
{
    return m_error;
}

std::optional<bool> TBrontelPreferences::FindBool(const QString &key)
{
    return m_backEnd->ReadBool(key);
}

std::optional<qint32> TBrontelPreferences::FindInteger(const QString &key)
{
    return m_backEnd->ReadInteger(key);
}

std::optional<double> TBrontelPreferences::FindFloat(const QString &key)
{
    return m_backEnd->ReadFloat(key);
}

std::optional<QString> TBrontelPreferences::FindString(const QString &key)
{
    return m_backEnd->ReadString(key);
}

bool TBrontelPreferences::WriteBool(const QString &key, bool value)
{
    return m_backEnd->WriteBool(key, value);
}

bool TBrontelPreferences::WriteInteger(const QString &key, qint32 value)
{
    return m_backEnd->WriteInteger(key, value);
}

bool TBrontelPreferences::WriteFloat(const QString &key, double value)
{
    return m_backEnd->WriteFloat(key, value);
}

bool TBrontelPreferences::WriteString(const QString &key, const QString &value)
{
    return m_backEnd->WriteString(key, value);
}

// Runs a compound read or write inside the sub-key, and comes back out of it whatever happens.
template <typename F>
auto TBrontelPreferences::inSubKey(const QString &key, bool create, F fields) -> decltype(fields(std::declval<TPreferencesMan &>()))
{
    // When the key cannot be opened, the result is value-initialised: false for a bool, nullopt
    // for an optional.
    if (!m_backEnd->OpenKey(key, create))
        return {};
    auto result = fields(*m_backEnd);
    m_backEnd->CloseKey();
    return result;
}

std::optional<QStringList> TBrontelPreferences::FindStrings(const QString &key)
{
    // Reads every value in the order GetValueNames returns. One unreadable value makes the whole
    // list nullopt.
    return inSubKey(key, false, [](TPreferencesMan &store) -> std::optional<QStringList> {
        const auto names = store.GetValueNames();
        if (!names)
            return std::nullopt;
        QStringList list;
        list.reserve(names->size());
        for (const QString &name : *names) {
            const auto line = store.ReadString(name);
            if (!line)
                return std::nullopt;
            list.append(*line);
        }
        return list;
    });
}

bool TBrontelPreferences::WriteStrings(const QString &key, const QStringList &value)
{
    // Old values are deleted first, without creating the key, so a shorter list leaves nothing
    // stale behind. Example: three stored strings and two new ones remove "String2". The result of
    // this pass is ignored.
    inSubKey(key, false, [](TPreferencesMan &store) {
        for (const QString &name : store.GetValueNames().value_or(QStringList()))
            store.DeleteValue(name);
        return true;
    });
    // Writes "String0" onward, and stops with false at the first write that fails.
    return inSubKey(key, true, [&value](TPreferencesMan &store) {
        for (qsizetype i = 0; i < value.size(); ++i) {
            if (!store.WriteString(kStringPrefix + QString::number(i), value.at(i)))
                return false;
        }
        return true;
    });
}

std::optional<TFontValue> TBrontelPreferences::FindFont(const QString &key)
{
    return inSubKey(key, false, [](TPreferencesMan &store) -> std::optional<TFontValue> {
        TFontValue font;
        const auto charset = store.ReadInteger(QStringLiteral("Charset"));
        const auto color = store.ReadInteger(QStringLiteral("Color"));
        const auto name = store.ReadString(QStringLiteral("Name"));
        const auto pitch = store.ReadInteger(QStringLiteral("Pitch"));
        const auto ppi = store.ReadInteger(QStringLiteral("PixelsperInch"));
        const auto size = store.ReadInteger(QStringLiteral("Size"));
        const auto bold = store.ReadBool(QStringLiteral("Bold"));
        const auto italic = store.ReadBool(QStringLiteral("Italic"));
        const auto strikeOut = store.ReadBool(QStringLiteral("StrikeOut"));
        const auto underline = store.ReadBool(QStringLiteral("Underline"));
        // All ten fields must be present; one missing field gives nullopt rather than a partial
        // font.
        if (!charset || !color || !name || !pitch || !ppi || !size || !bold || !italic || !strikeOut || !underline)
            return std::nullopt;
        font.charset = *charset;
        font.color = *color;
        font.name = *name;
        font.pitch = *pitch;
        font.pixelsPerInch = *ppi;
        font.size = *size;
        font.bold = *bold;
        font.italic = *italic;
        font.strikeOut = *strikeOut;
        font.underline = *underline;
        return font;
    });
}

bool TBrontelPreferences::WriteFont(const QString &key, const TFontValue &value)
{
    return inSubKey(key, true, [&value](TPreferencesMan &store) {
        return store.WriteInteger(QStringLiteral("Charset"), value.charset)
            && store.WriteInteger(QStringLiteral("Color"), value.color)
            && store.WriteString(QStringLiteral("Name"), value.name)
            && store.WriteInteger(QStringLiteral("Pitch"), value.pitch)
            && store.WriteInteger(QStringLiteral("PixelsperInch"), value.pixelsPerInch)
            && store.WriteInteger(QStringLiteral("Size"), value.size)
            && store.WriteBool(QStringLiteral("Bold"), value.bold)
            && store.WriteBool(QStringLiteral("Italic"), value.italic)
            && store.WriteBool(QStringLiteral("StrikeOut"), value.strikeOut)
            && store.WriteBool(QStringLiteral("Underline"), value.underline);
    });
}

std::optional<TRectValue> TBrontelPreferences::FindRect(const QString &key)
{
    return inSubKey(key, false, [](TPreferencesMan &store) -> std::optional<TRectValue> {
        const auto top = store.ReadInteger(QStringLiteral("Top"));
        const auto left = store.ReadInteger(QStringLiteral("Left"));
        const auto right = store.ReadInteger(QStringLiteral("Right"));
        const auto bottom = store.ReadInteger(QStringLiteral("Bottom"));
        if (!top || !left || !right || !bottom)
            return std::nullopt;
        // The values are read top first, but they are handed to TRectValue in the order left, top,
        // right, bottom.
        return TRectValue{*left, *top, *right, *bottom};
    });
}

bool TBrontelPreferences::WriteRect(const QString &key, const TRectValue &value)
{
    return inSubKey(key, true, [&value](TPreferencesMan &store) {
        return store.WriteInteger(QStringLiteral("Left"), value.left)
            && store.WriteInteger(QStringLiteral("Top"), value.top)
            && store.WriteInteger(QStringLiteral("Right"), value.right)
            && store.WriteInteger(QStringLiteral("Bottom"), value.bottom);
    });
}

bool TBrontelPreferences::WriteRootValues(const QString &version)
{
    const QString saved = FormatDateTime(QStringLiteral("yyyy/mm/dd hh:nn:ss"), QDateTimeToDateTime(QDateTime::currentDateTime()));
    const bool v = m_backEnd->WriteString(QStringLiteral("Version"), version);
    const bool s = m_backEnd->WriteString(QStringLiteral("Dernière Sauvegarde"), saved);
    const bool e = m_backEnd->WriteString(QStringLiteral("ExeName"), m_places.programFile);
    // All three writes are attempted even when an earlier one fails. The result is true only when
    // all three succeed.
    return v && s && e;
}
