/*
 * Takes a page's command request from its message text to an answer. `handle_message` reads the
 * JSON envelope, checks the key and fills an IncomingRequest; `handle` checks the key again, asks
 * for permission and routes to the program's own handler or an extension. Both drop a wrong key
 * through the same once-per-run flag. The extension list is walked without a lock, so extensions
 * must be added before requests arrive on other threads.
 */
#include "framework/ipc_road.hpp"

#include <sys/random.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "framework/base64.hpp"

namespace morvex::framework {

// getrandom may return fewer bytes than asked, so the loop continues until all 24 are there. Each
// byte becomes two digits, high half first: 0xa7 gives "a7", and the key is 48 characters long.
std::string make_invoke_key() {
    std::array<unsigned char, 24> raw{};
    std::size_t got = 0;
    while (got < raw.size()) {
        ssize_t n = getrandom(raw.data() + got, raw.size() - got, 0);
        if (n < 0) throw std::runtime_error("the system's random source failed");
        got += static_cast<std::size_t>(n);
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char b : raw) {
        key += hex[b >> 4];
        key += hex[b & 15];
    }
    return key;
}

namespace {

std::string malformed(std::string_view cause) { return "invalid command request: " + std::string(cause); }

}  // namespace

// The exchange sets the flag and returns its old value in one step, so among several threads just
// one prints.
void IpcRoad::drop_wrong_key() {
    // Once per run: a page that keeps sending them would otherwise fill the log.
    if (wrong_key_told_.exchange(true)) return;
    std::fputs("morvex: a command request with a wrong invoke key was dropped; later ones are dropped without a word\n",
               stderr);
}

void IpcRoad::handle_message(std::string_view text, const std::string& origin, Responder responder) {
    // Owns the tree that `key` and `m` point into, so it must outlive both.
    auto parsed = json::parse(text);
    // Without a readable key the sender cannot be told from a forger, so nothing is answered.
    const json::Value* key = nullptr;
    if (parsed.ok() && parsed->is_object())
        if (auto k = parsed->find("key"); k != parsed->end() && k->is_string()) key = &*k;
    if (!key || !invoke_key_matches(settings_.invoke_key, key->get_ref<const std::string&>())) return drop_wrong_key();
    const json::Value& m = *parsed;

    auto cmd = m.find("cmd");
    if (cmd == m.end() || !cmd->is_string()) return responder.reject(malformed("`cmd` must be a string"));

    IncomingRequest in;
    CommandRequest& req = in.request;
    req.name = cmd->get<std::string>();
    in.invoke_key = key->get<std::string>();
    in.origin = origin;

    if (auto h = m.find("headers"); h != m.end() && !h->is_null()) {
        if (!h->is_object()) return responder.reject(malformed("`headers` must be an object of strings"));
        for (const auto& [k, v] : h->items()) {
            if (!v.is_string()) return responder.reject(malformed("`headers` must be an object of strings"));
            std::string name = k;
            for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            req.headers[name] = v.get<std::string>();
        }
    }

    // `bytes` is looked up first; when both are present, `args` is not even parsed.
    if (auto b = m.find("bytes"); b != m.end()) {
        std::optional<std::vector<std::uint8_t>> raw;
        if (b->is_string()) raw = base64_decode(b->get_ref<const std::string&>());
        if (!raw) return responder.reject(malformed("`bytes` must be base64 text"));
        req.payload.data = std::move(*raw);
    } else if (auto a = m.find("args"); a != m.end()) {
        if (!a->is_string()) return responder.reject(malformed("`args` must be a JSON text"));
        auto args = json::parse(a->get_ref<const std::string&>());
        if (!args) return responder.reject("invalid args for command `" + req.name + "`: " + args.error());
        req.payload.data = std::move(*args);
    } else {
        req.payload.data = json::Value::object();
    }
    // Moved only now, because the refusals above still answer through the local responder.
    req.responder = std::move(responder);
    handle(std::move(in));
}

void IpcRoad::handle(IncomingRequest&& in) {
    CommandRequest& req = in.request;
    RequestOrigin origin = is_local_origin(in.origin, settings_.app_origin, settings_.custom_schemes)
                               ? RequestOrigin::app()
                               : RequestOrigin::remote(in.origin);

    // Callers may enter here without `handle_message`, so the key is checked before permissions
    // are asked.
    if (!invoke_key_matches(settings_.invoke_key, in.invoke_key)) return drop_wrong_key();

    auto authorized = authorize_command(authority_, req.name, in.window_label, in.webview_label, origin);
    if (!authorized) {
        req.responder.reject(authorized.error());
        return;
    }

    if (authorized->route == AuthorizedCommand::Route::Own) {
        // The handler may move `req` away, so the name and a responder sharing its answer state
        // are kept for the refusal. If the call was already answered, that reject does nothing.
        std::string name = req.name;
        Responder responder = req.responder;
        if (!own_ || !own_(std::move(req))) responder.reject("Command " + name + " not found");
        return;
    }

    for (auto& ext : extensions_) {
        if (ext->module() == authorized->module) {
            if (ext->handle(authorized->command, req)) return;
            // The first extension with the module's name decides; a later one of the same name is
            // not tried.
            break;
        }
    }
    req.responder.reject("Command " + authorized->command + " not found");
}

}  // namespace morvex::framework
