/*
 * Builds the configuration from compiled-in constants and parses two of them: the version into
 * three numbers and the development address into an origin. If either does not parse, the function
 * that needs it returns an error. The link schemes are stored as JSON and read back by
 * link_schemes, so both must keep the same keys and nesting.
 */
#include "config/app_config.hpp"

namespace morvex::config {

Result<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    std::uint64_t* parts[3] = {&v.major, &v.minor, &v.patch};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t start = pos;
        std::uint64_t n = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            // The largest n let through is 1844674407370955160, which times ten plus nine still
            // fits in 64 bits. The bound ignores the coming digit, so the top six values, ending
            // in 1610 to 1615, are refused too.
            if (n > (UINT64_MAX - 9) / 10) return err("version number too large: " + std::string(text));
            n = n * 10 + static_cast<std::uint64_t>(text[pos] - '0');
            ++pos;
        }
        // No digit read means an empty part, as in "1..3". A lone "0" passes because its length is
        // one, while "01" is refused.
        if (pos == start || (pos - start > 1 && text[start] == '0'))
            return err("invalid version: " + std::string(text));
        *parts[i] = n;
        if (i < 2) {
            if (pos >= text.size() || text[pos] != '.') return err("invalid version: " + std::string(text));
            ++pos;
        }
    }
    if (pos != text.size()) return err("invalid version: " + std::string(text));
    return v;
}

Result<AppConfiguration> make_app_configuration() {
    AppConfiguration c;
    c.product_name = std::string(kProductName);
    c.version = std::string(kVersionText);
    c.identifier = std::string(kIdentifier);
    c.windows.push_back(WindowSettings{});

    c.extension_settings.emplace(
        "deep-link", json::Value{{"desktop", {{"schemes", json::Value::array({std::string(kLinkScheme)})}}}});

    auto dev = framework::parse_url_origin(kDevUrl);
    if (!dev) return err("invalid development server address: " + std::string(kDevUrl));
    c.build.dev_url = DevServerUrl{std::string(kDevUrl), *dev};
    c.build.frontend_dist = std::string(kFrontendDist);

    c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                      "icons/icon.ico"};
    return c;
}

Result<PackageDetails> make_package_details() {
    MORVEX_TRY(version, parse_semver(kVersionText));
    return PackageDetails{std::string(kProductName), version, "you", std::string(kProductName), "zelk"};
}

std::vector<std::string> link_schemes(const AppConfiguration& config) {
    std::vector<std::string> out;
    auto it = config.extension_settings.find("deep-link");
    if (it == config.extension_settings.end()) return out;
    // The conditional yields a temporary, which the const reference keeps alive to the end of the
    // function; `schemes` points into it.
    const json::Value& desktop = it->second.is_object() ? it->second.value("desktop", json::Value()) : json::Value();
    if (!desktop.is_object()) return out;
    auto schemes = desktop.find("schemes");
    if (schemes == desktop.end() || !schemes->is_array()) return out;
    for (const json::Value& s : *schemes)
        if (s.is_string()) out.push_back(s.get<std::string>());
    return out;
}

}  // namespace morvex::config
