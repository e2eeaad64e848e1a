#pragma once
// What the framework's road and extensions need of the running application. The GTK layer
// implements it for the real window; WindowlessHost stands in where there is none.
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace morvex::framework {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogOptions {
    std::string title;
    std::string default_path;
    // The folder the dialog opens in (none: the toolkit's own choice); a folder in an absolute
    // `default_path` of a save dialog comes first.
    std::string start_folder;
    std::vector<DialogFilter> filters;
    bool directory = false;
    bool multiple = false;
    bool recursive = false;
};

struct MessageDialogOptions {
    std::string message;
    std::string title;
    std::string kind;  // "info", "warning", "error"
    bool yes_no = false;
};

class Host {
  public:
    virtual ~Host() = default;

    // Runs `fn` on the UI thread (at once when already there).
    virtual void run_on_main(std::function<void()> fn) = 0;
    // Runs a script in the page of the window "main"; nothing happens without a window.
    virtual void eval_in_page(const std::string& script) = 0;

    // Window "main": false when there is none.
    virtual bool has_main_window() const = 0;
    virtual void focus_main_window() = 0;
    virtual void unminimize_main_window() = 0;
    virtual void toggle_maximize_main_window() = 0;

    // Native dialogs; each calls `done` once on the UI thread. Without a window they answer
    // with an error text.
    using OpenDone = std::function<void(std::optional<std::vector<std::string>> chosen, std::string error)>;
    using SaveDone = std::function<void(std::optional<std::string> chosen, std::string error)>;
    using MessageDone = std::function<void(bool yes, std::string error)>;
    virtual void open_dialog(const FileDialogOptions& options, OpenDone done) = 0;
    virtual void save_dialog(const FileDialogOptions& options, SaveDone done) = 0;
    virtual void message_dialog(const MessageDialogOptions& options, MessageDone done) = 0;

    // Hands a URL or a path to the system's default handler.
    virtual std::string open_with_system(const std::string& target) = 0;  // "" on success
    // Shows an existing file or folder in the file manager; never hands on a URL.
    virtual std::string reveal_in_folder(const std::string& path) = 0;  // "" on success
};

// A host without a window (the command harness, tests, fuzzing): work runs at once on the
// caller's thread, dialogs and the system's handlers answer with the given texts.
class WindowlessHost final : public Host {
  public:
    explicit WindowlessHost(std::string no_dialog = "no window", std::string no_handler = "no system handler")
        : no_dialog_(std::move(no_dialog)), no_handler_(std::move(no_handler)) {}

    void run_on_main(std::function<void()> fn) override { fn(); }
    void eval_in_page(const std::string&) override {}
    bool has_main_window() const override { return false; }
    void focus_main_window() override {}
    void unminimize_main_window() override {}
    void toggle_maximize_main_window() override {}
    void open_dialog(const FileDialogOptions&, OpenDone done) override { done(std::nullopt, no_dialog_); }
    void save_dialog(const FileDialogOptions&, SaveDone done) override { done(std::nullopt, no_dialog_); }
    void message_dialog(const MessageDialogOptions&, MessageDone done) override { done(false, no_dialog_); }
    std::string open_with_system(const std::string&) override { return no_handler_; }
    std::string reveal_in_folder(const std::string&) override { return no_handler_; }

  private:
    std::string no_dialog_;
    std::string no_handler_;
};

}  // namespace morvex::framework
