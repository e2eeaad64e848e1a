/*
 * Chooses the web view's cache model and whether it may composite on the GPU. The
 * LIBGL_ALWAYS_SOFTWARE variable is asked first, then the drivers behind the render nodes in
 * sysfs; when no hardware driver turns up, acceleration is switched off.
 */
#include "framework/gtk/web_settings.hpp"

#include <cstdlib>
#include <cstring>

namespace morvex::framework::gtk {

// Without a GPU renderer, compositing runs on the CPU through a software GL.
bool gpu_renderer_present() {
    const char* software = std::getenv("LIBGL_ALWAYS_SOFTWARE");
    // Unset, empty and "0" go on to the search below; a value such as "1" ends it here.
    if (software && *software && std::strcmp(software, "0") != 0) return false;
    bool found = false;
    if (GDir* dir = g_dir_open("/sys/class/drm", 0, nullptr)) {
        while (const char* name = g_dir_read_name(dir)) {
            if (!g_str_has_prefix(name, "renderD")) continue;
            gchar* link = g_build_filename("/sys/class/drm", name, "device", "driver", nullptr);
            // The link's last path component names the driver: a target ending in drivers/i915
            // gives i915.
            gchar* target = g_file_read_link(link, nullptr);
            gchar* driver = target ? g_path_get_basename(target) : nullptr;
            // Virtual nodes with no GPU behind them.
            if (driver && std::strcmp(driver, "vgem") != 0 && std::strcmp(driver, "vkms") != 0) found = true;
            g_free(driver);
            g_free(target);
            g_free(link);
        }
        g_dir_close(dir);
    }
    return found;
}

void tune_for_local_pages(WebKitWebContext* context, WebKitSettings* settings) {
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    if (!gpu_renderer_present())
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace morvex::framework::gtk
