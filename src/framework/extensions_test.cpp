// The extensions read whatever a page sends without throwing: odd members are ignored or refused.
#include <gtest/gtest.h>

#include <optional>

#include "framework/events.hpp"
#include "framework/extensions.hpp"

namespace morvex::framework {
namespace {

// Records the dialog options it is asked to show and answers as if cancelled.
class RecordingHost final : public Host {
  public:
    std::optional<FileDialogOptions> shown;
    void run_on_main(std::function<void()> fn) override { fn(); }
    void eval_in_page(const std::string&) override {}
    bool has_main_window() const override { return true; }
    void focus_main_window() override {}
    void unminimize_main_window() override {}
    void toggle_maximize_main_window() override {}
    void open_dialog(const FileDialogOptions& o, OpenDone done) override {
        shown = o;
        done(std::nullopt, "");
    }
    void save_dialog(const FileDialogOptions& o, SaveDone done) override {
        shown = o;
        done(std::nullopt, "");
    }
    void message_dialog(const MessageDialogOptions&, MessageDone done) override { done(false, ""); }
    std::string open_with_system(const std::string&) override { return ""; }
    std::string reveal_in_folder(const std::string&) override { return ""; }
};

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

}  // namespace
}  // namespace morvex::framework
