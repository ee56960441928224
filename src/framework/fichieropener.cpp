/*
 * Runs file searches on a worker thread and hands what they find to the receiver on the opener's
 * own thread. Start queues a numbered TRun under m_lock and wakes the worker. The worker moves
 * that run out of m_pending and searches without holding the lock, while TSink turns each finding
 * into a TFound tagged with the run id. post appends it to m_found and queues a single deliver()
 * per batch. deliver drains the findings in order and drops those of any run other than m_run.
 * Runs are numbered upward from 1, and m_stoppedUpTo marks every run up to it as stopped, so the
 * worker sees a stop without taking the lock.
 */
#include "framework/fichieropener.h"

#include <QFileInfo>
#include <QThread>

#include <exception>

// Adapts the search's callbacks to posts for one run; it refers to the opener and the run and
// lives only inside runRequest.
class TThreadOpen::TSink final : public TFileSearchSink
{
public:
    TSink(TThreadOpen &opener, TRun &run) : m_opener(opener), m_run(run) {}

    bool stopped() const override { return m_opener.stopped(m_run.id); }

    void folderFound(const QString &folder) override
    {
        m_opener.post({TFound::TKind::Folder, m_run.id, folder, {}, nullptr, {}});
    }

    void otherFileFound(const QString &path, const QString &reason) override
    {
        m_opener.post({TFound::TKind::Failed, m_run.id, path, {}, nullptr, reason});
    }

    void fileFound(const QString &path, const TFileStamp &stamp) override
    {
        // Asked on the worker thread; when the list already holds the file, the File finding
        // carries a null record and the factory is not called.
        if (m_opener.m_receiver.openHolds(path, stamp)) {
            m_opener.post({TFound::TKind::File, m_run.id, path, stamp, nullptr, {}});
            return;
        }
        std::unique_ptr<TAbstractListFichier> record;
        try {
            // Uses the factory copied into the run at Start, so a later setFactory does not change
            // a run already queued or running.
            record = m_run.factory(path);
        } catch (const std::exception &e) {
            // A file that vanished after the search found it is dropped without a report.
            if (QFileInfo::exists(path))
                m_opener.post({TFound::TKind::Failed, m_run.id, path, stamp, nullptr, QString::fromLocal8Bit(e.what())});
            return;
        }
        // A null record skips the file with nothing posted.
        if (record)
            m_opener.post({TFound::TKind::File, m_run.id, path, stamp, std::move(record), {}});
    }

    void entryMissing(const QString &entry, const QString &reason) override
    {
        m_opener.post({TFound::TKind::Failed, m_run.id, entry, {}, nullptr, reason});
    }

private:
    TThreadOpen &m_opener;
    TRun &m_run;
};

TThreadOpen::TThreadOpen(TOpenReceiver &receiver, QObject *parent)
    : QObject(parent), m_receiver(receiver),
      m_factory([](const QString &path) -> std::unique_ptr<TAbstractListFichier> {
          auto record = std::make_unique<TSRFichier>(path);
          // Returns the record only when exists() says the file is there; a null record makes the
          // sink skip the file.
          return record->exists() ? std::move(record) : nullptr;
      })
{
    m_thread = QThread::create([this] { work(); });
    m_thread->setObjectName(QStringLiteral("opener"));
    m_thread->start();
}

TThreadOpen::~TThreadOpen()
{
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
        m_pending.reset();
        // Marking every run issued so far as stopped makes the running search return at its next
        // stopped() check, so the wait below does not last a whole walk.
        m_stoppedUpTo.store(m_lastRun);
    }
    m_wake.notify_all();
    m_thread->wait();
    delete m_thread;
}

void TThreadOpen::setFactory(TRecordFactory factory)
{
    m_factory = std::move(factory);
}

void TThreadOpen::Start(TOpenRequest request)
{
    Stop();
    // Ids start at 1 and only grow, so 0 can mean no run, and stopping id n also stops every
    // earlier run.
    const quint64 id = ++m_lastRun;
    m_run = id;
    m_count = 0;
    {
        std::lock_guard guard(m_lock);
        m_pending = TRun{id, std::move(request), m_factory};
    }
    m_wake.notify_all();
    m_receiver.openStarted();
}

void TThreadOpen::Stop()
{
    // With no run being delivered, nothing is raised, which keeps openEnded to one per run.
    if (m_run == 0)
        return;
    const quint64 run = m_run;
    // Stored before the lock is taken, so the worker's stopped() sees it at once.
    m_stoppedUpTo.store(run);
    {
        std::lock_guard guard(m_lock);
        // A pending run with a higher id belongs to a later Start and is kept.
        if (m_pending && m_pending->id <= run)
            m_pending.reset();
    }
    // Findings already handed over reach the receiver before openEnded; one of them may be this
    // run's End.
    deliver();
    // A callback during deliver may have ended this run, or started another whose Stop already
    // raised openEnded for it.
    if (m_run == run) {
        m_run = 0;
        m_receiver.openEnded(m_count);
    }
}

void TThreadOpen::deliver()
{
    {
        std::lock_guard guard(m_lock);
        // Cleared under the lock before draining, so any post after this point queues a fresh
        // deliver.
        m_deliveryPosted = false;
        for (TFound &found : m_found)
            m_ready.push_back(std::move(found));
        m_found.clear();
    }
    // One at a time from the member queue: a callback may stop this run or
    // start another, which delivers from the same queue.
    while (!m_ready.empty()) {
        TFound found = std::move(m_ready.front());
        m_ready.pop_front();
        // When no run is being delivered (m_run is 0), everything is dropped, and any record it
        // carries is destroyed here.
        if (found.run != m_run)
            continue; // of a stopped run
        switch (found.kind) {
        case TFound::TKind::Folder:
            m_receiver.openFolderFound(found.path);
            break;
        case TFound::TKind::File:
            // Counts files whose record is null because the list holds them, too.
            ++m_count;
            m_receiver.openFileFound(found.path, found.stamp, std::move(found.record));
            break;
        case TFound::TKind::Failed:
            m_receiver.openFileFailed(found.path, found.reason);
            break;
        case TFound::TKind::End:
            m_run = 0;
            m_receiver.openEnded(m_count);
            break;
        }
    }
}

void TThreadOpen::post(TFound found)
{
    // Only the first post after a delivery queues a call; later posts join the same batch.
    bool wakeList = false;
    {
        std::lock_guard guard(m_lock);
        m_found.push_back(std::move(found));
        wakeList = !m_deliveryPosted;
        m_deliveryPosted = true;
    }
    if (wakeList)
        QMetaObject::invokeMethod(this, [this] { deliver(); }, Qt::QueuedConnection);
}

void TThreadOpen::work()
{
    for (;;) {
        TRun run;
        {
            std::unique_lock guard(m_lock);
            // The predicate guards against spurious wakeups; quitting takes priority over a
            // pending run.
            m_wake.wait(guard, [this] { return m_quit || m_pending.has_value(); });
            if (m_quit)
                return;
            run = std::move(*m_pending);
            m_pending.reset();
        }
        runRequest(run);
    }
}

void TThreadOpen::runRequest(TRun &run)
{
    TSink sink(*this, run);
    SearchRequest(run.request, sink);
    // A run stopped before this check gets its openEnded from Stop. If it is stopped just after,
    // deliver drops the End because the run no longer matches m_run.
    if (!stopped(run.id))
        post({TFound::TKind::End, run.id, {}, {}, nullptr, {}});
}
