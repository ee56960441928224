/*
 * Implements the scripted actions. Each one can be run by a menu click, a script call, a
 * command-line value given as text, or a preference load, and each of these paths ends in SetValue
 * or Apply. SetValue or Apply first records a script line with the macro recorder, then runs the
 * action's before, internal and after handlers in that order. TValueAction<T> takes everything
 * that depends on its value type from a TRules<T> specialization: store read and write, text
 * parsing, script declaration, script argument conversion and recorded argument text. TCheckAction
 * keeps its value in the QAction check mark and shows a true or false caption, hint and image to
 * match it.
 */
#include "framework/scriptaction.h"

#include "framework/macrorecorder.h"
#include "framework/preferences.h"
#include "framework/qvactionlist.h"
#include "framework/scriptengine.h"

#include <QLocale>

#include <cmath>

namespace {

// Prefix of a recorded TNopeAction line; the value and check actions write the same four spaces
// literally in their format strings.
const QString kIndent = QStringLiteral("    ");

// Pascal Boolean literal, used in recorded lines and in the recorded arguments of a font.
QString BoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The name without its two-letter kind prefix ("iaVolume" -> "Volume").
QString WithoutPrefix(const QString &name)
{
    // Only ASCII a to z count as lower case, and at least one character must remain: "ab" and
    // "Volume" come back unchanged.
    const auto lower = [](QChar c) { return c >= QLatin1Char('a') && c <= QLatin1Char('z'); };
    if (name.size() > 2 && lower(name[0]) && lower(name[1]))
        return name.mid(2);
    return name;
}

// The arguments of a script call, as the engine passes them; a missing one is empty.
QVariant Arg(const QVariantList &args, int i)
{
    // A missing argument is an invalid QVariant, which converts to 0, false or an empty string in
    // the FromArgs rules below.
    return i < args.size() ? args[i] : QVariant();
}

} // namespace

// ---------------------------------------------------------------- text rules

namespace actiontext {

// Splits a list text into items. A double-quoted item keeps its commas and blanks, and two quotes
// inside it stand for one. An unquoted item ends at a blank or a comma, so blanks separate items
// as commas do. Example: `"x ""y""", z,` gives [x "y", z, ""], and "a,,b" gives [a, "", b]. Empty
// or all-blank text gives an empty list.
QStringList ParseCommaText(const QString &text)
{
    const qsizetype n = text.size();
    // Any code unit up to the space counts as blank, control characters included. Past the end
    // nothing is blank, so every skipping loop stops at n.
    const auto blank = [&](qsizetype k) { return k < n && text[k].unicode() <= u' '; };
    QStringList items;
    qsizetype i = 0;
    while (blank(i))
        ++i;
    while (i < n) {
        QString item;
        if (text[i] == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text[i] == QLatin1Char('"')) {
                    // A doubled quote is a literal quote and does not close the item.
                    if (i + 1 < n && text[i + 1] == QLatin1Char('"')) {
                        item += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // An item whose closing quote is missing takes the rest of the text.
                item += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !blank(i) && text[i] != QLatin1Char(','))
                ++i;
            item = text.mid(start, i - start);
        }
        items << item;
        while (blank(i))
            ++i;
        // The comma after an item is optional, and the blanks after the comma are skipped with it.
        if (i < n && text[i] == QLatin1Char(',')) {
            // A comma that is the very last character adds a final empty item. A comma followed
            // only by blanks does not, because the outer loop then ends without another item.
            if (i + 1 == n)
                items << QString();
            do
                ++i;
            while (blank(i));
        }
    }
    return items;
}

// Case-insensitive after trimming: the four words listed, or any integer other than zero, are
// true. Everything else is false, including "0", "false", "yes" and empty text; " -3 " is true.
bool BooleanFromText(const QString &text)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("vrai") || t == QLatin1String("t") || t == QLatin1String("v"))
        return true;
    bool ok = false;
    const qlonglong n = t.toLongLong(&ok);
    return ok && n != 0;
}

// Accepts only text enclosed in parentheses with at least four comma-separated fields. "(1, 2, 3,
// 4)" gives left 1, top 2, right 3, bottom 4. "1,2,3,4" and "(1,2,3)" give nullopt. A field that
// is not an integer reads as 0 instead of refusing the whole rectangle.
std::optional<TRectValue> RectFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 2 || !t.startsWith(QLatin1Char('(')) || !t.endsWith(QLatin1Char(')')))
        return std::nullopt;
    const QStringList fields = t.mid(1, t.size() - 2).split(QLatin1Char(','));
    if (fields.size() < 4)
        return std::nullopt;
    const auto number = [](const QString &field) {
        bool ok = false;
        const qint32 n = field.trimmed().toInt(&ok);
        return ok ? n : 0;
    };
    // Anything after a fourth comma belongs to Bottom, which then reads as 0.
    return TRectValue{number(fields[0]), number(fields[1]), number(fields[2]), number(fields.mid(3).join(QLatin1Char(',')))};
}

// Pascal string literal: each single quote is doubled inside the outer quotes, so it's becomes
// 'it''s'.
QString PascalQuoted(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Fifteen significant digits in the shortest form: 0.1 becomes "0.1" and 1e20 becomes "1e+20".
QString PascalNumber(double value)
{
    return QString::number(value, 'g', 15);
}

} // namespace actiontext

using actiontext::PascalQuoted;

// ---------------------------------------------------------------- TCustomAbstractAction

TCustomAbstractAction::TCustomAbstractAction(const QString &name, TCustomQvActionList *list)
    : QAction(nullptr), m_scriptName(WithoutPrefix(name))
{
    // The object name keeps the kind prefix, while the caption and the script name drop it.
    setObjectName(name);
    setText(WithoutPrefix(name));
    // Every menu or shortcut trigger goes through Execute inside guarded. A failure is only logged
    // here, so a click never raises an error out of Qt's event handling.
    connect(this, &QAction::triggered, this, [this](bool checked) {
        // Qt has already toggled a checkable action; the value decides the
        // check mark unless AutoCheck says the click does.
        if (isCheckable() && !m_autoCheck)
            QAction::setChecked(!checked);
        // When guarded reports a failure, its message is read from m_error for the warning.
        if (!guarded([this] { Execute(); }))
            qWarning("%s", qPrintable(m_error));
    });
    if (list)
        list->addAction(this);
}

TCustomAbstractAction::~TCustomAbstractAction() = default;

TCustomQvActionList *TCustomAbstractAction::actionList() const
{
    return m_list;
}

// Clears the script name too, so afterwards the action registers no procedure, records nothing and
// neither reads nor writes the store.
void TCustomAbstractAction::ClearAction()
{
    m_category.clear();
    m_scriptName.clear();
    m_shortCut = QKeySequence();
    m_secondaryShortcuts.clear();
    // Rebuilding through updateShortcuts takes the emptied keys off the QAction as well, not only
    // out of the fields.
    updateShortcuts();
    m_onImageChanged = nullptr;
}

void TCustomAbstractAction::setHint(const QString &hint)
{
    // One text serves as both tooltip and status-bar tip.
    m_hint = hint;
    setToolTip(hint);
    setStatusTip(hint);
}

void TCustomAbstractAction::setShortCut(const QKeySequence &shortCut)
{
    m_shortCut = shortCut;
    updateShortcuts();
}

void TCustomAbstractAction::setSecondaryShortcuts(const QStringList &keyNames)
{
    m_secondaryShortcuts = keyNames;
    updateShortcuts();
}

// The primary shortcut comes first, followed by each secondary name that parses in portable text.
// Empty keys and repeats are dropped: primary Ctrl+O with secondaries ["Ctrl+O", "F3", ""] gives
// [Ctrl+O, F3].
void TCustomAbstractAction::updateShortcuts()
{
    QList<QKeySequence> keys;
    if (!m_shortCut.isEmpty())
        keys << m_shortCut;
    for (const QString &keyName : m_secondaryShortcuts) {
        const QKeySequence key = QKeySequence::fromString(keyName, QKeySequence::PortableText);
        if (!key.isEmpty() && !keys.contains(key))
            keys << key;
    }
    setShortcuts(keys);
}

// Turning AutoCheck on makes the action checkable; turning it off leaves checkability as it was.
void TCustomAbstractAction::setAutoCheck(bool autoCheck)
{
    m_autoCheck = autoCheck;
    if (autoCheck)
        setCheckable(true);
}

void TCustomAbstractAction::setCheckState(bool checked)
{
    // Checking forces the action checkable, but unchecking never makes it so.
    if (checked && !isCheckable())
        setCheckable(true);
    QAction::setChecked(checked);
}

void TCustomAbstractAction::setImageIndex(int index)
{
    // An unchanged index returns here, so the image handler is not called again.
    if (index == m_imageIndex)
        return;
    m_imageIndex = index;
    // Without a list the index is stored but the icon stays as it is.
    if (!m_list)
        return;
    const TImageList &images = m_list->images();
    // An index outside the list's images clears the icon, and the handler still receives the index
    // as given.
    setIcon(index >= 0 && index < images.size() ? images[index] : QIcon());
    if (m_onImageChanged)
        m_onImageChanged(images, index);
}

// A Variables text, once set, wins over the class default. With keep the default is stored on the
// first call, so later calls return the same name even if the default differs.
QString TCustomAbstractAction::parameterName(const QString &classDefault, bool keep)
{
    if (!m_variables.isEmpty())
        return m_variables;
    if (keep)
        m_variables = classDefault;
    return classDefault;
}

bool TCustomAbstractAction::registerProcedure(TScriptEngine &engine, const QString &declaration,
                                              std::function<void(const QVariantList &)> call)
{
    return engine.RegisterProcedure(declaration, std::move(call));
}

void TCustomAbstractAction::Record(const QString &line)
{
    // All recorded lines go to the one recorder instance.
    TMacroRecorder::Instance().Record(line);
}

// ---------------------------------------------------------------- TNopeAction

TNopeAction::TNopeAction(const QString &name, TCustomQvActionList *list) : TAbstractAction(name, list) {}

bool TNopeAction::RegisterInScript(TScriptEngine &engine)
{
    // An action without a script name has no procedure; skipping it counts as success.
    if (scriptName().isEmpty())
        return true;
    return registerProcedure(engine, ScriptDeclaration(), [this](const QVariantList &) { Apply(); });
}

void TNopeAction::Execute()
{
    // Either prepare hook can cancel the command by returning false. OnPrepare runs first, and a
    // cancel from it skips the internal one.
    if (m_onPrepare && !m_onPrepare())
        return;
    if (m_internalPrepare && !m_internalPrepare())
        return;
    Apply();
}

QString TNopeAction::ScriptDeclaration()
{
    return QStringLiteral("procedure %1;").arg(scriptName());
}

QString TNopeAction::SwitchSyntax()
{
    // A command's switch takes no value, e.g. "/Play".
    return QLatin1Char('/') + switchName();
}

void TNopeAction::ClearAction()
{
    TAbstractAction::ClearAction();
    // Dropping the handlers leaves Apply with nothing to run but the recording.
    m_onPrepare = m_beforeSave = m_internalPrepare = m_internalBeforeSave = nullptr;
    m_onBeforeApply = m_onAfterApply = m_internalApply = nullptr;
}

// The text is ignored: a command given a value on the command line just runs.
void TNopeAction::SetValueFromText(const QString &)
{
    Apply();
}

void TNopeAction::Apply()
{
    // The line is recorded before the busy scope opens; only what the handlers cause happens
    // inside it.
    if (!scriptName().isEmpty())
        Record(kIndent + scriptName() + QLatin1Char(';'));
    TRecorderBusy busy;
    if (m_onBeforeApply)
        m_onBeforeApply();
    if (m_internalApply)
        m_internalApply();
    if (m_onAfterApply)
        m_onAfterApply();
}

bool TNopeAction::LoadFromPrefs(TBrontelPreferences &)
{
    // A command has nothing in the store. Loading only reruns it when applyWhenLoad asks for that,
    // and the store is not read.
    return guarded([this] {
        if (applyWhenLoad()) {
            TRecorderBusy loading; // loading is no user's change
            Apply();
        }
    });
}

bool TNopeAction::SaveToPrefs(TBrontelPreferences &)
{
    // Saving writes nothing and only gives the save hooks their turn; the result is false only if
    // guarded fails.
    return guarded([this] {
        if (m_beforeSave)
            m_beforeSave();
        if (m_internalBeforeSave)
            m_internalBeforeSave();
    });
}

// ---------------------------------------------------------------- value rules

namespace {

// What each value type of the value classes brings: its store read and write,
// its text rule, its script procedure (declaration and arguments) and the
// arguments of its recorded line.
template <typename T>
struct TRules;

// The parameter name the declaration and the switch syntax share; kept in
// Variables once used.
struct TSharedParameter
{
    // A name kept in Variables is reused by both ScriptDeclaration and SwitchSyntax.
    static constexpr bool KeepParameter = true;
};

template <>
struct TRules<QString> : TSharedParameter
{
    static QString DeclarationParameter() { return QStringLiteral("aWidestring"); }
    static QString SwitchParameter() { return DeclarationParameter(); }
    // Example: script name "Title" gives "procedure Title(const aWidestring:widestring);".
    static QString Declaration(const QString &s, const QString &v) { return QStringLiteral("procedure %1(const %2:widestring);").arg(s, v); }
    static QString FromArgs(const QVariantList &args) { return Arg(args, 0).toString(); }
    static QString Arguments(const QString &value) { return PascalQuoted(value); }
    static std::optional<QString> Parse(const QString &text) { return text; }
    static QString Read(TBrontelPreferences &gp, const QString &key, const QString &def) { return gp.ReadString(key, def); }
    static bool Write(TBrontelPreferences &gp, const QString &key, const QString &value) { return gp.WriteString(key, value); }
};

template <>
struct TRules<QStringList> : TSharedParameter
{
    static QString DeclarationParameter() { return QStringLiteral("aWStrings"); }
    static QString SwitchParameter() { return DeclarationParameter(); }
    // The declaration always names its parameter ws, whatever name parameterName gives.
    static QString Declaration(const QString &s, const QString &) { return QStringLiteral("procedure %1(ws:array of widestring);").arg(s); }
    static QStringList FromArgs(const QVariantList &args) { return Arg(args, 0).toStringList(); }
    // ["a", "b'c"] is recorded as ['a', 'b''c'].
    static QString Arguments(const QStringList &value)
    {
        QStringList quoted;
        for (const QString &line : value)
            quoted << PascalQuoted(line);
        return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
    }
    // The switch text is a comma list such as /Files="a.avi, b.avi".
    static std::optional<QStringList> Parse(const QString &text) { return actiontext::ParseCommaText(text); }
    static QStringList Read(TBrontelPreferences &gp, const QString &key, const QStringList &def) { return gp.ReadStrings(key, def); }
    static bool Write(TBrontelPreferences &gp, const QString &key, const QStringList &value) { return gp.WriteStrings(key, value); }
};

template <>
struct TRules<TFontValue> : TSharedParameter
{
    static QString DeclarationParameter() { return QStringLiteral("aFont"); }
    static QString SwitchParameter() { return DeclarationParameter(); }
    static QString Declaration(const QString &s, const QString &)
    {
        return QStringLiteral("procedure %1(aName:widestring;aSize:integer;aColor:TColor;isBold:Boolean;isItalic:Boolean;"
                              "isUnderline:Boolean;isStrikeOut:Boolean);")
            .arg(s);
    }
    // The seven script arguments follow the declaration's order: name, size, colour, then the
    // bold, italic, underline and strike-out flags.
    static TFontValue FromArgs(const QVariantList &args)
    {
        TFontValue font;
        font.name = Arg(args, 0).toString();
        font.size = Arg(args, 1).toInt();
        font.color = Arg(args, 2).toInt();
        font.bold = Arg(args, 3).toBool();
        font.italic = Arg(args, 4).toBool();
        font.underline = Arg(args, 5).toBool();
        font.strikeOut = Arg(args, 6).toBool();
        return font;
    }
    static QString Arguments(const TFontValue &value)
    {
        // The colour is written as hexadecimal, padded to at least six digits: 255 becomes
        // "0000FF", recorded as $0000FF.
        const QString colour = QString::number(quint32(value.color), 16).toUpper().rightJustified(6, QLatin1Char('0'));
        return QStringLiteral("%1, %2, $%3, %4, %5, %6, %7")
            .arg(PascalQuoted(value.name), QString::number(value.size), colour, BoolText(value.bold), BoolText(value.italic),
                 BoolText(value.underline), BoolText(value.strikeOut));
    }
    // A font has no text form, so SetValueFromText leaves a font action unchanged.
    static std::optional<TFontValue> Parse(const QString &) { return std::nullopt; }
    static TFontValue Read(TBrontelPreferences &gp, const QString &key, const TFontValue &def) { return gp.ReadFont(key, def); }
    static bool Write(TBrontelPreferences &gp, const QString &key, const TFontValue &value) { return gp.WriteFont(key, value); }
};

template <>
struct TRules<qint32> : TSharedParameter
{
    static QString DeclarationParameter() { return QStringLiteral("aInteger"); }
    static QString SwitchParameter() { return DeclarationParameter(); }
    static QString Declaration(const QString &s, const QString &v) { return QStringLiteral("procedure %1(const %2:integer);").arg(s, v); }
    static qint32 FromArgs(const QVariantList &args) { return Arg(args, 0).toInt(); }
    static QString Arguments(qint32 value) { return QString::number(value); }
    static std::optional<qint32> Parse(const QString &text)
    {
        bool ok = false;
        const qint32 n = text.toInt(&ok, 10);
        return ok ? n : -1;
    }
    static qint32 Read(TBrontelPreferences &gp, const QString &key, qint32 def) { return gp.ReadInteger(key, def); }
    static bool Write(TBrontelPreferences &gp, const QString &key, qint32 value) { return gp.WriteInteger(key, value); }
};

template <>
struct TRules<double> : TSharedParameter
{
    static QString DeclarationParameter() { return QStringLiteral("aDouble"); }
    static QString SwitchParameter() { return DeclarationParameter(); }
    static QString Declaration(const QString &s, const QString &v) { return QStringLiteral("procedure %1(const %2:Double);").arg(s, v); }
    static double FromArgs(const QVariantList &args) { return Arg(args, 0).toDouble(); }
    // Recorded with the same fifteen significant digits as PascalNumber elsewhere.
    static QString Arguments(double value) { return actiontext::PascalNumber(value); }
    static std::optional<double> Parse(const QString &text)
    {
        // Infinities and NaN are no setting's value: they read as "not a number".
        const std::optional<double> number = ParseLocaleFloat(text.trimmed());
        return number && std::isfinite(*number) ? *number : 0.0;
    }
    static double Read(TBrontelPreferences &gp, const QString &key, double def) { return gp.ReadFloat(key, def); }
    static bool Write(TBrontelPreferences &gp, const QString &key, double value) { return gp.WriteFloat(key, value); }
};

template <>
struct TRules<bool> : TSharedParameter
{
    static QString DeclarationParameter() { return QStringLiteral("aBoolean"); }
    static QString SwitchParameter() { return DeclarationParameter(); }
    static QString Declaration(const QString &s, const QString &v) { return QStringLiteral("procedure %1(const %2:Boolean);").arg(s, v); }
    static bool FromArgs(const QVariantList &args) { return Arg(args, 0).toBool(); }
    static QString Arguments(bool value) { return BoolText(value); }
    // Uses the same word and number rule as TCheckAction::SetValueFromText.
    static std::optional<bool> Parse(const QString &text) { return actiontext::BooleanFromText(text); }
    static bool Read(TBrontelPreferences &gp, const QString &key, bool def) { return gp.ReadBool(key, def); }
    static bool Write(TBrontelPreferences &gp, const QString &key, bool value) { return gp.WriteBool(key, value); }
};

template <>
struct TRules<TRectValue>
{
    // The declaration and the switch syntax name the value differently:
    // neither default is kept in Variables, so each text keeps its own.
    static constexpr bool KeepParameter = false;
    static QString DeclarationParameter() { return QStringLiteral("left,top,right,bottom"); }
    static QString SwitchParameter() { return QStringLiteral("aRect"); }
    // One declaration covers all four integers: "Bounds" gives "procedure Bounds(const
    // left,top,right,bottom:integer);".
    static QString Declaration(const QString &s, const QString &v) { return QStringLiteral("procedure %1(const %2:integer);").arg(s, v); }
    static TRectValue FromArgs(const QVariantList &args)
    {
        return TRectValue{Arg(args, 0).toInt(), Arg(args, 1).toInt(), Arg(args, 2).toInt(), Arg(args, 3).toInt()};
    }
    static QString Arguments(const TRectValue &r)
    {
        // Recorded as four bare arguments, e.g. "    Bounds(1,2,3,4);". A switch value instead
        // needs the parenthesised form "(1,2,3,4)" that RectFromText accepts.
        return QStringLiteral("%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom);
    }
    static std::optional<TRectValue> Parse(const QString &text) { return actiontext::RectFromText(text); }
    static TRectValue Read(TBrontelPreferences &gp, const QString &key, const TRectValue &def) { return gp.ReadRect(key, def); }
    static bool Write(TBrontelPreferences &gp, const QString &key, const TRectValue &value) { return gp.WriteRect(key, value); }
};

} // namespace

// ---------------------------------------------------------------- TValueAction

template <typename T>
void TValueAction<T>::SetValue(const T &value)
{
    QString refused;
    // A refused value is neither stored, recorded nor applied; only the check's reason is kept as
    // the error.
    if (m_check && !m_check(value, &refused)) {
        setErrorString(refused);
        return;
    }
    // The Boolean equality rule.
    if constexpr (std::is_same_v<T, bool>) {
        // Only Boolean values stop here when unchanged. Every other type is recorded and applied
        // again even when the value is equal.
        if (value == m_value)
            return;
    }
    m_value = value;
    // Example: script name "Volume" with 50 records "    Volume(50);".
    if (!scriptName().isEmpty())
        Record(QStringLiteral("    %1(%2);").arg(scriptName(), TRules<T>::Arguments(m_value)));
    // The busy scope opens after the recording and covers only the handler chain.
    TRecorderBusy busy;
    Apply();
}

template <typename T>
bool TValueAction<T>::RegisterInScript(TScriptEngine &engine)
{
    if (scriptName().isEmpty())
        return true;
    // A script call goes through SetValue, so it is checked, recorded and applied just like a
    // user's change.
    return registerProcedure(engine, ScriptDeclaration(), [this](const QVariantList &args) { SetValue(TRules<T>::FromArgs(args)); });
}

template <typename T>
QString TValueAction<T>::ScriptDeclaration()
{
    return TRules<T>::Declaration(scriptName(), parameterName(TRules<T>::DeclarationParameter(), TRules<T>::KeepParameter));
}

template <typename T>
QString TValueAction<T>::SwitchSyntax()
{
    // Example: "/Volume=aInteger", or the name stored in Variables when there is one.
    return QStringLiteral("/%1=%2").arg(switchName(), parameterName(TRules<T>::SwitchParameter(), TRules<T>::KeepParameter));
}

template <typename T>
void TValueAction<T>::Execute()
{
    // With no prepare hook a click does nothing, because there is no way to get a new value.
    if (!m_onPrepare && !m_internalPrepare)
        return;
    // The value starts default-constructed (0, false or empty) and the hooks fill it in. The
    // internal hook sees what OnPrepare left, and either hook can cancel by returning false.
    T fresh{};
    if (m_onPrepare && !m_onPrepare(fresh))
        return;
    if (m_internalPrepare && !m_internalPrepare(fresh))
        return;
    SetValue(fresh);
}

template <typename T>
void TValueAction<T>::Apply()
{
    // A handler may set this action again: each one sees the value the chain started with.
    const T value = m_value;
    if (m_onBeforeApply)
        m_onBeforeApply(value);
    if (m_internalApply)
        m_internalApply(value);
    if (m_onAfterApply)
        m_onAfterApply(value);
}

template <typename T>
void TValueAction<T>::SetValueFromText(const QString &text)
{
    // A nullopt parse leaves the action unchanged and reports nothing.
    if (const std::optional<T> value = TRules<T>::Parse(text))
        SetValue(*value);
}

template <typename T>
bool TValueAction<T>::LoadFromPrefs(TBrontelPreferences &gp)
{
    QString damage;
    const bool loaded = guarded([&] {
        // The default hooks may adjust m_default before it serves as the store's fallback.
        if (m_onDefault)
            m_onDefault(m_default);
        if (m_internalDefault)
            m_internalDefault(m_default);
        // Without a script name the store is not read and the default becomes the value.
        m_value = scriptName().isEmpty() ? m_default : TRules<T>::Read(gp, scriptName(), m_default);
        // A stored value the check refuses is damaged: the default stands in.
        if (m_check && !m_check(m_value, &damage))
            m_value = m_default;
        else
            damage.clear();
        if (applyWhenLoad()) {
            TRecorderBusy loading; // loading is no user's change
            Apply();
        }
    });
    // A damaged stored value still loads as the default and is applied, but the call returns false
    // with the check's reason as the error.
    if (loaded && !damage.isEmpty()) {
        setErrorString(damage);
        return false;
    }
    return loaded;
}

template <typename T>
bool TValueAction<T>::SaveToPrefs(TBrontelPreferences &gp)
{
    bool written = false;
    const bool ran = guarded([&] {
        if (m_beforeSave)
            m_beforeSave(m_value);
        if (m_internalBeforeSave)
            m_internalBeforeSave(m_value);
        // Without a script name nothing is written, and that counts as written. The save hooks can
        // change m_value itself before it is written.
        written = scriptName().isEmpty() || TRules<T>::Write(gp, scriptName(), m_value);
    });
    return ran && written;
}

template <typename T>
void TValueAction<T>::ClearAction()
{
    TAbstractAction::ClearAction();
    m_onPrepare = m_onDefault = m_beforeSave = nullptr;
    m_internalPrepare = m_internalDefault = m_internalBeforeSave = nullptr;
    m_onBeforeApply = m_onAfterApply = m_internalApply = nullptr;
}

// Only these seven value types are built. TRules is known only in this file, so another type would
// have no definitions to link against.
template class TValueAction<QString>;
template class TValueAction<QStringList>;
template class TValueAction<TFontValue>;
template class TValueAction<qint32>;
template class TValueAction<double>;
template class TValueAction<bool>;
template class TValueAction<TRectValue>;

// ---------------------------------------------------------------- TCheckAction

TCheckAction::TCheckAction(const QString &name, TCustomQvActionList *list)
    : TCustomAbstractAction(name, list), m_trueCaption(caption()), m_falseCaption(caption())
{
    setCheckable(true);
    showState();
    // A state set from outside (the player's end, a menu's check) shows its texts too.
    connect(this, &QAction::toggled, this, [this] { showState(); });
}

bool TCheckAction::RegisterInScript(TScriptEngine &engine)
{
    if (scriptName().isEmpty())
        return true;
    // Two procedures: setName takes the state, and Name alone toggles it. Both succeed only if
    // both register.
    const bool set = registerProcedure(engine, QStringLiteral("procedure set%1(const aBoolean:Boolean);").arg(scriptName()),
                                       [this](const QVariantList &args) { SetValue(Arg(args, 0).toBool()); });
    const bool toggle = registerProcedure(engine, QStringLiteral("procedure %1;").arg(scriptName()),
                                          [this](const QVariantList &) { SetValue(!isChecked()); });
    return set && toggle;
}

void TCheckAction::Execute()
{
    if (m_onPrepare && !m_onPrepare())
        return;
    if (m_internalPrepare && !m_internalPrepare())
        return;
    // When AutoCheck is off, the trigger handler has already restored the check mark, so isChecked
    // is still the state before the click.
    SetValue(!isChecked());
}

QString TCheckAction::ScriptDeclaration()
{
    // Example: "Mute" gives "procedure setMute(const fisTrue:Boolean);" and "procedure Mute;" on
    // two lines joined by CRLF.
    return QStringLiteral("procedure set%1(const %2:Boolean);\r\nprocedure %1;").arg(scriptName(), parameterName(QStringLiteral("fisTrue")));
}

QString TCheckAction::SwitchSyntax()
{
    // Example: "/Mute +Mute -Mute".
    return QStringLiteral("/%1 +%1 -%1").arg(switchName());
}

void TCheckAction::ClearAction()
{
    TCustomAbstractAction::ClearAction();
    m_onPrepare = m_internalPrepare = nullptr;
    m_onDefault = m_beforeSave = m_internalDefault = m_internalBeforeSave = nullptr;
    m_onBeforeTrue = m_onAfterTrue = m_onBeforeFalse = m_onAfterFalse = m_internalTrue = m_internalFalse = nullptr;
}

void TCheckAction::SetValueFromText(const QString &text)
{
    // "yes" reads as false here; only the words and numbers of BooleanFromText are true.
    SetValue(actiontext::BooleanFromText(text));
}

// Unlike TValueAction<bool>, there is no equality test: setting the same state records and applies
// again.
void TCheckAction::SetValue(bool checked)
{
    setCheckState(checked);
    // An action whose script name is "Script", in any case, is never recorded.
    if (!scriptName().isEmpty() && scriptName().compare(QLatin1String("Script"), Qt::CaseInsensitive) != 0)
        Record(QStringLiteral("    set%1(%2);").arg(scriptName(), BoolText(checked)));
    TRecorderBusy busy;
    Apply();
}

void TCheckAction::Apply()
{
    const auto run = [](const TApplyNopeEvent &handler) {
        if (handler)
            handler();
    };
    // The chain is chosen by the check mark as it stands now, which SetValue and LoadFromPrefs set
    // beforehand.
    if (isChecked()) {
        run(m_onBeforeTrue);
        run(m_internalTrue);
        run(m_onAfterTrue);
    } else {
        run(m_onBeforeFalse);
        run(m_internalFalse);
        run(m_onAfterFalse);
    }
    showState();
}

bool TCheckAction::LoadFromPrefs(TBrontelPreferences &gp)
{
    return guarded([&] {
        if (m_onDefault)
            m_onDefault(m_default);
        if (m_internalDefault)
            m_internalDefault(m_default);
        // The store's value becomes the check mark before any handler runs.
        setCheckState(scriptName().isEmpty() ? m_default : gp.ReadBool(scriptName(), m_default));
        // QAction emits toggled only on a change, so an unchanged state would otherwise not have
        // its texts refreshed.
        showState();
        if (applyWhenLoad()) {
            TRecorderBusy loading;
            Apply();
        }
    });
}

bool TCheckAction::SaveToPrefs(TBrontelPreferences &gp)
{
    bool written = false;
    const bool ran = guarded([&] {
        // The save hooks get a copy to adjust: what is written may differ from the check mark,
        // which they cannot change through it.
        bool value = isChecked();
        if (m_beforeSave)
            m_beforeSave(value);
        if (m_internalBeforeSave)
            m_internalBeforeSave(value);
        written = scriptName().isEmpty() || gp.WriteBool(scriptName(), value);
    });
    return ran && written;
}

void TCheckAction::setDefaultValue(bool value)
{
    m_default = value;
    // Setting the default also sets the current state, without running any handler.
    setCheckState(value);
    showState();
}

void TCheckAction::setTrueCaption(const QString &caption)
{
    setStateValue(m_trueCaption, caption, true, &TCustomAbstractAction::setCaption);
}

void TCheckAction::setFalseCaption(const QString &caption)
{
    setStateValue(m_falseCaption, caption, false, &TCustomAbstractAction::setCaption);
}

void TCheckAction::setTrueHint(const QString &hint)
{
    setStateValue(m_trueHint, hint, true, &TCustomAbstractAction::setHint);
}

void TCheckAction::setFalseHint(const QString &hint)
{
    setStateValue(m_falseHint, hint, false, &TCustomAbstractAction::setHint);
}

void TCheckAction::setTrueImageIndex(int index)
{
    setStateValue(m_trueImage, index, true, &TCustomAbstractAction::setImageIndex);
}

void TCheckAction::setFalseImageIndex(int index)
{
    setStateValue(m_falseImage, index, false, &TCustomAbstractAction::setImageIndex);
}

void TCheckAction::showState()
{
    const bool checked = isChecked();
    // The caption, hint and image all follow the current check state.
    setCaption(checked ? m_trueCaption : m_falseCaption);
    setHint(checked ? m_trueHint : m_falseHint);
    setImageIndex(checked ? m_trueImage : m_falseImage);
}
