/*
 * Checks how a model is handed to the Python script, from finding the interpreter to the text that
 * comes back. The fixture tests call `commit_reference_model` with a setup of their own, where
 * small shell scripts play the interpreter, so arguments, output and leftover files can be
 * compared exactly. Two tests cover the default setup taken from the environment. The last one
 * goes through the dispatcher and a thread pool, using a script held at a gate file to show that
 * commits run one at a time without holding the caller.
 */
#include "commands/reference_model.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "commands/registry.hpp"
#include "json/json.hpp"
#include "platform/linux/test_support.hpp"
#include "util/settings.hpp"

namespace morvex::commands {
namespace {

namespace fs = std::filesystem;
using platform::slurp;
using platform::TempDir;
using platform::write_script;

// A project folder with exchange/output, and a folder standing for the executable's own
// where a fake `python` (a shell script) is put.
class CommitTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_.path();
        fs::create_directories(project() / "exchange" / "output");
        setup_.project_dir = project().string();
        setup_.executable_dir = (root_ / "app").string();
        // An empty search path keeps the system's own interpreter out, so a test finds only what
        // it puts in place.
        setup_.search_path = "";
    }
    fs::path project() const { return root_ / "project"; }
    // Must stay the same path that `commit_reference_model` builds, or the checks for a removed or
    // remaining file look in the wrong place.
    fs::path temp_file() const { return project() / "exchange" / "output" / "temp_model_commit.json"; }
    void python(const std::string& body) { write_script(root_ / "app" / "python", body); }

    TempDir dir_;
    fs::path root_;
    CommitSetup setup_;
};

TEST_F(CommitTest, AnswersWhatTheScriptPrintedAndRemovesTheTemporaryFile) {
    struct Case {
        const char* what;
        std::string script;  // the fake interpreter's body
        bool ok;
        std::string answer;  // the value or the error text
    } cases[] = {
        {"arguments, each one argument, no shell",
         "for a in \"$@\"; do printf '[%s]' \"$a\"; done; printf '\\n'; cat \"$3\"; printf '\\n\\n'", true,
         "[" + (fs::path("PROJECT") / "commit_reference_model.py").string() + "][--model][" +
             "PROJECT/exchange/output/temp_model_commit.json][--category][Шкаф; $(touch x) \"q\"]\n"
             "{not json\n\n"},
        {"nothing printed", "exit 0", true, ""},
        {"standard input reads as empty", "cat", true, ""},
        {"failure: standard error, standard output dropped",
         "echo 'to stdout'; echo 'Traceback (most recent call last):' >&2; echo 'ValueError: bad' >&2; exit 1", false,
         "Python script failed:\nTraceback (most recent call last):\nValueError: bad\n"},
        {"failure by signal", "kill -9 $$", false, "Python script failed:\n"},
        {"invalid UTF-8 in the answer", "printf 'ok \\377\\342\\202 end'", true, "ok \xEF\xBF\xBD\xEF\xBF\xBD end"},
        {"invalid UTF-8 in the error", "printf 'cp1251: \\317\\360\\350' >&2; exit 2", false,
         "Python script failed:\ncp1251: \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
    };
    for (const auto& c : cases) {
        python(c.script);
        // The model is not valid JSON, to show it is passed on unread. The category holds a space,
        // a semicolon, a command substitution and quotes, which a shell would split or run.
        auto r = commit_reference_model("{not json", "Шкаф; $(touch x) \"q\"", setup_);
        std::string expected = c.answer;
        // The table cannot know the temporary folder, so each `PROJECT` (7 characters) is replaced
        // by the real path until none is left. This relies on the real path not containing that
        // word.
        for (std::size_t at; (at = expected.find("PROJECT")) != std::string::npos;)
            expected.replace(at, 7, project().string());
        ASSERT_EQ(r.ok(), c.ok) << c.what << ": " << (r.ok() ? *r : r.error());
        EXPECT_EQ(r.ok() ? *r : r.error(), expected) << c.what;
        // Holds for the failing scripts as well: the file is removed once the interpreter has run,
        // before its success is looked at.
        EXPECT_FALSE(fs::exists(temp_file())) << c.what;
    }
    // A shell would have run `touch x` and left this file in the current folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST_F(CommitTest, NulInTheCategoryIsRefusedBeforeAnythingIsWrittenOrRun) {
    // `$0` is the fake interpreter's own path, so a run would leave `python.ran` beside it.
    python("touch \"$0.ran\"");
    // The length is given because a plain literal would end at the NUL. The four Cyrillic letters
    // take 8 bytes and the NUL one, so 14 bytes reach five characters beyond it.
    auto r = commit_reference_model("{}", std::string("Шкаф\0--other", 14), setup_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to run Python: argument contains a NUL character");
    EXPECT_FALSE(fs::exists(root_ / "app" / "python.ran"));
    EXPECT_FALSE(fs::exists(temp_file()));
}

TEST_F(CommitTest, MissingOutputFolderFailsBeforeAnythingRuns) {
    // The temporary file's folder goes too, so the write fails, and that comes before the search
    // for an interpreter.
    fs::remove_all(project() / "exchange");
    python("touch \"$0.ran\"");
    auto r = commit_reference_model("{}", "c", setup_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to write temp JSON: No such file or directory (os error 2)");
    EXPECT_FALSE(fs::exists(root_ / "app" / "python.ran"));
    EXPECT_FALSE(fs::exists(project() / "exchange"));  // not created
}

TEST_F(CommitTest, NoInterpreterLeavesTheTemporaryFile) {
    // None of these may be chosen: `python2` is not a name that is looked for, and the other two
    // lack the execute bit.
    write_script(root_ / "other" / "python2", "exit 0");
    write_script(root_ / "plain" / "python", "exit 0", 0644);  // not executable
    write_script(root_ / "plain" / "python3", "exit 0", 0644);
    // The list ends with an empty entry and the current folder, which must not turn up an
    // interpreter either.
    setup_.search_path = (root_ / "other").string() + ":" + (root_ / "plain").string() + "::.";
    auto r = commit_reference_model("{\"a\":1}", "c", setup_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to run Python: program not found");
    // The model is written before the search, and the file is removed only after a run, so it
    // remains with its content.
    EXPECT_EQ(slurp(temp_file()), "{\"a\":1}");
}

TEST_F(CommitTest, LooksInTheExecutableFolderBeforeThePath) {
    write_script(root_ / "path1" / "python", "echo path1");
    write_script(root_ / "path2" / "python", "echo path2");
    setup_.search_path = (root_ / "path1").string() + ":" + (root_ / "path2").string();
    write_script(root_ / "app" / "python3", "echo own3");  // `python` anywhere comes first
    // All folders are searched for `python` before any is searched for `python3`, so `path1` wins
    // over the `python3` in the executable's folder.
    EXPECT_EQ(*commit_reference_model("{}", "c", setup_), "path1\n");
    // With a `python` in the executable's folder as well, that folder comes before `path1`.
    python("echo own");
    EXPECT_EQ(*commit_reference_model("{}", "c", setup_), "own\n");
    fs::remove(root_ / "app" / "python");
    EXPECT_EQ(*commit_reference_model("{}", "c", setup_), "path1\n");
    // An empty executable folder is skipped, and a folder that does not exist is passed over in
    // favour of the next.
    setup_.executable_dir.clear();
    setup_.search_path = (root_ / "missing").string() + ":" + (root_ / "path2").string();
    EXPECT_EQ(*commit_reference_model("{}", "c", setup_), "path2\n");
}

TEST_F(CommitTest, InterpreterThatCannotStartLeavesTheTemporaryFile) {
    fs::create_directories(root_ / "app");
    // The ELF signature followed by nonsense, marked executable below, so the search accepts the
    // file and only starting it fails. The literal is split because `E` is a hex digit and would
    // otherwise be read as part of `\x7f`.
    std::ofstream(root_ / "app" / "python") << "\x7f"
                                               "ELF not really";
    ::chmod((root_ / "app" / "python").c_str(), 0755);
    auto r = commit_reference_model("{}", "c", setup_);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Failed to run Python: Exec format error (os error 8)");
    // A failed start returns before the removal, unlike a script that ran and failed.
    EXPECT_TRUE(fs::exists(temp_file()));
}

// Where the system has no `python`, only `python3` (as Debian ships it): the real interpreter,
// found through a PATH that holds nothing else, runs the project's script.
TEST_F(CommitTest, WithoutPythonThePython3OfThePathRunsTheScript) {
    const fs::path real = "/usr/bin/python3";
    if (!fs::exists(real)) GTEST_SKIP() << "no python3 on this system";
    fs::create_directories(root_ / "bin");
    // The folder holds just this link, so the search for `python` finds nothing and falls back to
    // `python3`.
    fs::create_symlink(real, root_ / "bin" / "python3");
    fs::create_directories(root_ / "app");
    setup_.search_path = (root_ / "bin").string();
    // Python's `sys.argv` starts with the script, so index 2 is the temporary file after `--model`
    // and index 4 the category after `--category`.
    std::ofstream(project() / "commit_reference_model.py")
        << "import sys\nprint('python', sys.version_info[0], open(sys.argv[2]).read(), sys.argv[4])\n";
    auto r = commit_reference_model("{\"objects\":[]}", "wardrobe", setup_);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, "python 3 {\"objects\":[]} wardrobe\n");
    EXPECT_FALSE(fs::exists(temp_file()));
}

TEST(DefaultCommitSetup, TakesTheConfiguredProjectAndThisExecutablesFolder) {
    ::setenv("MORVEX_REFERENCE_MODEL_PROJECT_DIR", "/srv/reference-models", 1);
    // The environment is read during this call, so the variable can be cleared before the checks.
    const CommitSetup s = default_commit_setup();
    ::unsetenv("MORVEX_REFERENCE_MODEL_PROJECT_DIR");
    EXPECT_EQ(s.project_dir, "/srv/reference-models");
    // Holds only while the test program is built directly into this folder.
    EXPECT_EQ(s.executable_dir, fs::path(MORVEX_BINARY_DIR).string());
}

// Without a setting the folder is the running user's, not that of whoever built the program.
TEST(DefaultCommitSetup, FindsTheProjectInTheDocumentsOfTheUserWhoRunsIt) {
    TempDir dir;
    const platform::EnvVar home("HOME", (dir.path() / "designer").string());
    // Points at a folder that does not exist yet, so the first check sees no `user-dirs.dirs`, not
    // even the one of the user running the tests.
    const platform::EnvVar config("XDG_CONFIG_HOME", (dir.path() / "config").string());
    const platform::EnvVar project("MORVEX_REFERENCE_MODEL_PROJECT_DIR", std::nullopt);
    // The variable is unset here, so a folder that still comes back is configured elsewhere and
    // the documents fallback is not reached.
    if (!settings::reference_model_project_dir().empty()) GTEST_SKIP() << "this build names a folder of its own";
    EXPECT_EQ(default_commit_setup().project_dir,
              (dir.path() / "designer" / "Documents" / "reference-models").string());
    fs::create_directories(dir.path() / "config");
    // Now the documents folder has a name of its own, with `$HOME` to be expanded. The second call
    // must pick it up, so the location may not be remembered from the first.
    std::ofstream(dir.path() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n";
    EXPECT_EQ(default_commit_setup().project_dir,
              (dir.path() / "designer" / "Документы" / "reference-models").string());
}

// One call's answer, as it arrives from whichever thread answers it.
struct Reply {
    // Guards `text`, which is written by the answering thread and read by the test's.
    std::mutex m;
    std::condition_variable cv;
    std::optional<std::string> text;  // the reply as the page receives it

    bool answered() {
        std::lock_guard lock(m);
        return text.has_value();
    }
    std::string wait() {
        std::unique_lock lock(m);
        // The predicate covers an answer that came before the wait as well as spurious wake-ups.
        // After 60 seconds the test gets `<unanswered>` and fails instead of hanging.
        cv.wait_for(lock, std::chrono::seconds(60), [&] { return text.has_value(); });
        return text.value_or("<unanswered>");
    }
};

std::shared_ptr<Reply> dispatch(const CommandDispatcher& dispatcher, const std::string& name, json::Value args) {
    // Shared with the responder, so the reply outlives whichever of the test and the answering
    // thread finishes first.
    auto reply = std::make_shared<Reply>();
    framework::CommandRequest req;
    req.name = name;
    req.payload.data = std::move(args);
    req.responder = framework::Responder([reply](bool ok, std::string text) {
        std::lock_guard lock(reply->m);
        // The prefix lets one string comparison check both the outcome and the text.
        reply->text = (ok ? "ok " : "failed ") + text;
        reply->cv.notify_all();
    });
    EXPECT_TRUE(dispatcher.dispatch_command(std::move(req)));
    return reply;
}

// While the project's script runs, the command has handed it off and every other command answers
// at once; a second commit waits for the first, since both use the one temporary file.
TEST(CommitCommand, RunsOffTheCallersThreadOneCommitAtATime) {
    if (!fs::exists("/usr/bin/python3")) GTEST_SKIP() << "no python3 on this system";
    TempDir dir;
    const fs::path project = dir.path() / "project";
    fs::create_directories(project / "exchange" / "output");
    const fs::path started = dir.path() / "started.log", gate = dir.path() / "gate";
    // Each run first adds a line to the log, then waits for the gate, and only then reads its
    // model. Streaming an `fs::path` puts it in double quotes, which makes it a Python string
    // literal.
    std::ofstream(project / "commit_reference_model.py") << "import os, sys, time\n"
                                                            "open("
                                                         << fs::path(started)
                                                         << ", 'a').write('started\\n')\n"
                                                            "while not os.path.exists("
                                                         << fs::path(gate)
                                                         << "):\n    time.sleep(0.01)\n"
                                                            "print(open(sys.argv[2]).read(), sys.argv[4])\n";
    // The command takes its setup from the environment when the commit runs, on another thread, so
    // both variables must stay set until the second commit has answered.
    const platform::EnvVar project_env("MORVEX_REFERENCE_MODEL_PROJECT_DIR", project.string());
    const platform::EnvVar path_env("PATH", "/usr/bin:/bin");
    // One line per started script, so the count tells how many have begun.
    const auto starts = [&] {
        const std::string log = slurp(started);
        return std::count(log.begin(), log.end(), '\n');
    };
    // Should the call hold its caller until the script ends, this lets it end.
    std::thread release([&, end = std::chrono::steady_clock::now() + std::chrono::seconds(20)] {
        // Leaves as soon as the test opens the gate itself; otherwise it opens it after 20
        // seconds, well inside the 60 that `wait` allows.
        while (!fs::exists(gate) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ofstream{gate};
    });

    // Four threads, so if the second commit waits it is not for want of a free one.
    ThreadTaskPool pool(4);
    const CommandDispatcher dispatcher(pool);
    auto first = dispatch(dispatcher, "commit_reference_model", {{"modelJson", "first"}, {"category", "c"}});
    // Allows up to 30 seconds (3000 times 10 ms) for the interpreter to start, and goes on at once
    // when it has.
    for (int i = 0; i < 3000 && starts() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(starts(), 1) << "the script never started";
    EXPECT_FALSE(first->answered()) << "the call waited for the script";

    auto other = dispatch(dispatcher, "read_text_file", {{"path", started.string()}});
    // No wait is needed: this command runs on the caller's thread and has answered by the time
    // `dispatch` returns.
    EXPECT_TRUE(other->answered());
    auto second = dispatch(dispatcher, "commit_reference_model", {{"modelJson", "second"}, {"category", "c"}});
    // Running beside the first, the second would have started (and written its model over the
    // first's) well within this.
    for (int i = 0; i < 100 && starts() == 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Still one start after up to a second (100 times 10 ms) with the gate closed, so the second
    // commit is queued behind the first.
    EXPECT_EQ(starts(), 1);

    // The gate file stays, so the second script passes it without stopping.
    std::ofstream{gate};
    // The reply is a JSON string, hence the quotes and the escaped newline from `print`. Had the
    // second commit overwritten the shared file, the first would answer `second c`.
    EXPECT_EQ(first->wait(), "ok \"first c\\n\"");
    EXPECT_EQ(second->wait(), "ok \"second c\\n\"");
    // The thread uses `gate` by reference, so it must end before the locals go. With the gate open
    // it does so at its next look.
    release.join();
}

}  // namespace
}  // namespace morvex::commands
