/*
 * Turns the command line into settings and commands. ReadCommandLine sorts each argument into a
 * "+", "-" or "/" switch or a plain argument and finds its registered action; RunCommandLine
 * reports unknown switches and then applies the entries in order. Actions are held through
 * QPointer, so registered() leaves out any that were destroyed. runEntries processes events
 * between entries and waits while the m_busy callback reports work, so one command finishes before
 * the next entry starts; m_stop ends the run early. A "quit" switch closes the main window or
 * quits the application once the run is over.
 */
#include "framework/qvswitch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

namespace {

// An argument that begins with "+", "-" or "/" is a switch, except an
// absolute path: a switch name never holds a "/".
bool IsSwitch(const QString &argument)
{
    if (argument.isEmpty())
        return false;
    const QChar first = argument[0];
    if (first == QLatin1Char('+') || first == QLatin1Char('-'))
        return true;
    if (first != QLatin1Char('/'))
        return false;
    const qsizetype equal = argument.indexOf(QLatin1Char('='));
    // Only the name before any '=' is checked: "/size=1" is a switch, while "/home/x" and "/a/b=1"
    // are paths.
    return !argument.mid(1, equal < 0 ? -1 : equal - 1).contains(QLatin1Char('/'));
}

} // namespace

TQvSwitch::TQvSwitch(QObject *parent) : QObject(parent) {}

void TQvSwitch::Register(TCustomAbstractAction *action)
{
    // Null actions and repeated registrations are ignored, so each action is listed once.
    if (action && !m_table.contains(action))
        m_table << action;
}

void TQvSwitch::Unregister(TCustomAbstractAction *action)
{
    m_table.removeAll(action);
}

QList<TCustomAbstractAction *> TQvSwitch::registered() const
{
    QList<TCustomAbstractAction *> actions;
    for (const QPointer<TCustomAbstractAction> &action : m_table)
        if (action)
            actions << action;
    return actions;
}

QStringList TQvSwitch::arguments() const
{
    // Arguments set in m_arguments take the place of the process's own; the program name at index
    // 0 is dropped.
    return m_arguments ? *m_arguments : QCoreApplication::arguments().mid(1);
}

TCustomAbstractAction *TQvSwitch::lookup(const QString &name)
{
    // A plain argument has no name and goes to the default action, which may be null.
    if (name.isEmpty())
        return m_defaultAction;
    // "quit" has no action. It only marks the run to end the application, and ReadCommandLine does
    // not report it as unknown.
    if (name == QLatin1String("quit")) {
        m_quitWhenDone = true;
        return nullptr;
    }
    const QList<TCustomAbstractAction *> table = registered();
    // With nothing registered, even the default action is not returned.
    if (table.isEmpty())
        return nullptr;
    for (TCustomAbstractAction *action : table)
        if (!action->switchName().isEmpty() && action->switchName().compare(name, Qt::CaseInsensitive) == 0)
            return action;
    // An unmatched name also goes to the default action, so while a default is set no switch is
    // reported as unknown.
    return m_defaultAction;
}

void TQvSwitch::ReadCommandLine()
{
    m_entries.clear();
    m_unknown.clear();
    m_quitWhenDone = false;
    for (const QString &argument : arguments()) {
        TActionEx entry;
        entry.argument = argument;
        QString name;
        const QChar first = argument.isEmpty() ? QChar() : argument[0];
        if (IsSwitch(argument)) {
            entry.mode = first == QLatin1Char('+')   ? TSwitchMode::SetTrue
                         : first == QLatin1Char('-') ? TSwitchMode::SetFalse
                                                     : TSwitchMode::ToggleOrText;
            const qsizetype equal = argument.indexOf(QLatin1Char('='));
            // The switch sign sits at index 0, so a found '=' is always at index 1 or later.
            // "/Name=abc" gives the name "name" and the value "abc"; "+Name" gives "name" and an
            // empty value.
            if (equal >= 1) {
                name = argument.mid(1, equal - 1).toLower();
                entry.value = argument.mid(equal + 1);
            } else {
                name = argument.mid(1).toLower();
            }
        } else {
            entry.mode = TSwitchMode::Argument;
            entry.value = argument;
        }
        entry.action = lookup(name);
        // A plain argument without an action is dropped silently; only switches are reported as
        // unknown.
        if (entry.action)
            m_entries.push_back(entry);
        else if (entry.mode != TSwitchMode::Argument && name != QLatin1String("quit"))
            m_unknown << argument;
    }
}

void TQvSwitch::RunCommandLine()
{
    ReadCommandLine();
    for (const QString &argument : std::as_const(m_unknown))
        emit switchRefused(argument, QStringLiteral("no setting or command has this name"));
    if (m_entries.empty())
        emit noCommandLine();
    else
        runEntries();
    // Cleared after the run, so a later run starts from a fresh read.
    m_entries.clear();
    if (m_quitWhenDone) {
        if (m_closeMainWindow)
            m_closeMainWindow();
        else
            QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
    }
}

void TQvSwitch::runEntries()
{
    // Resets the running state on every exit from the loop, including an exception thrown from
    // pump.
    struct TRunning
    {
        TQvSwitch &self;
        ~TRunning()
        {
            self.m_executing = false;
            self.m_index = -1;
        }
    } running{*this};
    m_stop = false;
    m_executing = true;
    // Entries are copied: an entry's handlers may read the command line again.
    const TSuperList entries = m_entries;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (m_stop)
            break;
        // Events are processed before and after each entry, so the effects of one entry are seen
        // by the next.
        pump();
        const TActionEx &entry = entries[i];
        if (!entry.action)
            continue;
        if (!entry.action->isEnabled() && !AppliesWhileDisabled(*entry.action)) {
            emit switchRefused(entry.argument, QStringLiteral("%1 is not available now").arg(entry.action->caption()));
            continue;
        }
        m_index = int(i);
        runEntry(entry);
        pump();
        // Polls m_busy every 20 ms in a local event loop, which keeps events flowing; setting
        // m_stop ends both the wait and the run.
        while (m_busy && !m_stop && m_busy()) {
            QEventLoop wait;
            QTimer::singleShot(20, &wait, &QEventLoop::quit);
            wait.exec();
            pump();
        }
    }
}

void TQvSwitch::runEntry(const TActionEx &entry)
{
    TCustomAbstractAction *action = entry.action;
    try {
        // Check actions ignore the value text: "+x" sets, "-x" clears, "/x" toggles, and a plain
        // argument changes nothing.
        if (auto *check = qobject_cast<TCheckAction *>(action)) {
            switch (entry.mode) {
            case TSwitchMode::SetTrue: check->SetValue(true); break;
            case TSwitchMode::SetFalse: check->SetValue(false); break;
            case TSwitchMode::ToggleOrText: check->SetValue(!check->isChecked()); break;
            case TSwitchMode::Argument: break;
            }
        } else {
            // Other actions take the text after '=', which is empty for a switch without one, or
            // the whole plain argument.
            action->SetValueFromText(entry.value);
        }
    } catch (const std::exception &e) {
        // One entry's failure is its own: the others still run.
        qWarning("%s: %s", qPrintable(action->name()), e.what());
    }
}

bool TQvSwitch::AppliesWhileDisabled(const TCustomAbstractAction &action)
{
    return action.includePrefs() && !qobject_cast<const TNopeAction *>(&action) && !action.name().startsWith(QLatin1String("cc"));
}

void TQvSwitch::pump()
{
    // When set, the pump callback takes the place of processing all events.
    if (m_pump)
        m_pump();
    else
        QCoreApplication::processEvents();
}
