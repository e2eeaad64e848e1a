#include "platform/reveal.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>

#include "platform/file_io.hpp"
#include "platform/linux/test_support.hpp"

namespace morvex::platform {
namespace {

namespace fs = std::filesystem;

TEST(RevealTarget, OnlyAnExistingFileOrFolderAndNeverAUrl) {
    TempDir dir;
    fs::create_directories(dir.path() / "folder");
    std::ofstream(dir.path() / "folder" / "a.js") << "";
    fs::create_symlink(dir.path() / "folder" / "a.js", dir.path() / "link");
    // Each case expects either a target or an error. A trailing slash is dropped and a symlink is
    // resolved to the file it points at, while URLs fail as paths that do not exist. The last case
    // builds "folder", a NUL, then "/a.js"; the explicit length 6 keeps the NUL in the string.
    // Read as a C string it would end at "folder", which exists, so it has to be refused rather
    // than cut.
    struct Case {
        std::string path;
        std::string target;  // "" when refused
        std::string error;
    } cases[] = {
        {(dir.path() / "folder" / "a.js").string(), (dir.path() / "folder" / "a.js").string(), ""},
        {(dir.path() / "folder/").string(), (dir.path() / "folder").string(), ""},
        {(dir.path() / "link").string(), (dir.path() / "folder" / "a.js").string(), ""},
        {"https://example.com/x", "", "No such file or directory (os error 2)"},
        {"mailto:someone@example.com", "", "No such file or directory (os error 2)"},
        {(dir.path() / "missing.js").string(), "", "No such file or directory (os error 2)"},
        {"", "", "No such file or directory (os error 2)"},
        {(dir.path() / "folder").string() + std::string("\0/a.js", 6), "", kNulInPath},
    };
    for (const Case& c : cases) {
        auto r = reveal_target(c.path);
        EXPECT_EQ(r ? *r : std::string(), c.target) << c.path;
        EXPECT_EQ(r ? std::string() : r.error(), c.error) << c.path;
    }
}

// A private session bus, with or without a file manager on it.
class RevealOnBus : public testing::Test {
  protected:
    void SetUp() override {
        bus_ = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus_);
        // MESSAGE_BUS_CONNECTION makes GDBus register with the bus, without which the connection
        // could not own a name or call other names.
        connection_ =
            g_dbus_connection_new_for_address_sync(g_test_dbus_get_bus_address(bus_),
                                                   GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                                   nullptr, nullptr, nullptr);
        ASSERT_NE(connection_, nullptr);
        fs::create_directories(dir_.path() / "folder");
        std::ofstream(file()) << "";
    }
    void TearDown() override {
        // Zero means serve_file_manager was not called in this test. The name and object go before
        // the connection they live on, and the connection before its bus.
        if (owner_) g_bus_unown_name(owner_);
        if (registration_) g_dbus_connection_unregister_object(connection_, registration_);
        g_object_unref(connection_);
        g_test_dbus_down(bus_);
        g_object_unref(bus_);
    }
    std::string file() const { return (dir_.path() / "folder" / "zelk_1.js").string(); }

    // Stands in for a file manager: records the items it is asked to show.
    void serve_file_manager() {
        static const char xml[] =
            "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
            "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup' direction='in'/>"
            "</method></interface></node>";
        GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(xml, nullptr);
        static const GDBusInterfaceVTable vtable = {
            +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* params,
                GDBusMethodInvocation* invocation, gpointer data) {
                auto* self = static_cast<RevealOnBus*>(data);
                GVariantIter* iter = nullptr;
                const gchar* startup = nullptr;
                // "as" hands back an iterator that must be freed here; "&s" borrows the string
                // from params, so each URI is copied into shown_.
                g_variant_get(params, "(as&s)", &iter, &startup);
                const gchar* uri;
                while (g_variant_iter_loop(iter, "&s", &uri)) self->shown_.emplace_back(uri);
                g_variant_iter_free(iter);
                g_dbus_method_invocation_return_value(invocation, nullptr);
            },
            nullptr,
            nullptr,
            {}};
        registration_ = g_dbus_connection_register_object(connection_, "/org/freedesktop/FileManager1",
                                                          info->interfaces[0], &vtable, this, nullptr, nullptr);
        // The registration keeps its own reference to the interface description, so the parsed
        // node can go.
        g_dbus_node_info_unref(info);
        owner_ = g_bus_own_name_on_connection(connection_, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
                                              nullptr, nullptr, nullptr, nullptr);
        // The name is requested asynchronously. Asking the bus until it reports an owner keeps a
        // test from calling too early and getting the folder fallback instead.
        wait_until([&] {
            GVariant* r = g_dbus_connection_call_sync(
                connection_, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
                g_variant_new("(s)", "org.freedesktop.FileManager1"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
                nullptr, nullptr);
            gboolean has = FALSE;
            if (r) {
                g_variant_get(r, "(b)", &has);
                g_variant_unref(r);
            }
            return has == TRUE;
        });
    }
    template <class F>
    static bool wait_until(F done) {
        // The condition is tried before the deadline is checked, so one that already holds
        // succeeds at once. The non-blocking iteration dispatches pending D-Bus work on this
        // thread, which is why the recorders need no lock; the loop gives up after 5 seconds.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            g_main_context_iteration(nullptr, FALSE);
        }
        return true;
    }

    TempDir dir_;
    GTestDBus* bus_ = nullptr;
    GDBusConnection* connection_ = nullptr;
    guint registration_ = 0;
    guint owner_ = 0;
    // URIs in the order received, appended by the ShowItems handler while the main context runs.
    std::vector<std::string> shown_;
};

TEST_F(RevealOnBus, FileManagerShowsTheItemItself) {
    serve_file_manager();
    std::optional<std::string> opened;
    EXPECT_EQ(reveal_in_file_manager(file(), connection_, [&](const std::string& f) { opened = f; }), "");
    // The handler runs only when the main context is iterated, so an empty error above does not
    // yet mean that the item arrived.
    ASSERT_TRUE(wait_until([&] { return !shown_.empty(); }));
    gchar* uri = g_filename_to_uri(file().c_str(), nullptr, nullptr);
    EXPECT_EQ(shown_, std::vector<std::string>{uri});
    g_free(uri);
    EXPECT_FALSE(opened);
}

// No name is owned here, so the request has no receiver and the callback gets a folder: the parent
// for a file, but the folder itself when a folder was asked for.
TEST_F(RevealOnBus, WithoutAFileManagerTheFolderIsOpened) {
    std::optional<std::string> opened;
    auto remember = [&](const std::string& f) { opened = f; };
    EXPECT_EQ(reveal_in_file_manager(file(), connection_, remember), "");
    ASSERT_TRUE(wait_until([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, (dir_.path() / "folder").string());
    // Without the reset the next wait would succeed at once on the previous answer.
    opened.reset();
    EXPECT_EQ(reveal_in_file_manager((dir_.path() / "folder").string(), connection_, remember), "");
    ASSERT_TRUE(wait_until([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, (dir_.path() / "folder").string());
    // A URL or a missing item reaches neither the bus nor the folder handler.
    opened.reset();
    EXPECT_EQ(reveal_in_file_manager("https://example.com/x", connection_, remember),
              "No such file or directory (os error 2)");
    EXPECT_FALSE(opened);
}

}  // namespace
}  // namespace morvex::platform
