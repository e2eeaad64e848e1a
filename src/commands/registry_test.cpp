/*
 * Sends commands by name through a CommandDispatcher and checks whether the name was taken, how
 * many answers arrived and what they say. The fixture's dispatcher works on a pool that only
 * stores tasks, so a command that answers from a task stays unanswered until the test calls
 * run_all. Rejections are compared word for word, so a new wording in the argument reading has to
 * be repeated here.
 */
#include "commands/registry.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "commands/test_support.hpp"

namespace morvex::commands {
namespace {

namespace fs = std::filesystem;
using framework::Payload;
using testing::Answer;
using testing::HeldPool;

class Dispatch : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's folder; the
        // remove_all below clears what an earlier process with the same id may have left.
        root_ = fs::temp_directory_path() / ("morvex-dispatch-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    std::shared_ptr<Answer> send(const std::string& name, Payload payload) {
        return testing::send(dispatcher_, name, std::move(payload));
    }
    std::shared_ptr<Answer> send(const std::string& name, const char* json_args) {
        return send(name, testing::payload(json_args));
    }
    std::string at(const std::string& rel) const { return (root_ / rel).string(); }

    // Declared before dispatcher_, which keeps a reference to it: members are destroyed in reverse
    // order, so the pool outlives its user.
    HeldPool pool_;
    CommandDispatcher dispatcher_{pool_};
    fs::path root_;
};

std::string missing(const std::string& cmd, const std::string& key) {
    // Key and command each appear twice, in the order key, cmd, cmd, key.
    return "invalid args `" + key + "` for command `" + cmd + "`: command " + cmd + " missing required key " + key;
}

TEST_F(Dispatch, OnlyExactNamesAreCommands) {
    // Near misses of real names: other case, a space before or after, a plural, an extension's
    // prefix, and the empty name.
    for (const char* name : {"BOQ_LOAD_PROJECT", "boq_load_project ", "boq_load_projects", " bazis_status",
                             "Bazis_status", "read_text_files", "plugin:fs|read_text_file", ""}) {
        // The payload holds plausible arguments, so a refusal can only come from the name.
        auto a = send(name, R"({"projectId":1,"path":"x"})");
        EXPECT_FALSE(a->handled) << name;
        EXPECT_EQ(a->count, 0) << name;
    }
    // A refused name must not leave a task behind either.
    EXPECT_TRUE(pool_.tasks.empty());
}

TEST_F(Dispatch, EveryCommandOnceAndItsFirstKeyRequired) {
    std::set<std::string_view> names;
    for (const Command& c : command_table()) {
        // insert reports false in second when the name is already in the set, so a duplicate row
        // fails here by name.
        EXPECT_TRUE(names.insert(c.name).second) << c.name;
        EXPECT_EQ(find_command(c.name), &c);
        // Without arguments, or (the rules) with an optional one only: nothing to miss.
        if (c.keys.empty() || c.name == "get_active_global_rules") continue;
        // An empty object lacks the first key, so reading stops there and no body runs; that is
        // why this loop can go through commands that would touch files or databases.
        auto a = send(std::string(c.name), "{}");
        EXPECT_TRUE(a->handled) << c.name;
        // Needed for the commands that answer from a task; for the others the queue is empty and
        // this does nothing.
        pool_.run_all();
        ASSERT_EQ(a->count, 1) << c.name;
        EXPECT_EQ(a->error(), missing(std::string(c.name), std::string(c.keys.front()))) << c.name;
    }
    // Has to change together with the table when a command is added or removed.
    EXPECT_EQ(names.size(), 27u);
}

// Several rows hold two faults at once, and the one read first must win. In the first row path is
// absent and content is a number: the answer names path, though content is the key that was sent.
// Other rows show that a key in another spelling, such as exchange_dir or Path, counts as absent,
// while a key sent as null counts as present with the wrong type.
TEST_F(Dispatch, FirstArgumentInReadingOrderDecides) {
    struct Case {
        const char* name;
        const char* args;
        std::string error;
    } cases[] = {
        {"write_text_file", R"({"content":5})", missing("write_text_file", "path")},
        {"write_text_file", R"({"path":"p","content":5})",
         "invalid args `content` for command `write_text_file`: invalid type: integer `5`, expected a string"},
        {"bazis_write_input", R"({"exchangeDir":null})",
         "invalid args `exchangeDir` for command `bazis_write_input`: invalid type: null, expected a string"},
        {"bazis_write_input", R"({"exchangeDir":"d"})", missing("bazis_write_input", "dsl")},
        {"commit_reference_model", R"({"category":7})", missing("commit_reference_model", "modelJson")},
        {"commit_reference_model", R"({"modelJson":"{}"})", missing("commit_reference_model", "category")},
        {"bazis_cleanup", R"({"exchange_dir":"d"})", missing("bazis_cleanup", "exchangeDir")},
        {"read_text_file", R"({"Path":"d"})", missing("read_text_file", "path")},
        // Store rows are reached through the same selection.
        {"boq_add_panel", R"({"panel":[1,2,3]})", missing("boq_add_panel", "projectId")},
        {"get_user_configuration", R"({"userId":1})",
         "invalid args `userId` for command `get_user_configuration`: invalid type: integer `1`, expected a string"},
    };
    for (const auto& c : cases) {
        auto a = send(c.name, c.args);
        EXPECT_TRUE(a->handled) << c.name;
        ASSERT_EQ(a->count, 1) << c.name << " " << c.args;
        EXPECT_EQ(a->error(), c.error) << c.name << " " << c.args;
    }
}

TEST_F(Dispatch, NonObjectPayloadHasNoArguments) {
    // Each of these is valid JSON but has no members, so the lookup ends in the same missing-key
    // text as an empty object would.
    for (const char* args : {"[1,2]", "42", "null", "\"path\""}) {
        auto a = send("read_text_file", args);
        ASSERT_EQ(a->count, 1) << args;
        EXPECT_EQ(a->error(), missing("read_text_file", "path")) << args;
    }
}

TEST_F(Dispatch, BytesPayloadFailsEveryArgument) {
    // These two bytes would be an empty object if parsed as JSON. The expected text differs from
    // the missing-key one, which shows that a bytes payload is not parsed.
    const std::vector<std::uint8_t> bytes = {'{', '}'};
    for (const char* name : {"read_text_file", "write_text_file"}) {
        auto a = send(name, Payload{bytes});
        ASSERT_EQ(a->count, 1) << name;
        EXPECT_EQ(a->error(), std::string("invalid args `path` for command `") + name + "`: command " + name +
                                  " expected a value for key path but the IPC call used a bytes payload");
    }
}

TEST_F(Dispatch, BazisStatusReadsNoArgument) {
    // An array or raw bytes would make any command with a required key fail; here they must make
    // no difference, because no key is looked up.
    for (Payload p : {Payload{nlohmann::json::object()}, Payload{nlohmann::json::array()},
                      Payload{std::vector<std::uint8_t>{1, 2, 3}}}) {
        auto a = send("bazis_status", std::move(p));
        ASSERT_EQ(a->count, 1);
        ASSERT_TRUE(a->ok) << a->text;
        EXPECT_TRUE(nlohmann::json::parse(a->text).contains("running"));
    }
}

TEST_F(Dispatch, TextFileRoundTrip) {
    // Neither ex nor input exists yet, so the write also has to create both folders.
    const std::string path = at("ex/input/zelk_1.js");
    nlohmann::json args = {{"path", path}, {"content", "Шкаф\r\n"}};
    auto w = send("write_text_file", Payload{args});
    ASSERT_EQ(w->count, 1);
    EXPECT_TRUE(w->ok) << w->text;
    // Success without a result is still an answer: the JSON text null, not an empty string.
    EXPECT_EQ(w->text, "null");

    auto r = send("read_text_file", Payload{nlohmann::json{{"path", path}}});
    ASSERT_TRUE(r->ok) << r->text;
    // The reply is JSON text, so the content arrives quoted and with its line break escaped; it is
    // parsed before the comparison.
    EXPECT_EQ(nlohmann::json::parse(r->text), "Шкаф\r\n");

    auto missing_file = send("read_text_file", Payload{nlohmann::json{{"path", at("none.txt")}}});
    EXPECT_EQ(missing_file->error(), "read " + at("none.txt") + ": No such file or directory (os error 2)");
}

TEST_F(Dispatch, ExchangeCommands) {
    const std::string dir = at("exchange");
    // A null dsl is accepted as a value, unlike a null exchangeDir, which is rejected as not being
    // a string.
    auto w = send("bazis_write_input", Payload{nlohmann::json{{"exchangeDir", dir}, {"dsl", nullptr}}});
    ASSERT_TRUE(w->ok) << w->text;
    EXPECT_EQ(nlohmann::json::parse(w->text), dir + "/input.json");
    EXPECT_TRUE(fs::exists(dir + "/input.json"));

    auto c = send("bazis_cleanup", Payload{nlohmann::json{{"exchangeDir", dir}}});
    ASSERT_TRUE(c->ok) << c->text;
    EXPECT_EQ(c->text, "null");
    EXPECT_FALSE(fs::exists(dir + "/input.json"));
}

// Even arguments that are certain to be rejected get no answer from the dispatching call itself;
// the rejection comes when the task runs.
TEST_F(Dispatch, PollIsHandedToATaskBeforeAnyArgumentIsRead) {
    struct Case {
        const char* args;
        std::string error;
    } cases[] = {
        {R"({"exchangeDir":"d"})", missing("bazis_poll_status", "timeoutSecs")},
        {R"({"timeoutSecs":"5"})", missing("bazis_poll_status", "exchangeDir")},
        {R"({"exchangeDir":"d","timeoutSecs":-1})",
         "invalid args `timeoutSecs` for command `bazis_poll_status`: invalid value: integer `-1`, expected u64"},
        {R"({"exchangeDir":"d","timeoutSecs":30.0})",
         "invalid args `timeoutSecs` for command `bazis_poll_status`: invalid type: floating point `30.0`, expected "
         "u64"},
    };
    for (const auto& c : cases) {
        auto a = send("bazis_poll_status", c.args);
        EXPECT_TRUE(a->handled);
        EXPECT_EQ(a->count, 0) << "answered before its task ran: " << c.args;
        // run_all empties the queue at the end of each round, so exactly one task here belongs to
        // this call.
        ASSERT_EQ(pool_.tasks.size(), 1u);
        pool_.run_all();
        ASSERT_EQ(a->count, 1) << c.args;
        EXPECT_EQ(a->error(), c.error) << c.args;
    }
}

TEST_F(Dispatch, PollAnswersTheRecordWithItsMembersInOrder) {
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before the command is sent.
    std::ofstream(at("status.json")) << R"({"model_path":"m.b3d","status":"done","extra":1})";
    auto a = send("bazis_poll_status", Payload{nlohmann::json{{"exchangeDir", root_.string()}, {"timeoutSecs", 5}}});
    EXPECT_EQ(a->count, 0);
    pool_.run_all();
    ASSERT_EQ(a->count, 1);
    ASSERT_TRUE(a->ok) << a->text;
    // Compared as text, since parsing would hide the order. The file has model_path first, the
    // answer has status first; the extra member is dropped and the two absent ones become null.
    EXPECT_EQ(a->text, R"({"status":"done","message":null,"model_path":"m.b3d","screenshot_path":null})");
}

}  // namespace
}  // namespace morvex::commands
