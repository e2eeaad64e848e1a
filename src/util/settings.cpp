/*
 * Each call reads the environment afresh and caches nothing; the fallback is a value fixed at
 * build time or, for the exchange folder, the account's password entry.
 */
#include "util/settings.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "build_settings.hpp"  // generated: the build-time defaults

namespace morvex::settings {
namespace {
std::string from_env(const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset, so it cannot blank the fallback.
    return (v && *v) ? std::string(v) : std::string(fallback);
}
}  // namespace

std::string service_url() { return from_env("MORVEX_SERVICE_URL", MORVEX_DEFAULT_SERVICE_URL); }
std::string reference_model_project_dir() {
    return from_env("MORVEX_REFERENCE_MODEL_PROJECT_DIR", MORVEX_DEFAULT_REFERENCE_MODEL_PROJECT_DIR);
}

std::string default_exchange_dir() {
    std::string home = from_env("HOME", "");
    if (home.empty())
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) home = pw->pw_dir;
    return home + "/BazisExchange";
}

}  // namespace morvex::settings
