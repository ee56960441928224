/*
 * Runs one command at a time over entries of a source list, on a worker thread, and keeps a
 * TRunReport of what was done, stopped, skipped or failed. ExecuteCommand, on the owner's thread,
 * builds the queue from the current item, the selection or all items, then starts a thread running
 * run(). run() goes through the queue with runFile, which settles the user's answer and runs each
 * pass. Every touch of the lists and every signal goes through callOwner, which hands a function
 * to the owner's thread through serveCalls and blocks until it has run there. The user's selection
 * is saved by path before the run and restored at its end.
 */
#include "commands/commandengine.h"

#include "commands/commands.h"
#include "framework/listfichier.h"
#include "framework/trash.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaMethod>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <exception>

TCommandEngine::TCommandEngine(QObject *parent) : QObject(parent)
{
    // An empty factory installs the default one, so m_factory is never empty.
    setFichierClass({});
}

TCommandEngine::~TCommandEngine()
{
    // AbortAll first, so the worker stops at its next check. waitForIdle then serves the worker's
    // pending owner calls; a worker blocked in callOwner could not otherwise reach its end.
    AbortAll();
    waitForIdle();
}

void TCommandEngine::setFichierClass(TFichierFactory factory)
{
    if (!factory)
        factory = [](const QString &path) { return std::make_unique<TSRFichier>(path); };
    m_factory = std::move(factory);
}

// --- owner's thread ---

bool TCommandEngine::ExecuteCommand(tAbstractCmd *cmd, const QStringList &params)
{
    // Refuses a second command while one runs. m_running stays true until run's final owner call
    // clears it.
    if (!cmd || !m_source || !m_dest || m_running.load())
        return false;
    m_report = TRunReport();
    m_written.clear();
    m_report.doneText = cmd->DoneText.isEmpty() ? QStringLiteral("processed") : cmd->DoneText;
    // The command's condition may judge the parameters of the run.
    m_params = params;
    // A false condition ends here with only the report reset: nothing is queued and the selection
    // is untouched.
    if (!cmd->DoCommandCondition(this))
        return false;

    // Kept before the cases below clear the selection flags, so restoreSelection can bring them
    // back.
    keepSelection();
    std::vector<TQueued> queue;
    // Each entry keeps its text, path and record. The path lets locate find the record again if
    // the list has changed; entries with a null record are not queued.
    const auto queueItem = [&](int index) {
        TAbstractListFichier *record = m_source->record(index);
        if (record)
            queue.push_back({m_source->itemText(index), record->fullPath(), record});
    };
    // fnSingle takes the current item, fnSelect takes the selected items and fnAll takes every
    // item. Both fnSelect and fnAll deselect what they queue. fnNone queues nothing and runs the
    // command once per pass without a file.
    switch (cmd->Nombre) {
    case fnSingle: {
        const int current = m_source->currentIndex();
        if (current < 0 || current >= m_source->count())
            return false;
        queueItem(current);
        break;
    }
    case fnSelect:
        if (m_source->selectedCount() <= 0)
            return false;
        for (int i = 0; i < m_source->count(); ++i) {
            if (m_source->isSelected(i)) {
                queueItem(i);
                m_source->setSelected(i, false);
            }
        }
        break;
    case fnAll:
        if (m_source->count() <= 0)
            return false;
        for (int i = 0; i < m_source->count(); ++i) {
            queueItem(i);
            m_source->setSelected(i, false);
        }
        break;
    case fnNone:
        break;
    }
    // For example, under fnSelect, if every selected index has a null record, the queue stays
    // empty and no run starts.
    if (cmd->Nombre != fnNone && queue.empty())
        return false;

    cmd->setEngine(this);
    m_queue = std::move(queue);
    m_params = params;
    m_command = cmd;
    m_current = nullptr;
    m_abortCurrent = false;
    m_abortAll = false;
    // Set before the thread exists, so a second ExecuteCommand from the owner is refused at once.
    m_running = true;
    // Workers of earlier runs that have ended are released here.
    std::erase_if(m_threads, [](const std::unique_ptr<QThread> &t) { return t->isFinished(); });
    // Threads are kept until a later ExecuteCommand or finishThreads; each runs run() once.
    m_threads.emplace_back(QThread::create([this] { run(); }));
    m_threads.back()->start(QThread::HighPriority);
    return true;
}

void TCommandEngine::Abort()
{
    // runFile checks this flag after each pass, and run() consumes it before the next entry.
    // DoAbort is the command's own hook to stop work in progress.
    m_abortCurrent = true;
    if (m_command) {
        try {
            m_command->DoAbort(this);
        } catch (const std::exception &e) {
            // The abort goes on; the hook's failure is only said.
            emit OnMessageCommand(QString::fromUtf8(e.what()));
        }
    }
}

void TCommandEngine::AbortAll()
{
    // m_abortAll makes run() skip every remaining entry as "aborted" and makes Confirm answer
    // mrCancel.
    m_abortAll = true;
    Abort();
    if (m_answerLoop)
        m_answerLoop->quit(); // a pending question is answered Cancel
}

void TCommandEngine::Answer(TModalResult answer)
{
    // The answer is kept whether or not a loop is waiting, so a slot may answer synchronously from
    // inside the OnQuestion emission.
    m_pendingAnswer = answer;
    if (m_answerLoop)
        m_answerLoop->quit();
}

TModalResult TCommandEngine::Confirm(const QString &question)
{
    // The order is: an abort cancels, then an answerer object decides directly, then a question
    // with no slot connected cancels. Only after that is OnQuestion emitted. The flag tells the
    // one answering whether two or more entries are queued.
    if (m_abortAll.load())
        return mrCancel;
    const bool several = m_queue.size() >= 2;
    if (m_answerer)
        return m_answerer->ConfirmCommand(question, several);
    if (!isSignalConnected(QMetaMethod::fromSignal(&TCommandEngine::OnQuestion)))
        return mrCancel;
    m_pendingAnswer.reset();
    emit OnQuestion(question, several);
    // The nested loop is skipped when a slot already answered during emit. Answer or AbortAll
    // quits it.
    if (!m_pendingAnswer && !m_abortAll.load()) {
        QEventLoop loop;
        m_answerLoop = &loop;
        loop.exec();
        m_answerLoop = nullptr;
    }
    // An abort during the wait wins over any answer given. A quit without an answer counts as
    // mrCancel.
    const TModalResult answer = m_abortAll.load() ? mrCancel : m_pendingAnswer.value_or(mrCancel);
    m_pendingAnswer.reset();
    return answer;
}

bool TCommandEngine::waitForIdle(int ms)
{
    // A negative ms means no deadline; the deadline computed here is then unused.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms);
    for (;;) {
        // Calls are served before the running check, because the worker clears m_running only
        // inside its final owner call and would block on it otherwise.
        serveCalls();
        std::unique_lock guard(m_callLock);
        if (!m_running.load())
            break;
        const auto ready = [this] { return !m_calls.empty() || !m_running.load(); };
        // Wakes when the worker queues a call or the run ends; the loop then serves the call and
        // checks again.
        if (ms < 0)
            m_callChanged.wait(guard, ready);
        else if (!m_callChanged.wait_until(guard, deadline, ready))
            return false;
    }
    finishThreads();
    return true;
}

void TCommandEngine::finishThreads()
{
    // Joins each thread. By now run() has passed its last owner call, so only its return is left.
    for (const auto &t : m_threads)
        t->wait();
    m_threads.clear();
}

void TCommandEngine::serveCalls()
{
    for (;;) {
        TOwnerCall *call = nullptr;
        {
            std::lock_guard guard(m_callLock);
            if (m_calls.empty())
                return;
            // The call is taken off under the lock but run outside it. Otherwise run's final call,
            // which takes m_callLock itself, would deadlock.
            call = m_calls.front();
            m_calls.pop_front();
        }
        try {
            call->fn();
        } catch (const std::exception &) {
            // Handed back as it is to the worker waiting for the call, which rethrows it.
            call->error = std::current_exception();
        }
        {
            std::lock_guard guard(m_callLock);
            // Set under the lock, so the waiting worker's predicate cannot miss the change.
            call->done = true;
        }
        m_callChanged.notify_all();
    }
}

void TCommandEngine::callOwner(std::function<void()> fn)
{
    // On the owner's thread the function simply runs, which lets the commands' event methods be
    // called from either thread.
    if (QThread::currentThread() == thread()) {
        fn();
        return;
    }
    // The call lives on the worker's stack. That holds because the worker does not return until
    // the call is done.
    TOwnerCall call{std::move(fn), false, nullptr};
    {
        std::lock_guard guard(m_callLock);
        m_calls.push_back(&call);
    }
    m_callChanged.notify_all();
    // Served either by the owner's event loop through this queued invocation or by waitForIdle,
    // whichever comes first. An extra serveCalls finds the queue empty and returns.
    QMetaObject::invokeMethod(this, [this] { serveCalls(); }, Qt::QueuedConnection);
    {
        std::unique_lock guard(m_callLock);
        m_callChanged.wait(guard, [&] { return call.done; });
    }
    if (call.error)
        std::rethrow_exception(call.error);
}

// --- the run, on the worker thread ---

void TCommandEngine::run()
{
    tAbstractCmd *cmd = m_command;
    // Reset per run, so a "to all" answer does not reach into the next command.
    m_answer = mrYes;
    try {
        callOwner([&] {
            if (cmd->Nombre == fnSelect || cmd->Nombre == fnAll)
                m_source->setEnabled(false);
            emit OnStartCommand();
        });
        if (cmd->Nombre == fnNone) {
            m_current = nullptr;
            // A command with NbPasses of 0 or less still runs once.
            for (int passe = 1; passe <= std::max(1, cmd->NbPasses); ++passe) {
                m_passe = passe;
                m_errorType = etNoError;
                cmd->DoExecution(nullptr, m_params, this, passe);
                if (m_errorType == etAllError || m_abortAll.load())
                    break;
            }
        } else {
            bool ended = false;
            for (const TQueued &queued : m_queue) {
                // Once the run has ended, each remaining entry is still listed as skipped, with
                // the cause: a Cancel answer, an abort, or an etAllError.
                if (ended || m_abortAll.load()) {
                    skip(queued, m_answer == mrCancel ? QStringLiteral("cancelled")
                                 : m_abortAll.load()   ? QStringLiteral("aborted")
                                                       : QStringLiteral("the run ended before it"));
                    continue;
                }
                // exchange consumes an Abort made between entries, so it skips exactly one entry
                // and the next one runs.
                if (m_abortCurrent.exchange(false)) {
                    skip(queued, QStringLiteral("aborted"));
                    continue;
                }
                runFile(queued);
                ended = m_errorType == etAllError || m_answer == mrCancel;
            }
        }
    } catch (const std::exception &e) {
        // A failure outside a file's guard ends the run.
        reportRunFailure(e);
    }
    try {
        callOwner([&] {
            // The run is over before the owner hears of it, so that the owner
            // may start the next command from OnEndCommand.
            m_current = nullptr;
            m_command = nullptr;
            {
                std::lock_guard guard(m_callLock);
                m_running = false;
            }
            // The run counts as aborted after AbortAll, after any file stopped mid-way, or when
            // any entry was skipped as "aborted".
            m_report.aborted = m_abortAll.load() || !m_report.stopped.isEmpty()
                               || std::any_of(m_report.skipped.cbegin(), m_report.skipped.cend(),
                                              [](const TRunReport::TFile &f) { return f.reason == QLatin1String("aborted"); });
            restoreSelection();
            if (cmd->UpdateDisplay == udFinal) {
                m_source->refreshActiveItem();
                m_source->refreshCounts();
            }
            m_source->setEnabled(true);
            emit OnEndCommand();
        });
    } catch (const std::exception &e) {
        // The owner failed while it heard of the end: nobody is left to tell.
        qWarning("tarvex: the end of a command failed: %s", e.what());
    }
    // Nothing of the engine may be touched from here on: a new run may have started.
}

void TCommandEngine::runFile(const TQueued &queued)
{
    tAbstractCmd *cmd = m_command;
    // These per-file flags are reset, so one file's failure or stop cannot mark the next.
    m_errorType = etNoError;
    m_fileFailed = false;
    m_fileStopped = false;
    // The list may have replaced or dropped the record since the run started.
    callOwner([&] { m_current = locate(queued); });
    if (!m_current) {
        skip(queued, QStringLiteral("no longer listed"));
        return;
    }
    bool visible = true, enabled = true;
    // DoFileCondition runs on the worker thread; only enabled decides here. The skip reason
    // prefers the record's own, then the command's, then a default.
    cmd->DoFileCondition(m_current, visible, enabled);
    if (!enabled) {
        // A file that is no usable video at all says what it is instead.
        QString reason = m_current->unusableReason();
        if (reason.isEmpty())
            reason = cmd->SkipReason.isEmpty() ? QStringLiteral("the command does not apply to it") : cmd->SkipReason;
        skip(queued, reason);
        return;
    }

    bool ran = false;
    QString declined;
    for (int passe = 1; passe <= std::max(1, cmd->NbPasses); ++passe) {
        m_passe = passe;
        TModalResult answer = mrYes;
        // The answer may need a question, so it is settled on the owner's thread. For example,
        // mrNoToAll stays in m_answer and declines each later file whose check asks again.
        callOwner([&] { answer = settleAnswer(m_current, passe); });
        if (answer == mrCancel || answer == mrNo || answer == mrNoToAll) {
            // The rest of the file is skipped; Cancel ends the run.
            declined = answer == mrCancel ? QStringLiteral("cancelled") : QStringLiteral("answered No");
            break;
        }
        callOwner([&] {
            m_source->selectRecord(m_current);
            if (cmd->UpdateDisplay == udEach)
                m_source->refreshActiveItem();
            emit OnStartFichier(m_current, m_params, passe);
        });
        m_errorType = etNoError;
        ran = true;
        // The command's work runs on the worker thread. Its events come back through callOwner.
        cmd->DoExecution(m_current, m_params, this, passe);
        // After etAllError, OnEndFichier is not sent; run() then ends the queue.
        if (m_errorType == etAllError)
            break;
        callOwner([&] { emit OnEndFichier(m_current, m_params, passe); });
        if (!m_current)
            break; // the command removed the file's entry
        if (m_abortAll.load() || m_abortCurrent.load())
            break; // no further pass after an abort
    }
    // A file that failed is counted only in failed, never in done or skipped.
    if (m_fileFailed)
        return; // said by ErrorCommand
    // A file that ran but was marked stopped goes to stopped instead of done. A file that never
    // ran is skipped with the declined reason.
    if (ran && m_fileStopped)
        m_report.stopped.push_back({queued.text, QStringLiteral("stopped by the abort"), queued.path});
    else if (ran)
        ++m_report.done;
    else
        skip(queued, declined);
}

void TCommandEngine::skip(const TQueued &queued, const QString &reason)
{
    m_report.skipped.push_back({queued.text, reason, queued.path});
}

void TCommandEngine::reportRunFailure(const std::exception &e)
{
    try {
        ErrorCommand(QString::fromUtf8(e.what()), etAllError);
    } catch (const std::exception &again) {
        qWarning("tarvex: a command ended on %s, and saying so failed: %s", e.what(), again.what());
    }
}

TModalResult TCommandEngine::settleAnswer(TAbstractListFichier *fichier, int passe)
{
    // A plain Yes or No holds for one file only and is reset. A "to all" answer or Cancel carries
    // over.
    if (m_answer == mrYes || m_answer == mrNo)
        m_answer = mrYes;
    // A passing verification asks nothing and returns the carried answer. For example, mrYesToAll
    // runs the file, and mrNoToAll still declines it.
    if (m_command->DoFileVerification(fichier, m_params, this, passe))
        return m_answer;
    if (m_answer == mrNoToAll || m_answer == mrYesToAll)
        return m_answer;
    m_answer = m_command->DoFileConfirmation(fichier, m_params, this, passe);
    return m_answer;
}

TAbstractListFichier *TCommandEngine::locate(const TQueued &queued) const
{
    // The first record with the same path is the fallback when the queued record was replaced.
    // null means the file is no longer listed.
    TAbstractListFichier *byPath = nullptr;
    for (int i = 0; i < m_source->count(); ++i) {
        TAbstractListFichier *record = m_source->record(i);
        // The path is compared too: a new record may sit at a freed record's address.
        if (record == queued.record && record->fullPath() == queued.path)
            return record;
        if (!byPath && record && record->fullPath() == queued.path)
            byPath = record;
    }
    return byPath;
}

// --- events, for the commands ---

void TCommandEngine::MessageCommand(const QString &text)
{
    // Kept for the commands to read back. The signal itself goes to the owner's thread.
    m_lastMessage = text;
    callOwner([&] { emit OnMessageCommand(text); });
}

void TCommandEngine::ErrorCommand(const QString &text, TErrorType type)
{
    m_lastMessage = text;
    m_errorType = type;
    // Only the first error of each file goes into the report. With no current file, m_fileFailed
    // stays false, so every such error is recorded. Outside a run, or with etNoError, only the
    // signal is sent.
    if (type != etNoError && m_running.load() && !m_fileFailed) {
        m_fileFailed = m_current != nullptr;
        m_report.failed.push_back({m_current ? m_current->fileName() : QString(), text, m_current ? m_current->fullPath() : QString()});
    }
    callOwner([&] { emit OnErrorCommand(text, type); });
}

void TCommandEngine::ErrorCommand(const QString &text, const TError &reason, TErrorType type)
{
    // An empty reason leaves the text as it is.
    ErrorCommand(reason ? reason.because(text).text() : text, type);
}

void TCommandEngine::StartProgress(int max)
{
    // Stored on the engine as well as signalled, so the values can be read without the signal.
    m_progressMax = max;
    m_progressPosition = 0;
    callOwner([&] { emit OnStartProgress(max); });
}

void TCommandEngine::SetProgress(int position)
{
    m_progressPosition = position;
    callOwner([&] { emit OnSetProgress(position); });
}

void TCommandEngine::EndProgress()
{
    callOwner([&] { emit OnEndProgress(); });
}

// --- list updates ---

bool TCommandEngine::isCurrentPath(const QString &path) const
{
    if (!m_current)
        return false;
    // Paths are compared absolute first. When the path exists, their canonical forms are also
    // compared, which matches links and "." or ".." segments.
    const QFileInfo a(path), b(m_current->fullPath());
    return a.absoluteFilePath() == b.absoluteFilePath()
           || (a.exists() && a.canonicalFilePath() == b.canonicalFilePath());
}

void TCommandEngine::AddFichier(const QString &path)
{
    // A missing file or a factory that returns null adds nothing, and nothing is reported.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return;
    if (isCurrentPath(path)) {
        // Listing the file over its own entry would drop the current record.
        ReloadFichier();
        return;
    }
    std::unique_ptr<TAbstractListFichier> record = m_factory(path);
    if (!record)
        return;
    // The record is made on the worker thread; only the list insertion runs on the owner's.
    callOwner([&] { m_dest->addFichier(std::move(record), false); });
}

void TCommandEngine::PartialOutput(const QString &path)
{
    m_report.partial << path;
}

void TCommandEngine::OutputWritten(const QString &path)
{
    if (path.isEmpty())
        return;
    // Stored absolute so that WrittenInRun matches however the path is written later.
    m_written << QFileInfo(path).absoluteFilePath();
    m_report.outputs << path;
    MessageCommand(QStringLiteral("Output: %1").arg(QDir::toNativeSeparators(path)));
}

bool TCommandEngine::WrittenInRun(const QString &path) const
{
    return !path.isEmpty() && m_written.contains(QFileInfo(path).absoluteFilePath());
}

void TCommandEngine::RemoveFichier()
{
    if (!m_current)
        return;
    callOwner([&] {
        // An empty destination drops the path from the kept selection and the kept active item.
        followPath(m_current->fullPath(), QString());
        m_source->removeFichier(m_current);
        m_current = nullptr;
    });
}

void TCommandEngine::ReloadFichier()
{
    if (!m_current)
        return;
    std::unique_ptr<TAbstractListFichier> record = m_factory(m_current->fullPath());
    if (!record)
        return;
    // The pointer is taken before the move, so m_current can point at the new record once the list
    // owns it.
    TAbstractListFichier *fresh = record.get();
    callOwner([&] {
        m_source->replaceFichier(m_current, std::move(record));
        m_current = fresh;
    });
}

// Drops the current file's entry and lists the file at path in list instead,
// which becomes the current file.
void TCommandEngine::moveEntry(const QString &path, TCommandFileList *list)
{
    // If the factory fails, the entry is still dropped and m_current becomes null; runFile then
    // stops the file's passes.
    std::unique_ptr<TAbstractListFichier> record = m_factory(path);
    TAbstractListFichier *fresh = record.get();
    callOwner([&] {
        followPath(m_current->fullPath(), record ? record->fullPath() : QString());
        m_source->removeFichier(m_current);
        m_current = nullptr;
        if (record) {
            list->addFichier(std::move(record), true);
            m_current = fresh;
        }
    });
}

TError TCommandEngine::ReplaceFichier(const QString &path)
{
    // A missing destination, or no current file, changes nothing and returns no error.
    if (!m_current || path.isEmpty() || !QFileInfo::exists(path))
        return {};
    if (isCurrentPath(path)) {
        // The destination is the file itself: deleting it would lose the result.
        ReloadFichier();
        return {};
    }
    QFile current(m_current->fullPath());
    // The current file is deleted before the entry is moved. If deletion fails, both the file and
    // its entry stay.
    if (!current.remove())
        return TError(QStringLiteral("cannot delete %1: %2").arg(current.fileName(), current.errorString()));
    moveEntry(path, m_dest);
    return {};
}

TError TCommandEngine::RenameFichier(const QString &path)
{
    if (!m_current || path.isEmpty())
        return {};
    if (isCurrentPath(path))
        return {};
    // A file that cannot be renamed (missing, or the name is taken) keeps its
    // entry. The command may have moved the file itself: the entry follows.
    const bool moved = !QFileInfo::exists(m_current->fullPath()) && QFileInfo::exists(path);
    QFile current(m_current->fullPath());
    if (!moved && !current.rename(path))
        return TError(QStringLiteral("cannot rename %1 to %2: %3").arg(current.fileName(), path, current.errorString()));
    // A renamed file stays in the source list, unlike ReplaceFichier, which lists the result in
    // m_dest.
    moveEntry(path, m_source);
    return {};
}

// --- the report of a run ---

namespace {

QString Files(int n) { return n == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(n); }

// ": reason" when every entry has the same reason.
QString CommonReason(const QList<TRunReport::TFile> &files)
{
    for (const TRunReport::TFile &f : files)
        if (f.reason != files.front().reason)
            return {};
    // For example, three skips all "answered No" give ": answered No". Mixed reasons, an empty
    // list or an empty reason give nothing.
    return files.isEmpty() || files.front().reason.isEmpty() ? QString() : QStringLiteral(": ") + files.front().reason;
}

} // namespace

QString TRunReport::summary() const
{
    // For example, 2 done with "processed" and one skip for "cancelled" give "2 files processed, 1
    // skipped: cancelled".
    QString text = (aborted ? QStringLiteral("Aborted: ") : QString()) + Files(done) + QLatin1Char(' ') + doneText;
    if (!stopped.isEmpty())
        text += QStringLiteral(", %1 stopped").arg(stopped.size());
    if (!skipped.isEmpty())
        text += QStringLiteral(", %1 skipped").arg(skipped.size()) + CommonReason(skipped);
    if (!failed.isEmpty())
        text += QStringLiteral(", %1 failed").arg(failed.size());
    if (!partial.isEmpty())
        text += QStringLiteral("; partial output%1: %2")
                    .arg(partial.size() == 1 ? QString() : QStringLiteral("s"),
                         [this] {
                             QStringList names;
                             for (const QString &path : partial)
                                 names << QFileInfo(path).fileName();
                             return names.join(QStringLiteral(", "));
                         }());
    return text;
}

QStringList TRunReport::details() const
{
    QStringList lines;
    // Order is stopped, skipped, failed, then partial outputs. A failure with no file name is
    // given as its reason alone.
    for (const TFile &f : stopped)
        lines << QStringLiteral("%1: %2").arg(f.name, f.reason);
    for (const TFile &f : skipped)
        lines << QStringLiteral("%1: skipped, %2").arg(f.name, f.reason);
    for (const TFile &f : failed)
        lines << (f.name.isEmpty() ? f.reason : QStringLiteral("%1: %2").arg(f.name, f.reason));
    for (const QString &path : partial)
        lines << QStringLiteral("%1 holds only what was written before the abort").arg(path);
    return lines;
}

// --- the user's selection ---

void TCommandEngine::keepSelection()
{
    // The selection is kept by path, not by index or record, because the run may replace, remove
    // or reorder records.
    m_keptSelection.clear();
    m_keptActive.clear();
    for (int i = 0; i < m_source->count(); ++i)
        if (const TAbstractListFichier *record = m_source->record(i)) {
            if (m_source->isSelected(i))
                m_keptSelection << record->fullPath();
            if (i == m_source->currentIndex())
                m_keptActive = record->fullPath();
        }
}

void TCommandEngine::followPath(const QString &from, const QString &to)
{
    // Goes backward so that removeAt does not shift entries not yet visited.
    for (qsizetype i = m_keptSelection.size() - 1; i >= 0; --i)
        if (m_keptSelection[i] == from) {
            if (to.isEmpty())
                m_keptSelection.removeAt(i);
            else
                m_keptSelection[i] = to;
        }
    if (m_keptActive == from)
        m_keptActive = to;
}

void TCommandEngine::restoreSelection()
{
    // Uses the path of the record now at each index, so a replaced record keeps its old selection.
    const auto kept = [this](int index) {
        const TAbstractListFichier *record = m_source->record(index);
        return record && m_keptSelection.contains(record->fullPath());
    };
    // The active file first: the list keeps its active item selected.
    for (int i = 0; i < m_source->count(); ++i)
        if (const TAbstractListFichier *record = m_source->record(i);
            record && !m_keptActive.isEmpty() && record->fullPath() == m_keptActive) {
            if (m_source->currentIndex() != i)
                m_source->setCurrentIndex(i);
            break;
        }
    // The current item is left alone because the list keeps it selected. Only items whose state
    // differs are changed.
    for (int i = 0; i < m_source->count(); ++i)
        if (m_source->isSelected(i) != kept(i) && i != m_source->currentIndex())
            m_source->setSelected(i, kept(i));
}

// --- the end of a running pipeline ---

void TCommandEngine::SignalGraphEnd()
{
    {
        std::lock_guard guard(m_graphLock);
        // Set under the lock and kept until a wait takes it, so an end signalled before
        // WaitGraphEnd is not lost.
        m_graphEnded = true;
    }
    m_graphChanged.notify_all();
}

void TCommandEngine::ResetGraphEnd()
{
    std::lock_guard guard(m_graphLock);
    // Clears an end left from an earlier pipeline before a new one starts.
    m_graphEnded = false;
}

bool TCommandEngine::WaitGraphEnd(int ms)
{
    std::unique_lock guard(m_graphLock);
    const bool ended = m_graphChanged.wait_for(guard, std::chrono::milliseconds(ms), [this] { return m_graphEnded; });
    // Cleared whether or not the wait succeeded. Each end satisfies at most one wait.
    m_graphEnded = false; // auto-reset
    return ended;
}

bool DeleteToRecycleBin(const QString &path, QString *reason)
{
    // The trash move and its failure reason come from MoveToTrash unchanged.
    return MoveToTrash(path, reason);
}
