#include "pipelines/twothreads.h"

#include <pthread.h>
#include <sched.h>

namespace {
// Fewer pieces than this are not worth waking the second thread for.
constexpr int kWorthSharing = 4;
} // namespace

TTwoThreads::~TTwoThreads()
{
    {
        std::lock_guard guard(m_lock);
        m_quit = true;
    }
    m_wake.notify_one();
    if (m_thread.joinable())
        m_thread.join();
}

void TTwoThreads::work()
{
    for (int i = m_next.fetch_add(1); i < m_count; i = m_next.fetch_add(1))
        (*m_piece)(i);
}

void TTwoThreads::run(int count, const std::function<void(int)> &piece)
{
    if (count < kWorthSharing || std::thread::hardware_concurrency() < 2) {
        for (int i = 0; i < count; ++i)
            piece(i);
        return;
    }
    {
        std::lock_guard guard(m_lock);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { helper(); });
        m_piece = &piece;
        m_count = count;
        m_next.store(0);
        m_open = true;
        ++m_job;
    }
    m_wake.notify_one();
    work();
    // A second thread that has not joined in by now stays out; one that has
    // finishes its piece.
    std::unique_lock guard(m_lock);
    m_open = false;
    m_done.wait(guard, [this] { return !m_helperInside; });
    m_piece = nullptr;
}

void TTwoThreads::helper()
{
    // Lowering a thread's own priority needs no privilege; a system that
    // refuses it anyway gets no second thread: at the priority of the others
    // it would take the cores from them.
    sched_param param{};
    const bool helps = m_helperPriority != THelper::Idle || pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    std::uint64_t seen = 0;
    std::unique_lock guard(m_lock);
    for (;;) {
        m_wake.wait(guard, [&] { return m_quit || m_job != seen; });
        if (m_quit || !helps)
            return;
        seen = m_job;
        if (!m_open)
            continue;
        m_helperInside = true;
        guard.unlock();
        work();
        guard.lock();
        m_helperInside = false;
        m_done.notify_one();
    }
}
