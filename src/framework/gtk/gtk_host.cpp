#include "framework/gtk/gtk_host.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "framework/bridge_script.hpp"
#include "framework/gtk/web_settings.hpp"
#include "platform/reveal.hpp"

namespace morvex::framework::gtk {

namespace {

// The command channel's script world: the channel script runs there, in the top frame alone, out
// of reach of the pages' own scripts (which cannot wrap the fetch it posts with).
constexpr const char* kChannelWorld = "morvex-channel";
// WebKitGTK's window process keeps a record of every key and mouse press and release it hands the
// page, and lets them go only when the page opens a window from one of them with the check "verify
// window.open user gesture" on, or when the page's process ends: a working day's typing would pile
// up megabytes. So the check goes on, and this script, out of the pages' reach, opens a window from
// every 256th press or release, which the view refuses (it answers "create" with no view, as it
// does for every window the pages open). Under a WebKit without the check that changes nothing.
constexpr const char* kInputRecordsScript = R"JS((() => {
  let events = 0;
  const counted = (e) => {
    if (!e.isTrusted || ++events < 256) return;
    events = 0;
    window.open('about:blank', '_blank', 'noopener');
  };
  for (const type of ['keydown', 'keyup', 'pointerdown', 'pointerup'])
    window.addEventListener(type, counted, { capture: true, passive: true });
})();
)JS";

void verify_window_open_gestures(WebKitSettings* settings) {
    WebKitFeatureList* all = webkit_settings_get_all_features();
    for (gsize i = 0, n = webkit_feature_list_get_length(all); i < n; ++i) {
        WebKitFeature* feature = webkit_feature_list_get(all, i);
        if (std::strcmp(webkit_feature_get_identifier(feature), "VerifyWindowOpenUserGestureFromUIProcess") == 0)
            webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(all);
}

// Runs `source` in the top frame as each document starts, in script world `world` (the pages' own
// when null).
void add_start_script(WebKitUserContentManager* content, const char* source, const char* world) {
    WebKitUserScript* script =
        world ? webkit_user_script_new_for_world(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, nullptr, nullptr)
              : webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                       WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

// The largest command request taken: more than any file the pages write, base64 and all.
constexpr gsize kMaxCommandBytes = 512u * 1024 * 1024;
// A web process that dies again within this time of the last death is not restarted.
constexpr gint64 kRestartWindowUs = 60 * G_USEC_PER_SEC;
// What the user is told then.
constexpr const char* kPagesLostTitle = "MORVEX закроется";
constexpr const char* kPagesLostText =
    "Процесс, который показывает окна программы, дважды за минуту завершился с ошибкой. "
    "Программа не может продолжить работу и закроется. Запустите MORVEX снова; "
    "сохранённые сметы и настройки не пострадают.";

std::string origin_of(const char* uri) {
    if (!uri) return {};
    std::string_view u(uri);
    auto colon = u.find(':');
    if (colon == std::string_view::npos) return {};
    std::string scheme(u.substr(0, colon));
    for (auto& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (u.substr(colon, 3) != "://") return scheme + ":";
    auto host_start = colon + 3;
    auto host_end = u.find_first_of("/?#", host_start);
    std::string host(u.substr(host_start, host_end == std::string_view::npos ? u.npos : host_end - host_start));
    for (auto& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return scheme + "://" + host;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// The user's download folder: the XDG one, else ~/Downloads.
std::string download_folder() {
    const char* xdg = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    if (xdg && *xdg) return xdg;
    gchar* fallback = g_build_filename(g_get_home_dir(), "Downloads", nullptr);
    std::string folder(fallback);
    g_free(fallback);
    return folder;
}

// A free name in `folder` for `name`: the name itself, else "stem (n).ext"; never overwrites.
std::string free_download_path(const std::string& folder, const std::string& name) {
    auto dot = name.rfind('.');
    std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
    std::string ext = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
    for (int n = 0;; ++n) {
        std::string candidate = n == 0 ? name : stem + " (" + std::to_string(n) + ")" + ext;
        gchar* path = g_build_filename(folder.c_str(), candidate.c_str(), nullptr);
        std::string p(path);
        g_free(path);
        if (!g_file_test(p.c_str(), G_FILE_TEST_EXISTS) || n >= 10000) return p;
    }
}

// What one download of the pages has become; told to the page when it ends.
struct DownloadRun {
    std::string name;
    std::string path;
    std::string error;
};

// Finishes `request` with `answer`; its body lives as long as WebKit reads it.
void finish(WebKitURISchemeRequest* request, SchemeAnswer answer) {
    auto* body = new std::string(std::move(answer.body));
    GInputStream* stream =
        g_memory_input_stream_new_from_data(body->data(), static_cast<gssize>(body->size()), [](gpointer) {});
    g_object_set_data_full(G_OBJECT(stream), "morvex-body", body,
                           [](gpointer p) { delete static_cast<std::string*>(p); });
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) {
        if (g_ascii_strcasecmp(name.c_str(), "Content-Type") == 0)
            webkit_uri_scheme_response_set_content_type(response, value.c_str());
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
}

// A command's answer: plain text, never stored.
void finish_text(WebKitURISchemeRequest* request, int status, std::string text) {
    finish(request, SchemeAnswer{status,
                                 {{"Content-Type", "text/plain; charset=utf-8"}, {"Cache-Control", "no-store"}},
                                 std::move(text)});
}

// One command request of the pages, held by its responder. Answered, it ends with the framed
// reply; dropped (a wrong key, an unreadable request, a responder let go unanswered), it ends
// without a text, which the channel leaves unanswered. WebKit's request is touched on the
// main thread only.
class CommandCall : public std::enable_shared_from_this<CommandCall> {
  public:
    CommandCall(Host* host, WebKitURISchemeRequest* request)
        : host_(host), request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    CommandCall(const CommandCall&) = delete;
    CommandCall& operator=(const CommandCall&) = delete;
    ~CommandCall() {
        host_->run_on_main([request = request_, answered = answered_] {
            if (!answered) finish_text(request, 403, {});
            g_object_unref(request);
        });
    }

    void answer(bool ok, std::string json_text) {
        host_->run_on_main([self = shared_from_this(), ok, json_text = std::move(json_text)] {
            finish_text(self->request_, 200, (ok ? "1" : "0") + json_text);
            self->answered_ = true;
        });
    }

  private:
    Host* host_;
    WebKitURISchemeRequest* request_;
    bool answered_ = false;
};

// MORVEX_WEBVIEW_DEFAULTS=1 keeps WebKit's defaults (to measure against them).
void apply_web_view_settings(WebKitWebContext* context, WebKitSettings* settings) {
    const char* defaults = std::getenv("MORVEX_WEBVIEW_DEFAULTS");
    if (defaults && std::strcmp(defaults, "1") == 0) return;
    tune_for_local_pages(context, settings);
}

}  // namespace

struct GtkHost::Impl {
    HostOptions options;
    TaskPool& pool;
    GtkHost* owner = nullptr;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::thread::id main_thread = std::this_thread::get_id();
    std::optional<gint64> last_web_process_death;  // monotonic, microseconds
    // The files of the drag last over the view, kept from their data until a drop hands them on;
    // a drop that comes before its data waits for it. The context is held so that a later drag
    // cannot take its address.
    GdkDragContext* drag = nullptr;
    std::vector<std::string> drag_paths;
    bool drop_waits = false;
    std::optional<std::string> closing_line;  // set once the program has to close

    Impl(HostOptions o, TaskPool& p) : options(std::move(o)), pool(p) {}

    bool own_origin(const char* uri) const { return origin_of(uri) == options.origin; }

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* path = webkit_uri_scheme_request_get_path(request);
        if (path && std::strcmp(path, kCommandPath) == 0) return self->take_command(request);
        g_object_ref(request);
        std::string url = webkit_uri_scheme_request_get_uri(request);
        self->pool.spawn([self, request, url] {
            auto answer = std::make_shared<SchemeAnswer>(self->options.serve(url));
            self->owner->run_on_main([request, answer] {
                finish(request, std::move(*answer));
                g_object_unref(request);
            });
        });
    }

    // A command request on the pages' own scheme. Its body is read as bytes and its answer goes
    // back as bytes, so no script value is made in this process for a call (WebKit's script
    // messages are, and those stay until a collector that seldom runs here frees them).
    void take_command(WebKitURISchemeRequest* request) {
        auto call = std::make_shared<CommandCall>(owner, request);
        const char* method = webkit_uri_scheme_request_get_http_method(request);
        if (!owner->road_ || !view || webkit_uri_scheme_request_get_web_view(request) != view || !method ||
            std::strcmp(method, "POST") != 0 || !own_origin(webkit_uri_scheme_request_get_uri(request)))
            return;
        // The origin of the page the view shows; a request that names another origin (WebKit
        // names it on requests from other origins only) is taken as coming from there.
        std::string origin = origin_of(webkit_web_view_get_uri(view));
        SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
        const char* sent_from = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
        if (sent_from) origin = origin_of(sent_from);
        std::string message;
        if (!read_body(webkit_uri_scheme_request_get_http_body(request), message)) return;
        Responder responder([call](bool ok, std::string json_text) { call->answer(ok, std::move(json_text)); });
        owner->road_->handle_message(message, origin, std::move(responder));
    }

    // The whole body (taking its reference), unless it is larger than any request may be.
    static bool read_body(GInputStream* body, std::string& out) {
        if (!body) return true;
        char chunk[64 * 1024];
        bool ok = true;
        for (;;) {
            gssize n = g_input_stream_read(body, chunk, sizeof chunk, nullptr, nullptr);
            if (n <= 0) {
                ok = n == 0;
                break;
            }
            if (out.size() + static_cast<gsize>(n) > kMaxCommandBytes) {
                ok = false;
                break;
            }
            out.append(chunk, static_cast<std::size_t>(n));
        }
        g_object_unref(body);
        return ok;
    }

    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                     gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
        auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
        WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* uri = webkit_uri_request_get_uri(request);
        std::string_view u(uri ? uri : "");

        if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
            // New windows open only for https addresses, and only in the system browser.
            webkit_policy_decision_ignore(decision);
            if (starts_with(u, "https://")) self->owner->open_with_system(std::string(u));
            return TRUE;
        }
        if (self->own_origin(uri) || u == "about:blank") return FALSE;
        // A file the pages made in memory, handed to the web view's download.
        if (starts_with(u, "blob:" + self->options.origin + "/")) return FALSE;
        webkit_policy_decision_ignore(decision);
        if (webkit_navigation_action_is_user_gesture(action) &&
            (starts_with(u, "http://") || starts_with(u, "https://") || starts_with(u, "mailto:") ||
             starts_with(u, "tel:")))
            self->owner->open_with_system(std::string(u));
        return TRUE;
    }

    static gboolean on_permission(WebKitWebView* view, WebKitPermissionRequest* request, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // The microphone is for the application's own pages only (voice input).
        if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request) &&
            webkit_user_media_permission_is_for_audio_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)) &&
            !webkit_user_media_permission_is_for_video_device(WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request)) &&
            self->own_origin(webkit_web_view_get_uri(view))) {
            webkit_permission_request_allow(request);
        } else {
            webkit_permission_request_deny(request);
        }
        return TRUE;
    }

    // Downloads of the pages go to the user's download folder under a name that is not yet taken;
    // the page learns where through the DOM event "morvex-download" {name, path, error}.
    static void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (webkit_download_get_web_view(download) != self->view) {
            webkit_download_cancel(download);
            return;
        }
        auto* run = new DownloadRun;
        g_object_set_data_full(G_OBJECT(download), "morvex-download", run,
                               [](gpointer p) { delete static_cast<DownloadRun*>(p); });
        g_signal_connect(download, "decide-destination",
                         G_CALLBACK(+[](WebKitDownload* d, gchar* suggested, gpointer) -> gboolean {
                             auto* r = static_cast<DownloadRun*>(g_object_get_data(G_OBJECT(d), "morvex-download"));
                             gchar* base = g_path_get_basename(suggested && *suggested ? suggested : "download");
                             r->name = base;
                             g_free(base);
                             if (r->name == "." || r->name == ".." || r->name == G_DIR_SEPARATOR_S)
                                 r->name = "download";
                             std::string folder = download_folder();
                             g_mkdir_with_parents(folder.c_str(), 0700);
                             r->path = free_download_path(folder, r->name);
                             gchar* uri = g_filename_to_uri(r->path.c_str(), nullptr, nullptr);
                             if (uri) webkit_download_set_destination(d, uri);
                             g_free(uri);
                             return TRUE;
                         }),
                         nullptr);
        g_signal_connect(download, "created-destination", G_CALLBACK(+[](WebKitDownload* d, gchar* dest, gpointer) {
                             auto* r = static_cast<DownloadRun*>(g_object_get_data(G_OBJECT(d), "morvex-download"));
                             gchar* path = dest ? g_filename_from_uri(dest, nullptr, nullptr) : nullptr;
                             if (path) r->path = path;
                             g_free(path);
                         }),
                         nullptr);
        g_signal_connect(download, "failed", G_CALLBACK(+[](WebKitDownload* d, GError* error, gpointer) {
                             auto* r = static_cast<DownloadRun*>(g_object_get_data(G_OBJECT(d), "morvex-download"));
                             r->error = error && error->message ? error->message : "download failed";
                         }),
                         nullptr);
        g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload* d, gpointer p) {
                             auto* impl = static_cast<Impl*>(p);
                             auto* r = static_cast<DownloadRun*>(g_object_get_data(G_OBJECT(d), "morvex-download"));
                             json::Value detail = json::Value::object();
                             detail["name"] = r->name;
                             // The page gets a UTF-8 form of the path even where the file system's bytes are not.
                             gchar* shown = g_filename_display_name(r->path.c_str());
                             detail["path"] = r->error.empty() ? json::Value(std::string(shown)) : json::Value();
                             g_free(shown);
                             detail["error"] = r->error.empty() ? json::Value() : json::Value(r->error);
                             impl->owner->eval_in_page(
                                 "window.dispatchEvent(new CustomEvent('morvex-download', "
                                 "{ detail: " +
                                 json::write(detail) + " }));");
                         }),
                         self);
    }

    static gboolean on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        // With zoom hot-keys off, Ctrl and the wheel do not zoom.
        return !self->options.window.zoom_hotkeys && (event->state & GDK_CONTROL_MASK) ? TRUE : FALSE;
    }

    // WebKit asks for a drag's data as soon as it moves over the view, dropped or not.
    static void on_drag_data(GtkWidget*, GdkDragContext* context, gint, gint, GtkSelectionData* selection, guint, guint,
                             gpointer data) {
        auto* self = static_cast<Impl*>(data);
        gchar** uris = gtk_selection_data_get_uris(selection);
        if (!uris) return;
        std::vector<std::string> paths;
        for (gchar** u = uris; *u; ++u) {
            if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
                paths.emplace_back(path);
                g_free(path);
            }
        }
        g_strfreev(uris);
        self->follow_drag(context);
        self->drag_paths = std::move(paths);
        if (self->drop_waits) self->hand_on_drop();
    }

    // Only a drop hands the files on; WebKit then goes on with the drop as ever.
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext* context, gint, gint, guint, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (self->drag == context)
            self->hand_on_drop();
        else {
            self->follow_drag(context);
            self->drop_waits = true;
        }
        return FALSE;
    }

    void follow_drag(GdkDragContext* context) {
        if (drag == context) return;
        if (drag) g_object_unref(drag);
        drag = context ? GDK_DRAG_CONTEXT(g_object_ref(context)) : nullptr;
        drag_paths.clear();
        drop_waits = false;
    }

    void hand_on_drop() {
        std::vector<std::string> paths = std::move(drag_paths);
        follow_drag(nullptr);
        if (!paths.empty() && options.on_drop) options.on_drop(paths);
    }

    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
        auto* self = static_cast<Impl*>(data);
        if (event == WEBKIT_LOAD_COMMITTED && self->owner->page_loaded_) self->owner->page_loaded_();
    }

    // The pages come back once after their web process dies, at the address they were showing;
    // a second death soon after ends the program rather than leave a window that no longer
    // answers, but first says so in a message box.
    static void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                          gpointer data) {
        auto* self = static_cast<Impl*>(data);
        const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "ran out of memory"
                          : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API   ? "was ended"
                                                                             : "crashed";
        gint64 now = g_get_monotonic_time();
        if (self->last_web_process_death && now - *self->last_web_process_death < kRestartWindowUs) {
            self->close_with_message(std::string("The pages' web process ") + why +
                                     " again right after a restart; MORVEX cannot go on and is closing.");
            return;
        }
        self->last_web_process_death = now;
        const char* uri = webkit_web_view_get_uri(view);
        if (uri && self->own_origin(uri))
            webkit_web_view_load_uri(view, uri);
        else
            webkit_web_view_reload(view);
    }

    // Tells the user in a message box that the program must close, then ends it with `line` on
    // standard error (status 101) once the box is answered or the window closed.
    void close_with_message(const std::string& line) {
        if (closing_line) return;
        closing_line = line;
        GtkWidget* dialog =
            gtk_message_dialog_new(window ? GTK_WINDOW(window) : nullptr,
                                   static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                   GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", kPagesLostTitle);
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", kPagesLostText);
        gtk_window_set_title(GTK_WINDOW(dialog), options.window.title.c_str());
        g_signal_connect(dialog, "response",
                         G_CALLBACK(+[](GtkDialog*, gint, gpointer data) { static_cast<Impl*>(data)->end_closing(); }),
                         this);
        gtk_widget_show_all(dialog);
    }

    [[noreturn]] void end_closing() {
        const std::string line = closing_line.value_or("MORVEX is closing.");
        if (options.fatal) options.fatal(line);
        std::fprintf(stderr, "%s\n", line.c_str());
        std::_Exit(101);
    }

    static WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer data) {
        return static_cast<Impl*>(data)->view;
    }

    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
        WebKitApplicationInfo* info = webkit_application_info_new();
        webkit_application_info_set_name(info, "morvex");
        webkit_application_info_set_version(info, 0, 1, 0);
        webkit_automation_session_set_application_info(session, info);
        webkit_application_info_unref(info);
        g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), data);
    }
};

GtkHost::GtkHost(HostOptions options, TaskPool& pool) : impl_(std::make_unique<Impl>(std::move(options), pool)) {
    impl_->owner = this;
}

GtkHost::~GtkHost() = default;

std::string GtkHost::create_main_window() {
    Impl& s = *impl_;
    const WindowOptions& w = s.options.window;

    gchar* data_dir = g_build_filename(g_get_user_data_dir(), s.options.app_id.c_str(), "webview", nullptr);
    gchar* cache_dir = g_build_filename(g_get_user_cache_dir(), s.options.app_id.c_str(), "webview", nullptr);
    WebKitWebsiteDataManager* data =
        webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory", cache_dir, nullptr);
    g_free(data_dir);
    g_free(cache_dir);
    s.context = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    if (!s.context) return "the web view's context could not be created";

    webkit_web_context_register_uri_scheme(s.context, s.options.scheme.c_str(), &Impl::on_scheme_request, &s, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(s.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, s.options.scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, s.options.scheme.c_str());
    g_signal_connect(s.context, "download-started", G_CALLBACK(&Impl::on_download_started), &s);
    if (s.options.automation) {
        webkit_web_context_set_automation_allowed(s.context, TRUE);
        g_signal_connect(s.context, "automation-started", G_CALLBACK(&Impl::on_automation_started), &s);
    }

    s.content = webkit_user_content_manager_new();
    add_start_script(s.content, s.options.init_script.c_str(), nullptr);
    add_start_script(s.content, channel_script().c_str(), kChannelWorld);
    add_start_script(s.content, kInputRecordsScript, kChannelWorld);

    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    // Script may copy on a user gesture (the default) but never read the clipboard by itself.
    webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
    webkit_settings_set_enable_media_stream(settings, TRUE);
    // Flows under the driver record through WebKit's simulated microphone. It takes the driver's flag
    // and the flow's own variable together: a designer's program never records from a fake device.
    if (const char* mock = std::getenv("MORVEX_TEST_MOCK_CAPTURE");
        s.options.automation && mock && std::strcmp(mock, "1") == 0)
        webkit_settings_set_enable_mock_capture_devices(settings, TRUE);
    verify_window_open_gestures(settings);
    apply_web_view_settings(s.context, settings);
    s.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", s.context, "user-content-manager",
                                          s.content, "settings", settings, "is-controlled-by-automation",
                                          s.options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    if (!s.view) return "the web view could not be created";

    g_signal_connect(s.view, "decide-policy", G_CALLBACK(&Impl::on_decide_policy), &s);
    // A driving session that closes its browsing context closes the window, and so ends the run.
    if (s.options.automation)
        g_signal_connect(s.view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                             auto* impl = static_cast<Impl*>(data);
                             if (impl->window) gtk_widget_destroy(impl->window);
                         }),
                         &s);
    g_signal_connect(s.view, "permission-request", G_CALLBACK(&Impl::on_permission), &s);
    g_signal_connect(s.view, "load-changed", G_CALLBACK(&Impl::on_load_changed), &s);
    g_signal_connect(s.view, "web-process-terminated", G_CALLBACK(&Impl::on_web_process_terminated), &s);
    g_signal_connect(s.view, "scroll-event", G_CALLBACK(&Impl::on_scroll), &s);
    if (w.drag_drop) {
        g_signal_connect(s.view, "drag-data-received", G_CALLBACK(&Impl::on_drag_data), &s);
        g_signal_connect(s.view, "drag-drop", G_CALLBACK(&Impl::on_drag_drop), &s);
    }

    s.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(s.window), w.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(s.window), w.width, w.height);
    GdkGeometry geometry{};
    geometry.min_width = w.min_width;
    geometry.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(s.window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(s.window), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(s.window), w.decorations);
    gtk_window_set_deletable(GTK_WINDOW(s.window), w.closable);
    gtk_window_set_accept_focus(GTK_WINDOW(s.window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(s.window), w.focus);
    if (w.icon_rgba && w.icon_width && w.icon_height) {
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(w.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                   static_cast<int>(w.icon_width), static_cast<int>(w.icon_height),
                                                   static_cast<int>(w.icon_width * 4), nullptr, nullptr);
        gtk_window_set_icon(GTK_WINDOW(s.window), icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(s.window), GTK_WIDGET(s.view));
    g_signal_connect(s.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                         auto* impl = static_cast<Impl*>(data);
                         impl->window = nullptr;
                         impl->view = nullptr;
                         // Closed while it says it must close: it ends as it said.
                         if (impl->closing_line) impl->end_closing();
                         gtk_main_quit();
                     }),
                     &s);

    std::string start = s.options.origin + "/" + s.options.start_path;
    webkit_web_view_load_uri(s.view, start.c_str());
    if (w.visible) gtk_widget_show_all(s.window);
    return {};
}

void GtkHost::run_on_main(std::function<void()> fn) {
    if (std::this_thread::get_id() == impl_->main_thread) {
        fn();
        return;
    }
    auto* boxed = new std::function<void()>(std::move(fn));
    g_main_context_invoke_full(
        nullptr, G_PRIORITY_DEFAULT,
        [](gpointer p) -> gboolean {
            (*static_cast<std::function<void()>*>(p))();
            return G_SOURCE_REMOVE;
        },
        boxed, [](gpointer p) { delete static_cast<std::function<void()>*>(p); });
}

void GtkHost::eval_in_page(const std::string& script) {
    run_on_main([this, script] {
        if (!impl_->view) return;
        webkit_web_view_evaluate_javascript(impl_->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                            nullptr, nullptr, nullptr, nullptr);
    });
}

bool GtkHost::has_main_window() const { return impl_->window != nullptr; }

void GtkHost::focus_main_window() {
    GtkWindow* w = GTK_WINDOW(impl_->window);
    if (!w) return;
    GdkWindow* gdk = gtk_widget_get_window(impl_->window);
    bool minimized = gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ICONIFIED);
    if (gtk_widget_get_visible(impl_->window) && !minimized && !gtk_window_is_active(w)) gtk_window_present(w);
}

void GtkHost::unminimize_main_window() {
    if (impl_->window) gtk_window_deiconify(GTK_WINDOW(impl_->window));
}

void GtkHost::toggle_maximize_main_window() {
    GtkWindow* w = GTK_WINDOW(impl_->window);
    if (!w) return;
    if (gtk_window_is_maximized(w))
        gtk_window_unmaximize(w);
    else
        gtk_window_maximize(w);
}

namespace {

// In automation runs the file dialogs answer with the path a test put into the environment.
const char* automation_answer(bool automation) {
    if (!automation) return nullptr;
    const char* v = std::getenv("MORVEX_TEST_DIALOG_PATH");
    return v && *v ? v : nullptr;
}

void add_filters(GtkFileChooser* chooser, const FileDialogOptions& options) {
    for (const auto& f : options.filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, f.name.c_str());
        for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, ("*." + ext).c_str());
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

GtkFileChooserNative* new_chooser(GtkWidget* window, const FileDialogOptions& options, GtkFileChooserAction action) {
    return gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(), GTK_WINDOW(window),
                                       action, nullptr, nullptr);
}

// A chooser on screen until it answers. On accept `read` takes the choice from it (nothing when
// it holds none); `done` gets that choice, or nothing when cancelled, once the chooser is freed.
template <class Chosen>
struct ChooserRun {
    GtkFileChooserNative* chooser;
    std::optional<Chosen> (*read)(GtkFileChooser*);
    std::function<void(std::optional<Chosen>, std::string)> done;
};

template <class Chosen>
void show_chooser(GtkFileChooserNative* chooser, const FileDialogOptions& options,
                  std::optional<Chosen> (*read)(GtkFileChooser*),
                  std::function<void(std::optional<Chosen>, std::string)> done) {
    add_filters(GTK_FILE_CHOOSER(chooser), options);
    auto* run = new ChooserRun<Chosen>{chooser, read, std::move(done)};
    g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                         auto* r = static_cast<ChooserRun<Chosen>*>(data);
                         std::optional<Chosen> chosen;
                         if (response == GTK_RESPONSE_ACCEPT) chosen = r->read(GTK_FILE_CHOOSER(dialog));
                         auto done = std::move(r->done);
                         g_object_unref(r->chooser);
                         delete r;
                         done(std::move(chosen), "");
                     }),
                     run);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

std::optional<std::vector<std::string>> chosen_files(GtkFileChooser* chooser) {
    std::vector<std::string> chosen;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* f = files; f; f = f->next) {
        chosen.emplace_back(static_cast<char*>(f->data));
        g_free(f->data);
    }
    g_slist_free(files);
    return chosen;
}

std::optional<std::string> chosen_file(GtkFileChooser* chooser) {
    std::optional<std::string> chosen;
    gchar* name = gtk_file_chooser_get_filename(chooser);
    if (name) chosen = std::string(name);
    g_free(name);
    return chosen;
}

}  // namespace

void GtkHost::open_dialog(const FileDialogOptions& options, OpenDone done) {
    if (!impl_->window) return done(std::nullopt, "no window to show a dialog in");
    if (const char* answer = automation_answer(impl_->options.automation))
        return done(std::vector<std::string>{answer}, "");
    GtkFileChooserNative* chooser =
        new_chooser(impl_->window, options,
                    options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), options.multiple);
    if (!options.start_folder.empty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.start_folder.c_str());
    show_chooser(chooser, options, &chosen_files, std::move(done));
}

void GtkHost::save_dialog(const FileDialogOptions& options, SaveDone done) {
    if (!impl_->window) return done(std::nullopt, "no window to show a dialog in");
    if (const char* answer = automation_answer(impl_->options.automation)) return done(std::string(answer), "");
    GtkFileChooserNative* chooser = new_chooser(impl_->window, options, GTK_FILE_CHOOSER_ACTION_SAVE);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    if (!options.start_folder.empty())
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), options.start_folder.c_str());
    if (!options.default_path.empty()) {
        gchar* dir = g_path_get_dirname(options.default_path.c_str());
        gchar* base = g_path_get_basename(options.default_path.c_str());
        if (g_path_is_absolute(options.default_path.c_str()))
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dir);
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), base);
        g_free(dir);
        g_free(base);
    }
    show_chooser(chooser, options, &chosen_file, std::move(done));
}

void GtkHost::message_dialog(const MessageDialogOptions& options, MessageDone done) {
    if (!impl_->window) return done(false, "no window to show a dialog in");
    if (impl_->options.automation && std::getenv("MORVEX_TEST_DIALOG_PATH")) return done(true, "");
    GtkMessageType type = options.kind == "error"     ? GTK_MESSAGE_ERROR
                          : options.kind == "warning" ? GTK_MESSAGE_WARNING
                          : options.yes_no            ? GTK_MESSAGE_QUESTION
                                                      : GTK_MESSAGE_INFO;
    GtkWidget* dialog =
        gtk_message_dialog_new(GTK_WINDOW(impl_->window), GTK_DIALOG_MODAL, type,
                               options.yes_no ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog),
                         options.title.empty() ? impl_->options.window.title.c_str() : options.title.c_str());
    auto* boxed = new MessageDone(std::move(done));
    g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                         auto* cb = static_cast<MessageDone*>(data);
                         MessageDone done = std::move(*cb);
                         delete cb;
                         gtk_widget_destroy(GTK_WIDGET(d));
                         done(response == GTK_RESPONSE_YES || response == GTK_RESPONSE_OK, "");
                     }),
                     boxed);
    gtk_widget_show_all(dialog);
}

std::string GtkHost::open_with_system(const std::string& target) {
    GError* error = nullptr;
    std::string uri = target;
    if (!target.empty() && target[0] == '/') {
        gchar* u = g_filename_to_uri(target.c_str(), nullptr, nullptr);
        if (u) uri = u;
        g_free(u);
    }
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "the system could not open it";
        g_clear_error(&error);
        return message;
    }
    return {};
}

std::string GtkHost::reveal_in_folder(const std::string& path) { return platform::reveal_in_file_manager(path); }

bool GtkHost::init(int& argc, char**& argv) { return gtk_init_check(&argc, &argv); }

void GtkHost::run(std::function<void()> ready) {
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>(std::move(ready)),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    gtk_main();
}

}  // namespace morvex::framework::gtk
