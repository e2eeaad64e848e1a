/*
 * Runs a poll to its end on the test thread and offers a scratch folder and small file helpers.
 * run_poll queues the poll on a StepPool and lets it work through its queue; a poll that must wait
 * queues its next look there, so the run ends once the poll has answered. Nothing is locked, as
 * everything happens on one thread.
 */
#pragma once
// Helpers shared by the exchange tests.
#include <unistd.h>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "bazis/exchange.hpp"
#include "util/task_pool.hpp"

namespace morvex::bazis::testing_support {

// Runs a poll's tasks one by one on the test thread. Delays are really waited out, because the
// poll's deadline follows the real clock; `before_delay` runs just before each delayed task.
class StepPool final : public TaskPool {
  public:
    void spawn(std::function<void()> task) override { tasks_.push_back({0, std::move(task)}); }
    void spawn_after(std::uint64_t delay_ms, std::function<void()> task) override {
        ++delays;
        tasks_.push_back({delay_ms, std::move(task)});
    }
    void run(const std::function<void()>& before_delay = {}) {
        // Tasks run in the order they were queued, not by due time, which is enough for a poll
        // with one task waiting at a time.
        while (!tasks_.empty()) {
            // Moved out and popped before it runs, because the task may push to the same queue.
            auto [ms, task] = std::move(tasks_.front());
            tasks_.pop_front();
            if (ms) {
                if (before_delay) before_delay();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
            task();
        }
    }
    int delays = 0;

  private:
    std::deque<std::pair<std::uint64_t, std::function<void()>>> tasks_;
};

struct PollOutcome {
    // Stays in place if the callback is never called, so a lost answer fails the test with its own
    // text.
    Result<BazisResult> result = err("no answer");
    int answers = 0;
    int delays = 0;
};

inline PollOutcome run_poll(const std::string& dir, std::uint64_t timeout_secs,
                            const std::function<void()>& before_delay = {}) {
    StepPool pool;
    PollOutcome out;
    pool.spawn([&] {
        // Capturing the locals by reference works because pool.run returns only when the queue is
        // empty.
        bazis_poll_status(pool, dir, timeout_secs, [&](Result<BazisResult> r) {
            out.result = std::move(r);
            ++out.answers;
        });
    });
    pool.run(before_delay);
    out.delays = pool.delays;
    return out;
}

class TempFolder {
  public:
    explicit TempFolder(const std::string& tag) {
        // Two folders alive in one process need different tags, as the constructor empties the
        // folder it names.
        root_ = std::filesystem::temp_directory_path() / ("morvex-" + tag + "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
    }
    ~TempFolder() { std::filesystem::remove_all(root_); }
    std::string str() const { return root_.string(); }
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }

  private:
    std::filesystem::path root_;
};

// The temporary stream closes at the end of the statement, so the bytes can be read once put
// returns.
inline void put(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

}  // namespace morvex::bazis::testing_support
