#pragma once
// The embedded pages: the compressed table, its provider and the answer to a page request.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvex::framework {

// One built page file: key "/" + its path in the pages folder, one Brotli stream, plain length.
struct PageAsset {
    std::string key;
    std::span<const std::uint8_t> stored;  // static data of the generated table (or the owner's)
    std::size_t plain_length = 0;
};

struct PageAssetSet {
    std::vector<PageAsset> assets;  // table order
    // Script hashes a content-security policy would name; read only with a policy.
    std::vector<std::string> script_hashes;
    std::map<std::string, std::vector<std::string>> page_hashes;
};

// Defined by the generated library morvex_page_assets (the pages folder compressed at build time).
PageAssetSet embedded_page_assets();

class PageAssetProvider {
  public:
    PageAssetProvider() = default;
    explicit PageAssetProvider(PageAssetSet set);

    void prepare() {}
    // The decompressed bytes of `key`, or nullopt when it is absent or does not decompress.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    // Every key with its stored bytes, in table order; a provider offers it, though nothing here lists them.
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list() const;
    // The script hashes followed by the page's own; nothing reads them, as no content-security
    // policy is configured.
    std::vector<std::string> policy_hashes(std::string_view page_key) const;

  private:
    PageAssetSet set_;
    std::map<std::string, std::size_t, std::less<>> index_;
};

// Decodes one whole Brotli stream; nullopt on a decoding error or a truncated stream.
std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored,
                                                           std::size_t size_hint = 0);

// Percent-decodes `text` ("%" not followed by two hex digits stays as it is) and replaces
// bytes that are not valid UTF-8 by U+FFFD.
std::string percent_decode_lossy(std::string_view text);
// Replaces bytes that are not valid UTF-8 by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

struct AssetLookup {
    std::string path;                // the path after trailing-"/" removal, decoding and the index rule
    std::optional<std::string> key;  // the key that answered
    std::vector<std::uint8_t> bytes;
};

// Looks a request path up: the candidates path, path + ".html", path + "/index.html",
// "index.html", in order.
AssetLookup lookup_asset(const PageAssetProvider& provider, std::string_view path);

// The key a candidate path names: "/" + its components ("/" and "\" separate; empty and "."
// components dropped; ".." kept as it is).
std::string asset_key(std::string_view candidate);

// A MIME type recognised from the leading bytes, or nullopt.
std::optional<std::string> sniff_mime(std::span<const std::uint8_t> bytes);
// The MIME type of an answer: by signature unless the path ends with ".svg", else by ending.
std::string asset_mime(std::span<const std::uint8_t> bytes, std::string_view path);

struct AssetResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::vector<std::uint8_t> body;
};

// The answer to one request of the application's scheme.
AssetResponse serve_asset(const PageAssetProvider& provider, std::string_view request_url, std::string_view app_origin);

}  // namespace morvex::framework
