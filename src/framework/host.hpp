#pragma once
// What the framework's road and extensions need of the running application. The GTK layer
// implements it for the real window; the command harness implements it without one.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace morvex::framework {

struct DialogFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct FileDialogOptions {
    std::string title;
    std::string default_path;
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
    virtual std::string reveal_in_folder(const std::string& path) = 0;    // "" on success
};

}  // namespace morvex::framework
