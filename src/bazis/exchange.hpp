#pragma once
// The exchange folder shared with the Bazis CAD: input.json goes in, status.json comes back.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bazis/result.hpp"
#include "json/json.hpp"
#include "util/result.hpp"
#include "util/task_pool.hpp"

namespace morvex::bazis {

// The folder text joined with a file name by the platform's separator; none is added when the
// folder text is empty or already ends in one. Nothing else in the folder text changes.
std::string exchange_file_path(std::string_view exchange_dir, std::string_view file_name);

// Creates the folder when missing, removes a stale status.json, writes `dsl` to input.json in
// the pretty layout and answers input.json's path. Fails with "mkdir: {}" or "write: {}".
Result<std::string> bazis_write_input(const std::string& exchange_dir, const json::Value& dsl);

// Removes input.json and status.json where they exist; never fails.
void bazis_cleanup(const std::string& exchange_dir);

using PollDone = std::function<void(Result<BazisResult>)>;

// Looks at status.json now and then every 500 ms until a final record, a failure or the deadline
// (timeout_secs from now, 0 counting as 1), and calls `done` exactly once from a pool task. The
// waits are delayed tasks on `pool`, so a waiting poll holds no worker. Call it from a task.
void bazis_poll_status(TaskPool& pool, std::string exchange_dir, std::uint64_t timeout_secs, PollDone done);

}  // namespace morvex::bazis
