/*
 * Answers page requests from a set of brotli-compressed assets held in memory. serve_asset strips
 * the URL down to a path, lookup_asset tries several keys against PageAssetProvider, and get
 * decompresses the match; asset_mime then picks a content type from the bytes or, failing that,
 * from the path. Text from outside goes through utf8_lossy, so malformed UTF-8 turns into
 * replacement characters instead of an error. The provider's set and index are filled once in the
 * constructor, and the methods here only read them.
 */
#include "framework/assets.hpp"

#include <brotli/decode.h>

#include <array>
#include <cctype>
#include <memory>

namespace morvex::framework {

// The index holds positions in set_.assets, so that vector must not be reordered or shrunk
// afterwards. The body reads set_, since the parameter has been moved from.
PageAssetProvider::PageAssetProvider(PageAssetSet set) : set_(std::move(set)) {
    for (std::size_t i = 0; i < set_.assets.size(); ++i) index_.emplace(set_.assets[i].key, i);
}

// Keys must match exactly; asset_key produces the form that lookup_asset asks for. An unknown key
// and data that fails to decompress both give nullopt, and each call decompresses afresh.
std::optional<std::vector<std::uint8_t>> PageAssetProvider::get(std::string_view key) const {
    auto it = index_.find(key);
    if (it == index_.end()) return std::nullopt;
    const PageAsset& asset = set_.assets[it->second];
    return brotli_decompress(asset.stored, asset.plain_length);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> PageAssetProvider::list() const {
    std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
    out.reserve(set_.assets.size());
    // The spans show the stored, still compressed bytes and own nothing, so they must not outlive
    // the data they point to.
    for (const PageAsset& a : set_.assets) out.emplace_back(a.key, a.stored);
    return out;
}

std::vector<std::string> PageAssetProvider::policy_hashes(std::string_view page_key) const {
    // The shared script hashes come first, then those of the page; a page without an entry gets
    // the shared ones alone.
    std::vector<std::string> out = set_.script_hashes;
    if (auto it = set_.page_hashes.find(std::string(page_key)); it != set_.page_hashes.end())
        out.insert(out.end(), it->second.begin(), it->second.end());
    return out;
}

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<const std::uint8_t> stored,
                                                           std::size_t size_hint) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    // The hint is only a starting size. With a hint of 4096, 10000 bytes of output grow the buffer
    // to 8192 and 16384 before it is trimmed to 10000. It must not start at 0, since doubling
    // would then never make room.
    std::vector<std::uint8_t> out(size_hint > 0 ? size_hint : 4096);
    std::size_t available_in = stored.size();
    const std::uint8_t* next_in = stored.data();
    std::size_t produced = 0;
    for (;;) {
        std::size_t available_out = out.size() - produced;
        // Recomputed on every pass because resize may move the buffer. The input pointer and count
        // carry over, so the decoder goes on where it stopped.
        std::uint8_t* next_out = out.data() + produced;
        const BrotliDecoderResult r =
            BrotliDecoderDecompressStream(state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        produced = out.size() - available_out;
        if (r == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the entry is not one stream.
            if (available_in != 0) return std::nullopt;
            out.resize(produced);
            return out;
        }
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        return std::nullopt;  // an error, or input that ends inside the stream
    }
}

// --- Text ---------------------------------------------------------------------------------

std::string utf8_lossy(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // bounds of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        }
        // A maximal valid prefix of a sequence becomes one replacement character.
        std::size_t k = 1;
        // k ends as the number of bytes that fit, and is at least 1, so the scan always advances.
        // E2 82 41 stops at k = 2: one replacement character stands for E2 82, and the 41 is read
        // again as "A".
        if (len != 0) {
            for (; k < len && i + k < s.size(); ++k) {
                const auto b = static_cast<unsigned char>(s[i + k]);
                const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
                if (b < l || b > h) break;
            }
        }
        if (len != 0 && k == len) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out += "\xEF\xBF\xBD";
            i += k;
        }
    }
    return out;
}

std::string percent_decode_lossy(std::string_view text) {
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A % without two hex digits after it stays as it is. Decoding is a single pass: %2541
        // becomes %41 and is not decoded again.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            bytes += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    // Repair waits until all escapes are bytes, because one character may span several of them, as
    // in %C3%A9.
    return utf8_lossy(bytes);
}

// --- Lookup -------------------------------------------------------------------------------

std::string asset_key(std::string_view candidate) {
    std::string key;
    std::size_t start = 0;
    // The bound is <= so that an empty candidate still makes one pass; the step past the end then
    // stops the loop. Empty and "." segments vanish and backslashes act as separators, so
    // "a//b\.\c" becomes "/a/b/c". A ".." segment is kept as an ordinary name.
    while (start <= candidate.size()) {
        std::size_t end = candidate.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = candidate.size();
        const std::string_view part = candidate.substr(start, end - start);
        if (!part.empty() && part != ".") {
            key += '/';
            key += part;
        }
        start = end + 1;
    }
    return key.empty() ? "/" : key;
}

AssetLookup lookup_asset(const PageAssetProvider& provider, std::string_view raw) {
    if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
    std::string path = percent_decode_lossy(raw);
    if (path.empty())
        path = "index.html";
    else if (path.front() == '/')
        path.erase(0, 1);

    AssetLookup out;
    out.path = path;
    // For "/docs/" the path is "docs" and the keys tried are "/docs", "/docs.html",
    // "/docs/index.html" and "/index.html". The last makes the front page the answer to unknown
    // paths, so key stays empty only if that page cannot be read either.
    const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html", "index.html"};
    for (const std::string& c : candidates) {
        std::string key = asset_key(c);
        if (auto bytes = provider.get(key)) {
            out.key = std::move(key);
            out.bytes = std::move(*bytes);
            break;
        }
    }
    return out;
}

// --- MIME ---------------------------------------------------------------------------------

namespace {

bool starts_with(std::span<const std::uint8_t> b, std::string_view sig, std::size_t offset = 0) {
    if (b.size() < offset + sig.size()) return false;
    for (std::size_t i = 0; i < sig.size(); ++i)
        if (b[offset + i] != static_cast<std::uint8_t>(sig[i])) return false;
    return true;
}

// An HTML document by its first tag, after leading white space.
bool looks_like_html(std::span<const std::uint8_t> b) {
    static constexpr std::array<std::string_view, 17> kTags = {
        "<!DOCTYPE HTML", "<HTML",  "<HEAD", "<SCRIPT", "<IFRAME", "<H1", "<DIV", "<FONT", "<TABLE", "<A",
        "<STYLE",         "<TITLE", "<B",    "<BODY",   "<BR",     "<P",  "<!--"};
    std::size_t i = 0;
    while (i < b.size() && (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\r' || b[i] == '\f')) ++i;
    for (std::string_view tag : kTags) {
        // The extra byte is the one that must end the tag. It keeps "<B" from matching "<body>",
        // and a document that stops right after a tag name does not match.
        if (b.size() < i + tag.size() + 1) continue;
        bool same = true;
        for (std::size_t k = 0; k < tag.size() && same; ++k)
            same = std::toupper(b[i + k]) == static_cast<unsigned char>(tag[k]);
        const std::uint8_t end = b[i + tag.size()];
        if (same && (end == ' ' || end == '>')) return true;
    }
    return false;
}

}  // namespace

// The sv suffix gives the signatures their full length; as plain C strings, those with zero bytes
// would be cut short at the first.
std::optional<std::string> sniff_mime(std::span<const std::uint8_t> b) {
    using namespace std::string_view_literals;
    if (starts_with(b, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
    if (starts_with(b, "\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (starts_with(b, "GIF87a"sv) || starts_with(b, "GIF89a"sv)) return "image/gif";
    // Both RIFF types share their first four bytes, so the name at offset 8 decides.
    if (starts_with(b, "RIFF"sv) && starts_with(b, "WEBP"sv, 8)) return "image/webp";
    if (starts_with(b, "RIFF"sv) && starts_with(b, "WAVE"sv, 8)) return "audio/x-wav";
    if (starts_with(b, "\x00\x00\x01\x00"sv) && b.size() > 4 && b[4] != 0) return "image/vnd.microsoft.icon";
    if (starts_with(b, "%PDF-"sv)) return "application/pdf";
    if (starts_with(b, "PK\x03\x04"sv)) return "application/zip";
    if (starts_with(b, "\x1F\x8B"sv)) return "application/gzip";
    if (starts_with(b, "wOFF"sv)) return "font/woff";
    if (starts_with(b, "wOF2"sv)) return "font/woff2";
    if (starts_with(b, "\x00\x01\x00\x00\x00"sv)) return "font/ttf";
    if (starts_with(b, "OTTO"sv)) return "font/otf";
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // \x escape.
    if (starts_with(b,
                    "\x00"
                    "asm"sv))
        return "application/wasm";
    if (starts_with(b, "ftyp"sv, 4)) return "video/mp4";
    if (starts_with(b, "OggS"sv)) return "audio/ogg";
    if (starts_with(b, "ID3"sv)) return "audio/mpeg";
    if (starts_with(b, "<?xml "sv)) return "text/xml";
    if (looks_like_html(b)) return "text/html";
    return std::nullopt;
}

std::string asset_mime(std::span<const std::uint8_t> bytes, std::string_view path) {
    // SVG skips sniffing, since a file that opens with an XML declaration would come back as
    // text/xml.
    const bool svg = path.size() >= 4 && path.substr(path.size() - 4) == ".svg";
    if (!svg) {
        if (auto sniffed = sniff_mime(bytes); sniffed && *sniffed != "text/plain") return *sniffed;
    }
    const std::size_t dot = path.rfind('.');
    // Without a dot the whole path is compared, so "about" matches no row and falls to text/html.
    // The comparison is case-sensitive.
    const std::string_view ending = dot == std::string_view::npos ? path : path.substr(dot + 1);
    struct Row {
        std::string_view ending, mime;
    };
    static constexpr Row kTable[] = {
        {"bin", "application/octet-stream"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    for (const Row& r : kTable)
        if (r.ending == ending) return std::string(r.mime);
    return "text/html";
}

// --- The answer ---------------------------------------------------------------------------

AssetResponse serve_asset(const PageAssetProvider& provider, std::string_view request_url,
                          std::string_view app_origin) {
    // Cutting before percent-decoding keeps an escaped %3F or %23 as part of the asset's name.
    const std::size_t cut = request_url.find_first_of("?#");
    if (cut != std::string_view::npos) request_url = request_url.substr(0, cut);
    std::string_view path;
    // A URL that does not begin with app_origin leaves path empty, which lookup_asset reads as
    // index.html.
    if (request_url.substr(0, app_origin.size()) == app_origin) path = request_url.substr(app_origin.size());

    AssetLookup found = lookup_asset(provider, path);
    AssetResponse out;
    out.headers.emplace_back("Access-Control-Allow-Origin", std::string(app_origin));
    if (!found.key) {
        out.status = 500;
        out.headers.emplace_back("Content-Type", "text/plain");
        const std::string text = "asset not found: " + found.path;
        out.body.assign(text.begin(), text.end());
        return out;
    }
    const std::string& key = *found.key;
    // The test uses the key that matched, not the requested path, so "/about" served from
    // "/about.html" is repaired too. Other assets go out byte for byte.
    if (key.size() >= 5 && key.compare(key.size() - 5, 5, ".html") == 0) {
        const std::string text =
            utf8_lossy(std::string_view(reinterpret_cast<const char*>(found.bytes.data()), found.bytes.size()));
        found.bytes.assign(text.begin(), text.end());
    }
    out.status = 200;
    // The type is judged from the requested path, and before the move below empties found.bytes.
    out.headers.emplace_back("Content-Type", asset_mime(found.bytes, found.path));
    out.body = std::move(found.bytes);
    return out;
}

}  // namespace morvex::framework
