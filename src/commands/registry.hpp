#pragma once
// The one handler of the program's 27 own commands.
#include "framework/ipc.hpp"
#include "util/task_pool.hpp"

namespace morvex::commands {

class CommandDispatcher {
  public:
    // The pool runs the task of bazis_poll_status; it must outlive every poll.
    explicit CommandDispatcher(TaskPool& pool) : pool_(&pool) {}

    // Selects the command by its exact name, reads its arguments in order and answers the call.
    // Returns false, without answering, when the name is none of the commands. bazis_poll_status
    // returns true as soon as its task holds the request; the task reads the arguments.
    bool dispatch_command(framework::CommandRequest&& req) const;

    bool operator()(framework::CommandRequest&& req) const { return dispatch_command(std::move(req)); }

  private:
    TaskPool* pool_;
};

}  // namespace morvex::commands
