/*
 * Builds and runs the main window. The uiform helpers compute sizes, texts and screen placement;
 * TUIForm ties together the file list model, the command engine, the playback view, the
 * information panel and three action lists built from the action catalogue. The constructor fixes
 * an order: parts, actions, menus, toolbar, then each link function hangs handlers on actions and
 * signals, which needs the actions already built. Settings travel through the actions' apply
 * callbacks to the playback, the panel and the command catalogue. The first show queues startUp,
 * which loads preferences, opens the named files and runs the switches; closing aborts work, waits
 * for the engine and asks whether to save preferences.
 */
#include "ui/main.h"

#include "avi/durationtext.h"
#include "avi/records/avifichier.h"
#include "commands/commandsettings.h"
#include "commands/modelfilelist.h"
#include "commands/udmaction.h"
#include "framework/appinfo.h"
#include "framework/linkmarkup.h"
#include "framework/playlist.h"
#include "framework/storedsettings.h"
#include "framework/widgets/linkedit.h"
#include "commands/dialogs/paramdialogs.h"
#include "pipelines/playback/viewgraph.h"
#include "ui/platformservices.h"
#include "ui/riffform.h"
#include "ui/sendto.h"
#include "ui/afficherfichier.h"
#include "ui/filelistdialogs.h"
#include "ui/uvueframe.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace uiform {

// View 0 shows list, panel and video; 2 the video alone; 3 the reduced panel over the video; view
// 1 and any other value take the default.
QSize MinimumSize(int vue)
{
    switch (vue) {
    case 0: return {740, 550};
    case 2: return {300, 200};
    case 3: return {kSideWidth, 550};
    default: return {540, 420};
    }
}

// The plural "s" appears only from 2: 3 of 10 gives "3 files on 10 - " and the sort text, while 0
// and 1 give "file".
QString CountsText(int selected, int total, const TSortIndex &index)
{
    return QStringLiteral("%1 file%2 on %3 - %4")
        .arg(selected)
        .arg(selected >= 2 ? QStringLiteral("s") : QString())
        .arg(total)
        .arg(index.sortedText);
}

// An empty list always gets view 1, whatever the flags; otherwise video-only wins over reduced: 5
// files with both flags on give view 2, neither flag gives 0.
int ViewFor(int count, bool videoOnly, bool reduced)
{
    if (count == 0)
        return 1;
    return videoOnly ? 2 : reduced ? 3 : 0;
}

QString TotalDurationText(qint64 selected, qint64 total)
{
    return QStringLiteral("Duration of selected videos  = %1\n\nTotal duration of all videos listed = %2")
        .arg(MillisecondText(selected), MillisecondText(total));
}

QString WelcomeText()
{
    return QStringLiteral("Drag and drop one or several files to this window.<br><br>"
                          "You may also open or paste files with speed buttons or menus. <br><br>"
                          "You may open all avi files from your system with Shift+Ctrl+F7.<br><br>") +
           QStringLiteral("Only the files with extension %1 will be processed. <br><br>")
               .arg(QString::fromLatin1(kVideoExtension)) +
           QStringLiteral("Type F10 to modify Settings, F11 to display the About Information.<br><br>") +
           QStringLiteral("Type F1 to display the list of commands with keyboard shortcuts, or script keywords. ");
}

// No file gives the application title with the maker's name; a file gives its name, an em dash,
// then the title.
QString WindowTitle(const QString &fileName)
{
    if (fileName.isEmpty())
        return QStringLiteral("%1 by %2").arg(QString::fromLatin1(kAppTitle), QString::fromLatin1(kMakerName));
    return QStringLiteral("%1 \u2014 %2").arg(fileName, QString::fromLatin1(kAppTitle));
}

// Picks the available area the wanted rectangle overlaps most, then shrinks and shifts the
// rectangle into it. A window wanted at x=1800, 400 wide, on one screen 1920 wide keeps its width;
// its right edge 2199 passes 1919, so it moves left to x=1520.
QRect OnScreen(const QRect &wanted, const QList<QRect> &available)
{
    // With no screens or an invalid rectangle, the rectangle comes back unchanged.
    if (available.isEmpty() || !wanted.isValid())
        return wanted;
    QRect screen = available.front();
    // best starts at -1, so the first area is taken even when no area overlaps at all, each giving
    // 0.
    qint64 best = -1;
    for (const QRect &area : available) {
        const QRect common = area.intersected(wanted);
        // The area is computed in 64 bits so large rectangles cannot overflow an int.
        const qint64 overlap = common.isValid() ? qint64(common.width()) * common.height() : 0;
        if (overlap > best) {
            best = overlap;
            screen = area;
        }
    }
    // The size is bounded first, so the moves below always fit the rectangle inside the area; the
    // left and top moves come last and win.
    QRect r(wanted.topLeft(), wanted.size().boundedTo(screen.size()));
    if (r.right() > screen.right())
        r.moveRight(screen.right());
    if (r.bottom() > screen.bottom())
        r.moveBottom(screen.bottom());
    if (r.left() < screen.left())
        r.moveLeft(screen.left());
    if (r.top() < screen.top())
        r.moveTop(screen.top());
    return r;
}

// Background of the status label while a command message shows; OpenerColor marks an opening in
// progress, and a last run that left details.
QColor CommandColor() { return QColor(0xC0, 0xDC, 0xC0); }
QColor OpenerColor() { return QColor(0xA6, 0xCA, 0xF0); }

} // namespace uiform

namespace {

// The value an action holds, as the settings catalogue types it.
std::optional<settings::TValue> ActionValue(QAction *action)
{
    // Each action type is tried in turn and the first match wraps its current value; an action of
    // none of these types gives nullopt, and AfterApply then skips the handler.
    if (auto *a = qobject_cast<TCheckAction *>(action))
        return settings::TValue(a->value());
    if (auto *a = dynamic_cast<TBooleanAction *>(action))
        return settings::TValue(a->value());
    if (auto *a = dynamic_cast<TIntegerAction *>(action))
        return settings::TValue(a->value());
    if (auto *a = dynamic_cast<TDoubleAction *>(action))
        return settings::TValue(a->value());
    if (auto *a = dynamic_cast<TWidestringAction *>(action))
        return settings::TValue(a->value());
    if (auto *a = dynamic_cast<TWStringsAction *>(action))
        return settings::TValue(a->value());
    if (auto *a = dynamic_cast<TFontAction *>(action))
        return settings::TValue(a->value());
    if (auto *a = dynamic_cast<TRectAction *>(action))
        return settings::TValue(a->value());
    return std::nullopt;
}

// Runs handler with the action's value after every apply.
void AfterApply(QAction *action, std::function<void(const settings::TValue &)> handler)
{
    // The value is read when the apply runs, not when the hook is set.
    const auto run = [action, handler] {
        if (const std::optional<settings::TValue> v = ActionValue(action))
            handler(*v);
    };
    // A check action has separate hooks for applying true and false; both get the same run, so the
    // handler sees either value.
    if (auto *a = qobject_cast<TCheckAction *>(action)) {
        a->setOnAfterTrueApply(run);
        a->setOnAfterFalseApply(run);
        return;
    }
    // The typed hook's argument is ignored because run reads the value again; the chain below
    // stops at the first type that matches, so one hook is set.
    const auto typed = [&](auto *a) {
        if (!a)
            return false;
        a->setOnAfterApply([run](const auto &) { run(); });
        return true;
    };
    typed(dynamic_cast<TBooleanAction *>(action)) || typed(dynamic_cast<TIntegerAction *>(action)) ||
        typed(dynamic_cast<TDoubleAction *>(action)) || typed(dynamic_cast<TWidestringAction *>(action)) ||
        typed(dynamic_cast<TWStringsAction *>(action)) || typed(dynamic_cast<TFontAction *>(action)) ||
        typed(dynamic_cast<TRectAction *>(action));
}

// The icon of an action: a freedesktop theme name, with a style icon where
// the theme has none.
QIcon ActionIcon(const QString &name, const QStyle *style)
{
    struct TIcon
    {
        const char *action;
        const char *theme;
        QStyle::StandardPixmap fallback;
    };
    // Action names map to a freedesktop icon name and a style pixmap; an action not listed gets a
    // null icon, which buildActions leaves alone.
    static const TIcon kIcons[] = {
        {"saOpenFiles", "document-open", QStyle::SP_DialogOpenButton},
        {"naPasteFiles", "edit-paste", QStyle::SP_FileDialogContentsView},
        {"naOpenPreferredFolder", "folder-open", QStyle::SP_DirOpenIcon},
        {"waOpenPlayList", "view-media-playlist", QStyle::SP_FileDialogListView},
        {"naVider", "edit-clear-all", QStyle::SP_DialogResetButton},
        {"caMute", "audio-volume-muted", QStyle::SP_MediaVolumeMuted},
        {"caAfficherIncrustation", "insert-text", QStyle::SP_FileDialogDetailedView},
        {"caDeinterlace", "view-filter", QStyle::SP_BrowserReload},
        {"caFullscreen", "view-fullscreen", QStyle::SP_TitleBarMaxButton},
        {"daDecalageDisplay", "preferences-system-time", QStyle::SP_BrowserReload},
        {"caEditerScenes", "view-list-details", QStyle::SP_FileDialogDetailedView},
        {"caEditerIncrust", "document-edit", QStyle::SP_FileDialogInfoView},
        {"saInsererScene", "list-add", QStyle::SP_FileDialogNewFolder},
        {"saSupprimerScene", "list-remove", QStyle::SP_TrashIcon},
        {"caEditerTitres", "format-text-bold", QStyle::SP_FileDialogInfoView},
        {"saEnregistrerScn", "document-save", QStyle::SP_DialogSaveButton},
        {"naSelectionnerTout", "edit-select-all", QStyle::SP_DialogApplyButton},
        {"caHelp", "help-browser", QStyle::SP_DialogHelpButton},
        {"caOptions", "preferences-system", QStyle::SP_FileDialogDetailedView},
        {"caScript", "text-x-script", QStyle::SP_FileIcon},
        {"caAbout", "help-about", QStyle::SP_MessageBoxInformation},
        {"naQuit", "application-exit", QStyle::SP_DialogCloseButton},
        {"caPlayPause", "media-playback-start", QStyle::SP_MediaPlay},
        {"ccCreerSrt", "media-view-subtitles", QStyle::SP_FileIcon},
    };
    // QIcon::fromTheme falls back to the style's icon when the theme has no icon of that name.
    for (const TIcon &icon : kIcons)
        if (name == QLatin1String(icon.action))
            return QIcon::fromTheme(QString::fromLatin1(icon.theme), style->standardIcon(icon.fallback));
    return {};
}

// Settings that both the commands and a handler of the window follow: the
// window's handler is the published one, the command catalogue's the internal one.
const char *const kSharedSettings[] = {"IncrustX",        "IncrustY",          "IncrustFont",     "DecalageDisplay",
                                       "WhenIncrust",     "DureeIncrustation", "FichierF3",       "FichierF4",
                                       "BorderSize",      "WhatIncrust",       "IncrustPerso1",   "IncrustPerso2",
                                       "FormatDatecode1", "FormatDatecode2"};
// Keys compare case-insensitively, so any case of a listed key counts as shared.
bool SharedSetting(QStringView key)
{
    for (const char *shared : kSharedSettings)
        if (key.compare(QLatin1String(shared), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// PortableText parses English key names such as "Ctrl+F7", whatever the user's language.
QKeySequence Key(QStringView text) { return QKeySequence::fromString(text.toString(), QKeySequence::PortableText); }

} // namespace

// Answers the engine's questions with a message box.
class TUIForm::TAnswerer final : public TCommandAnswerer
{
public:
    explicit TAnswerer(QWidget *parent) : m_parent(parent) {}
    // Offers the two "to all" buttons only when the command runs over several files; Yes is the
    // default.
    TModalResult ConfirmCommand(const QString &question, bool several) override
    {
        QMessageBox box(QMessageBox::Question, QString::fromLatin1(kAppTitle), question, QMessageBox::NoButton, m_parent);
        QAbstractButton *yes = box.addButton(QMessageBox::Yes);
        QAbstractButton *no = box.addButton(QMessageBox::No);
        QAbstractButton *noToAll = several ? box.addButton(QStringLiteral("No to all"), QMessageBox::NoRole) : nullptr;
        QAbstractButton *yesToAll = several ? box.addButton(QStringLiteral("Yes to all"), QMessageBox::YesRole) : nullptr;
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(qobject_cast<QPushButton *>(yes));
        box.exec();
        QAbstractButton *clicked = box.clickedButton();
        if (clicked == yes)
            return mrYes;
        if (clicked == no)
            return mrNo;
        // The clicked test matters: without several, noToAll and yesToAll are null, and a null
        // clicked button must fall through to Cancel instead of matching them.
        if (clicked && clicked == noToAll)
            return mrNoToAll;
        if (clicked && clicked == yesToAll)
            return mrYesToAll;
        return mrCancel;
    }

private:
    QWidget *m_parent;
};

// Keeps the list view's selection and current item equal to the model's
// selection and active item, both ways. The view behaves as every
// extended-selection list (a click picks one item, Ctrl+click toggles one,
// Shift+click and the arrow keys move and extend); the model keeps its active
// item selected, so the active file is the view's current item while that is
// selected, else the one it was while that stays selected, else the first
// selected item.
class TUIForm::TListSync final
{
public:
    TListSync(QListView &view, TFichierListModel &model) : m_view(view), m_model(model)
    {
        QItemSelectionModel *selection = view.selectionModel();
        // Any change of the view's selection is written to the model.
        QObject::connect(selection, &QItemSelectionModel::selectionChanged, &view, [this] { toModel(); });
        // A click makes its item current before it changes the selection:
        // an item that is not selected (yet) waits for the selection's change.
        QObject::connect(selection, &QItemSelectionModel::currentChanged, &view, [this](const QModelIndex &current) {
            if (current.isValid() && m_view.selectionModel()->isRowSelected(current.row(), QModelIndex()))
                toModel();
        });
        // A change of counts or of the active item in the model is written back to the view.
        QObject::connect(&model, &TFichierListModel::OnCountsChange, &view, [this] { toView(); });
        QObject::connect(&model, &TFichierListModel::OnActiveChange, &view, [this] { toView(); });
    }

    // Rebuilds the view's selection from the model's flags in one ClearAndSelect, then moves the
    // current index with NoUpdate so moving it selects nothing. The m_busy guard stops the signals
    // these calls emit from running toModel again.
    void toView()
    {
        if (m_busy)
            return;
        m_busy = true;
        QItemSelection selected;
        for (int row = 0; row < m_model.count(); ++row)
            if (m_model.isSelected(row))
                selected.select(m_model.index(row), m_model.index(row));
        QItemSelectionModel *selection = m_view.selectionModel();
        selection->select(selected, QItemSelectionModel::ClearAndSelect);
        const int active = m_model.activeIndex();
        if (selection->currentIndex().row() != active)
            selection->setCurrentIndex(active >= 0 ? m_model.index(active) : QModelIndex(), QItemSelectionModel::NoUpdate);
        m_busy = false;
    }

private:
    // Reads the view's selection, picks the active row, then writes the model's flags. Rows 1 and
    // 3 selected with current 3 make 3 active; if a Ctrl+click then unselects 3 while it stays
    // current and was active, the first selected row, 1, becomes active.
    void toModel()
    {
        if (m_busy)
            return;
        m_busy = true;
        const QItemSelectionModel *selection = m_view.selectionModel();
        const int count = m_model.count();
        std::vector<bool> wanted(size_t(std::max(count, 0)));
        int first = -1;
        for (int row = 0; row < count; ++row) {
            wanted[size_t(row)] = selection->isRowSelected(row, QModelIndex());
            if (wanted[size_t(row)] && first < 0)
                first = row;
        }
        const int current = selection->currentIndex().isValid() ? selection->currentIndex().row() : -1;
        int active = m_model.activeIndex();
        // Priority: the view's current row if it is selected; else the model's active row if still
        // selected; else the first selected row; else the current row, selected or not, or -1.
        if (current >= 0 && current < count && wanted[size_t(current)])
            active = current;
        else if (active < 0 || active >= count || !wanted[size_t(active)])
            active = first >= 0 ? first : current;
        // With nothing selected and no current row, active is -1 and the model keeps its active
        // item.
        if (active != m_model.activeIndex() && active >= 0)
            m_model.SetActive(active);
        // The active row is skipped because the model keeps its active item selected anyway.
        for (int row = 0; row < count; ++row)
            if (row != active && wanted[size_t(row)] != m_model.isSelected(row))
                m_model.setSelected(row, wanted[size_t(row)]);
        // The guard is cleared before the echo below, or toView would return at once. The echo
        // runs when the active row differs from the current one or is not selected in the view, so
        // the view then shows the model's choice.
        m_busy = false;
        // The view shows what the model holds: its active item stays selected.
        if (!(current == active && (active < 0 || wanted[size_t(active)])))
            toView();
    }

    QListView &m_view;
    TFichierListModel &m_model;
    // True while either direction writes, which makes the other direction a no-op.
    bool m_busy = false;
};

TUIForm::TUIForm(TdmAction &actions, Tviewdm &playback, TUIFormSetup setup, QWidget *parent)
    : QMainWindow(parent),
      m_dm(actions),
      m_playback(playback),
      m_setup(std::move(setup)),
      m_gp(m_setup.places)
{
    setObjectName(QStringLiteral("UIForm"));
    // The preferences carry a version text built from the title, the version and "en".
    const QString title = QStringLiteral("%1 %2 en").arg(QString::fromLatin1(kAppTitle), QString::fromLatin1(uiform::kAppVersion));
    m_gp.setVersion(PreferencesVersionText(title));
    setWindowTitle(uiform::WindowTitle(QString()));
    QFont font = this->font();
    font.setFamily(QStringLiteral("Arial"));
    setFont(font);
    resize(962, 751);
    setAcceptDrops(true);

    m_list.setOpenExtensions({QString::fromLatin1(kVideoExtension)});
    const QString format = m_dm.formatAfficherDatecode;
    // The factory captures the format by value; linkSettings installs a new factory when
    // FormatAfficherDatecode changes, which affects records opened after that.
    m_list.setRecordFactory([format](const QString &path) { return std::make_unique<TaviFichier>(path, format); });
    // The engine reads and writes through one wrapper of the same list, so its source and
    // destination are the same.
    m_engineList = std::make_unique<TModelFileList>(m_list);
    m_answerer = std::make_unique<TAnswerer>(this);
    m_ce.setSourceFichierListbox(m_engineList.get());
    m_ce.setDestFichierListbox(m_engineList.get());
    m_ce.setAnswerer(m_answerer.get());
    m_ficman.setFichierListBox(&m_list);
    m_ficman.setTitre(windowTitle());
    m_ficman.setSlogan(QString::fromLatin1(kMakerWebPage));
    m_ficman.setFilter(QStringLiteral("Avi Files (*%1)").arg(QString::fromLatin1(kVideoExtension)));
    m_ficman.setDialogs(FileListDialogs(this));

    // Menus and the toolbar look actions up by name, so they come after buildActions; the link
    // functions find actions the same way.
    buildParts();
    buildActions();
    buildMenus();
    buildToolbar();
    linkEngine();
    linkList();
    linkDisplay();
    linkPlayback();
    linkFileActions();
    linkCommands();
    linkSettings();

    m_al.setSwitchProcessor(&m_switch);
    m_am.setSwitchProcessor(&m_switch);
    m_ficman.setSwitchProcessor(&m_switch);
    // The switch processor asks this callback whether the engine runs or the list is still
    // opening.
    m_switch.setBusyCheck([this] { return m_ce.isRunning() || m_list.isOpening(); });
    m_switch.setCloseMainWindow([this] { close(); });
    // A refused switch is written to stderr and shown on the status bar for 10 seconds.
    connect(&m_switch, &TQvSwitch::switchRefused, this, [this](const QString &argument, const QString &reason) {
        std::fprintf(stderr, "tarvex: %s: %s\n", qPrintable(argument), qPrintable(reason));
        statusBar()->showMessage(QStringLiteral("%1: %2").arg(argument, reason), 10000);
    });

    // All three lists load under the main window key; a list that fails adds its error strings and
    // the next one still loads.
    connect(&m_gp, &TBrontelPreferences::loadPrefs, this, [this](TBrontelPreferences *gp) {
        gp->OpenKey(settings::MainWindowKey.toString());
        QStringList damage;
        for (TCustomQvActionList *list : {static_cast<TCustomQvActionList *>(&m_al), static_cast<TCustomQvActionList *>(&m_am),
                                          static_cast<TCustomQvActionList *>(&m_ficman)})
            if (!list->LoadAllFromPrefs(*gp))
                damage << list->errorStrings();
        gp->CloseKey();
        // Values the range check refused are said; their defaults apply.
        if (!damage.isEmpty()) {
            const QString text = QStringLiteral("%1: %2").arg(QLatin1String(settings::kDamagedStoreText), damage.join(QStringLiteral("; ")));
            std::fprintf(stderr, "tarvex: %s\n", qPrintable(text));
            statusBar()->showMessage(text, 10000);
        }
    });
    connect(&m_gp, &TBrontelPreferences::savePrefs, this, [this](TBrontelPreferences *gp) {
        gp->OpenKey(settings::MainWindowKey.toString());
        m_al.SaveAllToPrefs(*gp);
        m_am.SaveAllToPrefs(*gp);
        m_ficman.SaveAllToPrefs(*gp);
        gp->CloseKey();
    });

    // Ctrl shortcuts start off; the inlay-editing setting turns them on and off with itself.
    if (auto *ctrl = m_al.find<TCheckAction>(QStringLiteral("caCTRLShortcuts")))
        ctrl->SetValue(false);
    // The window starts in the welcome view, with "Ready" and the counts of an empty list;
    // countsChanged also refreshes the actions.
    applyView(1);
    showStatus();
    countsChanged(0, 0);
}

// Runs before the members are destroyed: the engine is aborted and waited for without a time
// limit, then opening stops, so neither works on a list being torn down.
TUIForm::~TUIForm()
{
    m_ce.AbortAll();
    m_ce.waitForIdle(-1);
    m_list.StopOpening();
}

// --- parts ---

void TUIForm::buildParts()
{
    // The client has no layout; Relayout places its children by hand, and the filter calls it on
    // each resize of the client.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->installEventFilter(this);
    setCentralWidget(m_client);

    m_side = new QWidget(m_client);
    m_side->setObjectName(QStringLiteral("Lframe"));
    m_base = new TBaseFrame(m_client);
    m_listView = new QListView(m_side);
    m_listView->setObjectName(QStringLiteral("lf"));
    m_listView->setModel(&m_list);
    m_listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_listView->setDragEnabled(true);
    m_listView->setAcceptDrops(true);
    m_listView->setDragDropMode(QAbstractItemView::DragDrop);
    m_listView->setDefaultDropAction(Qt::CopyAction);
    m_listView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listView->setContextMenuPolicy(Qt::CustomContextMenu);
    // Created after setModel, because the view's selection model exists only once a model is set.
    m_sync = std::make_unique<TListSync>(*m_listView, m_list);
    m_labSelect = new QLabel(m_side);
    m_labSelect->setObjectName(QStringLiteral("labSelect"));
    auto *sideLayout = new QVBoxLayout(m_side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->setSpacing(2);
    sideLayout->addWidget(m_listView, 1);
    sideLayout->addWidget(m_labSelect);

    m_vue = new TVueFrame(m_playback, m_client);
    m_vue->setObjectName(QStringLiteral("VueFrame"));

    m_videPanel = new QWidget(m_client);
    m_videPanel->setObjectName(QStringLiteral("VidePanel"));
    m_welcome = new TLinkEdit(m_videPanel);
    m_welcome->setObjectName(QStringLiteral("VideFrame"));
    m_welcome->setTextAlignment(Qt::AlignHCenter);
    m_welcome->setRichText(uiform::WelcomeText());
    // The fixed size lets Relayout centre the welcome text by plain arithmetic.
    m_welcome->setFixedSize(480, 300);
    m_welcome->setContextMenuPolicy(Qt::CustomContextMenu);
    m_videPanel->installEventFilter(this);

    m_status = new QLabel(QStringLiteral("Ready"), this);
    m_status->setObjectName(QStringLiteral("StatusBar1"));
    m_status->setAlignment(Qt::AlignCenter);
    // The label fills its background, so the Window colour showStatus puts in its palette shows.
    m_status->setAutoFillBackground(true);
    statusBar()->addWidget(m_status, 1);
}

void TUIForm::buildActions()
{
    m_al.setObjectName(QStringLiteral("al"));
    m_am.setObjectName(QStringLiteral("am"));
    m_ficman.setObjectName(QStringLiteral("ficman"));
    // Both catalogue lists are built for the setup's machine; the file manager list brings its own
    // actions.
    CreateCatalogueActions(m_al, actioncatalogue::TOwner::Main, m_setup.machine);
    CreateCatalogueActions(m_am, actioncatalogue::TOwner::AppliMan, m_setup.machine);
    for (TQvActionList *list : {&m_al, &m_am, static_cast<TQvActionList *>(&m_ficman)})
        for (QAction *a : list->actions()) {
            if (auto *c = dynamic_cast<TCustomAbstractAction *>(a)) {
                const QIcon icon = ActionIcon(c->name(), style());
                if (!icon.isNull())
                    c->setIcon(icon);
                if (const actioncatalogue::TActionEntry *entry = actioncatalogue::Find(c->name()))
                    if (!entry->enabledAtStart)
                        c->setEnabled(false);
            }
            // Window shortcut context lets the keys work whichever child has focus; setFullScreen
            // also adds these actions to the full-screen picture.
            a->setShortcutContext(Qt::WindowShortcut);
            addAction(a);
        }
    // A stored setting without a switch of its own is set from the command
    // line by its key: "/Volume=7000".
    for (TQvActionList *list : {&m_al, &m_am, static_cast<TQvActionList *>(&m_ficman)})
        for (TCustomAbstractAction *a : list->customActions())
            if (a->switchName().isEmpty() && a->includePrefs() && !qobject_cast<TNopeAction *>(a) &&
                !a->name().startsWith(QLatin1String("cc")))
                a->setSwitchName(a->scriptName());
    // Ctrl with the numeric keypad for the two type conversions.
    if (TCustomAbstractAction *a = m_al.findByName(QStringLiteral("ccConvertirDV1")))
        a->setShortCut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_1)));
    // Keypad 1 and 2 with Ctrl differ from the main-row digits because of the keypad modifier.
    if (TCustomAbstractAction *a = m_al.findByName(QStringLiteral("ccConvertirDV2")))
        a->setShortCut(QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_2)));
}

// Searches the main list, then the file manager, then the application list; the first action of
// that name wins, and none gives null.
TCustomAbstractAction *TUIForm::action(const QString &name) const
{
    for (const TCustomQvActionList *list : {static_cast<const TCustomQvActionList *>(&m_al),
                                            static_cast<const TCustomQvActionList *>(&m_ficman),
                                            static_cast<const TCustomQvActionList *>(&m_am)})
        if (TCustomAbstractAction *a = list->findByName(name))
            return a;
    return nullptr;
}

void TUIForm::buildMenus()
{
    // Action and submenu entries whose action is not found are skipped without notice.
    const auto fill = [this](QMenu *menu, const actioncatalogue::TMenu &data) {
        for (const actioncatalogue::TMenuItem &item : data.items) {
            switch (item.kind) {
            case actioncatalogue::TItemKind::Separator: menu->addSeparator(); break;
            case actioncatalogue::TItemKind::Action:
                if (TCustomAbstractAction *a = action(item.action.toString()))
                    menu->addAction(a);
                break;
            case actioncatalogue::TItemKind::SubMenu: {
                QMenu *sub = menu->addMenu(item.caption.toString());
                for (QStringView name : item.items)
                    if (TCustomAbstractAction *a = action(name.toString()))
                        sub->addAction(a);
                break;
            }
            case actioncatalogue::TItemKind::Command: {
                QAction *own = menu->addAction(item.caption.toString());
                // The "menu:" object-name prefix is how RefreshActions finds these items.
                own->setObjectName(QStringLiteral("menu:") + item.command.toString());
                own->setToolTip(item.hint.toString());
                own->setStatusTip(item.hint.toString());
                own->setShortcut(Key(item.shortcut));
                own->setShortcutContext(Qt::WindowShortcut);
                const QString command = item.command.toString();
                // runCommand drops the first two characters, so adding "cc" passes the command
                // name through unchanged.
                connect(own, &QAction::triggered, this, [this, command] { runCommand(QStringLiteral("cc") + command, {}); });
                break;
            }
            }
        }
    };
    for (const actioncatalogue::TMenu &data : actioncatalogue::MainMenu()) {
        QMenu *menu = menuBar()->addMenu(data.caption.toString());
        // The caption becomes the object name that mainMenu searches by.
        menu->setObjectName(data.caption.toString());
        fill(menu, data);
        m_menus << menu;
    }
    for (const actioncatalogue::TMenu &data : actioncatalogue::ContextMenus()) {
        auto *menu = new QMenu(this);
        menu->setObjectName(data.name.toString());
        fill(menu, data);
        m_contextMenus << menu;
    }
    QMenu *mainPopup = contextMenu(QStringLiteral("mainPopup"));
    // The list and the welcome text ask for custom context menus in buildParts; the point is
    // mapped from the widget to the screen.
    const auto popup = [mainPopup](QWidget *w) {
        QObject::connect(w, &QWidget::customContextMenuRequested, w,
                         [w, mainPopup](const QPoint &p) { mainPopup->popup(w->mapToGlobal(p)); });
    };
    popup(m_listView);
    popup(m_welcome);
    QMenu *pmWindow = contextMenu(QStringLiteral("pmWindow"));
    // The video frame's signal gives a point that is used as a screen position as it is.
    connect(m_vue, &TVueFrame::contextMenuWanted, this, [pmWindow](const QPoint &p) { pmWindow->popup(p); });
}

QMenu *TUIForm::mainMenu(const QString &caption) const
{
    for (QMenu *m : m_menus)
        if (m->objectName() == caption)
            return m;
    return nullptr;
}

QMenu *TUIForm::contextMenu(const QString &name) const
{
    for (QMenu *m : m_contextMenus)
        if (m->objectName() == name)
            return m;
    return nullptr;
}

QToolBar *TUIForm::toolbarGroup(const QString &name) const
{
    for (QToolBar *t : m_toolbars)
        if (t->objectName() == name)
            return t;
    return nullptr;
}

void TUIForm::buildToolbar()
{
    for (const actioncatalogue::TToolbarGroup &group : actioncatalogue::Toolbar()) {
        auto *bar = new QToolBar(group.name.toString(), this);
        bar->setObjectName(group.name.toString());
        bar->setMovable(false);
        bar->setFloatable(false);
        bar->setIconSize(QSize(24, 24));
        // Which groups show is decided later by RefreshActions from each group's shown rule.
        bar->setFixedHeight(41);
        bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
        for (QStringView name : group.actions)
            if (TCustomAbstractAction *a = action(name.toString()))
                bar->addAction(a);
        addToolBar(Qt::TopToolBarArea, bar);
        m_toolbars << bar;
    }
}

// --- events of the engine and the list ---

void TUIForm::linkEngine()
{
    // Engine records read the datecode format at creation, so they follow the current setting; a
    // record whose construction throws a std::exception is opened as a plain TSRFichier, and other
    // exceptions pass on.
    m_ce.setFichierClass([this](const QString &path) -> std::unique_ptr<TAbstractListFichier> {
        try {
            return std::make_unique<TAfficherFichier>(path, m_dm.formatAfficherDatecode);
        } catch (const std::exception &) {
            return std::make_unique<TSRFichier>(path);
        }
    });
    connect(&m_ce, &TCommandEngine::OnMessageCommand, this, [this](const QString &text) {
        m_commandMessage = text;
        showStatus();
        // repaint paints at once instead of waiting for the event loop, so the message shows
        // before control returns to it.
        m_status->repaint();
    });
    connect(&m_ce, &TCommandEngine::OnErrorCommand, this,
            [this](const QString &text, TErrorType kind) { errorBox(text, int(kind)); });
    // The gauge takes a line of the panel: the panel grows to hold it, so
    // nothing of it is squeezed or cut.
    connect(&m_ce, &TCommandEngine::OnStartProgress, this, [this](int max) {
        m_base->startProgress(max);
        Relayout();
    });
    connect(&m_ce, &TCommandEngine::OnSetProgress, this, [this](int position) { m_base->setProgress(position); });
    connect(&m_ce, &TCommandEngine::OnEndProgress, this, [this] {
        m_base->endProgress();
        Relayout();
    });
    // The record's shift is copied into the working value when a file starts and written back when
    // it ends, so a command that changes the working value changes the record's shift.
    connect(&m_ce, &TCommandEngine::OnStartFichier, this, [this](TAbstractListFichier *f, const QStringList &, int) {
        if (auto *video = dynamic_cast<TaviFichier *>(f))
            m_dm.workingTimeDifference = video->displayShift();
    });
    connect(&m_ce, &TCommandEngine::OnEndFichier, this, [this](TAbstractListFichier *f, const QStringList &, int) {
        if (auto *video = dynamic_cast<TaviFichier *>(f))
            video->setDisplayShift(m_dm.workingTimeDifference);
    });
    // A new command clears the last run's summary, details, outputs and panel line.
    connect(&m_ce, &TCommandEngine::OnStartCommand, this, [this] {
        m_runSummary.clear();
        m_runDetails.clear();
        m_runOutputs.clear();
        m_base->setRunText({});
        Relayout();
    });
    connect(&m_ce, &TCommandEngine::OnEndCommand, this, [this] {
        m_commandMessage.clear();
        const TRunReport &report = m_ce.report();
        // Summary and details are kept when commands remain queued or the report is not clean;
        // outputs are always listed, and only an unclean report puts a line in the panel.
        if (m_ce.queueCount() > 0 || !report.clean()) {
            m_runSummary = report.summary();
            m_runDetails = report.details();
        }
        for (const QString &output : report.outputs)
            m_runOutputs << QStringLiteral("Output: %1").arg(QDir::toNativeSeparators(output));
        // What the user must know stays in the panel until the next run.
        if (!report.clean()) {
            m_base->setRunText(m_runSummary, m_runDetails.join(QLatin1Char('\n')));
            Relayout();
        }
        showStatus();
        // The active file is shown again because the command may have changed its record.
        ShowActiveFile();
    });
    // The commands that edit a file in place let the player go of it first.
    m_dm.OnReleaseFile = [this](const QString &path) {
        if (m_playback.path() == path)
            m_playback.ReleaseFile();
    };
}

// Both error kinds add a line saying what is aborted; any other kind adds nothing. The gauge is
// hidden after every box.
void TUIForm::errorBox(const QString &text, int kind)
{
    QString message = text;
    if (kind == etError)
        message += QStringLiteral("\rThe current file has been aborted.");
    else if (kind == etAllError)
        message += QStringLiteral("\rThe command will be aborted.");
    QMessageBox::critical(this, QString::fromLatin1(kAppTitle), message, QMessageBox::Ok);
    m_base->endProgress();
}

// Priority of the text: the command's message, then the opener's, then the last run's summary,
// else "Ready". The run summary is coloured only when it has details.
void TUIForm::showStatus()
{
    QString text = QStringLiteral("Ready");
    QColor colour = palette().color(QPalette::Window);
    if (!m_commandMessage.isEmpty()) {
        text = m_commandMessage;
        colour = uiform::CommandColor();
    } else if (!m_openerMessage.isEmpty()) {
        text = m_openerMessage;
        colour = uiform::OpenerColor();
    } else if (!m_runSummary.isEmpty()) {
        text = m_runSummary;
        if (!m_runDetails.isEmpty())
            colour = uiform::OpenerColor();
    }
    m_status->setText(text);
    // The hint of the last run's line names what it skipped or failed, and where its outputs went.
    m_status->setToolTip(m_commandMessage.isEmpty() && m_openerMessage.isEmpty()
                             ? (m_runDetails + m_runOutputs).join(QLatin1Char('\n'))
                             : QString());
    QPalette p = m_status->palette();
    p.setColor(QPalette::Window, colour);
    m_status->setPalette(p);
}

QString TUIForm::statusText() const { return m_status->text(); }
QString TUIForm::statusHint() const { return m_status->toolTip(); }
QColor TUIForm::statusColor() const { return m_status->palette().color(QPalette::Window); }
QString TUIForm::countsText() const { return m_labSelect->text(); }

void TUIForm::linkList()
{
    // While a folder is analysed its name shows; the end of opening clears it.
    connect(&m_list, &TFichierListModel::OnOpenFolderFound, this, [this](const QString &folder) {
        m_openerMessage = QStringLiteral("Analysing ") + folder;
        showStatus();
    });
    connect(&m_list, &TFichierListModel::OnOpenEnd, this, [this] {
        m_openerMessage.clear();
        showStatus();
    });
    // Open errors show for 5 seconds and leave the status label alone.
    connect(&m_list, &TFichierListModel::OnOpenFileError, this, [this](const QString &path, const QString &reason) {
        statusBar()->showMessage(QStringLiteral("%1: %2").arg(path, reason), 5000);
    });
    connect(&m_list, &TFichierListModel::OnCountsChange, this, &TUIForm::countsChanged);
    connect(&m_list, &TFichierListModel::OnActiveChange, this, [this] { ShowActiveFile(); });
    connect(m_base, &TBaseFrame::nameClicked, this, [this] {
        if (TCustomAbstractAction *a = action(QStringLiteral("naParentFolder")))
            a->Execute();
    });
    // "Paste" follows the clipboard.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, [this] {
        if (TCustomAbstractAction *paste = action(QStringLiteral("naPasteFiles")))
            paste->setEnabled(TFichierListModel::CanPaste(QGuiApplication::clipboard()->mimeData()));
    });
}

// The counts label is rewritten, then the view is chosen again: a list going from 0 to 3 files
// with neither flag on switches to view 0 through iaVue, whose apply calls applyView.
void TUIForm::countsChanged(int selected, int total)
{
    m_labSelect->setText(uiform::CountsText(selected, total, m_list.sortIndex()));
    const auto *videoOnly = m_al.find<TCheckAction>(QStringLiteral("caVideoSeule"));
    const auto *reduced = m_al.find<TCheckAction>(QStringLiteral("caVueReduite"));
    const int view = uiform::ViewFor(total, videoOnly && videoOnly->value(), reduced && reduced->value());
    if (auto *vue = m_al.find<TIntegerAction>(QStringLiteral("iaVue")); vue && view != m_vue_)
        vue->SetValue(view);
    RefreshActions();
}

// Only a video record counts as active; any other record clears the panel and shows no file in the
// view.
void TUIForm::ShowActiveFile()
{
    m_active = dynamic_cast<TaviFichier *>(m_list.activeRecord());
    setWindowTitle(uiform::WindowTitle(m_active ? m_active->fileName() : QString()));
    if (m_active) {
        m_base->ShowFile(m_active);
        m_vue->ShowFile(m_active);
    } else {
        m_base->Clear();
        m_vue->ShowNoFile();
    }
    RefreshActions();
}

// Category "permanently" keeps an action visible, "open" keeps its current visibility, and any
// other category shows it only while the list has files; enabled starts equal to visible.
void TUIForm::RefreshActions()
{
    const bool any = m_list.count() > 0;
    for (QAction *a : m_al.actions()) {
        auto *c = dynamic_cast<TCustomAbstractAction *>(a);
        const QString category = c ? c->category() : QString();
        bool visible = category == QLatin1String("permanently") ? true
                       : category == QLatin1String("open")      ? a->isVisible()
                                                                : any;
        bool enabled = visible;
        // Command actions ask their command whether the files allow them, and only while the list
        // has files; the command name is the action name without its prefix.
        if (c && c->name().startsWith(QLatin1String("cc"), Qt::CaseInsensitive) && any) {
            if (tAbstractCmd *cmd = m_dm.find(c->name().mid(2))) {
                switch (cmd->Nombre) {
                // A single-file command asks about the active record only and may hide or disable
                // the action; with no active file it is left as it was.
                case fnSingle:
                    if (m_active) {
                        bool v = true, e = true;
                        cmd->DoFileCondition(m_active, v, e);
                        visible = visible && v;
                        enabled = enabled && e;
                    }
                    break;
                // A command on the selection or on all files is enabled when at least one
                // candidate passes; the search stops at the first, so with three selected and the
                // second passing, the third is not asked. Visibility stays as it was.
                case fnSelect:
                case fnAll: {
                    bool passes = false;
                    for (int i = 0; i < m_list.count() && !passes; ++i) {
                        if (cmd->Nombre == fnSelect && !m_list.isSelected(i))
                            continue;
                        bool v = true, e = true;
                        cmd->DoFileCondition(m_list.record(i), v, e);
                        passes = e;
                    }
                    enabled = enabled && passes;
                    break;
                }
                case fnNone: break;
                }
            }
        }
        a->setVisible(visible);
        a->setEnabled(enabled);
    }
    // The menu's own command items follow the list like the main list's actions.
    for (QMenu *menu : std::as_const(m_menus))
        for (QAction *a : menu->actions())
            if (a->objectName().startsWith(QLatin1String("menu:"))) {
                // The menu's command items show while the list has files and are enabled only with
                // an active file.
                a->setVisible(any);
                a->setEnabled(any && m_active != nullptr);
            }
    // These need an active file; scene editing also needs a datecode other than "N/A". The
    // full-screen action is left alone while in full screen, so it stays usable to leave.
    if (QAction *copy = m_al.findByName(QStringLiteral("naCopierImageDansPP")))
        copy->setEnabled(copy->isVisible() && m_active != nullptr);
    if (QAction *scenes = m_al.findByName(QStringLiteral("caEditerScenes")))
        scenes->setEnabled(scenes->isVisible() && m_active != nullptr && m_active->texts().datecode != QLatin1String("N/A"));
    if (QAction *full = m_al.findByName(QStringLiteral("caFullscreen")); full && !m_fullScreen)
        full->setEnabled(full->isVisible() && m_active != nullptr);

    // A menu counts as shown when any non-separator action in it is visible; empty submenus are
    // hidden on the way. The std::function is captured by reference so it can call itself.
    const std::function<bool(QMenu *)> shows = [&shows](QMenu *menu) {
        bool any = false;
        for (QAction *a : menu->actions()) {
            if (a->isSeparator())
                continue;
            if (QMenu *sub = a->menu()) {
                const bool subShown = shows(sub);
                a->setVisible(subShown);
                any = any || subShown;
            } else {
                any = any || a->isVisible();
            }
        }
        return any;
    };
    // Main menus with nothing visible are hidden from the bar; context menus only get their
    // submenus adjusted.
    for (QMenu *menu : std::as_const(m_menus))
        menu->menuAction()->setVisible(shows(menu));
    for (QMenu *menu : std::as_const(m_contextMenus))
        shows(menu);

    // Toolbar groups follow their catalogue rule; the flags they read are set by applyView.
    for (const actioncatalogue::TToolbarGroup &group : actioncatalogue::Toolbar()) {
        QToolBar *bar = toolbarGroup(group.name.toString());
        if (!bar)
            continue;
        switch (group.shown) {
        case actioncatalogue::TToolbarShown::Always: bar->setVisible(true); break;
        case actioncatalogue::TToolbarShown::NotInView1:
            bar->setVisible(group.name == u"file" ? m_showFile : m_showList);
            break;
        case actioncatalogue::TToolbarShown::WhileEditingScenes: bar->setVisible(m_showScenes); break;
        }
    }
}

// --- display ---

bool TUIForm::videoAtLeft() const
{
    // A missing action counts as false; when true, Relayout puts the panel and list at x=0 and the
    // video to their right.
    const auto *mirror = m_al.find<TCheckAction>(QStringLiteral("caListeGauche"));
    return mirror && mirror->value();
}

// Values outside 0 to 3 are ignored. View 0 shows list and panel flags; view 1 clears all three
// flags; views 2 and 3 leave them as they were.
void TUIForm::applyView(int vue)
{
    if (vue < 0 || vue > 3)
        return;
    // The reduced view narrows the window; leaving it gives the width back.
    const int before = m_vue_;
    if (vue == 3 && before != 3)
        m_widthBeforeReduced = width();
    m_vue_ = vue;
    switch (vue) {
    case 0:
        m_showFile = m_showList = true;
        break;
    case 1:
        m_showFile = m_showList = m_showScenes = false;
        // The focus moves once pending events are handled, and only if the window is still in view
        // 1; a cursor width of 0 hides the caret.
        QTimer::singleShot(0, this, [this] {
            if (m_vue_ == 1) {
                m_welcome->setFocus();
                m_welcome->setCursorWidth(0);
            }
        });
        break;
    default: break;
    }
    m_videPanel->setVisible(vue == 1);
    m_side->setVisible(vue == 0);
    m_base->setVisible(vue == 0 || vue == 3);
    m_vue->setVisible(vue != 1);
    setMinimumSize(uiform::MinimumSize(vue));
    // A 962 px window going to view 3 keeps 962 and narrows to kSideWidth; back in view 0 it
    // widens to 962, or to the minimum width if that is larger.
    if (vue == 3)
        resize(uiform::kSideWidth, height());
    else if (before == 3 && m_widthBeforeReduced > 0)
        resize(std::max(m_widthBeforeReduced, minimumWidth()), height());
    Relayout();
    RefreshActions();
}

void TUIForm::Relayout()
{
    const int w = m_client->width();
    const int h = m_client->height();
    // The panel is at least 200 px high and grows with its size hint, which rises when the gauge
    // or the run text show.
    const int baseHeight = std::max(m_base->sizeHint().height(), 200);
    switch (m_vue_) {
    case 1:
        m_videPanel->setGeometry(0, 0, w, h);
        // The welcome text is centred, and pinned at the corner when the client is smaller than
        // it.
        m_welcome->move(std::max(0, (w - m_welcome->width()) / 2), std::max(0, (h - m_welcome->height()) / 2));
        m_videPanel->raise();
        break;
    case 2:
        m_vue->setGeometry(0, 0, w, h);
        break;
    case 3:
        m_base->setGeometry(0, 0, w, baseHeight);
        m_vue->setGeometry(0, baseHeight, w, std::max(0, h - baseHeight));
        break;
    default: {
        const bool left = videoAtLeft();
        const int sideX = left ? 0 : w - uiform::kSideWidth;
        const int vueX = left ? uiform::kSideWidth : 0;
        // In view 0 the column kSideWidth wide holds the panel over the list; the video takes the
        // rest of the width and the full height.
        m_base->setGeometry(sideX, 0, uiform::kSideWidth, baseHeight);
        m_side->setGeometry(sideX, baseHeight, uiform::kSideWidth, std::max(0, h - baseHeight));
        m_vue->setGeometry(vueX, 0, std::max(0, w - uiform::kSideWidth), h);
        break;
    }
    }
}

// Full screen is left first. Size 0 is 600x540, 2 fills the screen's available area, and other
// values do nothing.
void TUIForm::applyWindowSize(int size)
{
    if (auto *full = m_al.find<TCheckAction>(QStringLiteral("caFullscreen")); full && full->value())
        full->SetValue(false);
    switch (size) {
    case 0: resize(600, 540); break;
    case 1:
        if (auto *bounds = m_am.find<TRectAction>(QStringLiteral("raFormSave"))) {
            const QRect g = geometry();
            // Right and bottom are stored exclusive: a window at (10,20), 800x600, has right 809
            // and is stored as {10, 20, 810, 620}.
            bounds->Assign({g.left(), g.top(), g.right() + 1, g.bottom() + 1});
            setGeometry(g);
        }
        break;
    case 2:
        if (QScreen *screen = this->screen())
            setGeometry(screen->availableGeometry());
        break;
    default: break;
    }
}

// The picture window gets the main window's actions while in full screen so its keys work there,
// and loses them on leaving.
void TUIForm::setFullScreen(bool on)
{
    m_fullScreen = on;
    m_vue->setFullScreen(on);
    // The full-screen picture is a window of its own: the window's keys
    // (Esc, Alt+Return, Space, the steps) reach the actions from it too.
    if (QWidget *picture = m_vue->videoWindow()) {
        const QList<QAction *> own = actions();
        if (on)
            picture->addActions(own);
        else
            for (QAction *a : own)
                picture->removeAction(a);
    }
    RefreshActions();
}

void TUIForm::linkDisplay()
{
    auto *vue = m_al.find<TIntegerAction>(QStringLiteral("iaVue"));
    // Applying the view setting is the only path to applyView here; countsChanged and changeEvent
    // set the setting.
    vue->setOnAfterApply([this](const qint32 &v) { applyView(v); });
    auto *mirror = m_al.find<TCheckAction>(QStringLiteral("caListeGauche"));
    // Mirroring is allowed only in view 0, the only view it changes.
    mirror->setOnPrepare([this] { return m_vue_ == 0; });
    AfterApply(mirror, [this](const settings::TValue &) { Relayout(); });
    auto *videoOnly = m_al.find<TCheckAction>(QStringLiteral("caVideoSeule"));
    auto *reduced = m_al.find<TCheckAction>(QStringLiteral("caVueReduite"));
    const auto listed = [this] { return m_list.count() > 0; };
    videoOnly->setOnPrepare(listed);
    reduced->setOnPrepare(listed);
    // Turning video-only off returns to view 3 if reduced is still on, else view 0; turning
    // reduced off goes to view 0 whatever video-only holds.
    videoOnly->setOnAfterTrueApply([vue] { vue->SetValue(2); });
    videoOnly->setOnAfterFalseApply([vue, reduced] { vue->SetValue(reduced->value() ? 3 : 0); });
    reduced->setOnAfterTrueApply([vue] { vue->SetValue(3); });
    reduced->setOnAfterFalseApply([vue] { vue->SetValue(0); });
    auto *full = m_al.find<TCheckAction>(QStringLiteral("caFullscreen"));
    // Full screen can always be left, and entered only with an active file.
    full->setOnPrepare([this, full] { return full->value() || m_active != nullptr; });
    full->setOnAfterTrueApply([this] { setFullScreen(true); });
    full->setOnAfterFalseApply([this] { setFullScreen(false); });
    if (auto *size = m_al.find<TIntegerAction>(QStringLiteral("iaWindowSize")))
        size->setOnAfterApply([this](const qint32 &v) { applyWindowSize(v); });
    if (auto *bounds = m_am.find<TRectAction>(QStringLiteral("raFormSave"))) {
        bounds->setOnAfterApply([this](const TRectValue &r) {
            // Empty or inverted rectangles are ignored; stored exclusive edges become width and
            // height, and the window is placed on the screen it overlaps most.
            if (r.right <= r.left || r.bottom <= r.top)
                return;
            QList<QRect> screens;
            for (const QScreen *screen : QGuiApplication::screens())
                screens << screen->availableGeometry();
            setGeometry(uiform::OnScreen(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), screens));
        });
        bounds->setBeforeSave([this](TRectValue &r) {
            // The normal geometry is saved when valid, so a maximized window stores its size
            // before maximizing; in view 3 the width from before it is stored.
            QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
            if (m_vue_ == 3 && m_widthBeforeReduced > 0)
                g.setWidth(m_widthBeforeReduced); // the reduced view is not kept
            r = {g.left(), g.top(), g.right() + 1, g.bottom() + 1};
            return true;
        });
    }
    // Only a quit action of the nope type closes the window.
    if (TCustomAbstractAction *quit = m_am.findByName(QStringLiteral("naQuit")))
        if (auto *nope = qobject_cast<TNopeAction *>(quit))
            nope->setOnAfterApply([this] { close(); });
}

void TUIForm::showTexts(const TVueTexts &texts)
{
    m_base->setDatecodeText(texts.datecode);
    m_base->setTimecodeText(texts.timecode);
    // Audio lines from playback replace the record's only for a DV type 1 file and only when both
    // are non-empty; the picture text needs an active file and a non-empty text.
    if (m_active && m_active->facts().dvType == TDvType::Type1 && !texts.audio1.isEmpty() && !texts.audio2.isEmpty())
        m_base->setAudioTexts(texts.audio1, texts.audio2);
    if (m_active && !texts.picture.isEmpty())
        m_base->setPictureText(texts.picture);
}

void TUIForm::linkPlayback()
{
    connect(m_vue, &TVueFrame::textsReady, this, &TUIForm::showTexts);
    // The player's state is mirrored in the play/pause action's check.
    connect(&m_playback, &Tviewdm::playStateChanged, this, [this](bool playing) {
        if (auto *play = m_al.find<TCheckAction>(QStringLiteral("caPlayPause")))
            play->setCheckState(playing);
    });
    auto *play = m_al.find<TCheckAction>(QStringLiteral("caPlayPause"));
    play->setOnAfterTrueApply([this] { m_playback.Play(); });
    play->setOnAfterFalseApply([this] { m_playback.Pause(); });

    auto *volume = m_al.find<TIntegerAction>(QStringLiteral("iaVolume"));
    volume->setOnAfterApply([this](const qint32 &value) {
        // The setting runs 0 to 10000 and the gauge shows hundredths: 7000 shows 70. While muted
        // the gauge still moves but the player keeps silent.
        const int used = std::clamp(value, 0, 10000);
        m_base->setVolumeGauge(used / 100);
        if (!m_soundOff) {
            m_playback.SetVolume(used);
            m_playedVolume = used;
        }
    });
    // Each step is 1000, 10 gauge points; values beyond the range are clamped when applied.
    const auto step = [this, volume](const char *name, int delta) {
        if (auto *a = m_al.find<TNopeAction>(QString::fromLatin1(name)))
            a->setOnAfterApply([volume, delta] { volume->SetValue(volume->value() + delta); });
    };
    step("naIncVolume", 1000);
    step("naDecVolume", -1000);
    auto *mute = m_al.find<TCheckAction>(QStringLiteral("caMute"));
    // Muting plays silence; unmuting applies the volume setting again, which restores the player's
    // volume.
    mute->setOnAfterTrueApply([this] {
        m_soundOff = true;
        m_playback.SetVolume(0);
        m_playedVolume = 0;
    });
    mute->setOnAfterFalseApply([this, volume] {
        m_soundOff = false;
        volume->Apply();
    });

    // Moves run only with an active file.
    const auto nav = [this](const char *name, std::function<void()> move) {
        if (auto *a = m_al.find<TNopeAction>(QString::fromLatin1(name)))
            a->setOnAfterApply([this, move] {
                if (m_active)
                    move();
            });
    };
    nav("naAvanceFrame", [this] { m_vue->StepFrame(1); });
    nav("naAvanceSeconde", [this] { m_vue->StepSecond(1); });
    nav("naAvanceMinute", [this] { m_vue->StepMinute(1); });
    nav("naAvanceFin", [this] { m_vue->GoToEnd(); });
    nav("naReculeFrame", [this] { m_vue->StepFrame(-1); });
    nav("naReculeSeconde", [this] { m_vue->StepSecond(-1); });
    nav("naReculeMinute", [this] { m_vue->StepMinute(-1); });
    nav("naReculeDebut", [this] { m_vue->GoToStart(); });
    nav("naCopierImageDansPP", [this] {
        const QImage picture = m_vue->currentPicture();
        if (!picture.isNull())
            QGuiApplication::clipboard()->setImage(picture.convertToFormat(QImage::Format_RGB888));
    });

    // The inlay settings of the playback inlay stage.
    Tdv_Superposer &inlay = m_playback.superposer();
    const auto setting = [this](const char *name, std::function<void(const settings::TValue &)> use) {
        if (TCustomAbstractAction *a = action(QString::fromLatin1(name)))
            AfterApply(a, std::move(use));
    };
    setting("iaIncrustX", [this, &inlay](const settings::TValue &v) {
        // The stage gets the position clamped to 0..1000; the view gets the setting's value as it
        // is.
        inlay.SetX(std::clamp(std::get<qint32>(v), 0, 1000));
        m_vue->setInlayX(std::get<qint32>(v));
        m_playback.RefreshPicture();
    });
    setting("iaIncrustY", [this, &inlay](const settings::TValue &v) {
        inlay.SetY(std::clamp(std::get<qint32>(v), 0, 1000));
        m_vue->setInlayY(std::get<qint32>(v));
        m_playback.RefreshPicture();
    });
    // What the lines show, their templates prepared for the shown file.
    const auto text = [this, setting](const char *name, QString TInlayTextSettings::*field) {
        // The member pointer chooses which text field changes; the settings are copied, changed
        // and written back whole, then the picture is redrawn.
        setting(name, [this, field](const settings::TValue &v) {
            TInlayTextSettings t = m_playback.inlayText();
            t.*field = std::get<QString>(v);
            m_playback.setInlayText(t);
            m_playback.RefreshPicture();
        });
    };
    text("waPerso1", &TInlayTextSettings::incrustPerso1);
    text("waperso2", &TInlayTextSettings::incrustPerso2);
    text("waFormatdatecode1", &TInlayTextSettings::formatDatecode1);
    text("waFormatDatecode2", &TInlayTextSettings::formatDatecode2);
    setting("iaWhatIncrust", [this](const settings::TValue &v) {
        TInlayTextSettings t = m_playback.inlayText();
        t.whatIncrust = std::get<qint32>(v);
        m_playback.setInlayText(t);
        m_playback.RefreshPicture();
    });
    setting("iaWhenIncrust", [this, &inlay](const settings::TValue &v) {
        inlay.SetWhen(std::get<qint32>(v));
        m_playback.RefreshPicture();
    });
    setting("iaDureeIncrustation", [this, &inlay](const settings::TValue &v) {
        inlay.SetDuration(std::get<qint32>(v));
        m_playback.RefreshPicture();
    });
    setting("iaBorderSize", [this, &inlay](const settings::TValue &v) {
        inlay.SetBorderSize(std::get<qint32>(v));
        m_playback.RefreshPicture();
    });
    setting("faIncrustFont", [this, &inlay](const settings::TValue &v) {
        inlay.SetIncrustFont(IncrustFontOf(std::get<TFontValue>(v)));
        m_playback.RefreshPicture();
    });
    setting("caAfficherIncrustation", [this, &inlay](const settings::TValue &v) {
        inlay.SetVisible(std::get<bool>(v));
        m_playback.RefreshPicture();
    });
    setting("caDeinterlace", [this, &inlay](const settings::TValue &v) {
        inlay.SetDeinterlace(std::get<bool>(v));
        m_playback.RefreshPicture();
    });
    setting("daDecalageDisplay", [this](const settings::TValue &v) {
        m_playback.setDisplayShift(std::get<double>(v));
        m_playback.RefreshPicture();
    });
    setting("caEditerIncrust", [this](const settings::TValue &v) {
        // Editing the inlay turns Ctrl shortcuts on with it and off again when it ends.
        const bool on = std::get<bool>(v);
        m_vue->setInlayEditing(on);
        if (auto *ctrl = m_al.find<TCheckAction>(QStringLiteral("caCTRLShortcuts")))
            ctrl->SetValue(on);
    });
    // A click in the view's corner toggles inlay editing through its action.
    connect(m_vue, &TVueFrame::cornerClicked, this, [this] {
        if (TCustomAbstractAction *edit = action(QStringLiteral("caEditerIncrust")))
            edit->Execute();
    });
    // The chosen position goes through both settings, so their handlers above move the inlay.
    connect(m_vue, &TVueFrame::inlayPositionChosen, this, [this](int x, int y) {
        if (auto *ix = m_al.find<TIntegerAction>(QStringLiteral("iaIncrustX")))
            ix->SetValue(x);
        if (auto *iy = m_al.find<TIntegerAction>(QStringLiteral("iaIncrustY")))
            iy->SetValue(y);
    });
}

void TUIForm::linkFileActions()
{
    const auto on = [this](const char *name, std::function<void()> run) {
        if (auto *a = m_al.find<TNopeAction>(QString::fromLatin1(name)))
            a->setOnAfterApply(std::move(run));
    };
    // In full screen this only leaves full screen; otherwise it stops the still picture, the
    // current command and any opening.
    on("naInterrompre", [this] {
        if (m_fullScreen) {
            if (auto *full = m_al.find<TCheckAction>(QStringLiteral("caFullscreen")))
                full->SetValue(false);
            return;
        }
        m_playback.AbortStill();
        m_ce.Abort();
        m_list.StopOpening();
    });
    on("naInterrompreTous", [this] {
        if (m_fullScreen) {
            if (auto *full = m_al.find<TCheckAction>(QStringLiteral("caFullscreen")))
                full->SetValue(false);
            return;
        }
        m_playback.AbortStill();
        m_list.StopOpening();
        // Pending events run between the steps, so signals from the stopped opening are handled
        // before the engine aborts everything.
        QCoreApplication::processEvents();
        m_ce.AbortAll();
        QCoreApplication::processEvents();
        m_vue->stopTimer40();
    });
    on("naSelectionnerTout", [this] { m_list.SelectAll(true); });
    on("naOterSelection", [this] { m_list.RemoveSelected(); });
    // Only video records are summed; the selected total is the part of the listed total that is
    // selected.
    on("naDureeTotale", [this] {
        qint64 selected = 0, total = 0;
        for (int i = 0; i < m_list.count(); ++i)
            if (const auto *video = dynamic_cast<const TaviFichier *>(m_list.record(i))) {
                total += video->facts().duration;
                if (m_list.isSelected(i))
                    selected += video->facts().duration;
            }
        QMessageBox::information(this, QString::fromLatin1(kAppTitle), uiform::TotalDurationText(selected, total));
    });
    auto *sortId = m_al.find<TWidestringAction>(QStringLiteral("waSortIndexId"));
    if (sortId)
        sortId->setOnAfterApply([this](const QString &id) {
            m_list.SetSortIndexId(id);
            m_list.RefreshCounts();
        });
    const std::pair<const char *, TSortIndex (*)()> sorts[] = {
        {"naOrdreAlpha", &sortindex::Alpha},       {"naTriTaille", &sortindex::Taille},
        {"naTrierModify", &sortindex::Modify},     {"naTriDatecode", &sortindex::Datecode},
        {"naTriTimecode", &sortindex::Timecode},   {"naTriDuree", &sortindex::Duration},
    };
    // Each sort action only sets the stored sort id; the id's apply sorts the list, so without
    // that setting the sort actions do nothing.
    for (const auto &[name, index] : sorts)
        on(name, [sortId, index] {
            if (sortId)
                sortId->SetValue(sortindex::StoredId(index()));
        });
    if (auto *select = m_al.find<TCheckAction>(QStringLiteral("caSelectionnerOuverts")))
        AfterApply(select, [this](const settings::TValue &v) { m_list.setSelectionnerOuverts(std::get<bool>(v)); });
    const auto folder = [this](const char *name, std::function<void(const QString &)> use) {
        if (auto *a = m_al.find<TWidestringAction>(QString::fromLatin1(name)))
            a->setOnAfterApply([use](const QString &v) { use(v); });
    };
    folder("waDossierFavori", [this](const QString &v) { m_list.setPreferredFolder(v); });
    folder("waDossierPlayList", [this](const QString &v) {
        // The play list is the file "tarvex.list" inside the chosen folder.
        m_list.setPreferredPlayList(QDir(v).filePath(QStringLiteral("tarvex.list")));
    });
    folder("waDossierOuvrir", [this](const QString &v) { m_ficman.setInitialDir(v); });
    // The folder "Preferred Folder" chooses is the one F7 opens from now on (the setting too).
    if (auto *chosen = m_ficman.find<TWidestringAction>(QStringLiteral("waPreferredFolderName")))
        chosen->setOnAfterApply([this](const QString &v) {
            // An empty choice leaves the preferred folder as it was.
            if (auto *favori = m_al.find<TWidestringAction>(QStringLiteral("waDossierFavori")); favori && !v.isEmpty())
                favori->SetValue(v);
        });
    // A play list that could not be written says why.
    const auto saveError = [this] {
        // Warns only when the file manager has an error text.
        if (!m_ficman.errorString().isEmpty())
            QMessageBox::warning(this, QString::fromLatin1(kAppTitle), m_ficman.errorString());
    };
    if (auto *saveAs = m_ficman.find<TWidestringAction>(QStringLiteral("waSavePlayList")))
        saveAs->setOnAfterApply([saveError](const QString &) { saveError(); });
    if (auto *save = m_ficman.find<TNopeAction>(QStringLiteral("naSavePreferredPlayList")))
        save->setOnAfterApply(saveError);
}

// --- batch commands ---

void TUIForm::runCommand(const QString &actionName, const QStringList &params)
{
    // The first two characters of the action name are dropped to find the command; an unknown
    // command, or a running engine, means nothing runs.
    tAbstractCmd *cmd = m_dm.find(actionName.mid(2));
    if (!cmd || m_ce.isRunning())
        return;
    m_ce.ExecuteCommand(cmd, params);
}

void TUIForm::linkCommands()
{
    for (TCustomAbstractAction *a : m_al.customActions()) {
        if (!a->name().startsWith(QLatin1String("cc")))
            continue;
        const QString name = a->name();
        if (auto *nope = qobject_cast<TNopeAction *>(a)) {
            // Commands without a value run with no parameters.
            nope->setOnAfterApply([this, name] { runCommand(name, {}); });
            continue;
        }
        // A command with a value runs with the value as its parameter text.
        const auto withValue = [this, name, a] {
            // Parameters from a dialog are used once and cleared before running, so a later apply
            // without the dialog uses the action's own value.
            const QStringList params = m_pendingParams.isEmpty() ? QStringList{} : m_pendingParams;
            m_pendingParams.clear();
            if (!params.isEmpty()) {
                runCommand(name, params);
                return;
            }
            // Doubles are written in the user's locale with 15 significant digits, integers in
            // decimal, strings as they are.
            if (auto *d = dynamic_cast<TDoubleAction *>(a))
                runCommand(name, {QLocale().toString(d->value(), 'g', 15)});
            else if (auto *i = dynamic_cast<TIntegerAction *>(a))
                runCommand(name, {QString::number(i->value())});
            else if (auto *s = dynamic_cast<TWidestringAction *>(a))
                runCommand(name, {s->value()});
        };
        if (auto *d = dynamic_cast<TDoubleAction *>(a))
            d->setOnAfterApply([withValue](const double &) { withValue(); });
        else if (auto *i = dynamic_cast<TIntegerAction *>(a))
            i->setOnAfterApply([withValue](const qint32 &) { withValue(); });
        else if (auto *s = dynamic_cast<TWidestringAction *>(a))
            s->setOnAfterApply([withValue](const QString &) { withValue(); });
    }
    // The parameter dialogs: the chosen text is the command's parameter.
    const auto ask = [this](const char *name, std::function<std::optional<QString>()> dialog) {
        // An action not found leaves nothing hooked, since dynamic_cast of a null pointer yields
        // null.
        TCustomAbstractAction *a = m_al.findByName(QString::fromLatin1(name));
        const auto prepare = [this, dialog]() {
            const std::optional<QString> text = dialog();
            // A cancelled dialog makes the prepare hook answer false.
            if (!text)
                return false;
            m_pendingParams = {*text};
            return true;
        };
        if (auto *d = dynamic_cast<TDoubleAction *>(a))
            d->setOnPrepare([this, prepare](double &value) {
                if (!prepare())
                    return false;
                bool ok = false;
                // The dialog's text is also parsed as a locale number into the action's value;
                // text that does not parse leaves the value as it was, and the text still goes to
                // the command.
                const double chosen = QLocale().toDouble(m_pendingParams.value(0), &ok);
                if (ok)
                    value = chosen;
                return true;
            });
        else if (auto *i = dynamic_cast<TIntegerAction *>(a))
            i->setOnPrepare([prepare](qint32 &) { return prepare(); });
        else if (auto *w = dynamic_cast<TWidestringAction *>(a))
            w->setOnPrepare([prepare](QString &) { return prepare(); });
    };
    // The shift is previewed on the picture while the dialog changes it; the confirmed value is
    // kept only when the dialog is accepted. If the advanced flag differs afterwards, the setting
    // is updated to match.
    const auto timeDifference = [this] {
        bool advanced = false;
        if (auto *adv = m_al.find<TCheckAction>(QStringLiteral("caAdvancedDecalage")))
            advanced = adv->value();
        TTimeDifferenceHooks hooks;
        hooks.shiftChanged = [this](double days) {
            m_playback.setDisplayShift(days);
            m_playback.RefreshPicture();
        };
        double confirmed = m_dm.conversionSettings.confirmedTimeDifference;
        const std::optional<QString> text = AskTimeDifference(this, m_active, confirmed, advanced, hooks, confirmed);
        if (text)
            m_dm.conversionSettings.confirmedTimeDifference = confirmed;
        if (auto *adv = m_al.find<TCheckAction>(QStringLiteral("caAdvancedDecalage")); adv && adv->value() != advanced)
            adv->SetValue(advanced);
        return text;
    };
    ask("ccDecalageHoraire", timeDifference);
    ask("ccDecalerHoraire", timeDifference);
    ask("ccIntroduireDatecode", [this] { return AskOverwriteDatecode(this); });
    ask("ccModifierCodec", [this] { return AskCodec(this, m_active); });
    ask("ccFrequenceVideo", [this] { return AskFrameRate(this, m_active); });
    ask("ccCreerScnByIntervalle", [this] {
        // The interval is edited on a copy and written to its setting only when the dialog is
        // accepted.
        int intervalle = m_dm.intervalle;
        const std::optional<QString> text = AskInterval(this, intervalle);
        if (text)
            if (auto *setting = m_al.find<TIntegerAction>(QStringLiteral("iaIntervalle")))
                setting->SetValue(intervalle);
        return text;
    });

    // The desktop services of the commands that hand a file on.
    m_dm.setWindowServices(PlatformWindowServices([this](const QString &path) {
        // The report window is created once, parented to the main window but shown as a window of
        // its own.
        if (!m_riff)
            m_riff = new TRiffForm(this);
        m_riff->setWindowFlag(Qt::Window);
        m_riff->ShowReport(path);
        m_riff->show();
        m_riff->raise();
    }));
    // The F3 and F4 items name their program.
    for (const auto &[setting, command] : {std::pair{"waFichierF3", "ccOpenFichierF3"}, std::pair{"waFichierF4", "ccOpenFichierF4"}})
        if (auto *program = m_al.find<TWidestringAction>(QString::fromLatin1(setting)))
            AfterApply(program, [this, command, key = QString::fromLatin1(setting).mid(9)](const settings::TValue &v) {
                // The key is the setting name from its tenth character: "waFichierF3" gives "F3".
                // An empty path gives "Open with the F3 program..."; "/usr/bin/vlc" gives "Open
                // with vlc".
                const QString path = std::get<QString>(v).trimmed();
                if (TCustomAbstractAction *item = m_al.findByName(QString::fromLatin1(command)))
                    item->setCaption(path.isEmpty() ? QStringLiteral("Open with the %1 program...").arg(key)
                                                    : QStringLiteral("Open with ") + QFileInfo(path).completeBaseName());
            });
    if (auto *sendTo = m_al.find<TCheckAction>(QStringLiteral("caSendTo")))
        AfterApply(sendTo, [this](const settings::TValue &v) {
            QString error;
            // Only a failure that gives an error text is shown, for 5 seconds.
            if (!SetSendTo(std::get<bool>(v), QCoreApplication::applicationFilePath(), &error) && !error.isEmpty())
                statusBar()->showMessage(error, 5000);
        });
    // These two nope actions run the commands of the same names with the "cc" prefix.
    if (auto *riff = m_al.find<TNopeAction>(QStringLiteral("naRiffHeader")))
        riff->setOnAfterApply([this] { runCommand(QStringLiteral("ccRiffHeader"), {}); });
    if (auto *byDate = m_al.find<TNopeAction>(QStringLiteral("naCreerScnByDate")))
        byDate->setOnAfterApply([this] { runCommand(QStringLiteral("ccCreerScnByDate"), {}); });
}

void TUIForm::linkSettings()
{
    // Each setting a command follows reaches the command catalogue.
    for (const settings::TSetting &setting : settings::Catalogue()) {
        // Settings owned by command actions are skipped, as are settings without an action.
        if (!IsCommandSetting(setting) || setting.action.startsWith(u"cc"))
            continue;
        TCustomAbstractAction *a = action(setting.action.toString());
        if (!a)
            continue;
        const settings::TSetting *s = &setting;
        const bool isFormat = setting.key == u"FormatAfficherDatecode";
        if (SharedSetting(setting.key))
            continue; // the window's own handler is the published one, below
        AfterApply(a, [this, s, isFormat](const settings::TValue &v) {
            ApplyCommandSetting(m_dm, *s, v);
            // Besides the catalogue, the display format reaches the panel, the view and the
            // factory of records opened later.
            if (isFormat) {
                const QString format = std::get<QString>(v);
                m_base->setDatecodeFormat(format);
                m_vue->setDatecodeFormat(format);
                m_list.setRecordFactory([format](const QString &path) { return std::make_unique<TaviFichier>(path, format); });
            }
        });
    }
    // The settings of both the playback and the commands: the playback handler
    // set above runs, then the catalogue's.
    for (const char *key : kSharedSettings) {
        // The shared settings get the catalogue handler as their internal apply, beside the
        // playback handler linkPlayback set; each action type gets its matching typed hook.
        const settings::TSetting &setting = settings::Get(QString::fromLatin1(key));
        TCustomAbstractAction *a = action(setting.action.toString());
        if (!a)
            continue;
        const settings::TSetting *s = &setting;
        auto *i = dynamic_cast<TIntegerAction *>(a);
        auto *d = dynamic_cast<TDoubleAction *>(a);
        auto *f = dynamic_cast<TFontAction *>(a);
        if (i)
            i->setInternalApply([this, s](const qint32 &v) { ApplyCommandSetting(m_dm, *s, settings::TValue(v)); });
        if (d)
            d->setInternalApply([this, s](const double &v) { ApplyCommandSetting(m_dm, *s, settings::TValue(v)); });
        if (f)
            f->setInternalApply([this, s](const TFontValue &v) { ApplyCommandSetting(m_dm, *s, settings::TValue(v)); });
        if (auto *w = dynamic_cast<TWidestringAction *>(a))
            w->setInternalApply([this, s](const QString &v) { ApplyCommandSetting(m_dm, *s, settings::TValue(v)); });
    }
}

// --- start-up and close ---

void TUIForm::pumpUntil(const std::function<bool()> &done)
{
    // Runs a nested event loop in 20 ms slices and checks again after each; it returns only once
    // done answers true.
    while (!done()) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

void TUIForm::waitWhileOpening()
{
    pumpUntil([this] { return !m_list.isOpening(); });
}

// Only the first show runs this: the panel is cleared, laid out and the list focused, then startUp
// is queued so the window paints first.
void TUIForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_base->Clear();
    Relayout();
    m_listView->setFocus();
    QTimer::singleShot(0, this, &TUIForm::startUp);
}

void TUIForm::startUp()
{
    // Preferences load first and may reopen the last list, which must finish before the named
    // files join it.
    m_gp.LoadAtStart();
    // The list kept from the last run is complete before the named files join it.
    waitWhileOpening();
    QStringList files;
    QStringList switches;
    for (const QString &argument : m_setup.arguments) {
        // An argument starting with +, - or / is a switch, except a / followed by another / later
        // on, which is a path: "/Volume=7000" is a switch, "/home/u/a.avi" a file.
        const bool isSwitch = !argument.isEmpty() && QStringLiteral("+-/").contains(argument.front()) &&
                              !(argument.front() == QLatin1Char('/') && argument.indexOf(QLatin1Char('/'), 1) > 0);
        if (isSwitch)
            switches << argument;
        else
            files << QFileInfo(argument).absoluteFilePath();
    }
    if (!files.isEmpty())
        openNamedFiles(files);
    m_switch.setArguments(switches);
    // Marked as started before the switches run, then startUpDone is emitted once they are done.
    m_startedUp = true;
    m_switch.RunCommandLine();
    emit startUpDone();
}

// The files, folders and play lists named on the command line are opened as
// the Files menu opens them; what they name becomes the selection, and the
// first file the active one, so that the switches work on them alone.
void TUIForm::openNamedFiles(const QStringList &paths)
{
    // Each opening reports the records it finds through the connection; a record reported twice is
    // listed once.
    QList<TAbstractListFichier *> named;
    const QMetaObject::Connection found =
        connect(&m_list, &TFichierListModel::OnOpenFileFound, this, [&named](const QString &, TAbstractListFichier *record) {
            if (!named.contains(record))
                named << record;
        });
    for (const QString &path : paths) {
        const QFileInfo info(path);
        const qsizetype before = named.size();
        if (info.isDir())
            m_list.OpenFolder(path);
        else if (info.isFile() && IsPlayListFile(path))
            m_list.OpenPlayList(path);
        else
            m_list.OpenPaths({path});
        waitWhileOpening();
        // A path that added no record is reported on stderr and on the status bar; the reason is
        // tested in order: missing, folder, play list, other file.
        if (named.size() == before) {
            const QString reason = !info.exists() ? QStringLiteral("no such file or folder")
                                   : info.isDir() ? QStringLiteral("no %1 file in the folder or its sub-folders").arg(kVideoExtension)
                                   : IsPlayListFile(path) ? QStringLiteral("the play list names no %1 file that exists").arg(kVideoExtension)
                                                          : QStringLiteral("not a %1 file").arg(kVideoExtension);
            std::fprintf(stderr, "tarvex: %s: %s\n", qPrintable(path), qPrintable(reason));
            statusBar()->showMessage(QStringLiteral("%1: %2").arg(path, reason), 10000);
        }
    }
    // Disconnected before the local list goes out of scope, since the connection holds a reference
    // to it.
    disconnect(found);
    // Records no longer in the list are dropped; the first remaining becomes active and the named
    // records replace the selection.
    named.removeIf([this](const TAbstractListFichier *record) { return m_list.IndexOf(record) < 0; });
    if (named.isEmpty())
        return;
    m_list.SetActive(m_list.IndexOf(named.front()));
    m_list.SelectAll(false);
    for (const TAbstractListFichier *record : std::as_const(named))
        m_list.setSelected(m_list.IndexOf(record), true);
}

// A close after saving is accepted; a close that arrives while this one waits is ignored.
// Otherwise switches stop, full screen ends, all work is aborted, playback is cleared and the
// engine is waited for before asking about saving.
void TUIForm::closeEvent(QCloseEvent *event)
{
    if (m_saved) {
        event->accept();
        return;
    }
    if (m_closing) {
        event->ignore();
        return;
    }
    m_closing = true;
    m_switch.RequestStop();
    if (auto *full = m_al.find<TCheckAction>(QStringLiteral("caFullscreen")); full && full->value())
        full->SetValue(false);
    if (auto *abortAll = m_al.find<TNopeAction>(QStringLiteral("naInterrompreTous")))
        abortAll->Apply();
    m_playback.Clear();
    pumpUntil([this] { return !m_ce.isRunning(); });
    // The setup's question is used when given; otherwise a box offers one button per choice, and a
    // box closed without a choice answers an empty optional.
    const TAskSaveMode ask = m_setup.askSaveMode ? m_setup.askSaveMode : [this](const TSavePrefsQuestion &q) {
        QMessageBox box(QMessageBox::Question, q.caption, QString(), QMessageBox::NoButton, this);
        box.setText(MarkupDisplayText(q.message, QStringLiteral("\n")));
        QList<std::pair<QAbstractButton *, TSavePreferences>> buttons;
        for (const TSavePrefsChoice &choice : q.choices) {
            QPushButton *b = box.addButton(choice.caption, QMessageBox::AcceptRole);
            b->setToolTip(choice.hint);
            buttons.append({b, choice.mode});
        }
        box.exec();
        for (const auto &[button, mode] : buttons)
            if (box.clickedButton() == button)
                return std::optional<TSavePreferences>(mode);
        return std::optional<TSavePreferences>();
    };
    // Preferences are asked about only if the window was shown; a refused save keeps the window
    // open and lets a later close try again.
    if (m_started && m_gp.SaveAtQuit(ask) == TBrontelPreferences::TQuitResult::Refused) {
        m_closing = false;
        event->ignore();
        return;
    }
    m_saved = true;
    event->accept();
}

void TUIForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only the window becoming active refreshes paste and the view.
    if (event->type() != QEvent::ActivationChange || !isActiveWindow())
        return;
    if (TCustomAbstractAction *paste = action(QStringLiteral("naPasteFiles")))
        paste->setEnabled(TFichierListModel::CanPaste(QGuiApplication::clipboard()->mimeData()));
    const auto *videoOnly = m_al.find<TCheckAction>(QStringLiteral("caVideoSeule"));
    const auto *reduced = m_al.find<TCheckAction>(QStringLiteral("caVueReduite"));
    // The view is chosen again as countsChanged does, and set only when it differs.
    const int view = uiform::ViewFor(m_list.count(), videoOnly && videoOnly->value(), reduced && reduced->value());
    if (view != m_vue_)
        if (auto *vue = m_al.find<TIntegerAction>(QStringLiteral("iaVue")))
            vue->SetValue(view);
}

void TUIForm::dragEnterEvent(QDragEnterEvent *event)
{
    // A drag is accepted only while the list accepts files and the data is something it can open.
    if (m_list.acceptFiles() && TFichierListModel::CanPaste(event->mimeData()))
        event->acceptProposedAction();
}

void TUIForm::dropEvent(QDropEvent *event)
{
    const QStringList paths = TFichierListModel::LocalPaths(event->mimeData());
    // Drops with no local paths are ignored.
    if (paths.isEmpty())
        return;
    m_list.OpenDropped(paths);
    event->acceptProposedAction();
}

bool TUIForm::eventFilter(QObject *watched, QEvent *event)
{
    // A resize of the client or the welcome panel relays out the children; the event still goes on
    // to the base class.
    if ((watched == m_client || watched == m_videPanel) && event->type() == QEvent::Resize)
        Relayout();
    return QMainWindow::eventFilter(watched, event);
}
