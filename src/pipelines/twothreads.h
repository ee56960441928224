#pragma once

// Runs the pieces of a job that splits into independent pieces (the video
// segments of a DV frame, say) on the calling thread and on a second thread
// of its own, each piece once; run() returns when every piece has run. The
// second thread starts with the first job worth sharing and ends with the
// object. Use each instance from one thread at a time.
//
// A second thread of idle priority runs only on a core that would otherwise
// idle: the job then takes what the machine has to spare and never slows
// the other threads of the process (the calling thread takes every piece
// the second one has not begun).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

class TTwoThreads
{
public:
    enum class THelper { Normal, Idle };

    explicit TTwoThreads(THelper helper = THelper::Normal) : m_helperPriority(helper) {}
    ~TTwoThreads();
    TTwoThreads(const TTwoThreads &) = delete;
    TTwoThreads &operator=(const TTwoThreads &) = delete;

    // Calls piece(0) to piece(count - 1), in no set order, from both threads;
    // a few pieces, or a machine of one core, run on the calling thread alone.
    void run(int count, const std::function<void(int)> &piece);

private:
    void helper();
    void work();

    THelper m_helperPriority;
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    const std::function<void(int)> *m_piece = nullptr;
    int m_count = 0;
    std::atomic<int> m_next{0};
    std::uint64_t m_job = 0;
    bool m_open = false;         // the job takes a second thread
    bool m_helperInside = false; // the second thread runs pieces
    bool m_quit = false;
};
