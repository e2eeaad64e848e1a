#pragma once
// The window "main" with its web view on GTK 3 and WebKitGTK: the application's own scheme,
// the command channel, page events, navigation rules and native dialogs.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/host.hpp"
#include "framework/ipc.hpp"
#include "framework/ipc_road.hpp"
#include "util/task_pool.hpp"

namespace morvex::framework::gtk {

struct SchemeAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

struct WindowOptions {
    std::string title;
    int width = 0, height = 0;
    int min_width = 0, min_height = 0;
    bool resizable = true;
    bool closable = true;
    bool decorations = true;
    bool visible = true;
    bool focus = true;
    bool zoom_hotkeys = false;
    bool drag_drop = true;
    // Raw RGBA pixels of the window icon.
    std::uint32_t icon_width = 0, icon_height = 0;
    const std::uint8_t* icon_rgba = nullptr;
};

struct HostOptions {
    std::string app_id;      // also names the web view's data folder
    std::string scheme;      // the application's own scheme
    std::string origin;      // scheme://host of the pages
    std::string start_path;  // page of the window, e.g. "index.html"
    WindowOptions window;
    std::string init_script;  // runs first in every page of the top frame
    bool automation = false;  // allow a WebDriver session to drive the window
    // Answers one request of the application's scheme; runs on a worker thread.
    std::function<SchemeAnswer(const std::string& url)> serve;
    // Where the file-system extension learns of paths the user dropped onto the window.
    std::function<void(const std::vector<std::string>& paths)> on_drop;
    // Ends the program with a message (status 101): the web process died twice in short order.
    std::function<void(const std::string& message)> fatal;
};

class GtkHost final : public Host {
  public:
    // Opens the display for this thread's event loop; false when there is none. Call first.
    static bool init(int& argc, char**& argv);

    GtkHost(HostOptions options, TaskPool& pool);
    ~GtkHost() override;

    // Runs the event loop on this thread until the window closes (which quits it); `ready` runs
    // first, inside the loop.
    void run(std::function<void()> ready);

    // Must run after gtk_init; `road` receives every command request of the pages.
    void set_road(IpcRoad* road) { road_ = road; }
    // Runs whenever a new page is committed into the window (start, reload, after a crash).
    void set_page_load_listener(std::function<void()> listener) { page_loaded_ = std::move(listener); }
    // Creates the window and its web view and loads the start page; an error text on failure.
    std::string create_main_window();

    void run_on_main(std::function<void()> fn) override;
    void eval_in_page(const std::string& script) override;
    bool has_main_window() const override;
    void focus_main_window() override;
    void unminimize_main_window() override;
    void toggle_maximize_main_window() override;
    void open_dialog(const FileDialogOptions& options, OpenDone done) override;
    void save_dialog(const FileDialogOptions& options, SaveDone done) override;
    void message_dialog(const MessageDialogOptions& options, MessageDone done) override;
    std::string open_with_system(const std::string& target) override;
    std::string reveal_in_folder(const std::string& path) override;

    struct Impl;

  private:
    std::unique_ptr<Impl> impl_;
    IpcRoad* road_ = nullptr;
    std::function<void()> page_loaded_;
};

}  // namespace morvex::framework::gtk
