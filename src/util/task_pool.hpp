#pragma once
// Work off the UI thread, and the worker pool behind it: a fixed set of worker threads and one
// timer thread. Delayed tasks wait on the timer thread, so a pending delay never occupies a worker.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

namespace morvex {

// Runs work off the UI thread: the poll of the Bazis exchange, the page assets, the token store.
class TaskPool {
  public:
    virtual ~TaskPool() = default;
    virtual void spawn(std::function<void()> task) = 0;
    // Runs `task` on a worker after `delay_ms`; the wait itself holds no worker.
    virtual void spawn_after(std::uint64_t delay_ms, std::function<void()> task) = 0;
};

class ThreadTaskPool final : public TaskPool {
  public:
    // `workers` 0 means one per hardware thread; never fewer than two.
    explicit ThreadTaskPool(unsigned workers = 0);
    // Finishes the tasks already running and drops the ones still queued or waiting on a delay,
    // so a request held by a dropped task ends unanswered.
    ~ThreadTaskPool() override;

    ThreadTaskPool(const ThreadTaskPool&) = delete;
    ThreadTaskPool& operator=(const ThreadTaskPool&) = delete;

    void spawn(std::function<void()> task) override;
    void spawn_after(std::uint64_t delay_ms, std::function<void()> task) override;

  private:
    using Clock = std::chrono::steady_clock;

    struct Timed {
        Clock::time_point due;
        std::uint64_t seq;  // keeps tasks with the same due time in spawn order
        std::function<void()> task;
    };
    struct Later {
        bool operator()(const Timed& a, const Timed& b) const { return a.due != b.due ? a.due > b.due : a.seq > b.seq; }
    };

    void worker_loop();
    void timer_loop();

    std::mutex mutex_;
    std::condition_variable work_ready_;
    std::condition_variable timer_changed_;
    std::deque<std::function<void()>> queue_;
    std::priority_queue<Timed, std::vector<Timed>, Later> timers_;
    std::uint64_t next_seq_ = 0;
    bool stopping_ = false;

    std::vector<std::thread> workers_;
    std::thread timer_;
};

// Tasks that run on a pool one after another, in the order posted: each starts once the one
// before it has ended. While tasks wait their turn no worker is held.
class TaskQueue {
  public:
    explicit TaskQueue(TaskPool& pool) : pool_(pool), state_(std::make_shared<State>()) {}
    void post(std::function<void()> task);

  private:
    struct State {
        std::mutex mutex;
        std::deque<std::function<void()>> tasks;
        bool draining = false;
    };
    TaskPool& pool_;
    std::shared_ptr<State> state_;
};

}  // namespace morvex
