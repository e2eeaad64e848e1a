/*
 * Shows a file in the desktop's file manager by calling ShowItems over D-Bus. The path is first
 * resolved to an existing absolute one; if there is no session bus or the call fails, the caller's
 * fallback gets the folder instead. The returned text reports only a path that did not resolve,
 * since the reply arrives later in a callback. Separately, open_folder launches the default
 * program for folders and returns an empty string on success.
 */
#include "platform/reveal.hpp"

#include <gio/gio.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/file_io.hpp"
#include "platform/os_error.hpp"

namespace morvex::platform {

namespace {

// Lives on the heap because the reply comes after reveal_in_file_manager has returned; the
// callback deletes it, or the early exit does when there is no bus.
struct Pending {
    std::string folder;
    std::function<void(const std::string&)> fallback;
};

}  // namespace

Result<std::string> reveal_target(const std::string& path) {
    // Must come before realpath, which would stop at the NUL and resolve a shorter name.
    if (has_nul(path)) return err(kNulInPath);
    if (path.empty()) return err(os_error_text(ENOENT));
    // With a null buffer realpath allocates the result, which has to be freed. It follows links,
    // so revealing a link shows its target.
    char* full = ::realpath(path.c_str(), nullptr);
    if (!full) return err(last_os_error());
    std::string out(full);
    ::free(full);
    return out;
}

std::string open_folder(const std::string& folder) {
    GAppInfo* app = g_app_info_get_default_for_type("inode/directory", FALSE);
    if (!app) return "no program is set to open folders";
    GFile* file = g_file_new_for_path(folder.c_str());
    GList* files = g_list_append(nullptr, file);
    GError* error = nullptr;
    const bool ok = g_app_info_launch(app, files, nullptr, &error);
    std::string failure = ok ? std::string() : std::string(error ? error->message : "the folder could not be opened");
    g_clear_error(&error);
    // Frees only the list cells; the file inside keeps its own reference, released next.
    g_list_free(files);
    g_object_unref(file);
    g_object_unref(app);
    return failure;
}

std::string reveal_in_file_manager(const std::string& path, GDBusConnection* bus,
                                   std::function<void(const std::string& folder)> fallback) {
    auto target = reveal_target(path);
    if (!target) return target.error();
    struct stat st {};
    std::string folder = *target;
    // "/home/u/a.txt" gives "/home/u" and "/a.txt" gives "/". A folder stays as it is, and so does
    // a target whose stat fails.
    if (::stat(target->c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
        const auto slash = folder.rfind('/');
        folder = slash == 0 ? "/" : folder.substr(0, slash);
    }
    auto* pending = new Pending{folder, std::move(fallback)};

    // Takes a reference on a passed bus too, so the unref at the end is right for both sources.
    GDBusConnection* connection =
        bus ? G_DBUS_CONNECTION(g_object_ref(bus)) : g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!connection) {
        if (pending->fallback) pending->fallback(pending->folder);
        delete pending;
        return {};
    }
    gchar* uri = g_filename_to_uri(target->c_str(), nullptr, nullptr);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri ? uri : "");
    g_free(uri);
    // Returns at once. The callback runs from the caller's main context, so a main loop must be
    // running for the fallback to happen; a file manager that stays silent for 5000 ms counts as a
    // failure.
    g_dbus_connection_call(
        connection, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            auto* p = static_cast<Pending*>(data);
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply) {
                g_variant_unref(reply);
            } else if (p->fallback) {
                p->fallback(p->folder);
            }
            g_clear_error(&error);
            delete p;
        },
        pending);
    g_object_unref(connection);
    return {};
}

}  // namespace morvex::platform
