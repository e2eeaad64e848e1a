/*
 * Checks the exchange folder from both ends: how the input file is written and old files are
 * cleared, and how a poll turns the status file into an answer. The tests work on real files in a
 * TempFolder, and errors are compared as whole texts, including the step they name. The poll tests
 * go through run_poll, which runs the poll's tasks on the test thread; its count of delays shows
 * how many times the poll had to wait, and its count of answers that the callback ran once.
 */
#include "bazis/exchange.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "bazis/test_support.hpp"
#include "platform/linux/test_support.hpp"

namespace morvex::bazis {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

// Builds an expected record; members left out are empty, as they are when the status file lacks
// them.
BazisResult record(std::string status, std::optional<std::string> message = {}, std::optional<std::string> model = {},
                   std::optional<std::string> shot = {}) {
    return {std::move(status), std::move(message), std::move(model), std::move(shot)};
}

TEST(ExchangeFilePath, JoinsWithOneSeparator) {
    struct Case {
        const char* dir;
        const char* path;
    } cases[] = {
        {"", "input.json"},
        {"/ex", "/ex/input.json"},
        {"/ex/", "/ex/input.json"},
        {"rel/ex", "rel/ex/input.json"},
        {"C:", "C:/input.json"},             // no drives here: an ordinary folder name
        {"ex\\", "ex\\/input.json"},         // a backslash is an ordinary character here
        {"/a//b/./", "/a//b/./input.json"},  // nothing else in the folder text changes
    };
    for (const auto& c : cases) EXPECT_EQ(exchange_file_path(c.dir, "input.json"), c.path) << c.dir;
}

class WriteInput : public testing::Test {
  protected:
    // GoogleTest builds a new fixture object per test, so the folder starts out empty each time.
    TempFolder tmp{"write-input"};
};

TEST_F(WriteInput, WritesThePrettyLayoutWithSortedKeys) {
    // The keys come in unsorted and must leave sorted at both levels. The numbers pin the writer's
    // choices: 2000.0 keeps its fraction, 0.00001 stays in plain form and 0.000001 becomes 1e-6.
    // Empty containers stay on one line, and no line break follows the last brace.
    auto dsl = json::parse(R"({"type":"wardrobe","api":1,"name":"Шкаф",
        "dimensions":{"W":600,"H":2000.0,"D":0.000001},"tags":[],"opts":{},"list":[0.00001,"a\"b",null,true]})");
    ASSERT_TRUE(dsl.ok()) << dsl.error();
    auto path = bazis_write_input(tmp.str(), *dsl);
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(*path, tmp.at("input.json"));
    EXPECT_EQ(slurp(*path),
              "{\n"
              "  \"api\": 1,\n"
              "  \"dimensions\": {\n"
              "    \"D\": 1e-6,\n"
              "    \"H\": 2000.0,\n"
              "    \"W\": 600\n"
              "  },\n"
              "  \"list\": [\n"
              "    0.00001,\n"
              "    \"a\\\"b\",\n"
              "    null,\n"
              "    true\n"
              "  ],\n"
              "  \"name\": \"Шкаф\",\n"
              "  \"opts\": {},\n"
              "  \"tags\": [],\n"
              "  \"type\": \"wardrobe\"\n"
              "}");
}

TEST_F(WriteInput, NullIsWrittenAlone) {
    auto path = bazis_write_input(tmp.str(), json::Value(nullptr));
    ASSERT_TRUE(path.ok()) << path.error();
    EXPECT_EQ(slurp(*path), "null");
}

TEST_F(WriteInput, CreatesTheFolderChainAndRemovesAnOldStatus) {
    // None of the three folder levels exists yet, so the first write has to create the whole
    // chain.
    const std::string dir = tmp.at("a/b/exchange");
    auto first = bazis_write_input(dir, json::Value(1));
    ASSERT_TRUE(first.ok()) << first.error();
    EXPECT_EQ(*first, dir + "/input.json");

    put(dir + "/status.json", R"({"status":"done"})");
    // The folder exists this time, so creation is skipped; the input is overwritten and the status
    // goes.
    ASSERT_TRUE(bazis_write_input(dir, json::Value(2)).ok());
    EXPECT_FALSE(fs::exists(dir + "/status.json"));
    EXPECT_EQ(slurp(dir + "/input.json"), "2");
}

TEST_F(WriteInput, StatusIsRemovedEvenWhenTheWriteFails) {
    // A folder in the place of input.json makes the write fail. The status is removed before the
    // write is tried, so it is gone all the same.
    fs::create_directory(tmp.at("input.json"));
    put(tmp.at("status.json"), R"({"status":"done"})");
    auto r = bazis_write_input(tmp.str(), json::Value(nullptr));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "write: Is a directory (os error 21)");
    EXPECT_FALSE(fs::exists(tmp.at("status.json")));
}

TEST_F(WriteInput, FilesInTheWayOfTheFolder) {
    put(tmp.at("plain"), "x");
    // The path exists, so no folder is created, and the error comes from writing below a plain
    // file.
    auto is_file = bazis_write_input(tmp.at("plain"), json::Value(1));
    ASSERT_FALSE(is_file.ok());
    EXPECT_EQ(is_file.error(), "write: Not a directory (os error 20)");  // a file counts as the folder

    // This path does not exist, so folder creation is tried and stops at the plain file above it.
    auto under_file = bazis_write_input(tmp.at("plain/sub"), json::Value(1));
    ASSERT_FALSE(under_file.ok());
    EXPECT_EQ(under_file.error(), "mkdir: File exists (os error 17)");
    EXPECT_EQ(slurp(tmp.at("plain")), "x");
}

TEST_F(WriteInput, NulInTheFolderTextIsRefusedAndNothingIsTouched) {
    fs::create_directory(tmp.at("ex"));
    put(tmp.at("ex/status.json"), "{}");
    // The length 10 is given because a string built from the bare literal would end at its leading
    // NUL. Passed to a C call, the text would name the existing folder "ex", whose status must
    // survive.
    auto r = bazis_write_input(tmp.at("ex") + std::string("\0/../other", 10), json::Value(1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "mkdir: path contains a NUL character");
    EXPECT_TRUE(fs::exists(tmp.at("ex/status.json")));
    EXPECT_FALSE(fs::exists(tmp.at("ex/input.json")));
}

TEST_F(WriteInput, EmptyFolderTextMeansTheCurrentFolder) {
    const auto before = fs::current_path();
    fs::current_path(tmp.str());
    auto r = bazis_write_input("", json::Value("x"));
    // The current folder belongs to the whole process, so it is restored before the first ASSERT,
    // which could leave the test early.
    fs::current_path(before);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, "input.json");
    EXPECT_EQ(slurp(tmp.at("input.json")), "\"x\"");
}

TEST(Cleanup, RemovesBothFilesAndIgnoresWhatItCannot) {
    TempFolder tmp("cleanup");
    put(tmp.at("input.json"), "{}");
    put(tmp.at("status.json"), "{}");
    put(tmp.at("other.txt"), "kept");
    bazis_cleanup(tmp.str());
    EXPECT_FALSE(fs::exists(tmp.at("input.json")));
    EXPECT_FALSE(fs::exists(tmp.at("status.json")));
    EXPECT_TRUE(fs::exists(tmp.at("other.txt")));

    // input.json that cannot be removed does not stop the removal of status.json.
    fs::create_directory(tmp.at("input.json"));
    // The loop in bazis_cleanup reaches status.json second, so its removal shows that the failure
    // before it was passed over.
    put(tmp.at("status.json"), "{}");
    bazis_cleanup(tmp.str());
    EXPECT_FALSE(fs::exists(tmp.at("status.json")));

    // Neither file exists here, so there is nothing to remove; the call only has to return.
    bazis_cleanup(tmp.at("no/such/folder"));
}

class Poll : public testing::Test {
  protected:
    void status(const std::string& text) { put(tmp.at("status.json"), text); }
    TempFolder tmp{"poll"};
};

TEST_F(Poll, FinalRecordIsAnsweredAsReadAtTheFirstLook) {
    // Only the exact words "running" and "pending" keep a poll waiting, so "Running", "running "
    // with a blank and the empty status are final and come back unchanged. A "timeout" written by
    // Bazis keeps its own message, which tells it from the poll's own record.
    struct Case {
        const char* file;
        BazisResult expected;
    } cases[] = {
        {R"({"status":"done","model_path":"C:\\m.b3d","extra":{"a":[1,{}]}})", record("done", {}, "C:\\m.b3d")},
        {R"(["failed",null,"p"])", record("failed", {}, "p")},
        {R"({"status":"Running"})", record("Running")},
        {R"({"status":"running "})", record("running ")},
        {R"({"status":""})", record("")},
        {R"({"status":"timeout","message":"from Bazis"})", record("timeout", "from Bazis")},
    };
    for (const auto& c : cases) {
        status(c.file);
        auto out = run_poll(tmp.str(), 5);
        ASSERT_TRUE(out.result.ok()) << c.file << ": " << out.result.error();
        EXPECT_EQ(*out.result, c.expected) << c.file;
        EXPECT_EQ(out.answers, 1);
        // No delay means the answer came from the first look, without a retry being queued.
        EXPECT_EQ(out.delays, 0) << c.file;
        EXPECT_TRUE(fs::exists(tmp.at("status.json")));  // the poll never removes it
    }
}

TEST_F(Poll, UnfinishedStatusIsFollowedToTheFinalOne) {
    status(R"({"status":"pending"})");
    int looks = 0;
    // The hook runs before each delay. The first look sees "pending", and so does the second; the
    // hook before the second delay writes "done", which the third look reads. That makes two
    // delays.
    auto out = run_poll(tmp.str(), 30, [&] {
        if (++looks == 2) status(R"({"status":"done","screenshot_path":"s.png"})");
    });
    ASSERT_TRUE(out.result.ok()) << out.result.error();
    EXPECT_EQ(*out.result, record("done", {}, {}, "s.png"));
    EXPECT_EQ(out.delays, 2);
    EXPECT_EQ(out.answers, 1);
}

TEST_F(Poll, DeadlineGivesTheTimeoutRecordWithTheSecondsAsSent) {
    status(R"({"status":"running"})");
    auto out = run_poll(tmp.str(), 0);  // 0 waits one second but is reported as sent
    ASSERT_TRUE(out.result.ok()) << out.result.error();
    EXPECT_EQ(*out.result, record("timeout", "no status after 0s"));
    // Only a lower bound, since the number of looks within the second depends on the real clock.
    // The first look comes before the deadline, so there is at least one delay.
    EXPECT_GE(out.delays, 1);
    EXPECT_EQ(out.answers, 1);
}

TEST_F(Poll, DeadlineBeyondTheClockNeverAnswersEarly) {
    // A missing status first: the poll must wait, not take the wrapped deadline as passed.
    auto out = run_poll(tmp.str(), UINT64_MAX, [&] { status(R"({"status":"done"})"); });
    ASSERT_TRUE(out.result.ok()) << out.result.error();
    EXPECT_EQ(*out.result, record("done"));
    EXPECT_EQ(out.delays, 1);
}

TEST_F(Poll, UnreadableOrMalformedStatusEndsThePoll) {
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string error;
    } cases[] = {
        {"half written", [&] { status(R"({"status": "done")"); },
         "parse status.json: EOF while parsing an object at line 1 column 17"},
        {"byte-order mark", [&] { status("\xEF\xBB\xBF{\"status\":\"done\"}"); },
         "parse status.json: expected value at line 1 column 1"},
        {"not UTF-8", [&] { status("{\"status\":\"\xE3\"}"); }, "read: stream did not contain valid UTF-8"},
        {"a folder", [&] { fs::create_directory(tmp.at("status.json")); }, "read: Is a directory (os error 21)"},
    };
    for (const auto& c : cases) {
        // remove_all clears a file as well as a folder, so each case starts without the one before
        // it; a leftover file would keep create_directory from making the folder.
        fs::remove_all(tmp.at("status.json"));
        c.make();
        auto out = run_poll(tmp.str(), 30);
        ASSERT_FALSE(out.result.ok()) << c.name;
        EXPECT_EQ(out.result.error(), c.error) << c.name;
        EXPECT_EQ(out.delays, 0) << c.name;  // no retry
    }
}

TEST_F(Poll, FifoOrNulInTheFolderEndsThePollAtOnce) {
    {
        // Opening a FIFO for reading can block until a writer comes. The deadline would not help,
        // as it is tested only between looks, so the poll has to refuse the file by its type.
        platform::FifoGuard guard(tmp.at("status.json"));
        auto out = run_poll(tmp.str(), 30);
        EXPECT_FALSE(guard.fired()) << "the poll waited on the FIFO";
        ASSERT_FALSE(out.result.ok());
        EXPECT_EQ(out.result.error(), "read: not a regular file");
        EXPECT_EQ(out.delays, 0);
    }
    // The folder text up to the NUL names a folder with a final status; it is not read.
    fs::remove(tmp.at("status.json"));
    status(R"({"status":"done"})");
    // The length 3 keeps the NUL and what follows it in the string. The poll tests for a NUL
    // before it looks at the path at all.
    auto out = run_poll(tmp.str() + std::string("\0/x", 3), 30);
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error(), "read: path contains a NUL character");
    EXPECT_EQ(out.delays, 0);
}

}  // namespace
}  // namespace morvex::bazis
