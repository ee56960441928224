// The main window's actions: which show with an empty list and with files,
// the Ctrl-shortcut mode, the volume rule, the check actions' captions and
// the display actions' refusals.

#include "main_fixture.h"

#include "ui/afficherfichier.h"
#include "ui/uvueframe.h"

#include <QListView>
#include <QMenu>
#include <QSet>
#include <QToolBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

namespace {

// These menus show only while the list holds files; the first two tests check them both ways.
const char *const kFileMenus[] = {"Display", "Video", "Rename", "Convert", "Inlay", "Scenes"};

TEST_F(TMainWindowTest, EmptyListShowsOnlyFilesAndHelpMenus)
{
    // RefreshActions runs first so that the checks see the state of the empty list.
    form->RefreshActions();
    for (QAction *a : form->al().actions())
        EXPECT_FALSE(a->isVisible()) << a->objectName().toStdString();
    for (const char *menu : kFileMenus)
        EXPECT_FALSE(form->mainMenu(QString::fromLatin1(menu))->menuAction()->isVisible()) << menu;
    EXPECT_TRUE(form->mainMenu(QStringLiteral("Files"))->menuAction()->isVisible());
    EXPECT_TRUE(form->mainMenu(QStringLiteral("?"))->menuAction()->isVisible());
    // The file-list manager's actions stay: a list can be opened.
    EXPECT_TRUE(act("saOpenFiles")->isVisible());
    // View 1 is the state without files, as ViewFor with 0 files also gives.
    EXPECT_EQ(form->vue(), 1);
    EXPECT_TRUE(form->toolbarGroup(QStringLiteral("files"))->isVisibleTo(form.get()));
    EXPECT_FALSE(form->toolbarGroup(QStringLiteral("file"))->isVisibleTo(form.get()));
}

TEST_F(TMainWindowTest, FilesShowTheMenusAndEnableByTheCommandsTests)
{
    // Listing one sample makes every file menu appear and switches to view 0.
    listSamples({QStringLiteral("a.avi")});
    for (const char *menu : kFileMenus)
        EXPECT_TRUE(form->mainMenu(QString::fromLatin1(menu))->menuAction()->isVisible()) << menu;
    EXPECT_EQ(form->vue(), 0);
    EXPECT_TRUE(form->welcomePanel()->isHidden());
    EXPECT_TRUE(act("ccCreerSrt")->isVisible());
    EXPECT_TRUE(act("ccCreerSrt")->isEnabled());
    // No subtitle file yet: nothing to delete.
    EXPECT_FALSE(act("ccSupprimerSrt")->isEnabled());
    EXPECT_TRUE(act("naCopierImageDansPP")->isEnabled());
    EXPECT_TRUE(form->toolbarGroup(QStringLiteral("file"))->isVisibleTo(form.get()));

    // Emptying the list undoes this: view 1 again, with the file menus hidden.
    form->fileList().ViderListe();
    EXPECT_EQ(form->vue(), 1);
    for (const char *menu : kFileMenus)
        EXPECT_FALSE(form->mainMenu(QString::fromLatin1(menu))->menuAction()->isVisible()) << menu;
}

TEST_F(TMainWindowTest, CountsLabelFollowsTheList)
{
    EXPECT_EQ(form->countsText(), QStringLiteral("0 file on 0 - Sort alphabetically"));
    listSamples({QStringLiteral("a.avi"), QStringLiteral("b.avi")});
    // With two files listed the text reads 1 file on 2; select all then makes it 2 files on 2, in
    // the plural.
    EXPECT_EQ(form->countsText(), QStringLiteral("1 file on 2 - Sort alphabetically"));
    act<TNopeAction>("naSelectionnerTout")->Execute();
    EXPECT_EQ(form->countsText(), QStringLiteral("2 files on 2 - Sort alphabetically"));
    // Sorting by datecode changes the text's ending and the stored sort id together.
    act<TNopeAction>("naTriDatecode")->Execute();
    EXPECT_EQ(form->countsText(), QStringLiteral("2 files on 2 - sorted by datecode"));
    EXPECT_EQ(act<TWidestringAction>("waSortIndexId")->value(), sortindex::StoredId(sortindex::Datecode()));
}

TEST(MainWindowTexts, CountsText)
{
    struct Case
    {
        int selected, total;
        TSortIndex index;
        const char *text;
    };
    // Counts of 0 and 1 take the singular file, 2 or more the plural. Each sort index has its own
    // ending.
    const Case cases[] = {
        {3, 12, sortindex::Datecode(), "3 files on 12 - sorted by datecode"},
        {1, 1, sortindex::Alpha(), "1 file on 1 - Sort alphabetically"},
        {0, 0, sortindex::Taille(), "0 file on 0 - sorted by size of file"},
        {2, 1000, sortindex::Duration(), "2 files on 1000 - sorted by duration"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(uiform::CountsText(c.selected, c.total, c.index), QString::fromLatin1(c.text));
}

TEST(MainWindowTexts, ViewForTheList)
{
    // No files give view 1 whatever the flags. With files, the flags decide: both true gives 2,
    // false then true gives 3, both false gives 0.
    EXPECT_EQ(uiform::ViewFor(0, true, true), 1);
    EXPECT_EQ(uiform::ViewFor(3, true, true), 2);
    EXPECT_EQ(uiform::ViewFor(3, false, true), 3);
    EXPECT_EQ(uiform::ViewFor(3, false, false), 0);
}

TEST(MainWindowTexts, TotalDuration)
{
    // 10,000,000 units a second make one unit 100 ns. So 3723 s reads 1h 02mn 03s, and 40,000
    // units add 4 ms.
    const qint64 second = 10'000'000;
    EXPECT_EQ(uiform::TotalDurationText(3723 * second + 40'000, 5 * second),
              QStringLiteral("Duration of selected videos  = 1h 02mn 03s 004ms\n\n"
                             "Total duration of all videos listed = 5s 000ms"));
}

TEST(MainWindowTexts, StoredBoundsComeBackOnScreen)
{
    // Two screens side by side: the second spans x 1920 to 3200 and y 0 to 1024.
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    struct TCase
    {
        QRect wanted, expected;
    };
    // Off the corner: 3000 + 962 passes 3200, so x becomes 2238, and 900 + 751 passes 1024, so y
    // becomes 273. Across both: 120 pixels lie on the first screen and 280 on the second, so the
    // rectangle moves to x 1920.
    const TCase cases[] = {
        {QRect(100, 100, 962, 751), QRect(100, 100, 962, 751)},      // inside: unchanged
        {QRect(3000, 900, 962, 751), QRect(2238, 273, 962, 751)},    // off the second screen's corner
        {QRect(-5000, -300, 962, 751), QRect(0, 0, 962, 751)},       // on no screen: the first
        {QRect(2500, 10, 2000, 1200), QRect(1920, 0, 1280, 1024)},   // larger than its screen
        {QRect(1800, 50, 400, 300), QRect(1920, 50, 400, 300)},      // across both: onto the one it covers most
    };
    for (const TCase &c : cases)
        EXPECT_EQ(uiform::OnScreen(c.wanted, two), c.expected) << c.wanted.x() << "," << c.wanted.y();
}

TEST_F(TMainWindowTest, CtrlShortcutModeSwitchesThePlainKeys)
{
    struct Case
    {
        const char *action, *plain, *ctrl;
    };
    const Case cases[] = {
        {"caPlayPause", "Space", "Ctrl+Space"},
        {"naIncVolume", "Num++", "Ctrl+Num++"},
        {"naDecVolume", "Num+-", "Ctrl+Num+-"},
        {"naOterSelection", "Del", "Ctrl+Del"},
    };
    const auto keyText = [this](const char *name) {
        QStringList keys;
        for (const QKeySequence &k : act(name)->shortcuts())
            keys << k.toString(QKeySequence::PortableText);
        return keys;
    };
    // The Ctrl-shortcut mode starts off; each case compares only the action's first shortcut.
    auto *mode = act<TCheckAction>("caCTRLShortcuts");
    EXPECT_FALSE(mode->value());
    for (const Case &c : cases)
        EXPECT_EQ(keyText(c.action).value(0), QString::fromLatin1(c.plain)) << c.action;
    // Turning the mode on puts Ctrl+ before each key, and turning it off brings the plain key
    // back.
    mode->SetValue(true);
    for (const Case &c : cases)
        EXPECT_EQ(keyText(c.action).value(0), QString::fromLatin1(c.ctrl)) << c.action;
    mode->SetValue(false);
    for (const Case &c : cases)
        EXPECT_EQ(keyText(c.action).value(0), QString::fromLatin1(c.plain)) << c.action;
}

// One key, one action: the three lists' actions and the menus' own items, in
// both Ctrl-shortcut modes (Qt would give a shared key to neither).
TEST_F(TMainWindowTest, NoKeyReachesTwoActions)
{
    auto *mode = act<TCheckAction>("caCTRLShortcuts");
    for (const bool ctrl : {false, true}) {
        SCOPED_TRACE(ctrl ? "Ctrl-shortcut mode" : "plain keys");
        mode->SetValue(ctrl);
        QList<QAction *> actions;
        // Actions come from the three lists, every menu and the window itself, so one action may
        // appear several times.
        for (TCustomQvActionList *list : {static_cast<TCustomQvActionList *>(&form->al()),
                                          static_cast<TCustomQvActionList *>(&form->ficman()),
                                          static_cast<TCustomQvActionList *>(&form->am())})
            actions << list->actions();
        for (QMenu *menu : form->findChildren<QMenu *>())
            actions << menu->actions();
        actions << form->actions();
        QHash<QString, QString> holder;
        QSet<QAction *> seen;
        for (QAction *a : std::as_const(actions)) {
            // Each action is checked once, so an action found in both a list and a menu is not
            // taken as its own duplicate.
            if (seen.contains(a))
                continue;
            seen.insert(a);
            for (const QKeySequence &key : a->shortcuts()) {
                const QString text = key.toString(QKeySequence::PortableText);
                EXPECT_FALSE(holder.contains(text))
                    << text.toStdString() << ": " << holder.value(text).toStdString() << " and " << a->objectName().toStdString();
                // The first action seen for a key is recorded; any later action with the same key
                // fails the expectation above.
                holder.insert(text, a->objectName());
            }
        }
        // The keys once shared, and the one action each reaches now.
        const std::pair<const char *, const char *> kept[] = {
            {"Ctrl+F", "waOpenFolder"},         {"Esc", "naInterrompreTous"},   {"Ctrl+X", "ccExporterScenesTexte"},
            {"Ctrl+Shift+X", "naVider"},        {"Ctrl+Shift+S", "ccCreerSrt"}, {"F8", "naReculeScene"},
            {"F9", "naAvanceScene"},            {"F6", "naOpenPreferredPlayList"}, {"Shift+F9", "naParentFolder"},
            {"Ctrl+Shift+2", "ccConvertirDV2"},
        };
        // Each of these keys must reach exactly the named action; a key that no action holds gives
        // an empty name and fails.
        for (const auto &[key, name] : kept)
            EXPECT_EQ(holder.value(QString::fromLatin1(key)), QString::fromLatin1(name)) << key;
    }
    // The mode is switched back off after both passes.
    mode->SetValue(false);
}

TEST_F(TMainWindowTest, VolumeKeepsTheValueSetAndPlaysItWithinRange)
{
    auto *volume = act<TIntegerAction>("iaVolume");
    // 10000 plus one step of 1000 stores 11000, while the volume played stays at 10000 and the
    // gauge at 100.
    volume->SetValue(10000);
    act<TNopeAction>("naIncVolume")->Execute();
    EXPECT_EQ(volume->value(), 11000);
    EXPECT_EQ(form->playedVolume(), 10000);
    EXPECT_EQ(playback.volume(), 10000);
    EXPECT_EQ(form->baseFrame().volumeGauge(), 100);
    act<TNopeAction>("naDecVolume")->Execute();
    EXPECT_EQ(volume->value(), 10000);
    EXPECT_EQ(form->playedVolume(), 10000);
    // A negative stored value plays as 0.
    volume->SetValue(-3000);
    EXPECT_EQ(form->playedVolume(), 0);

    volume->SetValue(5000);
    // While muted, playback is at 0 whatever the setting, but the gauge follows it: 7000 shows 70.
    // Unmuting plays the 7000 that was set meanwhile.
    act<TCheckAction>("caMute")->SetValue(true);
    EXPECT_EQ(playback.volume(), 0);
    volume->SetValue(7000);
    EXPECT_EQ(playback.volume(), 0);
    EXPECT_EQ(form->baseFrame().volumeGauge(), 70);
    act<TCheckAction>("caMute")->SetValue(false);
    EXPECT_EQ(playback.volume(), 7000);
}

TEST_F(TMainWindowTest, CheckActionsShowTheCaptionOfTheirState)
{
    showForm();
    listSamples({QStringLiteral("a.avi")});
    auto *mirror = act<TCheckAction>("caListeGauche");
    QToolBar *bar = form->toolbarGroup(QStringLiteral("file"));
    auto *full = act<TCheckAction>("caFullscreen");
    auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(full));
    ASSERT_NE(button, nullptr);
    // The check mark of "List at left" says where the list is.
    QWidget *side = form->listView()->parentWidget();
    // The mirror's caption stays the same in both states; only its check mark and the list's side
    // change.
    mirror->SetValue(false);
    EXPECT_EQ(mirror->text(), QStringLiteral("List at left"));
    EXPECT_FALSE(mirror->isChecked());
    EXPECT_GT(side->x(), 0);
    mirror->SetValue(true);
    EXPECT_EQ(mirror->text(), QStringLiteral("List at left"));
    EXPECT_TRUE(mirror->isChecked());
    EXPECT_EQ(side->x(), 0);
    EXPECT_EQ(button->defaultAction()->text(), QStringLiteral("Fullscreen"));
    auto *mute = act<TCheckAction>("caMute");
    mute->SetValue(true);
    // The mute button's caption names what pressing it does: Turn sound on while muted, Turn sound
    // off otherwise.
    EXPECT_EQ(qobject_cast<QToolButton *>(bar->widgetForAction(mute))->text(), QStringLiteral("Turn sound on"));
    mute->SetValue(false);
    EXPECT_EQ(qobject_cast<QToolButton *>(bar->widgetForAction(mute))->text(), QStringLiteral("Turn sound off"));
    // The end of the playback says "Play" again.
    auto *play = act<TCheckAction>("caPlayPause");
    play->SetValue(true);
    EXPECT_EQ(play->text(), QStringLiteral("Pause"));
    // The sample's playback must end on its own within 10 seconds, which unchecks the action.
    ASSERT_TRUE(PumpUntil([play] { return !play->value(); }, 10000));
    EXPECT_EQ(play->text(), QStringLiteral("Play"));
}

TEST_F(TMainWindowTest, ViewChangesAndTheirRefusals)
{
    showForm();
    auto *mirror = act<TCheckAction>("caListeGauche");
    auto *videoOnly = act<TCheckAction>("caVideoSeule");
    auto *reduced = act<TCheckAction>("caVueReduite");
    // With an empty list: the list side and the views do not change.
    const bool side = mirror->value();
    mirror->Execute();
    EXPECT_EQ(mirror->value(), side);
    videoOnly->Execute();
    EXPECT_FALSE(videoOnly->value());
    EXPECT_EQ(form->vue(), 1);

    listSamples({QStringLiteral("a.avi")});
    // A fixed window size makes the frame positions below predictable.
    form->resize(962, 751);
    EXPECT_EQ(form->vue(), 0);
    // With the mirror set, the view frame starts at kSideWidth and the base frame at 0; Relayout
    // applies this at once.
    mirror->SetValue(true);
    form->Relayout();
    EXPECT_EQ(form->vueFrame().x(), uiform::kSideWidth);
    EXPECT_EQ(form->baseFrame().x(), 0);
    // Execute toggles it back: the view frame moves to 0 and the base frame fills the last
    // kSideWidth pixels.
    mirror->Execute();
    EXPECT_FALSE(mirror->value());
    EXPECT_EQ(form->vueFrame().x(), 0);
    EXPECT_EQ(form->baseFrame().x() + uiform::kSideWidth, form->centralWidget()->width());

    // Video only, view 2, gives the view frame the whole central widget.
    videoOnly->Execute();
    EXPECT_EQ(form->vue(), 2);
    EXPECT_EQ(form->vueFrame().geometry(), form->centralWidget()->rect());
    // The position slider keeps its room above the picture, inside the view.
    const QSlider *slider = form->vueFrame().positionSlider();
    EXPECT_GE(slider->y(), 0);
    EXPECT_LE(slider->geometry().bottom(), form->vueFrame().videoWindow()->geometry().top());
    EXPECT_TRUE(form->listView()->isHidden() || !form->listView()->isVisibleTo(form.get()));
    // Outside view 0 the list side does not change.
    mirror->Execute();
    EXPECT_FALSE(mirror->value());
    videoOnly->Execute();
    EXPECT_EQ(form->vue(), 0);

    // The reduced view, 3, has its own minimum size, with the base frame at the top and the view
    // frame right below it.
    reduced->Execute();
    EXPECT_EQ(form->vue(), 3);
    EXPECT_EQ(form->minimumSize(), uiform::MinimumSize(3));
    EXPECT_EQ(form->baseFrame().pos(), QPoint(0, 0));
    EXPECT_EQ(form->vueFrame().y(), form->baseFrame().height());
    reduced->Execute();
    EXPECT_EQ(form->vue(), 0);
    EXPECT_EQ(form->minimumSize(), uiform::MinimumSize(0));
    // Leaving the reduced view gives the window its width back.
    EXPECT_EQ(form->width(), 962);
}

TEST_F(TMainWindowTest, AbortLeavesFullScreenOnly)
{
    listSamples({QStringLiteral("a.avi")});
    auto *full = act<TCheckAction>("caFullscreen");
    full->Execute();
    ASSERT_TRUE(full->value());
    // naInterrompre leaves full screen without setting the engine's abort-all state.
    act<TNopeAction>("naInterrompre")->Execute();
    EXPECT_FALSE(full->value());
    EXPECT_FALSE(form->ce().AbortedAll());
}

// The full-screen picture is a window of its own: Esc and Alt+Return leave
// it, Space plays and pauses, as in the main window.
TEST_F(TMainWindowTest, FullScreenTakesTheWindowsKeys)
{
    showForm();
    listSamples({QStringLiteral("a.avi")}, {QStringLiteral("--frames"), QStringLiteral("100")});
    auto *full = act<TCheckAction>("caFullscreen");
    auto *play = act<TCheckAction>("caPlayPause");
    QWidget *picture = form->vueFrame().videoWindow();
    // The picture is made the active window before each key so that the key goes to it;
    // processEvents delivers the resulting actions before each check.
    const auto press = [picture](QKeyCombination key) {
        picture->activateWindow();
        QApplication::setActiveWindow(picture);
        QTest::keyClick(picture, key.key(), key.keyboardModifiers());
        QCoreApplication::processEvents();
    };
    // Both leave keys are tried, each from a fresh full screen with a play and a pause in between.
    for (const QKeyCombination leave : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::AltModifier, Qt::Key_Return)}) {
        full->SetValue(true);
        ASSERT_TRUE(picture->isWindow());
        press(QKeyCombination(Qt::Key_Space));
        EXPECT_TRUE(play->value());
        press(QKeyCombination(Qt::Key_Space));
        EXPECT_FALSE(play->value());
        press(leave);
        EXPECT_FALSE(full->value());
        EXPECT_FALSE(picture->isWindow());
    }
}

// Answers Yes to every question of the engine.
class TYesAnswerer final : public TCommandAnswerer
{
public:
    // Confirms every command, so the commands run without a dialog waiting for the user.
    TModalResult ConfirmCommand(const QString &, bool) override { return mrYes; }
};

TEST_F(TMainWindowTest, CommandsThatWriteTheShownFileInPlaceReleaseItFromTheUserInterfaceThread)
{
    showForm();
    // A 25-frame type 2 sample must be shown with video before any command runs.
    listSamples({QStringLiteral("shown.avi")}, {QStringLiteral("--frames"), QStringLiteral("25"), QStringLiteral("--type"), QStringLiteral("2")});
    ASSERT_TRUE(PumpUntil([this] { return playback.shown() && playback.hasVideo(); }, 5000));
    form->fileList().setSelected(0, true);
    TYesAnswerer yes;
    // The engine asks the answerer instead of showing a dialog.
    form->ce().setAnswerer(&yes);
    const std::pair<const char *, QStringList> commands[] = {
        {"DateFichier", {}},
        {"ModifierCodec", {QStringLiteral("dvsd")}},
        {"FrequenceVideo", {QStringLiteral("25")}},
    };
    for (const auto &[name, params] : commands) {
        SCOPED_TRACE(name);
        tAbstractCmd *cmd = actions.find(QString::fromLatin1(name));
        ASSERT_NE(cmd, nullptr);
        ASSERT_TRUE(form->ce().ExecuteCommand(cmd, params));
        // Each command gets up to 20 seconds to finish before the checks.
        ASSERT_TRUE(PumpUntil([this] { return !form->ce().isRunning(); }, 20000));
        // Each released the file and showed it again, every call of the
        // playback pipeline made on the user-interface thread.
        EXPECT_EQ(playback.offThreadCalls(), 0);
        // The file must come back shown with video within 5 seconds, ready for the next command.
        EXPECT_TRUE(PumpUntil([this] { return playback.shown() && playback.hasVideo(); }, 5000));
    }
}

} // namespace
