// The road of one request: invoke key, origin, permission check, then extension or own handler.
#include "framework/ipc_road.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace morvex::framework {
namespace {

constexpr const char* kKey = "run-key-123";
constexpr const char* kOrigin = "morvex://localhost";

CapabilitySet small_set() {
    CapabilitySet set;
    CommandGrant grant;
    grant.windows = {"main"};
    set.allowed_commands["plugin:fs|write_file"] = {grant};
    set.allowed_commands["plugin:fs|scope-app-index"] = {grant};
    set.allowed_commands["plugin:gone|thing"] = {grant};
    return set;
}

class EchoFs final : public Extension {
public:
    std::string_view module() const override { return "fs"; }
    bool handle(const std::string& command, CommandRequest& req) override {
        if (command != "write_file") return false;
        req.responder.resolve(json::Reply("fs:" + command));
        return true;
    }
};

struct Outcome {
    std::optional<bool> ok;
    std::string text;
    bool dropped = false;
    bool own_called = false;
};

class RoadTest : public testing::Test {
protected:
    PermissionAuthority authority{small_set(), {}};
    Outcome out;
    IpcRoad road{{kKey, kOrigin, {"morvex"}}, authority, [this](CommandRequest&& req) {
                     out.own_called = true;
                     if (req.name != "known") return false;
                     req.responder.resolve(json::Reply(42));
                     return true;
                 }};

    void SetUp() override { road.add_extension(std::make_shared<EchoFs>()); }

    void send(const std::string& name, const std::string& origin = kOrigin, const std::string& key = kKey,
              const std::string& window = "main") {
        IncomingRequest in;
        in.request.name = name;
        in.request.payload.data = json::Value::object();
        in.request.responder = Responder([this](bool ok, std::string text) {
            out.ok = ok;
            out.text = std::move(text);
        });
        in.invoke_key = key;
        in.origin = origin;
        in.window_label = window;
        in.webview_label = window;
        in.on_drop = [this] { out.dropped = true; };
        road.handle(std::move(in));
    }
};

TEST_F(RoadTest, WrongKeyIsDroppedUnansweredWithOneLineNamingNeitherKey) {
    testing::internal::CaptureStderr();
    send("known", kOrigin, "forged-key");
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(out.dropped);
    EXPECT_FALSE(out.ok.has_value());
    EXPECT_FALSE(out.own_called);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    EXPECT_EQ(err.find(kKey), std::string::npos);
    EXPECT_EQ(err.find("forged-key"), std::string::npos);
}

TEST_F(RoadTest, AnswersByRouteAndOrigin) {
    struct Case {
        const char* name;
        const char* origin;
        const char* window;
        bool ok;
        const char* text;
    } cases[] = {
        {"known", kOrigin, "main", true, "42"},
        {"unknown_own", kOrigin, "main", false, R"("Command unknown_own not found")"},
        {"known", "https://example.com", "main", false, R"("Command known not allowed by ACL")"},
        {"plugin:fs|write_file", kOrigin, "main", true, R"("fs:write_file")"},
        {"plugin:fs|write_file", kOrigin, "other", false, R"("Command plugin:fs|write_file not allowed by ACL")"},
        {"plugin:fs|write_file", "https://example.com", "main", false,
         R"("Command plugin:fs|write_file not allowed by ACL")"},
        {"plugin:fs|remove", kOrigin, "main", false, R"("Command plugin:fs|remove not allowed by ACL")"},
        {"plugin:fs|scope-app-index", kOrigin, "main", false, R"("Command scope-app-index not found")"},
        {"plugin:gone|thing", kOrigin, "main", false, R"("Command thing not found")"},
    };
    for (const auto& c : cases) {
        out = {};
        send(c.name, c.origin, kKey, c.window);
        ASSERT_TRUE(out.ok.has_value()) << c.name;
        EXPECT_EQ(*out.ok, c.ok) << c.name << " from " << c.origin;
        EXPECT_EQ(out.text, c.text) << c.name << " from " << c.origin;
    }
}

TEST_F(RoadTest, RemoteOwnCommandNeverReachesTheHandler) {
    send("known", "https://example.com");
    EXPECT_FALSE(out.own_called);
}

}  // namespace
}  // namespace morvex::framework
