// The floor: the least a WebKitGTK program showing the same pages can cost. One GTK window, one
// web view at its default settings, the built pages read from disk on the program's own scheme,
// and a bare reply channel ("floor") that answers each message with its own text.
// --program-settings gives the view the program's own web-view settings instead of WebKit's
// defaults, so the program's pages and bridge can be told apart from those settings.
// --no-web-view shows a GTK text entry in the same window instead: the toolkit's own cost of the
// user's input, without WebKit.
//   morvex-floor [--automation] [--program-settings] [--no-web-view] [--dist DIR]
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/web_settings.hpp"

#include <cstring>
#include <string>

#ifndef MORVEX_FLOOR_DIST
#define MORVEX_FLOOR_DIST "dist"
#endif

namespace {

std::string g_dist = MORVEX_FLOOR_DIST;
WebKitWebView* g_view = nullptr;

const char* mime_of(const std::string& path) {
    static const struct {
        const char* ext;
        const char* mime;
    } table[] = {{".html", "text/html"},        {".js", "text/javascript"}, {".css", "text/css"},
                 {".png", "image/png"},         {".svg", "image/svg+xml"},  {".woff2", "font/woff2"},
                 {".json", "application/json"}, {".ico", "image/x-icon"}};
    for (const auto& e : table) {
        const std::size_t n = std::strlen(e.ext);
        if (path.size() >= n && path.compare(path.size() - n, n, e.ext) == 0) return e.mime;
    }
    return "application/octet-stream";
}

// morvex://localhost/<path>: the file below the pages' folder, or index.html for a route.
void on_request(WebKitURISchemeRequest* request, gpointer) {
    std::string path = webkit_uri_scheme_request_get_path(request);
    if (path.empty() || path == "/") path = "/index.html";
    if (path.find("..") != std::string::npos) path = "/index.html";
    std::string file = g_dist + path;
    if (!g_file_test(file.c_str(), G_FILE_TEST_IS_REGULAR)) file = g_dist + "/index.html";
    gchar* data = nullptr;
    gsize size = 0;
    GError* error = nullptr;
    if (!g_file_get_contents(file.c_str(), &data, &size, &error)) {
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(size), mime_of(file));
    g_object_unref(stream);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer) {
    webkit_script_message_reply_return_value(reply, value);
    return TRUE;
}

WebKitWebView* on_automation_view(WebKitAutomationSession*, gpointer) { return g_view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "morvex-floor");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_view), nullptr);
}

}  // namespace

int main(int argc, char** argv) {
    bool automation = false;
    bool program_settings = false;
    bool web_view = true;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--automation") == 0)
            automation = true;
        else if (std::strcmp(argv[i], "--program-settings") == 0)
            program_settings = true;
        else if (std::strcmp(argv[i], "--no-web-view") == 0)
            web_view = false;
        else if (std::strcmp(argv[i], "--dist") == 0 && i + 1 < argc)
            g_dist = argv[++i];
    }
    gtk_init(&argc, &argv);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    if (!web_view) {
        gtk_container_add(GTK_CONTAINER(window), gtk_entry_new());
        gtk_widget_show_all(window);
        gtk_main();
        return 0;
    }

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_register_uri_scheme(context, "morvex", on_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "morvex");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "morvex");
    if (automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "floor", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::floor", G_CALLBACK(on_message), nullptr);

    WebKitSettings* settings = webkit_settings_new();
    if (program_settings) morvex::framework::gtk::tune_for_local_pages(context, settings);
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                          "settings", settings, "is-controlled-by-automation", automation, nullptr));
    g_object_unref(settings);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    g_signal_connect(g_view, "close",
                     G_CALLBACK(+[](WebKitWebView*, gpointer w) { gtk_widget_destroy(GTK_WIDGET(w)); }), window);
    webkit_web_view_load_uri(g_view, "morvex://localhost/index.html");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
