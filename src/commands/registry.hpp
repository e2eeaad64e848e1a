#pragma once
// The program's 27 own commands: one table of name, argument keys and body, and the one handler
// the command road hands them to.
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "framework/ipc.hpp"
#include "util/task_pool.hpp"

namespace morvex::commands {

// What the bodies share.
struct Env {
    TaskPool& pool;  // runs the commands that answer from a task; must outlive them
    // Stands in for the running program's path in the database search (tests, benchmarks).
    std::optional<std::filesystem::path> executable;
    // Reference-model commits, one at a time: every commit shares one temporary file.
    std::shared_ptr<TaskQueue> commits;
};

struct Command {
    std::string_view name;
    std::vector<std::string_view> keys;  // the arguments, in reading order
    // Reads the arguments in order, runs the body and answers; the first argument that cannot
    // be read answers with its failure text and the body does not run.
    void (*run)(framework::CommandRequest& req, const Command& self, const Env& env);
    // Reads the arguments only and answers null when every one reads (for fuzzing).
    void (*read)(framework::CommandRequest& req, const Command& self);
    // Handed to a pool task at once: the task reads the arguments and answers.
    bool on_task = false;
};

// Every own command, in a fixed order.
std::span<const Command> command_table();
// The command of exactly this name, or none.
const Command* find_command(std::string_view name);

class CommandDispatcher {
  public:
    explicit CommandDispatcher(TaskPool& pool, std::optional<std::filesystem::path> executable = std::nullopt)
        : env_{pool, std::move(executable), std::make_shared<TaskQueue>(pool)} {}

    // Answers the command of the request's exact name. Returns false, without answering, when
    // the name is none of them; a command that runs on a task returns true as soon as the task
    // holds the request.
    bool dispatch_command(framework::CommandRequest&& req) const;

    bool operator()(framework::CommandRequest&& req) const { return dispatch_command(std::move(req)); }

  private:
    Env env_;
};

}  // namespace morvex::commands
