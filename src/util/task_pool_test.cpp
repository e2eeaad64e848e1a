/*
 * Runs the pool and the queue on real threads with real delays. Tasks report through promises or
 * atomics, and the test thread waits on the futures before it judges the result. Hour-long delays
 * stand for tasks that must not come due during a test. Where a test checks that something never
 * ran, the pool sits in an inner scope, so its destructor has joined the threads before the check.
 */
#include "util/task_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace morvex {
namespace {

constexpr auto kGuard = std::chrono::seconds(30);  // only stops a broken pool from hanging the run

TEST(ThreadTaskPool, RunsSpawnedAndDelayedTasks) {
    ThreadTaskPool pool(2);
    std::promise<void> now_done, later_done;
    pool.spawn([&] { now_done.set_value(); });
    pool.spawn_after(20, [&] { later_done.set_value(); });
    ASSERT_EQ(now_done.get_future().wait_for(kGuard), std::future_status::ready);
    ASSERT_EQ(later_done.get_future().wait_for(kGuard), std::future_status::ready);
}

TEST(ThreadTaskPool, WaitingTasksHoldNoWorker) {
    ThreadTaskPool pool(2);
    // Far more pending delays than workers; an immediate task must still run.
    for (int i = 0; i < 16; ++i) pool.spawn_after(3'600'000, [] {});
    std::promise<void> done;
    pool.spawn([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(kGuard), std::future_status::ready);
}

TEST(ThreadTaskPool, EarlierDueTaskOvertakesALaterOne) {
    ThreadTaskPool pool(2);
    std::atomic<bool> late_ran{false};
    std::promise<bool> early;
    pool.spawn_after(3'600'000, [&] { late_ran = true; });
    // Even a zero delay goes through the timer thread, which may already be asleep until the
    // hour-long task is due; without the wake-up in spawn_after this wait would run into kGuard.
    pool.spawn_after(0, [&] { early.set_value(late_ran.load()); });
    auto f = early.get_future();
    ASSERT_EQ(f.wait_for(kGuard), std::future_status::ready);
    EXPECT_FALSE(f.get());
}

TEST(ThreadTaskPool, HugeDelayDoesNotWrapAround) {
    std::atomic<bool> ran{false};
    {
        ThreadTaskPool pool(2);
        // Cast to a signed count, UINT64_MAX would be -1 ms and due at once; due_after holds it at
        // the clock's last point instead.
        pool.spawn_after(UINT64_MAX, [&] { ran = true; });
        std::promise<void> done;
        // A wrapped task would be due before this one and so reach a worker first, which makes
        // `ran` meaningful once this one has finished.
        pool.spawn_after(1, [&] { done.set_value(); });
        ASSERT_EQ(done.get_future().wait_for(kGuard), std::future_status::ready);
    }
    EXPECT_FALSE(ran);
}

TEST(ThreadTaskPool, TasksMaySpawnFurtherTasks) {
    ThreadTaskPool pool(2);
    std::promise<int> result;
    std::function<void(int)> step = [&](int n) {
        if (n == 5) return result.set_value(n);
        // `n` is copied because this call has returned by the time the task runs. Steps 0 to 4
        // each spawn the next from a worker, and step 5 sets the result.
        pool.spawn_after(1, [&, n] { step(n + 1); });
    };
    pool.spawn([&] { step(0); });
    auto f = result.get_future();
    ASSERT_EQ(f.wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(f.get(), 5);
}

TEST(ThreadTaskPool, ShutdownDropsWaitingTasksWithoutRunningThem) {
    auto marker = std::make_shared<int>(0);
    std::weak_ptr<int> watch = marker;
    std::atomic<bool> ran{false};
    {
        ThreadTaskPool pool(2);
        // Moving `marker` leaves the task as the only owner, so `watch` expires only when the pool
        // destroys the task.
        pool.spawn_after(3'600'000, [m = std::move(marker), &ran] { ran = true; });
    }
    EXPECT_FALSE(ran);
    EXPECT_TRUE(watch.expired());  // the capture was released, not leaked
}

}  // namespace
TEST(TaskQueue, RunsItsTasksOneAfterAnotherInOrderWithoutHoldingWorkers) {
    ThreadTaskPool pool(2);
    TaskQueue queue(pool);
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> running{0}, most{0};
    std::promise<void> done;
    for (int i = 0; i < 50; ++i)
        queue.post([&, i] {
            // Two overlapping tasks would raise `running` to 2 and be recorded in `most`; the
            // sleep below widens the chance of catching them.
            most = std::max(most.load(), ++running);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            {
                std::lock_guard lock(m);
                order.push_back(i);
            }
            --running;
            // Set after the last push, so `order` is complete when the test thread reads it
            // without the lock.
            if (i == 49) done.set_value();
        });
    // The other worker stays free meanwhile.
    std::promise<void> other;
    pool.spawn([&] { other.set_value(); });
    ASSERT_EQ(other.get_future().wait_for(kGuard), std::future_status::ready);
    ASSERT_EQ(done.get_future().wait_for(kGuard), std::future_status::ready);
    EXPECT_EQ(most.load(), 1);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

}  // namespace morvex
