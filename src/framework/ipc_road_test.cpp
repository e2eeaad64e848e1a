// The road of one request: invoke key, origin, permission check, then extension or own handler.
#include "framework/ipc_road.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace morvex::framework {
namespace {

constexpr const char* kKey = "run-key-123";
constexpr const char* kOrigin = "morvex://localhost";

// Grants by window label alone, with no webview patterns. Two of the keys are granted although
// nothing serves them: EchoFs declines `scope-app-index`, and no extension has the module "gone".
// They get past the permission check and so reach the road's "not found" answers.
CapabilitySet small_set() {
    CapabilitySet set;
    CommandGrant grant;
    grant.windows = {"main"};
    set.allowed_commands["plugin:fs|write_file"] = {grant};
    set.allowed_commands["plugin:fs|scope-app-index"] = {grant};
    set.allowed_commands["plugin:gone|thing"] = {grant};
    return set;
}

// Answers with what reached it (command, body and the "path" header), so one text comparison shows
// that routing, payload decoding and header names all worked.
class EchoFs final : public Extension {
  public:
    std::string_view module() const override { return "fs"; }
    bool handle(const std::string& command, CommandRequest& req) override {
        // Returning false without answering leaves the refusal to the road.
        if (command != "write_file") return false;
        std::string body = req.payload.is_bytes() ? std::string(req.payload.bytes().begin(), req.payload.bytes().end())
                                                  : json::write(req.payload.value());
        auto path = req.headers.find("path");
        req.responder.resolve(
            json::Reply("fs:" + command + " " + body + (path == req.headers.end() ? "" : " " + path->second)));
        return true;
    }
};

// What the page would have received. An empty `ok` means no answer came, which is how a dropped
// request differs from a refused one.
struct Outcome {
    std::optional<bool> ok;
    std::string text;
    bool own_called = false;
};

class RoadTest : public testing::Test {
  protected:
    // Declared before `road`, which keeps a reference to it and so must be built after it and
    // destroyed before it.
    PermissionAuthority authority{small_set(), {}};
    Outcome out;
    IpcRoad road{{kKey, kOrigin, {"morvex"}}, authority, [this](CommandRequest&& req) {
                     out.own_called = true;
                     // Declines without answering, as CommandHandler asks; `own_called` is set
                     // before this, so a declined call still counts as having reached the handler.
                     if (req.name != "known") return false;
                     req.responder.resolve(json::Reply(42));
                     return true;
                 }};

    void SetUp() override { road.add_extension(std::make_shared<EchoFs>()); }

    // Enters the road at `handle`, past the message parsing. The one `window` argument fills both
    // labels, so "other" matches neither the window nor the webview side of a grant.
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
        road.handle(std::move(in));
    }

    // A request as the command address receives it. `held` stays owned by the
    // call's responder for as long as anything keeps the call.
    void post(const std::string& text, const std::shared_ptr<int>& held = std::make_shared<int>(0),
              const std::string& origin = kOrigin) {
        road.handle_message(text, origin, Responder([this, held](bool ok, std::string text) {
                                out.ok = ok;
                                out.text = std::move(text);
                            }));
    }
};

// Brackets opened and then closed: depth 2 gives "[[]]".
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Said once per run however many come: a page that keeps sending fills no log.
TEST_F(RoadTest, WrongKeysAreDroppedUnansweredWithOneLineNamingNeitherKey) {
    testing::internal::CaptureStderr();
    // Both entrances are used in each round, 2000 drops in all, to show that they share the one
    // flag.
    for (int i = 0; i < 1000; ++i) {
        send("known", kOrigin, "forged-key");
        post(R"({"cmd":"known","key":"forged-key"})");
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(out.ok.has_value());
    EXPECT_FALSE(out.own_called);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
    // Neither the expected key nor the one sent may leak into the log.
    EXPECT_EQ(err.find(kKey), std::string::npos);
    EXPECT_EQ(err.find("forged-key"), std::string::npos);
}

// The expected texts are JSON, hence the quotes inside the raw strings. `unknown_own` gets as far
// as the handler and is "not found", while the same kind of command from a remote origin stops at
// the permission check. Extension commands need a grant even from the application's own origin.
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
        {"plugin:fs|write_file", kOrigin, "main", true, R"("fs:write_file {}")"},
        {"plugin:fs|write_file", kOrigin, "other", false, R"("Command plugin:fs|write_file not allowed by ACL")"},
        {"plugin:fs|write_file", "https://example.com", "main", false,
         R"("Command plugin:fs|write_file not allowed by ACL")"},
        {"plugin:fs|remove", kOrigin, "main", false, R"("Command plugin:fs|remove not allowed by ACL")"},
        {"plugin:fs|scope-app-index", kOrigin, "main", false, R"("Command scope-app-index not found")"},
        {"plugin:gone|thing", kOrigin, "main", false, R"("Command thing not found")"},
    };
    for (const auto& c : cases) {
        // Cleared for each case, so an answer left by the previous one cannot pass for this one's.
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

// Whatever a page posts, the program lives on: a message that cannot prove its key is dropped,
// any other fault is refused with a text, and the rest go down the road as before.
TEST_F(RoadTest, ChannelMessagesAreReadDroppedOrRefused) {
    // The key member, spliced into the cases that must get past the key check. Without it a
    // message is dropped and its other faults never show.
    const std::string k = std::string("\"key\":\"") + kKey + "\"";
    struct Case {
        std::string text;
        std::optional<bool> ok;  // nothing: dropped unanswered
        std::string reply;
    } cases[] = {
        {"", std::nullopt, ""},
        {"not json", std::nullopt, ""},
        {"[1]", std::nullopt, ""},
        {R"({"cmd":"known"})", std::nullopt, ""},
        {R"({"cmd":"known","key":7})", std::nullopt, ""},
        {R"({"cmd":"known","key":["run-key-123"]})", std::nullopt, ""},
        {R"({"cmd":"known","key":"forged"})", std::nullopt, ""},
        {"{" + k + "}", false, R"("invalid command request: `cmd` must be a string")"},
        {R"({"cmd":5,)" + k + "}", false, R"("invalid command request: `cmd` must be a string")"},
        {R"({"cmd":{"a":1},)" + k + "}", false, R"("invalid command request: `cmd` must be a string")"},
        {R"({"cmd":"known",)" + k + R"(,"headers":[1]})", false,
         R"("invalid command request: `headers` must be an object of strings")"},
        {R"({"cmd":"known",)" + k + R"(,"headers":{"path":1}})", false,
         R"("invalid command request: `headers` must be an object of strings")"},
        {R"({"cmd":"known",)" + k + R"(,"args":{"a":1}})", false,
         R"("invalid command request: `args` must be a JSON text")"},
        {R"({"cmd":"known",)" + k + R"(,"args":"{\"a\":\"\\ud800\"}"})", false,
         R"("invalid args for command `known`: unexpected end of hex escape at line 1 column 13")"},
        {R"({"cmd":"known",)" + k + R"(,"args":"{"})", false,
         R"("invalid args for command `known`: EOF while parsing an object at line 1 column 1")"},
        {R"({"cmd":"known",)" + k + R"(,"bytes":7})", false,
         R"("invalid command request: `bytes` must be base64 text")"},
        {R"({"cmd":"known",)" + k + R"(,"bytes":"AB=C"})", false,
         R"("invalid command request: `bytes` must be base64 text")"},
        {R"({"cmd":"known",)" + k + R"(,"bytes":"QUJD\n"})", false,
         R"("invalid command request: `bytes` must be base64 text")"},
        {R"({"cmd":"known",)" + k + "}", true, "42"},
        {R"({"cmd":"known",)" + k + R"(,"args":"{}","headers":null})", true, "42"},
        {R"({"cmd":"plugin:fs|write_file",)" + k + R"(,"args":"{\"b\":[1]}"})", true, R"("fs:write_file {\"b\":[1]}")"},
        {R"({"cmd":"plugin:fs|write_file",)" + k + R"(,"bytes":"QUJDRA==","headers":{"Path":"%2Ftmp"}})", true,
         R"("fs:write_file ABCD %2Ftmp")"},
        {R"({"cmd":"plugin:fs|write_file",)" + k + R"(,"bytes":"QUI=","args":"]"})", true, R"("fs:write_file AB")"},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        out = {};
        post(c.text);
        EXPECT_EQ(out.ok, c.ok) << c.text;
        EXPECT_EQ(out.text, c.reply) << c.text;
    }
    std::string err = testing::internal::GetCapturedStderr();
    // Seven of the cases are dropped, yet one line is written; the fixture builds a new road for
    // each test, so the flag starts unset.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;  // the drops, said once
}

// The arguments nest exactly as deep as the reader (and so the command harness) allows, and one
// level more is refused with the reader's own text.
TEST_F(RoadTest, ArgumentsNestAsDeepAsTheReaderAllows) {
    // The arguments travel as a string and are parsed on their own, so the envelope's object does
    // not use up a level: 127 passes here just as it does in a direct parse.
    const std::string head = std::string(R"({"cmd":"known","key":")") + kKey + R"(","args":")";
    ASSERT_TRUE(json::parse(nested(127)).ok());
    post(head + nested(127) + "\"}");
    EXPECT_EQ(out.ok, std::optional<bool>(true));

    auto deeper = json::parse(nested(128));
    ASSERT_FALSE(deeper.ok());
    out = {};
    post(head + nested(128) + "\"}");
    EXPECT_EQ(out.ok, std::optional<bool>(false));
    // Built from the reader's own error, so the test follows its wording and checks only the
    // prefix and the JSON quoting.
    EXPECT_EQ(out.text, json::write(json::Value("invalid args for command `known`: " + deeper.error())));
}

// A dropped request leaves nothing behind: its responder, and whatever that holds, is released
// by the time the road returns.
TEST_F(RoadTest, DroppedRequestsKeepNothing) {
    testing::internal::CaptureStderr();
    // One readable message with a wrong key and one that does not parse, so both reasons for a
    // drop are covered.
    for (const std::string text : {std::string(R"({"cmd":"known","key":"forged"})"), std::string("{")}) {
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        post(text, held);
        // Gives up the test's own share; from here the object lives only if something still keeps
        // the responder.
        held.reset();
        EXPECT_TRUE(watch.expired()) << text;
    }
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    {
        // `handle` takes a reference, so a dropped request may still sit in `in` when it returns.
        // The block ends `in` before the check, leaving only what the road itself might have kept.
        IncomingRequest in;
        in.request.name = "known";
        in.request.responder = Responder([held](bool, std::string) {});
        in.invoke_key = "forged";
        in.origin = kOrigin;
        held.reset();
        road.handle(std::move(in));
    }
    EXPECT_TRUE(watch.expired());
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(out.ok.has_value());
}

}  // namespace
}  // namespace morvex::framework
