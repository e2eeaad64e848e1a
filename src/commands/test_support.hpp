#pragma once
// Sending commands through the registry in tests, and what they answer.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

#include "commands/registry.hpp"
#include "json/json.hpp"

namespace morvex::commands::testing {

// What one call received, as the page receives it.
struct Answer {
    bool handled = false;  // the name was one of the commands
    int count = 0;         // how many times it was answered
    bool ok = false;
    std::string text;  // the reply's JSON text
    // The rejection's bare text.
    std::string error() const { return ok ? "<resolved>" : nlohmann::json::parse(text).get<std::string>(); }
};

// Holds the tasks until the test runs them, so "handed over" and "answered" can be told apart.
class HeldPool final : public TaskPool {
  public:
    void spawn(std::function<void()> task) override { tasks.push_back({0, std::move(task)}); }
    void spawn_after(std::uint64_t ms, std::function<void()> task) override { tasks.push_back({ms, std::move(task)}); }
    void run_all() {
        while (!tasks.empty()) {
            auto [ms, task] = std::move(tasks.front());
            tasks.pop_front();
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            task();
        }
    }
    std::deque<std::pair<std::uint64_t, std::function<void()>>> tasks;
};

// Sends one request; the answer fills in when the command answers (for one on a task, when the
// pool runs it).
inline std::shared_ptr<Answer> send(const CommandDispatcher& dispatcher, const std::string& name,
                                    framework::Payload payload) {
    auto answer = std::make_shared<Answer>();
    framework::CommandRequest req;
    req.name = name;
    req.payload = std::move(payload);
    req.responder = framework::Responder([answer](bool ok, std::string text) {
        ++answer->count;
        answer->ok = ok;
        answer->text = std::move(text);
    });
    answer->handled = dispatcher.dispatch_command(std::move(req));
    return answer;
}

inline framework::Payload payload(std::string_view json_args) {
    auto parsed = json::parse(json_args);
    EXPECT_TRUE(parsed.ok()) << json_args;
    return framework::Payload{parsed.ok() ? *parsed : json::Value()};
}

// One command of the stores, which answer at once, with the database search starting from
// `executable`.
inline Answer call(const std::optional<std::filesystem::path>& executable, const std::string& name,
                   framework::Payload args) {
    HeldPool pool;
    const CommandDispatcher dispatcher(pool, executable);
    return *send(dispatcher, name, std::move(args));
}

inline Answer call(const std::optional<std::filesystem::path>& executable, const std::string& name,
                   std::string_view json_args) {
    return call(executable, name, payload(json_args));
}

}  // namespace morvex::commands::testing
