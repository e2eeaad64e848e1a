// The session token's store: the system's keyring, reached off the UI thread.
#include "framework/command_args.hpp"
#include "framework/extensions.hpp"

namespace morvex::framework {

namespace {

class SecretStoreExtension final : public Extension {
  public:
    SecretStoreExtension(platform::SecretStore& store, TaskPool& pool) : store_(store), pool_(pool) {}
    std::string_view module() const override { return "secret-store"; }

    bool handle(const std::string& command, CommandRequest& req) override {
        // The command name is checked before the payload is read, so a command that belongs
        // elsewhere leaves the request untouched.
        if (command != "get" && command != "set" && command != "remove") return false;
        CommandArgs args(command, req.payload);
        auto key = args.get<std::string>("key");
        if (!key) return reject(req, key.error());
        std::string value;
        if (command == "set") {
            auto v = args.get<std::string>("value");
            if (!v) return reject(req, v.error());
            value = std::move(*v);
        }
        // The task may run after handle has returned, when the references command and req can be
        // gone, so it holds its own copies of the texts and the responder. It still reaches store_
        // through this, so the extension and the store must outlive the queued work.
        pool_.spawn([this, command, key = *key, value = std::move(value), responder = req.responder]() mutable {
            if (command == "get") {
                auto got = store_.get(key);
                if (!got) return responder.reject(got.error());
                // A key with no entry is not an error: the call resolves with a default Reply, and
                // only a failing store rejects.
                return responder.resolve(*got ? json::Reply(**got) : json::Reply());
            }
            Status done = command == "set" ? store_.set(key, value) : store_.remove(key);
            if (!done) return responder.reject(done.error());
            responder.resolve(json::Reply());
        });
        // True means the command was taken; the store's outcome reaches the page later through the
        // responder.
        return true;
    }

  private:
    platform::SecretStore& store_;
    TaskPool& pool_;
};

}  // namespace

std::shared_ptr<Extension> make_secret_store_extension(platform::SecretStore& store, TaskPool& pool) {
    return std::make_shared<SecretStoreExtension>(store, pool);
}

}  // namespace morvex::framework
