#pragma once
// The estimates store's command rows with the database search starting from `executable`
// instead of the running program (tests and benchmarks search temporary trees this way).
#include <filesystem>
#include <optional>

#include "framework/ipc.hpp"

namespace morvex::commands {

bool dispatch_boq_command(framework::CommandRequest& request, const std::optional<std::filesystem::path>& executable);

}  // namespace morvex::commands
