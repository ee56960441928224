// tarvex-cli settings: every setting of the catalogue with its type, default
// and the value the window stored; and the stored settings a command run
// starts from.

#include "app/clitool.h"

#include "commands/commandsettings.h"
#include "commands/udmaction.h"
#include "framework/appinfo.h"
#include "framework/storedsettings.h"

#include <QDir>

namespace cli {
namespace {

// The window's store, read only, opened at its settings; null when nothing is
// stored. A store that exists but cannot be read at its settings is damaged.
struct TWindowStore
{
    // Left null both when nothing is stored and when the window's key cannot be opened, so readers
    // only test this pointer.
    std::unique_ptr<TBrontelPreferences> store;
    // Set only together with a null store; it tells the two null cases apart.
    bool damaged = false;
};

TWindowStore OpenWindowSettings()
{
    TWindowStore opened;
    opened.store = TBrontelPreferences::OpenReadOnly(TPreferencesPlaces::ForApplication(QString::fromLatin1(kAppTitle)));
    // spNone means no store was found: not damage, the defaults simply apply.
    if (opened.store->mode() == TSavePreferences::spNone) {
        opened.store.reset();
    } else if (!opened.store->OpenKey(settings::MainWindowKey.toString())) {
        opened.store.reset();
        opened.damaged = true;
    }
    return opened;
}

QString StoreDescription(const TBrontelPreferences &store)
{
    // Portable mode names the ini file with a marker; otherwise the settings file is named, both
    // with the platform's separators.
    return store.mode() == TSavePreferences::spPortable
               ? QStringLiteral("%1 (portable mode)").arg(QDir::toNativeSeparators(store.places().iniFile()))
               : QDir::toNativeSeparators(store.places().settingsFile);
}

// Tabs and line breaks of a value would break the row.
QString Cell(QString text)
{
    // Tab, line feed and carriage return each become one space, so every row keeps its five
    // columns and stays on one line.
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// Says once which stored values are damaged (their defaults apply instead).
void ReportDamage(const QStringList &damage)
{
    if (!damage.isEmpty())
        std::fprintf(stderr, "tarvex-cli: %s: %s\n", settings::kDamagedStoreText, qPrintable(Cell(damage.join(QStringLiteral("; ")))));
}

} // namespace

// Only settings accepted by IsCommandSetting are read; a damaged value is reported and skipped,
// keeping the action's current value, and the count includes only values ApplyCommandSetting
// accepted.
int loadStoredSettings(TdmAction &actions)
{
    const TWindowStore opened = OpenWindowSettings();
    if (opened.damaged)
        ReportDamage({QStringLiteral("no settings of the window in it")});
    if (!opened.store)
        return 0;
    int applied = 0;
    QStringList damage;
    for (const settings::TSetting &setting : settings::Catalogue()) {
        if (!IsCommandSetting(setting))
            continue;
        const settings::TStored stored = settings::ReadStored(*opened.store, setting);
        if (!stored.damage.isEmpty())
            damage << stored.damage;
        else if (stored.value)
            applied += ApplyCommandSetting(actions, setting, *stored.value) ? 1 : 0;
    }
    // All damaged values go into one stderr line after the loop, joined with semicolons.
    ReportDamage(damage);
    return applied;
}

int runSettings(const QStringList &args)
{
    // The subcommand takes no arguments; the first extra one is named in the error.
    if (!args.isEmpty())
        return usageError(QStringLiteral("settings: unexpected argument '%1'").arg(args.first()), "settings");
    // The store's status goes to stderr so that stdout holds only the table.
    const TWindowStore opened = OpenWindowSettings();
    const std::unique_ptr<TBrontelPreferences> &store = opened.store;
    if (store)
        std::fprintf(stderr, "Stored settings: %s\n", qPrintable(StoreDescription(*store)));
    else if (opened.damaged)
        ReportDamage({QStringLiteral("no settings of the window in it")});
    else
        std::fprintf(stderr, "No stored settings: the defaults apply\n");
    QStringList damage;
    QByteArray out = "key\ttype\tdefault\tstored\tcommands\n";
    for (const settings::TSetting &setting : settings::Catalogue()) {
        // Without a store or a stored value the column shows -; a damaged value shows damaged and
        // is also named on stderr.
        QString stored = QStringLiteral("-");
        if (store) {
            const settings::TStored found = settings::ReadStored(*store, setting);
            if (found.value)
                stored = settings::ValueText(setting, *found.value);
            else if (!found.damage.isEmpty()) {
                stored = QStringLiteral("damaged");
                damage << found.damage;
            }
        }
        const QStringList row = {setting.key.toString(), settings::TypeName(setting.type),
                                 settings::ValueText(setting, settings::DefaultValue(setting)), stored,
                                 IsCommandSetting(setting) ? QStringLiteral("yes") : QStringLiteral("no")};
        QStringList cells;
        for (const QString &cell : row)
            cells << Cell(cell);
        // Rows are gathered in one buffer and written once, after the damage report.
        out += cells.join(QLatin1Char('\t')).toUtf8() + '\n';
    }
    ReportDamage(damage);
    writeOutput(out.constData(), size_t(out.size()));
    return finishOutput(Ok);
}

} // namespace cli
