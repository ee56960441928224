/*
 * Defines the command kinds the engine runs and what each adds. The base supplies defaults that
 * accept every file and do nothing, and tCustomCmd forwards each virtual to its optional hook.
 * TFastcmd wraps execution in a start message and a guarded run that reports a failure with
 * ErrorMessage and lets the run go on, then applies UpdateFile. Tcmd works out a destination in
 * DoFileVerification and keeps it in m_destination, which its confirmation, execution and list
 * update then read. So verification has to run for a file before the other three.
 */
#include "commands/commands.h"

#include "commands/commandengine.h"
#include "commands/renamecommands.h"
#include "framework/listfichier.h"

#include <QDir>
#include <QFileInfo>

#include <exception>

// The first %s or %d takes text and the second takes passe; the order of the placeholders chooses
// the value, not their letter. "%%" gives "%". A third placeholder, another letter, or a lone
// trailing "%" is copied as it is. Example: "Extracting from %s the scene %d " with "a.avi" and
// pass 3 gives "Extracting from a.avi the scene 3 ".
QString FormatCmdText(const QString &format, const QString &text, int passe)
{
    QString out;
    out.reserve(format.size() + text.size());
    int argument = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        if (c != QLatin1Char('%') || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        const QChar kind = format.at(i + 1);
        if (kind == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
        } else if ((kind == QLatin1Char('s') || kind == QLatin1Char('d')) && argument < 2) {
            out += argument == 0 ? text : QString::number(passe);
            ++argument;
            ++i;
        } else {
            // Only the '%' is copied here; the letter after it is copied on the next turn of the
            // loop.
            out += c;
        }
    }
    return out;
}

// --- tAbstractCmd ---

tAbstractCmd::tAbstractCmd(const QString &name, const QString &caption, const QString &category)
    : name(name), caption(caption), category(category)
{
}

// By default, running a file does nothing.
void tAbstractCmd::DoExecution(TAbstractListFichier *, const QStringList &, TCommandEngine *, int) {}

void tAbstractCmd::DoAbort(TCommandEngine *ce)
{
    if (OnAbort)
        OnAbort(ce);
}

// By default every file may run without a question, and a question would be answered Yes to all.
bool tAbstractCmd::DoFileVerification(TAbstractListFichier *, const QStringList &, TCommandEngine *, int)
{
    return true;
}

TModalResult tAbstractCmd::DoFileConfirmation(TAbstractListFichier *, const QStringList &, TCommandEngine *, int)
{
    return mrYesToAll;
}

bool tAbstractCmd::DoCommandCondition(TCommandEngine *ce)
{
    // With no hook the command may always run.
    return !OnCommandCondition || OnCommandCondition(ce);
}

void tAbstractCmd::DoFileCondition(TAbstractListFichier *fichier, bool &visible, bool &enabled)
{
    // Both flags are set to true before the hook runs, so the hook only has to clear the ones it
    // refuses.
    visible = true;
    enabled = true;
    if (OnFileCondition)
        OnFileCondition(fichier, visible, enabled);
}

// --- tCustomCmd ---

void tCustomCmd::DoExecution(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    if (!OnExecution)
        return;
    // A TError that tests true is a failure. It is reported with etAllError, which ends the run,
    // unlike TFastcmd's etError.
    if (const TError error = OnExecution(fichier, params, ce, passe))
        ce->ErrorCommand(error.text(), etAllError);
}

bool tCustomCmd::DoFileVerification(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    return !OnFileVerification || OnFileVerification(fichier, params, ce, passe);
}

TModalResult tCustomCmd::DoFileConfirmation(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    if (!OnFileConFirmation)
        return mrYesToAll;
    QString question = OnFileConFirmation(fichier, params, ce, passe);
    // The note about "all" answers is added only when the engine's queue holds two or more
    // entries.
    if (ce->queueCount() >= 2)
        question += QStringLiteral("\r\n") + QString::fromUtf8("Si vous répondez \"Oui à Tous\" ou \"Non à Tous\", alors plus aucune confirmation ne sera demandée.");
    return ce->Confirm(question);
}

// --- TFastcmd ---

void TFastcmd::showStartMessage(TAbstractListFichier *fichier, TCommandEngine *ce, int passe) const
{
    if (!StartMessage.isEmpty())
        ce->MessageCommand(FormatCmdText(StartMessage, fichier ? fichier->fileName() : QString(), passe));
}

// The reason is passed as its own argument after the formatted message. When ErrorMessage is
// empty, nothing is reported.
void TFastcmd::reportError(const QString &fullPath, TCommandEngine *ce, int passe, const TError &reason) const
{
    if (!ErrorMessage.isEmpty())
        ce->ErrorCommand(FormatCmdText(ErrorMessage, fullPath, passe), reason, etError);
}

void TFastcmd::runGuarded(const QString &fullPath, TCommandEngine *ce, int passe, const std::function<TError()> &work) const
{
    // A default TError means no failure, so the error stays empty when work succeeds.
    TError error;
    try {
        // Only std::exception is caught here; anything else thrown passes on to the caller.
        error = work();
    } catch (const std::exception &e) {
        // What the libraries throw (no memory, a file that cannot be read).
        error = TError(QString::fromUtf8(e.what()));
    }
    if (error)
        reportError(fullPath, ce, passe, error);
}

TError TFastcmd::execute(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    return OnExecution ? OnExecution(fichier, params, ce, passe) : TError();
}

TError TFastcmd::updateFile(TCommandEngine *ce)
{
    // ufAdd, ufReplace and ufRename do nothing at this level; Tcmd's override handles them.
    if (UpdateFile == ufRemove)
        ce->RemoveFichier();
    else if (UpdateFile == ufReload)
        ce->ReloadFichier();
    return {};
}

void TFastcmd::DoExecution(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    // The record may be replaced or removed by the list update: keep its path.
    const QString fullPath = fichier ? fichier->fullPath() : QString();
    // The lambda captures by reference and runs at once inside runGuarded, so its references stay
    // valid.
    runGuarded(fullPath, ce, passe, [&] {
        showStartMessage(fichier, ce, passe);
        // When execution fails, the list update is skipped, so a failed file is neither removed
        // nor reloaded.
        if (TError error = execute(fichier, params, ce, passe))
            return error;
        return updateFile(ce);
    });
}

// --- Tcmd ---

bool Tcmd::DoFileVerification(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    // The destination is cleared first, so a file without OnDestination does not inherit the
    // previous file's destination.
    m_destination.clear();
    if (!OnDestination)
        return true;
    m_destination = OnDestination(fichier, params, passe);
    // Two files of a run with the same output (files of the same name from
    // different folders, one output folder): the later one's is numbered,
    // as a rename numbers a name that is taken, and never written over the
    // earlier one's.
    if (ce && ce->WrittenInRun(m_destination)) {
        const QString numbered = FreeNumberedPath(m_destination);
        ce->MessageCommand(QStringLiteral("%1 was written earlier in this run: the output of %2 is %3")
                               .arg(QDir::toNativeSeparators(m_destination),
                                    fichier ? QDir::toNativeSeparators(fichier->fullPath()) : QString(),
                                    QDir::toNativeSeparators(numbered)));
        m_destination = numbered;
    }
    // Returns false only for a destination that already exists on disk, which sends the file to
    // DoFileConfirmation's overwrite question.
    return m_destination.isEmpty() || !QFileInfo::exists(m_destination);
}

TModalResult Tcmd::DoFileConfirmation(TAbstractListFichier *, const QStringList &, TCommandEngine *ce, int)
{
    // Uses the destination left by DoFileVerification for this file.
    QString question = QStringLiteral("Do you want to overwrite the existing file %1 ?").arg(m_destination);
    if (ce->queueCount() >= 2)
        question += QStringLiteral("\r\nIf you answer \"All\" then no further confirmation will be requested");
    return ce->Confirm(question);
}

TError Tcmd::execute(TAbstractListFichier *fichier, const QStringList &params, TCommandEngine *ce, int passe)
{
    // This is Tcmd's own OnExecution, which also receives the destination; it hides the one
    // declared in tCustomCmd.
    return OnExecution ? OnExecution(fichier, m_destination, params, ce, passe) : TError();
}

TError Tcmd::applyUpdate(TCommandEngine *ce, bool keepEmpty)
{
    // With keepEmpty false, an empty destination skips Add, Replace and Rename, while Remove and
    // Reload still apply.
    const bool haveDestination = keepEmpty || !m_destination.isEmpty();
    switch (UpdateFile) {
    case ufAdd:
        if (haveDestination)
            ce->AddFichier(m_destination);
        break;
    case ufRemove:
        ce->RemoveFichier();
        break;
    case ufReload:
        ce->ReloadFichier();
        break;
    case ufReplace:
        if (haveDestination)
            return ce->ReplaceFichier(m_destination);
        break;
    case ufRename:
        if (haveDestination)
            return ce->RenameFichier(m_destination);
        break;
    case ufNone:
        break;
    }
    return {};
}

TError Tcmd::updateFile(TCommandEngine *ce)
{
    return applyUpdate(ce, false);
}
