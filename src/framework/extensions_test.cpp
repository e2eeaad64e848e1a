// The extensions read whatever a page sends without throwing: odd members are ignored or refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "framework/events.hpp"
#include "framework/extensions.hpp"
#include "json/json.hpp"
#include "platform/linux/test_support.hpp"

namespace morvex::framework {
namespace {

namespace fs = std::filesystem;

// Records the dialog options it is asked to show and answers as if cancelled.
class RecordingHost final : public Host {
  public:
    // The tests reset this before a call, so an empty value afterwards means that no dialog was
    // asked for.
    std::optional<FileDialogOptions> shown;
    std::optional<std::string> save_answer;  // the file "chosen" in a save dialog; none: cancelled
    // Runs the function at once on the calling thread, since no main loop turns here to run it
    // later.
    void run_on_main(std::function<void()> fn) override { fn(); }
    void eval_in_page(const std::string&) override {}
    bool has_main_window() const override { return true; }
    void focus_main_window() override {}
    void unminimize_main_window() override {}
    void toggle_maximize_main_window() override {}
    // No choice together with an empty error text is how a host reports a cancelled dialog rather
    // than a failed one.
    void open_dialog(const FileDialogOptions& o, OpenDone done) override {
        shown = o;
        done(std::nullopt, "");
    }
    void save_dialog(const FileDialogOptions& o, SaveDone done) override {
        shown = o;
        done(save_answer, "");
    }
    void message_dialog(const MessageDialogOptions&, MessageDone done) override { done(false, ""); }
    std::string open_with_system(const std::string&) override { return ""; }
    std::string reveal_in_folder(const std::string&) override { return ""; }
};

// Feeds the dialog commands JSON of the wrong shapes. A filter object whose name is not a string
// stays, with an empty name, while a member that is no object is dropped: {"name":7}, a proper
// filter and the bare 3 give the two names "" and "Таблица". Filters given as an object, or
// options given as an array, leave no filters at all.
TEST(DialogExtension, OddFilterMembersAreLeftOutNotThrown) {
    RecordingHost host;
    EventBus events(host);
    PermissionAuthority authority({}, {});
    FsScope scope;
    auto dialog = make_dialog_extension({host, events, authority, scope});
    struct Case {
        const char* command;
        const char* args;
        std::vector<std::string> names;  // the filters as shown
    } cases[] = {
        {"open", R"({"options":{"filters":[{"name":["csv"],"extensions":["csv"]}]}})", {""}},
        {"save",
         R"({"options":{"filters":[{"name":7},{"name":"Таблица","extensions":[1,"xlsx"]},3]}})",
         {"", "Таблица"}},
        {"open", R"({"options":{"title":5,"defaultPath":[],"directory":"yes","filters":{"name":"x"}}})", {}},
        {"save", R"({"options":[1]})", {}},
    };
    for (const auto& c : cases) {
        host.shown.reset();
        // Stays empty until the responder is called, so the check below tells an unanswered call
        // from a rejected one. Although the host cancels every dialog here, the expected answer is
        // a success.
        std::optional<bool> ok;
        CommandRequest req;
        req.payload.data = json::parse(c.args).value();
        req.responder = Responder([&](bool r, std::string) { ok = r; });
        ASSERT_NO_THROW(ASSERT_TRUE(dialog->handle(c.command, req))) << c.args;
        EXPECT_EQ(ok, std::optional<bool>(true)) << c.args;
        ASSERT_TRUE(host.shown) << c.args;
        std::vector<std::string> names;
        for (const auto& f : host.shown->filters) names.push_back(f.name);
        EXPECT_EQ(names, c.names) << c.args;
    }
}

// Save dialogs open where this kind of file last went, else in the user's documents, else at home;
// a folder chooser opens at the folder the page names, or the nearest one above it that exists.
TEST(DialogExtension, DialogsStartInTheFolderThatFitsNotTheWorkingFolder) {
    platform::TempDir dir;
    const fs::path home = dir.path() / "home", documents = home / "Документы", elsewhere = dir.path() / "exports";
    fs::create_directories(documents);
    fs::create_directories(elsewhere);
    fs::create_directories(dir.path() / "config");
    // HOME and XDG_CONFIG_HOME are pointed into the temporary folder below, so $HOME in this line
    // leads to the documents folder made above and not to that of the user running the test.
    std::ofstream(dir.path() / "config" / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n";
    const platform::EnvVar home_env("HOME", home.string());
    const platform::EnvVar config_env("XDG_CONFIG_HOME", (dir.path() / "config").string());

    RecordingHost host;
    EventBus events(host);
    PermissionAuthority authority({}, {});
    FsScope scope;
    auto dialog = make_dialog_extension({host, events, authority, scope});
    // Runs one command and returns the start folder the host was given. The marker for a dialog
    // that never appeared differs from "", because an empty folder is an expected result in the
    // last checks.
    const auto show = [&](const char* command, const std::string& args) {
        host.shown.reset();
        CommandRequest req;
        req.payload.data = json::parse(args).value();
        req.responder = Responder([](bool, std::string) {});
        EXPECT_TRUE(dialog->handle(command, req));
        return host.shown ? host.shown->start_folder : std::string("<not shown>");
    };
    const std::string csv =
        R"({"options":{"defaultPath":"smeta.csv","filters":[{"name":"CSV","extensions":["csv"]}]}})";
    const std::string pdf =
        R"({"options":{"defaultPath":"smeta.pdf","filters":[{"name":"PDF","extensions":["pdf"]}]}})";

    EXPECT_EQ(show("save", csv), documents.string());
    // The answer is set before the second save, yet that dialog still opens in the documents: the
    // folder is picked before the user answers, so a choice affects only later dialogs. The third
    // save then starts in the exports folder.
    host.save_answer = (elsewhere / "smeta.csv").string();
    EXPECT_EQ(show("save", csv), documents.string());
    host.save_answer.reset();
    EXPECT_EQ(show("save", csv), elsewhere.string());
    // The remembered folder belongs to the kind of file, so the CSV choice does not move the PDF
    // dialog.
    EXPECT_EQ(show("save", pdf), documents.string());
    // Removing the folders one at a time walks down the fallbacks: without the exports folder CSV
    // goes back to the documents, and without the documents the dialog starts at home.
    fs::remove_all(elsewhere);
    EXPECT_EQ(show("save", csv), documents.string());
    fs::remove_all(documents);
    EXPECT_EQ(show("save", pdf), home.string());

    const std::string exchange = (dir.path() / "Базис обмен").string();
    fs::create_directories(exchange);
    const auto folder = [&](const std::string& path) {
        return show("open", json::write(json::Value{{"options", {{"directory", true}, {"defaultPath", path}}}}));
    };
    EXPECT_EQ(folder(exchange), exchange);
    // Two levels are missing here, "input" and "not yet made", so the search has to climb more
    // than one step to reach the existing folder.
    EXPECT_EQ(folder(exchange + "/not yet made/input"), exchange);
    // A relative path is not resolved against the working folder; like a missing path, it leaves
    // the start folder empty.
    EXPECT_EQ(folder("relative/exchange"), "");
    EXPECT_EQ(show("open", R"({"options":{"directory":true}})"), "");
}

}  // namespace
}  // namespace morvex::framework
