#pragma once

// The command engine runs one command over files of a file list on a worker
// thread created for the run. Everything that touches the owner (events,
// questions, list changes) is done on the engine's own thread while the
// worker waits for it; that thread must either run its event loop (a window)
// or serve the run with waitForIdle (a command-line tool).

#include "commands/commandfilelist.h"
#include "commands/commandtypes.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QEventLoop;
class QThread;
class TAbstractListFichier;
class tAbstractCmd;

// Answers the engine's confirmation questions on the owner's thread. With
// `several` (two or more queued files) the answers No to all and Yes to all
// are offered beside Yes, No and Cancel.
class TCommandAnswerer
{
public:
    virtual ~TCommandAnswerer() = default;
    virtual TModalResult ConfirmCommand(const QString &question, bool several) = 0;
};

// What one run did, file by file.
struct TRunReport
{
    struct TFile
    {
        QString name; // the file's name (empty for a failure of the whole run)
        QString reason;
        QString path; // its full path
    };
    QString doneText = QStringLiteral("processed"); // the command's word for a file done
    int done = 0;
    QList<TFile> skipped; // not run: the condition, a declined question, an abort
    QList<TFile> stopped; // cut short by an abort
    QList<TFile> failed;
    QStringList partial;  // outputs that hold only what was written before an abort
    QStringList outputs;  // the outputs written whole, in the order they were
    bool aborted = false;

    bool clean() const { return skipped.isEmpty() && stopped.isEmpty() && failed.isEmpty() && partial.isEmpty() && !aborted; }
    // One line: "3 files converted, 1 skipped: not DV, 1 failed", begun by
    // "Aborted: " after an abort.
    QString summary() const;
    // A line per file skipped or failed and per partial output.
    QStringList details() const;
};

// Creates the record of a produced or reloaded file.
using TFichierFactory = std::function<std::unique_ptr<TAbstractListFichier>(const QString &path)>;

class TCommandEngine : public QObject
{
    Q_OBJECT
public:
    explicit TCommandEngine(QObject *parent = nullptr);
    // Aborts a run in progress and waits for its end.
    ~TCommandEngine() override;

    // The list a run takes its files from, and the list produced files go to.
    void setSourceFichierListbox(TCommandFileList *list) { m_source = list; }
    void setDestFichierListbox(TCommandFileList *list) { m_dest = list; }
    // Records for produced and reloaded files (plain file records by default).
    void setFichierClass(TFichierFactory factory);
    // Who answers questions; without one the question goes out as
    // OnQuestion, to be answered through Answer. Nobody to ask: Cancel.
    void setAnswerer(TCommandAnswerer *answerer) { m_answerer = answerer; }

    // --- owner's thread ---
    // Starts a run; false when it does not start (no lists, the command's
    // condition is false, no file to take, or a run is in progress).
    bool ExecuteCommand(tAbstractCmd *cmd, const QStringList &params = {});
    // Skips the rest of the current file (a running pipeline stops) and the next one.
    void Abort();
    // Stops the run after the current file (a running pipeline stops).
    void AbortAll();
    // Answers the question raised by OnQuestion.
    void Answer(TModalResult answer);
    // Serves the run (events, questions, list changes) until it has ended,
    // or until ms milliseconds have passed (ms < 0: no limit). True when idle.
    bool waitForIdle(int ms = -1);
    bool isRunning() const { return m_running.load(); }
    // Asks a confirmation question (what the commands' confirmations call).
    TModalResult Confirm(const QString &question);

    // --- any thread ---
    bool Aborted() const { return m_abortCurrent.load(); }
    bool AbortedAll() const { return m_abortAll.load(); }
    void SignalGraphEnd();

    // --- worker thread, for the commands ---
    void MessageCommand(const QString &text);
    void ErrorCommand(const QString &text, TErrorType type);
    // The command's message followed by the reason: "text: reason".
    void ErrorCommand(const QString &text, const TError &reason, TErrorType type);
    void StartProgress(int max);
    void SetProgress(int position);
    void EndProgress();
    void AddFichier(const QString &path);
    // The current file's work was cut short by an abort.
    void FileStopped() { m_fileStopped = true; }
    // An output the current file's abort cut short (as it is now named).
    void PartialOutput(const QString &path);
    // An output the current file wrote whole, under its final name: kept
    // for the rest of the run, which never writes it again, and said
    // ("Output: PATH").
    void OutputWritten(const QString &path);
    // Whether the run wrote an output at path already.
    bool WrittenInRun(const QString &path) const;
    void RemoveFichier();
    void ReloadFichier();
    // Why the current file could not be deleted or renamed, if it could not.
    TError ReplaceFichier(const QString &path);
    TError RenameFichier(const QString &path);
    // Runs fn on the owner's thread and waits for it to return (at once when
    // called there); an exception it throws comes back to the caller.
    void RunOnOwner(std::function<void()> fn) { callOwner(std::move(fn)); }
    // Waits up to ms for the end of the running pipeline; true when it ended.
    bool WaitGraphEnd(int ms);
    void ResetGraphEnd();

    // The state of the run.
    tAbstractCmd *currentCommand() const { return m_command; }
    TAbstractListFichier *currentFichier() const { return m_current; }
    const QStringList &params() const { return m_params; }
    int queueCount() const { return int(m_queue.size()); }
    int passe() const { return m_passe; }
    TErrorType errorType() const { return m_errorType; }
    QString lastMessage() const { return m_lastMessage; }
    int progressMax() const { return m_progressMax; }
    // What the run did (the last run's once it has ended, from OnEndCommand on).
    const TRunReport &report() const { return m_report; }
    int progressPosition() const { return m_progressPosition; }

signals:
    void OnStartCommand();
    void OnEndCommand();
    // The record is null for a command without files, and at the end of a
    // file whose entry the command removed.
    void OnStartFichier(TAbstractListFichier *aFichier, const QStringList &aParams, int passe);
    void OnEndFichier(TAbstractListFichier *aFichier, const QStringList &aParams, int passe);
    void OnMessageCommand(const QString &aMsg);
    void OnErrorCommand(const QString &aMsg, TErrorType aErrorType);
    void OnStartProgress(int progress);
    void OnSetProgress(int progress);
    void OnEndProgress();
    // A question for the owner when no answerer is set: answer with Answer.
    void OnQuestion(const QString &question, bool several);

private:
    struct TQueued
    {
        QString text;
        QString path;
        TAbstractListFichier *record = nullptr;
    };
    struct TOwnerCall
    {
        std::function<void()> fn;
        bool done = false;
        std::exception_ptr error;
    };

    void run();
    void runFile(const TQueued &queued);
    void skip(const TQueued &queued, const QString &reason);
    // Reports a failure that ends the run (a condition or a question that threw).
    void reportRunFailure(const std::exception &e);
    TModalResult settleAnswer(TAbstractListFichier *fichier, int passe);
    TAbstractListFichier *locate(const TQueued &queued) const;
    // Runs fn on the owner's thread and waits for it; exceptions come back.
    void callOwner(std::function<void()> fn);
    void serveCalls();
    void finishThreads();
    bool isCurrentPath(const QString &path) const;
    void moveEntry(const QString &path, TCommandFileList *list);
    // The user's selection and active file as they were before the run, and
    // the same again once the run is over (a renamed or replaced file keeps
    // its place in it under its new path).
    void keepSelection();
    void followPath(const QString &from, const QString &to);
    void restoreSelection();

    TCommandFileList *m_source = nullptr;
    TCommandFileList *m_dest = nullptr;
    TFichierFactory m_factory;
    TCommandAnswerer *m_answerer = nullptr;

    tAbstractCmd *m_command = nullptr;
    std::vector<TQueued> m_queue;
    QStringList m_keptSelection; // full paths
    QString m_keptActive;
    QStringList m_params;
    TAbstractListFichier *m_current = nullptr;
    int m_passe = 0;
    TModalResult m_answer = mrYes;
    TErrorType m_errorType = etNoError;
    std::atomic<bool> m_abortCurrent{false};
    std::atomic<bool> m_abortAll{false};
    std::atomic<bool> m_running{false};
    int m_progressMax = 0;
    int m_progressPosition = 0;
    QString m_lastMessage;
    TRunReport m_report;
    QStringList m_written; // absolute paths of the outputs the run wrote
    bool m_fileFailed = false;
    bool m_fileStopped = false;

    std::vector<std::unique_ptr<QThread>> m_threads;

    std::mutex m_callLock;
    std::condition_variable m_callChanged;
    std::deque<TOwnerCall *> m_calls;

    std::mutex m_graphLock;
    std::condition_variable m_graphChanged;
    bool m_graphEnded = false;

    QEventLoop *m_answerLoop = nullptr;
    std::optional<TModalResult> m_pendingAnswer;
};

// Moves a file to the desktop's trash, silently; true on success, else false
// with the reason in *reason.
bool DeleteToRecycleBin(const QString &path, QString *reason = nullptr);
