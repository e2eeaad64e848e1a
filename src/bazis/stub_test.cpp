// The exchange against the Bazis stand-in running as a real process.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <csignal>

#include "bazis/exchange.hpp"
#include "bazis/test_support.hpp"

extern char** environ;

namespace morvex::bazis {
namespace {

using namespace testing_support;

class StubProcess {
  public:
    StubProcess(const std::string& mode, const std::string& dir) {
        const std::string exe = MORVEX_SOURCE_DIR "/tools/bazis-stub/bazis.exe";
        std::vector<std::string> args = {exe, "--once", "--mode", mode, "--delay-ms", "200", dir};
        std::vector<char*> argv;
        // The pointers lead into the strings of `args`, which must not change or go away before
        // the spawn.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        started_ = posix_spawn(&pid_, exe.c_str(), nullptr, nullptr, argv.data(), environ) == 0;
    }
    ~StubProcess() {
        // Without a started child, pid_ may still be -1, and kill with -1 signals every process
        // the user may reach.
        if (!started_) return;
        ::kill(pid_, SIGTERM);
        // Filled but not looked at: the child may have ended by itself or by the signal. Until
        // this wait its pid is not reused, so the kill cannot hit another process.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    bool started() const { return started_; }

  private:
    pid_t pid_ = -1;
    bool started_ = false;
};

TEST(BazisStub, AnswersDoneWithAModelPath) {
    TempFolder tmp("stub-done");
    // Declared after the folder and so destroyed before it: the process is gone when its folder is
    // removed.
    StubProcess stub("done", tmp.str());
    ASSERT_TRUE(stub.started());
    ASSERT_TRUE(bazis_write_input(tmp.str(), json::Value::object()).ok());
    // 60 seconds is only the upper limit; the poll returns with the first final record it sees.
    auto out = run_poll(tmp.str(), 60);
    ASSERT_TRUE(out.result.ok()) << out.result.error();
    EXPECT_EQ(out.result->status, "done");
    EXPECT_EQ(out.result->model_path, tmp.at("model.b3d"));
    EXPECT_EQ(out.answers, 1);
}

TEST(BazisStub, StayingAtRunningEndsInTheTimeoutRecord) {
    TempFolder tmp("stub-running");
    StubProcess stub("running", tmp.str());
    ASSERT_TRUE(stub.started());
    ASSERT_TRUE(bazis_write_input(tmp.str(), json::Value::object()).ok());
    // The expected record is the poll's own, made when the one second ran out.
    auto out = run_poll(tmp.str(), 1);
    ASSERT_TRUE(out.result.ok()) << out.result.error();
    EXPECT_EQ(*out.result, (BazisResult{"timeout", "no status after 1s", {}, {}}));
}

TEST(BazisStub, HalfWrittenStatusIsAParseError) {
    TempFolder tmp("stub-invalid");
    StubProcess stub("invalid", tmp.str());
    ASSERT_TRUE(stub.started());
    ASSERT_TRUE(bazis_write_input(tmp.str(), json::Value::object()).ok());
    // The bad text ends the poll when it is first read, long before the limit.
    auto out = run_poll(tmp.str(), 60);
    ASSERT_FALSE(out.result.ok());
    EXPECT_EQ(out.result.error(), "parse status.json: EOF while parsing an object at line 1 column 17");
}

}  // namespace
}  // namespace morvex::bazis
