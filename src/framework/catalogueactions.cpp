/*
 * Builds the window's live actions from the settings catalogue and the action catalogue.
 * CreateCatalogueActions works for one owner at a time. It first makes an action for each setting
 * whose action that owner holds; the action is typed by the setting and gets its default, range
 * check and rule-computed default. It then makes an action for each remaining catalogue entry,
 * typed by its name's prefix. Describe copies caption, hint, shortcuts and names onto both kinds.
 * For the main list it then ties the Ctrl-shortcut mode to the shortcuts it swaps.
 */
#include "framework/catalogueactions.h"

#include "framework/preferences.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

#include <optional>
#include <utility>
#include <variant>

using actioncatalogue::TActionEntry;
using actioncatalogue::TOwner;
using settings::TDefaultRule;
using settings::TSetting;
using settings::TType;

namespace {

// CentredWindow centres a window of this size; the second size stands in for the screen when none
// can be asked.
constexpr QSize kDefaultWindow{962, 751};
constexpr QSize kScreenWithoutDisplay{1920, 1080};

// Screens can only be asked under a QGuiApplication; with a core application, no application or no
// primary screen, the fixed 1920x1080 is used instead.
QSize PrimaryScreenSize()
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (const QScreen *screen = QGuiApplication::primaryScreen())
            return screen->geometry().size();
    return kScreenWithoutDisplay;
}

// Turns a catalogue view into an owned QString, as the action setters take.
QString Text(QStringView view)
{
    return view.toString();
}

// Caption, hint, shortcuts, script name and switch of a catalogue entry.
void Describe(TCustomAbstractAction &action, const TActionEntry &entry)
{
    // An empty catalogue caption keeps the caption the action already has.
    const QString caption = entry.caption.isEmpty() ? action.caption() : Text(entry.caption);
    // A check action has one caption and hint per state; the hint is the same in both, and the
    // checked caption falls back to the plain one.
    if (auto *check = qobject_cast<TCheckAction *>(&action)) {
        check->setFalseCaption(caption);
        check->setTrueCaption(entry.checkedCaption.isEmpty() ? caption : Text(entry.checkedCaption));
        check->setFalseHint(Text(entry.hint));
        check->setTrueHint(Text(entry.hint));
    } else {
        action.setCaption(caption);
        action.setHint(Text(entry.hint));
    }
    // An empty primary text yields an empty key sequence, so an entry without shortcuts clears any
    // the action had.
    action.setShortCut(QKeySequence::fromString(Text(entry.shortcuts[0]), QKeySequence::PortableText));
    if (!entry.shortcuts[1].isEmpty())
        action.setSecondaryShortcuts({Text(entry.shortcuts[1])});
    action.setScriptName(Text(actioncatalogue::ScriptName(entry)));
    action.setSwitchName(Text(entry.switchName));
    action.setIncludePrefs(entry.stored);
    action.setEnabled(entry.enabledAtStart);
}

// The defaults of a setting: the catalogue's, or computed at load by its rule.
void SetDefaults(TNopeAction &, const TSetting &, const TMachineDefaults &) {}

// std::get throws if the setting's default is not a bool, so a Check setting must carry a bool
// default.
void SetDefaults(TCheckAction &action, const TSetting &setting, const TMachineDefaults &)
{
    action.setDefaultValue(std::get<bool>(setting.defaultValue));
}

// The overload is chosen by the action's static type in Make; value actions get a default, a value
// check and, unless the rule is Fixed, a default computed by the rule.
template <typename T>
void SetDefaults(TValueAction<T> &action, const TSetting &setting, const TMachineDefaults &machine)
{
    action.setDefaultValue(std::get<T>(setting.defaultValue));
    action.Assign(action.defaultValue()); // the value before any load is the default, which the check takes
    // Every value the action takes, from the store, a page, a script or the
    // command line, passes the catalogue's range check.
    action.setValueCheck([&setting](const T &value, QString *reason) { return settings::CheckValue(setting, settings::TValue(value), reason); });
    if (setting.rule == TDefaultRule::Fixed)
        return;
    // machine is captured by copy, so its optional callbacks still work after this call returns;
    // each branch stores a value and returns true.
    action.setInternalDefault([&setting, machine](T &def) {
        if constexpr (std::is_same_v<T, TRectValue>) {
            if (setting.rule == TDefaultRule::CentredWindow) {
                // A test or host can inject the screen size through machine; otherwise the primary
                // screen is asked. Example: 1920x1080 gives the rectangle 479,164 to 1441,915.
                def = CentredWindow(machine.screenSize ? machine.screenSize() : PrimaryScreenSize());
                return true;
            }
        } else if constexpr (std::is_same_v<T, QString>) {
            if (setting.rule == TDefaultRule::SiblingProgram) {
                def = machine.siblingProgram
                          ? machine.siblingProgram()
                          : SiblingProgramPath(TPreferencesPlaces::ForApplication(QStringLiteral("Snapvue")).settingsFile);
                return true;
            }
        }
        // Any other rule, or a rule this T does not handle, falls back to the catalogue default,
        // which is copied only when it holds a T.
        const settings::TValue value = settings::DefaultValue(setting);
        if (const T *typed = std::get_if<T>(&value))
            def = *typed;
        return true;
    });
}

// Creates the action under the given list; defaults are set only for settings, never for plain
// catalogue entries.
template <typename A>
TCustomAbstractAction *Make(TCustomQvActionList &list, const QString &name, const TSetting *setting, const TMachineDefaults &machine)
{
    auto *action = new A(name, &list);
    if (setting)
        SetDefaults(*action, *setting, machine);
    return action;
}

// An action of the class of a value type; a command without one.
TCustomAbstractAction *NewAction(TCustomQvActionList &list, const QString &name, std::optional<TType> type,
                                 const TSetting *setting, const TMachineDefaults &machine)
{
    // No type means a command, which gets a TNopeAction; the final return catches a TType value
    // outside the switch.
    if (!type)
        return Make<TNopeAction>(list, name, setting, machine);
    switch (*type) {
    case TType::Check: return Make<TCheckAction>(list, name, setting, machine);
    case TType::Boolean: return Make<TBooleanAction>(list, name, setting, machine);
    case TType::Integer: return Make<TIntegerAction>(list, name, setting, machine);
    case TType::Double: return Make<TDoubleAction>(list, name, setting, machine);
    case TType::WideString: return Make<TWidestringAction>(list, name, setting, machine);
    case TType::WStrings: return Make<TWStringsAction>(list, name, setting, machine);
    case TType::Font: return Make<TFontAction>(list, name, setting, machine);
    case TType::Rect: return Make<TRectAction>(list, name, setting, machine);
    }
    return Make<TNopeAction>(list, name, setting, machine);
}

// The value type a name's kind prefix gives; none for a command ("na", and
// the batch commands' "cc").
std::optional<TType> TypeOfPrefix(QStringView name)
{
    // The first matching two-letter prefix wins; "caListeGauche" gives Check. Any other prefix,
    // such as "na" or "cc", gives none.
    static const std::pair<QStringView, TType> kPrefixes[] = {
        {u"ca", TType::Check},   {u"ba", TType::Boolean},    {u"ia", TType::Integer},  {u"da", TType::Double},
        {u"wa", TType::WideString}, {u"sa", TType::WStrings}, {u"fa", TType::Font}, {u"ra", TType::Rect},
    };
    for (const auto &[prefix, type] : kPrefixes)
        if (name.startsWith(prefix))
            return type;
    return std::nullopt;
}

// Describe runs first, then the setting overrides the script name and the stored flag, so the
// setting's key and storage win over the entry's.
TCustomAbstractAction *SettingAction(TCustomQvActionList &list, const TSetting &setting, const TMachineDefaults &machine)
{
    TCustomAbstractAction *action = NewAction(list, Text(setting.action), setting.type, &setting, machine);
    if (const TActionEntry *entry = actioncatalogue::Find(setting.action))
        Describe(*action, *entry);
    action->setScriptName(Text(setting.key));
    action->setIncludePrefs(setting.stored);
    action->setApplyWhenLoad(setting.appliedAtLoad);
    if (!setting.help.isEmpty())
        action->setComments({Text(setting.help)});
    return action;
}

// The setting whose action is name, or null.
const TSetting *SettingOf(QStringView name)
{
    // Linear scan of the settings catalogue; the first setting naming this action wins.
    for (const TSetting &setting : settings::Catalogue())
        if (setting.action == name)
            return &setting;
    return nullptr;
}

// An action that is no setting.
TCustomAbstractAction *EntryAction(TCustomQvActionList &list, const TActionEntry &entry, const TMachineDefaults &machine)
{
    // A typed entry that is no setting still gets its class from the prefix but keeps the class's
    // own default value.
    TCustomAbstractAction *action = NewAction(list, Text(entry.name), TypeOfPrefix(entry.name), nullptr, machine);
    Describe(*action, entry);
    return action;
}

// The Ctrl-shortcut mode: its on and off states give the actions that have
// a shortcut for it that shortcut, or their plain one.
void LinkCtrlShortcuts(TCustomQvActionList &list)
{
    // Without the mode action, for instance on the other owners' lists, nothing is linked.
    auto *mode = list.find<TCheckAction>(QStringLiteral("caCTRLShortcuts"));
    if (!mode)
        return;
    // The lambda holds the list by reference, so the list must outlive the mode action's apply
    // callbacks. Only the primary shortcut is swapped; secondary shortcuts stay as they are.
    const auto shortcuts = [&list](bool ctrl) {
        for (const TActionEntry &entry : actioncatalogue::Actions()) {
            if (entry.ctrlModeShortcut.isEmpty())
                continue;
            if (TCustomAbstractAction *action = list.findByName(Text(entry.name)))
                action->setShortCut(QKeySequence::fromString(Text(ctrl ? entry.ctrlModeShortcut : entry.shortcuts[0]),
                                                             QKeySequence::PortableText));
        }
    };
    mode->setInternalTrueApply([shortcuts] { shortcuts(true); });
    mode->setInternalFalseApply([shortcuts] { shortcuts(false); });
}

} // namespace

TRectValue CentredWindow(QSize screen)
{
    // Integer division truncates, so 1080 - 751 = 329 gives a top of 164; a screen smaller than
    // the window gives negative coordinates, such as -81 for an 800-wide screen.
    const qint32 left = (screen.width() - kDefaultWindow.width()) / 2;
    const qint32 top = (screen.height() - kDefaultWindow.height()) / 2;
    return TRectValue{left, top, left + kDefaultWindow.width(), top + kDefaultWindow.height()};
}

QString SiblingProgramPath(const QString &settingsFile)
{
    // No settings file gives an empty path; so does a file without an "ExeName" value.
    if (!QFileInfo::exists(settingsFile))
        return {};
    TRegPreferencesMan store(settingsFile, true);
    return store.ReadString(QStringLiteral("ExeName")).value_or(QString());
}

TOwner SettingOwner(const TSetting &setting)
{
    // A setting with no catalogue entry belongs to the main list.
    const TActionEntry *entry = actioncatalogue::Find(setting.action);
    return entry ? entry->owner : TOwner::Main;
}

QList<TCustomAbstractAction *> CreateCatalogueActions(TCustomQvActionList &list, TOwner owner, const TMachineDefaults &machine)
{
    // Settings come first, so an entry that is also a setting is made once, by the first loop,
    // with the owner its entry gives; the second loop skips it.
    QList<TCustomAbstractAction *> made;
    for (const TSetting &setting : settings::Catalogue())
        if (!setting.action.isEmpty() && SettingOwner(setting) == owner)
            made << SettingAction(list, setting, machine);
    for (const TActionEntry &entry : actioncatalogue::Actions())
        if (entry.owner == owner && !SettingOf(entry.name))
            made << EntryAction(list, entry, machine);
    // Linking runs after every main action exists, since it finds the mode and the shortcut
    // actions by name.
    if (owner == TOwner::Main)
        LinkCtrlShortcuts(list);
    return made;
}
