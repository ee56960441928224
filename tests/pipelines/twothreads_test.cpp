#include "pipelines/twothreads.h"

#include <gtest/gtest.h>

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
    if (std::thread::hardware_concurrency() >= 2)
        EXPECT_EQ(seen.size(), 2u);
}
