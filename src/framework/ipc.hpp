#pragma once
// One command request as it travels from a page to a handler, and the way it is answered.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"

namespace morvex::framework {

// What the page sent as the call's arguments: a JSON value, or a raw-bytes body.
struct Payload {
    std::variant<json::Value, std::vector<std::uint8_t>> data;

    bool is_bytes() const { return data.index() == 1; }
    const json::Value& value() const { return std::get<0>(data); }
    const std::vector<std::uint8_t>& bytes() const { return std::get<1>(data); }
};

// Answers one call exactly once: resolve with a JSON value or reject with one text.
// Safe to use from any thread; the framework hands the answer back to the UI thread.
class Responder {
  public:
    using Sink = std::function<void(bool ok, std::string json_text)>;

    Responder() = default;
    explicit Responder(Sink sink) : state_(std::make_shared<State>(std::move(sink))) {}

    void resolve(const json::Reply& value) { finish(true, json::write(value)); }
    // The page receives the bare text as the rejection of its call.
    void reject(const std::string& message) { finish(false, json::write(json::Reply(message))); }

    bool answered() const { return !state_ || state_->done; }

  private:
    struct State {
        explicit State(Sink s) : sink(std::move(s)) {}
        Sink sink;
        bool done = false;
    };
    void finish(bool ok, std::string text) {
        if (!state_ || state_->done) return;
        state_->done = true;
        auto sink = std::move(state_->sink);
        if (sink) sink(ok, std::move(text));
    }
    std::shared_ptr<State> state_;
};

// One request after the framework's checks, as a handler receives it.
struct CommandRequest {
    std::string name;  // bare for own commands, "plugin:x|y" otherwise
    Payload payload;
    std::map<std::string, std::string> headers;  // lower-case names
    Responder responder;
};

// The one handler of the program's own commands: answers and returns true, or returns false
// without answering when the name is not one of its commands.
using CommandHandler = std::function<bool(CommandRequest&&)>;

}  // namespace morvex::framework
