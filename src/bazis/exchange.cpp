/*
 * Hands a job to Bazis and waits for its answer through two files in a shared folder.
 * bazis_write_input clears the old status before it writes the new input; bazis_poll_status then
 * sets up one shared Poll, and check looks at the status file and queues itself again until it has
 * something to answer. A job's input has to be written before its poll starts, or a status left
 * from an earlier job could be taken for the new answer.
 */
#include "bazis/exchange.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>

#include "platform/file_io.hpp"

namespace morvex::bazis {

namespace {

constexpr std::string_view kInputFile = "input.json";
constexpr std::string_view kStatusFile = "status.json";
constexpr std::uint64_t kRetryMs = 500;

using Clock = std::chrono::steady_clock;

// start + max(secs, 1) s; none when that lies beyond the clock's range, so such a poll simply
// has no deadline instead of wrapping into the past and answering at once.
std::optional<Clock::time_point> deadline_after(std::uint64_t secs) {
    const auto start = Clock::now();
    const auto room = std::chrono::duration_cast<std::chrono::seconds>(Clock::time_point::max() - start);
    const std::uint64_t wait = std::max<std::uint64_t>(secs, 1);
    // Compared while still unsigned: UINT64_MAX cast to a signed count first would be -1 and give
    // a deadline in the past.
    if (wait >= static_cast<std::uint64_t>(room.count())) return std::nullopt;
    return start + std::chrono::seconds(static_cast<std::int64_t>(wait));
}

// The state of one poll. The delayed tasks share ownership of it, but `pool` is a plain reference
// and has to outlive the poll.
struct Poll {
    TaskPool& pool;
    std::string status_path;
    std::uint64_t timeout_secs;
    std::optional<Clock::time_point> deadline;
    PollDone done;
};

// One look. Every path that answers returns at once, which keeps `done` to a single call. The file
// is read before the deadline is tested, so a final record found by a late look still wins over
// the timeout.
void check(const std::shared_ptr<Poll>& poll) {
    if (platform::has_nul(poll->status_path)) return poll->done(err(std::string("read: ") + platform::kNulInPath));
    if (platform::path_exists(poll->status_path)) {
        auto text = platform::read_utf8_file(poll->status_path);
        if (!text) return poll->done(err("read: " + text.error()));
        auto record = parse_bazis_result(*text);
        if (!record) return poll->done(err("parse status.json: " + record.error()));
        if (!is_unfinished(*record)) return poll->done(std::move(record));
    }
    // Reached when the file is missing or its record unfinished. The message repeats the seconds
    // as given, so 0 waits one second but reads "0s".
    if (poll->deadline && Clock::now() >= *poll->deadline) {
        BazisResult timeout;
        timeout.status = "timeout";
        timeout.message = "no status after " + std::to_string(poll->timeout_secs) + "s";
        return poll->done(std::move(timeout));
    }
    poll->pool.spawn_after(kRetryMs, [poll] { check(poll); });
}

}  // namespace

std::string exchange_file_path(std::string_view exchange_dir, std::string_view file_name) {
    std::string path(exchange_dir);
    // The empty test comes first because back() on an empty string is undefined.
    if (!path.empty() && path.back() != platform::kPathSeparator) path += platform::kPathSeparator;
    path += file_name;
    return path;
}

Result<std::string> bazis_write_input(const std::string& exchange_dir, const json::Value& dsl) {
    // A plain file at this path also counts as existing; the failure then comes from the write.
    if (!platform::path_exists(exchange_dir)) {
        auto made = platform::create_dir_all(exchange_dir);
        if (!made) return err("mkdir: " + made.error());
    }
    const std::string status_path = exchange_file_path(exchange_dir, kStatusFile);
    // A status left from an earlier job must not answer the new one; failing to remove it is
    // not this command's failure.
    if (platform::path_exists(status_path)) (void)platform::remove_file(status_path);

    // Written only after the removal, so a quick answer to this input cannot be deleted as the old
    // one.
    std::string input_path = exchange_file_path(exchange_dir, kInputFile);
    auto written = platform::write_file(input_path, json::write_pretty(dsl));
    if (!written) return err("write: " + written.error());
    return input_path;
}

void bazis_cleanup(const std::string& exchange_dir) {
    for (auto name : {kInputFile, kStatusFile}) {
        const std::string path = exchange_file_path(exchange_dir, name);
        if (platform::path_exists(path)) (void)platform::remove_file(path);
    }
}

void bazis_poll_status(TaskPool& pool, std::string exchange_dir, std::uint64_t timeout_secs, PollDone done) {
    auto poll = std::make_shared<Poll>(Poll{pool, exchange_file_path(exchange_dir, kStatusFile), timeout_secs,
                                            deadline_after(timeout_secs), std::move(done)});
    // The first look runs inside this call, so `done` may have been called before it returns.
    check(poll);
}

}  // namespace morvex::bazis
