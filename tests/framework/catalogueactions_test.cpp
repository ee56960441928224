/*
 * Checks that the settings catalogue, the action catalogue and the actions CreateCatalogueActions
 * builds from them all agree. It then checks how those actions load from and save to a preference
 * store, refuse values outside their range, take defaults from the machine and answer command-line
 * switches. TWindowLists builds the Main, AppliMan and FileList lists the way the window does.
 * Stores come from TTempStore and are reopened between a save and a load. OnApplied hooks each
 * action's apply, so a test can record which actions were applied and in what order.
 */
#include "actionstore.h"

#include "framework/actioncatalogue.h"
#include "framework/catalogueactions.h"
#include "framework/qvactionlist.h"
#include "framework/qvswitch.h"
#include "framework/settingscatalogue.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>

namespace {

using actioncatalogue::TOwner;

// Calls done after the action's apply chain, whatever its class.
void OnApplied(TCustomAbstractAction *action, std::function<void()> done)
{
    // The first class that matches takes the hook. An action of none of these classes gets no
    // hook, so its applies are never recorded.
    if (auto *a = dynamic_cast<TNopeAction *>(action))
        a->setOnAfterApply(done);
    else if (auto *a = dynamic_cast<TCheckAction *>(action)) {
        // A check action applies along a separate chain for each state, so both chains must
        // report.
        a->setOnAfterTrueApply(done);
        a->setOnAfterFalseApply(done);
    } else if (auto *a = dynamic_cast<TWidestringAction *>(action))
        a->setOnAfterApply([done](const QString &) { done(); });
    else if (auto *a = dynamic_cast<TWStringsAction *>(action))
        a->setOnAfterApply([done](const QStringList &) { done(); });
    else if (auto *a = dynamic_cast<TFontAction *>(action))
        a->setOnAfterApply([done](const TFontValue &) { done(); });
    else if (auto *a = dynamic_cast<TIntegerAction *>(action))
        a->setOnAfterApply([done](qint32) { done(); });
    else if (auto *a = dynamic_cast<TDoubleAction *>(action))
        a->setOnAfterApply([done](double) { done(); });
    else if (auto *a = dynamic_cast<TBooleanAction *>(action))
        a->setOnAfterApply([done](bool) { done(); });
    else if (auto *a = dynamic_cast<TRectAction *>(action))
        a->setOnAfterApply([done](const TRectValue &) { done(); });
}

// The kind prefix each setting type takes.
QString PrefixOf(settings::TType type)
{
    // Maps each setting type to the two letters that start the names of its actions.
    switch (type) {
    case settings::TType::Check: return QStringLiteral("ca");
    case settings::TType::Boolean: return QStringLiteral("ba");
    case settings::TType::Integer: return QStringLiteral("ia");
    case settings::TType::Double: return QStringLiteral("da");
    case settings::TType::WideString: return QStringLiteral("wa");
    case settings::TType::WStrings: return QStringLiteral("sa");
    case settings::TType::Font: return QStringLiteral("fa");
    case settings::TType::Rect: return QStringLiteral("ra");
    }
    // Only reached for a value outside the listed types, and the empty result then matches no
    // name.
    return {};
}

// The window's three lists, made from the catalogues.
struct TWindowLists
{
    // Tests that rely on no machine-given default construct this without one.
    explicit TWindowLists(const TMachineDefaults &machine = {})
    {
        CreateCatalogueActions(al, TOwner::Main, machine);
        CreateCatalogueActions(am, TOwner::AppliMan, machine);
        CreateCatalogueActions(ficman, TOwner::FileList, machine);
    }
    QList<TCustomAbstractAction *> all() const { return al.customActions() + am.customActions() + ficman.customActions(); }
    // Searches the lists in load order and returns the first action with that name, or null.
    TCustomAbstractAction *find(const QString &name) const
    {
        for (const TCustomQvActionList *list : {&al, &am, &ficman})
            if (TCustomAbstractAction *action = list->findByName(name))
                return action;
        return nullptr;
    }
    // Loads as the window does: its own list, the manager's, the file list's.
    bool load(TBrontelPreferences &gp) { return al.LoadAllFromPrefs(gp) & am.LoadAllFromPrefs(gp) & ficman.LoadAllFromPrefs(gp); }

    TQvActionList al;
    TQvActionList am;
    TQvActionList ficman;
};

TMachineDefaults TestMachine()
{
    // Supplies a 1000x800 screen and a fixed program path. CentredWindow turns this screen into
    // the raFormSave default of {19, 24, 981, 775}, a 962 by 751 window centred at (1000-962)/2
    // and (800-751)/2.
    return {[] { return QSize(1000, 800); }, [] { return QStringLiteral("/opt/snapvue/snapvue"); }};
}

// ---------------------------------------------------------------- the catalogues agree

TEST(ActionCatalogue, EverySettingIsOneActionUnderItsKeyWithItsType)
{
    TWindowLists lists(TestMachine());
    // Skips settings without an action name; each of the others must find its action in one of the
    // three lists.
    for (const settings::TSetting &setting : settings::Catalogue()) {
        if (setting.action.isEmpty())
            continue;
        const QString name = setting.action.toString();
        SCOPED_TRACE(qPrintable(name));
        TCustomAbstractAction *action = lists.find(name);
        ASSERT_TRUE(action);
        EXPECT_EQ(action->scriptName(), setting.key.toString());
        EXPECT_EQ(action->includePrefs(), setting.stored);
        EXPECT_EQ(action->applyWhenLoad(), setting.appliedAtLoad);
        // The batch commands that keep a last parameter take any kind; the others say theirs.
        if (!name.startsWith(QLatin1String("cc"))) {
            EXPECT_EQ(name.left(2), PrefixOf(setting.type));
        }
        // Not every setting with an action has a catalogue entry. Where one exists, its script
        // name must be the setting's key.
        if (const actioncatalogue::TActionEntry *entry = actioncatalogue::Find(setting.action)) {
            EXPECT_EQ(actioncatalogue::ScriptName(*entry), setting.key) << "the catalogue names another key";
        }
    }
}

TEST(ActionCatalogue, NamesSwitchesAndKeysAreUniqueAndEveryPlaceNamesAnAction)
{
    TWindowLists lists;
    QSet<QString> names;
    QSet<QString> scriptNames;
    QSet<QString> switches;
    for (TCustomAbstractAction *action : lists.all()) {
        SCOPED_TRACE(qPrintable(action->name()));
        EXPECT_FALSE(names.contains(action->name()));
        names.insert(action->name());
        // Script and switch names are compared in lower case, so two names that differ only in
        // case clash.
        const QString script = action->scriptName().toLower();
        EXPECT_FALSE(script.isEmpty());
        EXPECT_FALSE(scriptNames.contains(script)) << "two actions answer to the script name " << qPrintable(script);
        scriptNames.insert(script);
        const QString switchName = action->switchName().toLower();
        if (!switchName.isEmpty()) {
            EXPECT_FALSE(switches.contains(switchName)) << "two actions answer to the switch " << qPrintable(switchName);
            // A switch name may not hold '/' or '=', since those mark a switch and its value on
            // the command line, as in "/td=0.5".
            EXPECT_FALSE(switchName.contains(QLatin1Char('/')) || switchName.contains(QLatin1Char('=')));
            switches.insert(switchName);
        }
    }
    for (const actioncatalogue::TActionEntry &entry : actioncatalogue::Actions()) {
        SCOPED_TRACE(qPrintable(entry.name.toString()));
        EXPECT_TRUE(names.contains(entry.name.toString()));
        for (const QStringView key : entry.shortcuts) {
            if (!key.isEmpty()) {
                // A shortcut text that does not parse in portable form yields an empty sequence,
                // so each non-empty one must give a sequence.
                EXPECT_FALSE(QKeySequence::fromString(key.toString(), QKeySequence::PortableText).isEmpty()) << qPrintable(key.toString());
            }
        }
        if (entry.name.startsWith(u"cc")) {
            // A cc action's command must be its name without the leading cc.
            EXPECT_EQ(entry.command, entry.name.mid(2));
        }
    }
    // Every name a menu item, submenu or toolbar group refers to must be an action that was built
    // from the catalogue.
    const auto placed = [&](QStringView action) {
        EXPECT_TRUE(names.contains(action.toString())) << qPrintable(action.toString()) << " is placed but is no action";
    };
    for (const auto menus : {actioncatalogue::MainMenu(), actioncatalogue::ContextMenus()})
        for (const actioncatalogue::TMenu &menu : menus)
            for (const actioncatalogue::TMenuItem &item : menu.items) {
                if (item.kind == actioncatalogue::TItemKind::Action)
                    placed(item.action);
                for (const QStringView sub : item.items)
                    placed(sub);
            }
    for (const actioncatalogue::TToolbarGroup &group : actioncatalogue::Toolbar())
        for (const QStringView action : group.actions)
            placed(action);
}

// One key, one action: the catalogue's actions and the menus' own items, with
// the plain keys and with those of the Ctrl-shortcut mode.
TEST(ActionCatalogue, NoKeyIsGivenToTwoActionsInEitherMode)
{
    for (const bool ctrlMode : {false, true}) {
        SCOPED_TRACE(ctrlMode ? "Ctrl-shortcut mode" : "plain keys");
        std::map<QString, QString> holder;
        const auto give = [&](QStringView key, const QString &to) {
            if (key.isEmpty())
                return;
            // Round-tripping the text through QKeySequence normalizes it, so two spellings of the
            // same key land on the same entry in holder.
            const QString text = QKeySequence::fromString(key.toString(), QKeySequence::PortableText).toString(QKeySequence::PortableText);
            const auto [it, added] = holder.emplace(text, to);
            EXPECT_TRUE(added) << qPrintable(text) << " is given to " << qPrintable(it->second) << " and " << qPrintable(to);
        };
        for (const actioncatalogue::TActionEntry &entry : actioncatalogue::Actions()) {
            // In Ctrl mode an entry's Ctrl-mode shortcut replaces its first key, while its second
            // key counts in both modes.
            const bool switched = ctrlMode && !entry.ctrlModeShortcut.isEmpty();
            give(switched ? entry.ctrlModeShortcut : entry.shortcuts[0], entry.name.toString());
            give(entry.shortcuts[1], entry.name.toString());
        }
        // Command items in the menus carry their own shortcuts, which must clash neither with each
        // other nor with any action.
        for (const auto menus : {actioncatalogue::MainMenu(), actioncatalogue::ContextMenus()})
            for (const actioncatalogue::TMenu &menu : menus)
                for (const actioncatalogue::TMenuItem &item : menu.items)
                    if (item.kind == actioncatalogue::TItemKind::Command)
                        give(item.shortcut, QStringLiteral("the item ") + item.caption.toString());
    }
}

TEST(ActionCatalogue, ActionsShowTheirCatalogueTexts)
{
    TWindowLists lists;
    auto *left = lists.al.find<TCheckAction>(QStringLiteral("caListeGauche"));
    ASSERT_TRUE(left);
    // caListeGauche's caption stays the same in both states, while caFullscreen's caption follows
    // its state. caFullscreen is then set back to unchecked.
    left->SetValue(false);
    EXPECT_EQ(left->caption(), QStringLiteral("List at left"));
    left->SetValue(true);
    EXPECT_EQ(left->caption(), QStringLiteral("List at left"));
    auto *fs = lists.al.find<TCheckAction>(QStringLiteral("caFullscreen"));
    fs->SetValue(true);
    EXPECT_EQ(fs->caption(), QStringLiteral("Quit the fullscreen"));
    fs->SetValue(false);
    // A check action's switch has a bare form, a + form and a - form. Its script side declares
    // setmirror taking a Boolean plus a mirror procedure with no parameter.
    EXPECT_EQ(left->SwitchSyntax(), QStringLiteral("/ww +ww -ww"));
    EXPECT_EQ(left->ScriptDeclaration(), QStringLiteral("procedure setmirror(const fisTrue:Boolean);\r\nprocedure mirror;"));

    auto *fullscreen = lists.al.find<TCheckAction>(QStringLiteral("caFullscreen"));
    EXPECT_EQ(fullscreen->shortcuts(), QList<QKeySequence>({QKeySequence(Qt::ALT | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_F11)}));
    EXPECT_EQ(lists.al.find<TNopeAction>(QStringLiteral("ccConvertirDV1"))->shortCut(),
              QKeySequence::fromString(QStringLiteral("Ctrl+Num+1"), QKeySequence::PortableText));
    // This action starts out disabled.
    EXPECT_FALSE(lists.al.findByName(QStringLiteral("naCopierImageDansPP"))->isEnabled());
    auto *timeDifference = lists.al.find<TDoubleAction>(QStringLiteral("ccDecalageHoraire"));
    ASSERT_TRUE(timeDifference);
    EXPECT_EQ(timeDifference->hint(), QStringLiteral("Click to add a time difference to the selected video."));
    EXPECT_EQ(timeDifference->SwitchSyntax(), QStringLiteral("/td=aDouble"));
    auto *volume = lists.al.find<TIntegerAction>(QStringLiteral("iaVolume"));
    ASSERT_TRUE(volume);
    EXPECT_EQ(volume->caption(), QStringLiteral("Volume"));
    EXPECT_FALSE(volume->comments().isEmpty());
    EXPECT_TRUE(lists.am.find<TRectAction>(QStringLiteral("raFormSave")));
    EXPECT_TRUE(lists.ficman.find<TWStringsAction>(QStringLiteral("saOpenFiles")));
}

TEST(ActionCatalogue, TheCtrlShortcutModeSwitchesThePlainKeys)
{
    TWindowLists lists;
    auto *mode = lists.al.find<TCheckAction>(QStringLiteral("caCTRLShortcuts"));
    ASSERT_TRUE(mode);
    // The Ctrl-shortcut mode is not stored. Turning it on adds Ctrl to the plain keys of the Space
    // and Delete actions, and turning it off restores them.
    EXPECT_FALSE(mode->includePrefs());
    TCustomAbstractAction *play = lists.al.findByName(QStringLiteral("caPlayPause"));
    TCustomAbstractAction *remove = lists.al.findByName(QStringLiteral("naOterSelection"));
    EXPECT_EQ(play->shortCut(), QKeySequence(Qt::Key_Space));
    mode->SetValue(true);
    EXPECT_EQ(play->shortCut(), QKeySequence(Qt::CTRL | Qt::Key_Space));
    EXPECT_EQ(remove->shortCut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
    mode->SetValue(false);
    EXPECT_EQ(play->shortCut(), QKeySequence(Qt::Key_Space));
    EXPECT_EQ(remove->shortCut(), QKeySequence(Qt::Key_Delete));
}

// ---------------------------------------------------------------- loading at start

TEST(WindowSettings, AFirstStartAppliesEveryDefaultMarkedAppliedAtLoad)
{
    // A fresh store reports spNone, so every value comes from its default.
    TTempStore store;
    auto gp = store.open();
    ASSERT_EQ(gp->mode(), TSavePreferences::spNone);
    TWindowLists lists(TestMachine());
    QStringList applied;
    // The hooks are set before loading, so every apply done during the load is recorded in order.
    for (TCustomAbstractAction *action : lists.all())
        OnApplied(action, [&applied, action] { applied << action->name(); });

    // load joins the three results with & rather than &&, so every list loads even when an earlier
    // one reports a failure.
    EXPECT_TRUE(lists.load(*gp));
    // The expected order is the catalogue's, owner by owner in the order load visits the lists,
    // keeping only stored settings that are applied at load.
    QStringList expected;
    for (TOwner owner : {TOwner::Main, TOwner::AppliMan, TOwner::FileList})
        for (const settings::TSetting &setting : settings::Catalogue())
            if (!setting.action.isEmpty() && setting.stored && setting.appliedAtLoad && SettingOwner(setting) == owner)
                expected << setting.action.toString();
    EXPECT_EQ(applied, expected);

    const auto integer = [&](const char *name) { return lists.al.find<TIntegerAction>(QString::fromLatin1(name))->value(); };
    EXPECT_TRUE(lists.al.find<TCheckAction>(QStringLiteral("caListeGauche"))->isChecked());
    EXPECT_EQ(integer("iaVolume"), 5000);
    EXPECT_EQ(integer("iaIncrustX"), 920);
    EXPECT_EQ(integer("iaIncrustY"), 920);
    EXPECT_EQ(integer("iaBorderSize"), 2);
    EXPECT_EQ(integer("iaIntervalle"), 20);
    EXPECT_EQ(integer("iaFrequenceDV"), 2);
    EXPECT_EQ(integer("iaStandardDV"), 0);
    EXPECT_EQ(integer("iaVue"), 0);
    // iaRatioDV takes its default of 0 but is not applied at load.
    EXPECT_EQ(integer("iaRatioDV"), 0); // loaded, not applied
    EXPECT_FALSE(applied.contains(QStringLiteral("iaRatioDV")));
    // Defaults the machine gives.
    EXPECT_EQ(lists.am.find<TRectAction>(QStringLiteral("raFormSave"))->value(), (TRectValue{19, 24, 981, 775}));
    EXPECT_EQ(lists.al.find<TWidestringAction>(QStringLiteral("waFichierSnapvue"))->value(), QStringLiteral("/opt/snapvue/snapvue"));
    const TFontValue font = lists.al.find<TFontAction>(QStringLiteral("faIncrustFont"))->value();
    EXPECT_EQ(font.name, QStringLiteral("Arial"));
    EXPECT_EQ(font.size, 16);
    EXPECT_EQ(font.color, 0xFFFFFF);
}

TEST(WindowSettings, AStoredValueOfASettingNotAppliedAtLoadIsOnlyHeld)
{
    TTempStore store;
    {
        // A portable store is written first and closed when the block ends, before store.open
        // reads it back.
        auto gp = store.openPortable();
        TWindowLists lists;
        lists.al.find<TIntegerAction>(QStringLiteral("iaRatioDV"))->Assign(1);
        lists.al.find<TCheckAction>(QStringLiteral("caVideoSeule"))->setCheckState(true);
        lists.al.find<TIntegerAction>(QStringLiteral("iaVolume"))->Assign(2500);
        EXPECT_TRUE(lists.al.SaveAllToPrefs(*gp));
        // Each value is stored under its key.
        EXPECT_EQ(gp->ReadInteger(QStringLiteral("RatioDV"), -1), 1);
        EXPECT_TRUE(gp->ReadBool(QStringLiteral("videoonly"), false));
        EXPECT_EQ(gp->FindInteger(QStringLiteral("iaVolume")), std::nullopt);
    }
    auto gp = store.open();
    TWindowLists lists;
    QStringList applied;
    for (TCustomAbstractAction *action : lists.al.customActions())
        OnApplied(action, [&applied, action] { applied << action->name(); });
    EXPECT_TRUE(lists.al.LoadAllFromPrefs(*gp)) << lists.al.errorStrings().join('|').toStdString();
    auto *ratio = lists.al.find<TIntegerAction>(QStringLiteral("iaRatioDV"));
    auto *videoOnly = lists.al.find<TCheckAction>(QStringLiteral("caVideoSeule"));
    EXPECT_EQ(ratio->value(), 1);
    EXPECT_TRUE(videoOnly->isChecked());
    // The check state shows in the caption at once, even though its apply did not run.
    EXPECT_EQ(videoOnly->caption(), QStringLiteral("Complete Display")); // the state shows at once
    EXPECT_FALSE(applied.contains(QStringLiteral("iaRatioDV")));
    EXPECT_FALSE(applied.contains(QStringLiteral("caVideoSeule")));
    EXPECT_TRUE(applied.contains(QStringLiteral("iaVolume")));
    EXPECT_EQ(lists.al.find<TIntegerAction>(QStringLiteral("iaVolume"))->value(), 2500);
    // Set again by the user, it applies.
    ratio->SetValue(1);
    // A later SetValue applies as usual, even when it repeats the held value.
    EXPECT_TRUE(applied.contains(QStringLiteral("iaRatioDV")));
}

// The window's actions take no value the catalogue's range check refuses:
// from the store the default stands in (and the load says why), from a page
// or a script the value is kept.
TEST(WindowSettings, ValuesOutsideTheirRangeAreNeverTaken)
{
    TTempStore store;
    {
        auto gp = store.openPortable();
        // 1e308 and 9 lie outside their ranges, while 500 is inside its range and must be kept.
        ASSERT_TRUE(gp->WriteFloat(QStringLiteral("DecalageDisplay"), 1e308));
        ASSERT_TRUE(gp->WriteInteger(QStringLiteral("WhenIncrust"), 9));
        ASSERT_TRUE(gp->WriteInteger(QStringLiteral("IncrustX"), 500));
    }
    auto gp = store.open();
    TWindowLists lists;
    // The load fails as a whole, but each refused value falls back on its default of 0 and leaves
    // a message naming the range.
    EXPECT_FALSE(lists.al.LoadAllFromPrefs(*gp));
    auto *shift = lists.al.find<TDoubleAction>(QStringLiteral("daDecalageDisplay"));
    auto *when = lists.al.find<TIntegerAction>(QStringLiteral("iaWhenIncrust"));
    EXPECT_EQ(shift->value(), 0.0);
    EXPECT_EQ(when->value(), 0);
    EXPECT_EQ(lists.al.find<TIntegerAction>(QStringLiteral("iaIncrustX"))->value(), 500);
    EXPECT_TRUE(lists.al.errorStrings().contains(QStringLiteral("DecalageDisplay takes -36525 to 36525")))
        << lists.al.errorStrings().join('|').toStdString();
    EXPECT_TRUE(lists.al.errorStrings().contains(QStringLiteral("WhenIncrust takes 0 to 3")));

    int applied = 0;
    shift->setOnAfterApply([&applied](double) { ++applied; });
    shift->SetValue(1.5);
    // Infinity and the too-large text are both refused, so only 1.5 was applied, and errorString
    // keeps the refusal message.
    shift->SetValue(std::numeric_limits<double>::infinity());
    shift->SetValueFromText(QStringLiteral("1e308"));
    EXPECT_EQ(shift->value(), 1.5);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(shift->errorString(), QStringLiteral("DecalageDisplay takes -36525 to 36525"));
}

TEST(WindowSettings, MachineDefaults)
{
    // The 962 by 751 window sits at (1920-962)/2 = 479 and (1080-751)/2 = 164. On a 900 by 700
    // screen the offsets go negative: -31, and -25 from halving -51.
    EXPECT_EQ(CentredWindow(QSize(1920, 1080)), (TRectValue{479, 164, 1441, 915}));
    EXPECT_EQ(CentredWindow(QSize(900, 700)), (TRectValue{-31, -25, 931, 726})); // a window larger than the screen

    QTemporaryDir dir;
    const QString sibling = dir.filePath(QStringLiteral("Snapvue.conf"));
    // Asking for a missing sibling store must not create the file.
    EXPECT_EQ(SiblingProgramPath(sibling), QString()); // no store: nothing, and none made
    EXPECT_FALSE(QFile::exists(sibling));
    {
        QSettings store(sibling, QSettings::IniFormat);
        store.setValue(QStringLiteral("ExeName"), QStringLiteral("/usr/bin/snapvue"));
    }
    EXPECT_EQ(SiblingProgramPath(sibling), QStringLiteral("/usr/bin/snapvue"));

    // The folders are the user's, as the machine has them when the value is loaded.
    QStandardPaths::setTestModeEnabled(true);
    // Test mode points QStandardPaths at test folders, so the folder defaults are not taken from
    // the real user's folders. It is turned off again before the test ends.
    TTempStore prefs;
    auto gp = prefs.open();
    TWindowLists lists(TestMachine());
    lists.al.LoadAllFromPrefs(*gp);
    EXPECT_EQ(lists.al.find<TWidestringAction>(QStringLiteral("waDossierSave"))->value(), settings::DefaultString(u"DossierSave"));
    EXPECT_FALSE(lists.al.find<TWidestringAction>(QStringLiteral("waDossierFavori"))->value().isEmpty());
    QStandardPaths::setTestModeEnabled(false);
}

TEST(WindowSettings, SwitchesOfTheWindowsActionsSetThem)
{
    TWindowLists lists;
    TQvSwitch processor;
    // No-op hooks let the switches run without an event loop and without closing a window.
    processor.setPumpMessages([] {});
    processor.setCloseMainWindow([] {});
    lists.al.setSwitchProcessor(&processor);
    // '-ww' unchecks, '+so' checks, '/fs' checks the unchecked caFullscreen and '/td=0.5' sets a
    // double. '/nothing' matches no action.
    processor.setArguments({"-ww", "+so", "/td=0.5", "/fs", "/nothing"});
    processor.RunCommandLine();
    EXPECT_FALSE(lists.al.find<TCheckAction>(QStringLiteral("caListeGauche"))->isChecked());
    EXPECT_TRUE(lists.al.find<TCheckAction>(QStringLiteral("caSelectionnerOuverts"))->isChecked());
    EXPECT_TRUE(lists.al.find<TCheckAction>(QStringLiteral("caFullscreen"))->isChecked());
    EXPECT_DOUBLE_EQ(lists.al.find<TDoubleAction>(QStringLiteral("ccDecalageHoraire"))->value(), 0.5);
}

} // namespace
