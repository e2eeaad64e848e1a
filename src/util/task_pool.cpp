#include "util/task_pool.hpp"

#include <algorithm>

namespace morvex {

namespace {

// now + delay, held at the clock's last point instead of wrapping around.
std::chrono::steady_clock::time_point due_after(std::uint64_t delay_ms) {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::time_point::max() - now);
    if (delay_ms >= static_cast<std::uint64_t>(room.count())) return Clock::time_point::max();
    return now + std::chrono::milliseconds(static_cast<std::int64_t>(delay_ms));
}

}  // namespace

ThreadTaskPool::ThreadTaskPool(unsigned workers) {
    if (workers == 0) workers = std::thread::hardware_concurrency();
    workers = std::max(workers, 2u);
    workers_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { worker_loop(); });
    timer_ = std::thread([this] { timer_loop(); });
}

ThreadTaskPool::~ThreadTaskPool() {
    std::deque<std::function<void()>> dropped_queue;
    std::priority_queue<Timed, std::vector<Timed>, Later> dropped_timers;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped_queue.swap(queue_);
        dropped_timers.swap(timers_);
    }
    work_ready_.notify_all();
    timer_changed_.notify_all();
    for (auto& t : workers_) t.join();
    timer_.join();
    // The dropped tasks are destroyed here, outside the lock: their captures may be large.
}

void ThreadTaskPool::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        queue_.push_back(std::move(task));
    }
    work_ready_.notify_one();
}

void ThreadTaskPool::spawn_after(std::uint64_t delay_ms, std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
        timers_.push(Timed{due_after(delay_ms), next_seq_++, std::move(task)});
    }
    // The new task may be due before the one the timer thread is sleeping for.
    timer_changed_.notify_one();
}

void ThreadTaskPool::worker_loop() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            work_ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) return;
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        task();
    }
}

void ThreadTaskPool::timer_loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return;
        if (timers_.empty()) {
            timer_changed_.wait(lock);
            continue;
        }
        const auto due = timers_.top().due;
        if (due == Clock::time_point::max()) {
            timer_changed_.wait(lock);  // never due: only a new task or the stop wakes us
            continue;
        }
        if (Clock::now() < due) {
            timer_changed_.wait_until(lock, due);
            continue;
        }
        // priority_queue only offers a const top; the task is moved out just before the pop.
        auto task = std::move(const_cast<Timed&>(timers_.top()).task);
        timers_.pop();
        queue_.push_back(std::move(task));
        work_ready_.notify_one();
    }
}

void TaskQueue::post(std::function<void()> task) {
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
        if (state_->draining) return;
        state_->draining = true;
    }
    // One pool task runs the queue down; the next post after it empties starts another.
    pool_.spawn([state = state_] {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(state->mutex);
                if (state->tasks.empty()) {
                    state->draining = false;
                    return;
                }
                next = std::move(state->tasks.front());
                state->tasks.pop_front();
            }
            next();
        }
    });
}

}  // namespace morvex
