// tarvex: the window program. Without a display it says so and leaves the
// batch work to tarvex-cli.

#include "app/qtmessages.h"
#include "commands/udmaction.h"
#include "framework/actioncatalogue.h"
#include "framework/appinfo.h"
#include "framework/settingscatalogue.h"
#include "pipelines/avcodeclibrary.h"
#include "pipelines/builders/convertirdvunit.h"
#include "pipelines/playback/viewgraph.h"
#include "ui/main.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QIcon>
#include <QLoggingCategory>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <thread>

// The start-up steps that a benchmark times (silent unless QT_LOGGING_RULES turns them on).
namespace {
Q_LOGGING_CATEGORY(lcStartup, "tarvex.startup", QtWarningMsg)
}

namespace {

bool HasDisplay()
{
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char *value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

bool WantsHelp(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h" || arg == "-?")
            return true;
    }
    return false;
}

// The usage: what the arguments may name, the switches of the actions and of
// the settings (both from the catalogues), and where the settings are kept.
void PrintUsage()
{
    std::printf("Usage: tarvex [FILE|FOLDER|PLAYLIST]... [SWITCH]...\n"
                "\n"
                "Opens the window with the DV AVI files named listed: a FOLDER gives its .avi\n"
                "files and those of its sub-folders, a PLAYLIST (.txt or .list, one path or\n"
                "pattern a line) the files it names. The files named become the selection and\n"
                "the first one the active file; the list kept from the last run is listed too.\n"
                "\n"
                "A SWITCH is +NAME (check), -NAME (uncheck) or /NAME (toggle, or run a command),\n"
                "with =VALUE for a value; they run in order once the files are listed, and\n"
                "/quit closes the window when the work they started is done. For example\n"
                "  tarvex tape1.avi /sr /quit      writes the subtitles of tape1.avi and closes\n"
                "  tarvex tape1.avi +py +dsi       plays it with the inlay shown\n"
                "  tarvex /Volume=7000 /quit       stores a setting\n"
                "\n"
                "Switches of commands and actions:\n");
    for (const actioncatalogue::TActionEntry &entry : actioncatalogue::Actions()) {
        if (entry.switchName.isEmpty())
            continue;
        QString caption = entry.caption.toString();
        caption.remove(QLatin1Char('&'));
        std::printf("  /%-8s %s\n", qPrintable(entry.switchName.toString()), qPrintable(caption));
    }
    std::printf("\nSettings (/NAME=VALUE; 'tarvex-cli settings' lists their types and values):\n ");
    int column = 1;
    for (const settings::TSetting &setting : settings::Catalogue()) {
        if (!setting.stored)
            continue;
        const QByteArray key = setting.key.toString().toUtf8();
        if (column + key.size() + 1 > 79) {
            std::printf("\n ");
            column = 1;
        }
        std::printf(" %s", key.constData());
        column += int(key.size()) + 1;
    }
    std::printf("\n\n"
                "The settings are kept in %s\n"
                "(or in Tarvex.ini beside the program, in portable mode). Without a display the\n"
                "window cannot open: tarvex-cli runs the same commands in a terminal.\n",
                qPrintable(QDir::home().relativeFilePath(QSettings(QSettings::NativeFormat, QSettings::UserScope,
                                                                   QLatin1String(kMakerName), QLatin1String(kAppTitle))
                                                             .fileName())
                               .prepend(QStringLiteral("~/"))));
}

} // namespace

int main(int argc, char **argv)
{
    app::InstallQtMessageFilter();
    if (WantsHelp(argc, argv)) {
        PrintUsage();
        return 0;
    }
    if (!HasDisplay()) {
        std::fprintf(stderr, "tarvex: no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                             "tarvex-cli runs the same commands without one\n");
        return 1;
    }
    // A file named on the command line is shown at once: libavcodec and its
    // codec libraries load on a thread of their own while the window is
    // made, not when the first picture is due.
    std::jthread loadCodecs;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        if (std::filesystem::is_regular_file(argv[i], error)) {
            loadCodecs = std::jthread([] { (void)av::Codec(); });
            break;
        }
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kAppTitle));
    QApplication::setOrganizationName(QString::fromLatin1(kMakerName));
    QApplication::setApplicationVersion(QString::fromLatin1(uiform::kAppVersion));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("tarvex")));

    // The modules in the order the window relies on: the playback pipeline,
    // the pipeline builder with the command catalogue that drives it, then
    // the window.
    Tviewdm playback;
    TCdm cdm;
    TdmAction actions(cdm);
    TUIFormSetup setup;
    setup.places = TPreferencesPlaces::ForApplication(QString::fromLatin1(kAppTitle));
    setup.arguments = QApplication::arguments().mid(1);
    TUIForm form(actions, playback, std::move(setup));
    // Once the settings are loaded and the command line has run, the window is idle.
    QObject::connect(&form, &TUIForm::startUpDone, &form,
                     [] { QTimer::singleShot(0, [] { qCInfo(lcStartup, "idle"); }); });
    form.show();
    return QApplication::exec();
}
