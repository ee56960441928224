#include "pipelines/twothreads.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

// Every piece runs once per job, whatever the count, job after job; a job
// worth sharing runs on two threads when the machine has two cores.
TEST(TwoThreads, EveryPieceRunsOnceAJob)
{
    TTwoThreads threads;
    for (int job = 0; job < 200; ++job) {
        const int count = job % 67;
        std::vector<std::atomic<int>> runs(static_cast<size_t>(count));
        threads.run(count, [&](int i) { runs[size_t(i)].fetch_add(1); });
        for (int i = 0; i < count; ++i)
            ASSERT_EQ(runs[size_t(i)].load(), 1) << "job " << job << ", piece " << i;
    }

    std::set<std::thread::id> seen;
    std::mutex lock;
    threads.run(400, [&](int) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard guard(lock);
        seen.insert(std::this_thread::get_id());
    });
    EXPECT_TRUE(seen.count(std::this_thread::get_id())) << "the calling thread takes pieces too";
    if (std::thread::hardware_concurrency() >= 2) {
        EXPECT_EQ(seen.size(), 2u);
    }
}

// A second thread of idle priority runs pieces at that priority (when a core
// is free for it), and every piece still runs once; the calling thread keeps
// its own priority.
TEST(TwoThreads, IdleHelperRunsAtIdlePriority)
{
    TTwoThreads threads(TTwoThreads::THelper::Idle);
    const int callerPolicy = sched_getscheduler(0);
    const std::thread::id caller = std::this_thread::get_id();
    std::mutex lock;
    std::set<int> policies;
    std::set<std::thread::id> seen;
    std::vector<std::atomic<int>> runs(400);
    threads.run(400, [&](int i) {
        runs[size_t(i)].fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard guard(lock);
        seen.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() != caller)
            policies.insert(sched_getscheduler(0));
    });
    for (int i = 0; i < 400; ++i)
        ASSERT_EQ(runs[size_t(i)].load(), 1) << "piece " << i;
    EXPECT_EQ(sched_getscheduler(0), callerPolicy);
    if (seen.size() == 2) {
        EXPECT_EQ(policies, std::set<int>{SCHED_IDLE});
    }
}
