/*
 * Compresses a handful of small pages with Brotli at run time, builds a PageAssetProvider over
 * them and checks what serve_asset and its helpers answer. pages() makes the common set, with or
 * without the index page, and the tests read answers through header() and body(). Asset entries
 * hold spans into the fixture's storage, so a Fixture has to stay alive as long as the provider
 * built from its set is in use.
 */
#include "framework/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <deque>

namespace morvex::framework {
namespace {

constexpr std::string_view kOrigin = "morvex://localhost";
const std::string kIndex = "<!doctype html><html><head></head><body><div id=\"root\"></div></body></html>";
const std::string kScript = "import{a as b}from\"./event-x.js\";console.log(b);";
// The length is passed because the literal holds NUL bytes: 8 signature bytes, 4 length bytes and
// the letters IHDR make 16. Built from the bare literal, the string would end at the first NUL.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16);
const std::string kSvg = "<?xml version=\"1.0\"?><svg xmlns=\"http://www.w3.org/2000/svg\"/>";

// Owns the compressed bytes the set's spans point into.
struct Fixture {
    // A deque leaves its earlier elements in place on push_back, so spans taken before stay valid.
    // A copied Fixture would carry spans that still point into the storage of its source.
    std::deque<std::vector<std::uint8_t>> storage;
    PageAssetSet set;

    void add(std::string key, const std::string& plain) {
        std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 64);
        // In and out: the encoder reads the buffer's capacity from size and writes the compressed
        // length back, to which the buffer is then cut.
        std::size_t size = out.size();
        EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, plain.size(),
                                          reinterpret_cast<const std::uint8_t*>(plain.data()), &size, out.data()));
        out.resize(size);
        storage.push_back(std::move(out));
        // The span is taken from the stored vector, since out has been moved from by now.
        set.assets.push_back(PageAsset{std::move(key), storage.back(), plain.size()});
    }
    // Stores bytes as they are, for a stream the decoder must refuse; the plain length of 10 is
    // only a filler.
    void add_raw(std::string key, std::vector<std::uint8_t> stored) {
        storage.push_back(std::move(stored));
        set.assets.push_back(PageAsset{std::move(key), storage.back(), 10});
    }
};

// Without the index page the last candidate of a lookup has nothing to find, so unknown paths
// fail. "/docs/index.html" stays in the set but answers only for "docs".
Fixture pages(bool with_index = true) {
    Fixture f;
    if (with_index) f.add("/index.html", kIndex);
    f.add("/assets/index-Bzfui4L-.js", kScript);
    f.add("/assets/index-Dk98dzv1.css", "body{margin:0}");
    f.add("/logo-morvex-icon.png", kPng);
    f.add("/vite.svg", kSvg);
    f.add("/docs/index.html", "<p>docs</p>");
    f.add("/about.html", "<p>about</p>");
    f.add_raw("/broken.js", {0x1B, 0xFF, 0xFF, 0xFF, 0x00});
    return f;
}

std::string header(const AssetResponse& r, const std::string& name) {
    for (const auto& [k, v] : r.headers)
        if (k == name) return v;
    return "<none>";
}

std::string body(const AssetResponse& r) { return std::string(r.body.begin(), r.body.end()); }

// An unknown route such as "estimates/42" passes its own path, ".html" and "/index.html" before it
// ends at "index.html", so it gets the page with status 200. "docs" and "about" stop earlier, at
// the third and second candidate. "%2F" is decoded before the key is split, so it separates
// components like a plain "/".
TEST(PageAssets, RequestsFindTheirAssetAndType) {
    Fixture f = pages();
    const PageAssetProvider provider(f.set);
    struct Case {
        std::string url;
        std::string content;
        std::string mime;
    } cases[] = {
        {"morvex://localhost/", kIndex, "text/html"},
        {"morvex://localhost", kIndex, "text/html"},
        {"morvex://localhost/index.html", kIndex, "text/html"},
        {"morvex://localhost/estimates/42", kIndex, "text/html"},
        {"morvex://localhost/settings", kIndex, "text/html"},
        {"morvex://localhost/assets/index-Bzfui4L-.js", kScript, "text/javascript"},
        {"morvex://localhost/assets/index-Bzfui4L-.js?v=1#top", kScript, "text/javascript"},
        {"morvex://localhost/assets/index-Bzfui4L-.js#frag", kScript, "text/javascript"},
        {"morvex://localhost/assets/index-Bzfui4L-.js/", kScript, "text/javascript"},
        {"morvex://localhost/assets%2Findex-Bzfui4L-.js", kScript, "text/javascript"},
        {"morvex://localhost/assets\\index-Bzfui4L-.js", kScript, "text/javascript"},
        {"morvex://localhost//assets/./index-Bzfui4L-.js", kScript, "text/javascript"},
        {"morvex://localhost/assets/index-Dk98dzv1.css", "body{margin:0}", "text/css"},
        {"morvex://localhost/logo-morvex-icon.png", kPng, "image/png"},
        {"morvex://localhost/vite.svg", kSvg, "image/svg+xml"},
        {"morvex://localhost/docs", "<p>docs</p>", "text/html"},
        {"morvex://localhost/about", "<p>about</p>", "text/html"},
        // A stream that does not decompress counts as absent: the route falls back to the page.
        {"morvex://localhost/broken.js", kIndex, "text/html"},
        // ".." is not resolved; the literal key does not exist.
        {"morvex://localhost/assets/../index.html", kIndex, "text/html"},
        {"https://elsewhere.test/assets/index-Bzfui4L-.js", kIndex, "text/html"},
    };
    for (const Case& c : cases) {
        const AssetResponse r = serve_asset(provider, c.url, kOrigin);
        EXPECT_EQ(r.status, 200) << c.url;
        EXPECT_EQ(body(r), c.content) << c.url;
        EXPECT_EQ(header(r, "Content-Type"), c.mime) << c.url;
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "morvex://localhost") << c.url;
        EXPECT_EQ(header(r, "Content-Security-Policy"), "<none>") << c.url;
    }
}

// The failure text names the path after cleaning, not the URL as sent: "/a%20b/" loses its last
// slash and is decoded to "a b", "/" becomes "index.html", and the lone byte of "%FF" turns into
// U+FFFD.
TEST(PageAssets, WithoutIndexEveryUnknownPathIsAFailure) {
    Fixture f = pages(false);
    const PageAssetProvider provider(f.set);
    struct Case {
        const char* url;
        const char* text;
    } cases[] = {
        {"morvex://localhost/", "asset not found: index.html"},
        {"morvex://localhost/estimates", "asset not found: estimates"},
        {"morvex://localhost/a%20b/", "asset not found: a b"},
        {"morvex://localhost/%FF", "asset not found: \xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        const AssetResponse r = serve_asset(provider, c.url, kOrigin);
        EXPECT_EQ(r.status, 500) << c.url;
        EXPECT_EQ(body(r), c.text) << c.url;
        EXPECT_EQ(header(r, "Content-Type"), "text/plain");
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "morvex://localhost");
    }
    // A missing index page affects only paths that need the fallback; an asset with its own key is
    // still answered.
    EXPECT_EQ(serve_asset(provider, "morvex://localhost/assets/index-Bzfui4L-.js", kOrigin).status, 200);
}

// 0xC3 opens a two-byte sequence, but 0x28 is "(" and cannot continue it. Only the first byte is
// replaced and the bracket survives.
TEST(PageAssets, HtmlIsAnsweredAsTextWithInvalidBytesReplaced) {
    Fixture f;
    f.add("/index.html", "<html>\xC3\x28</html>");
    const AssetResponse r = serve_asset(PageAssetProvider(f.set), "morvex://localhost/", kOrigin);
    EXPECT_EQ(body(r), "<html>\xEF\xBF\xBD(</html>");
}

TEST(PageAssets, ProviderListsGetsAndHashes) {
    Fixture f = pages();
    f.set.script_hashes = {"'sha256-a'"};
    f.set.page_hashes["/index.html"] = {"'sha256-b'"};
    const PageAssetProvider provider(f.set);
    const auto listed = provider.list();
    ASSERT_EQ(listed.size(), f.set.assets.size());
    EXPECT_EQ(listed.front().first, "/index.html");
    // The same address shows that the provider copies spans and not the compressed bytes.
    EXPECT_EQ(listed.front().second.data(), f.storage.front().data());
    EXPECT_EQ(provider.get("/index.html").value(), std::vector<std::uint8_t>(kIndex.begin(), kIndex.end()));
    // get() takes the whole key with its leading slash and tries no other candidates; those belong
    // to lookup_asset.
    EXPECT_FALSE(provider.get("index.html"));
    EXPECT_FALSE(provider.get("/broken.js"));
    EXPECT_EQ(provider.policy_hashes("/index.html"), (std::vector<std::string>{"'sha256-a'", "'sha256-b'"}));
    EXPECT_EQ(provider.policy_hashes("/other.html"), (std::vector<std::string>{"'sha256-a'"}));
}

// The PNG bytes under "logo.js" show that a signature wins over the ending. Endings are compared
// with case, so "file.JS" is treated like a path without an ending and gives text/html, while an
// unknown ending such as ".bin" gives application/octet-stream. Empty content has no signature and
// goes by its ending.
TEST(PageAssets, MimeBySignatureThenByEnding) {
    const auto bytes = [](const std::string& s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
    struct Case {
        std::string content;
        const char* path;
        const char* mime;
    } cases[] = {
        {kPng, "logo.js", "image/png"},
        {"\xFF\xD8\xFF\xE0rest", "logo-morvex.jpg", "image/jpeg"},
        {"GIF89a...", "x", "image/gif"},
        {std::string("RIFF\0\0\0\0WEBPVP8 ", 16), "x", "image/webp"},
        {"%PDF-1.7", "x", "application/pdf"},
        {"wOF2\0\1", "assets/inter.woff2", "font/woff2"},
        {"wOFF\0\1", "assets/inter.woff", "font/woff"},
        {"  <!DOCTYPE html><html>", "page", "text/html"},
        {kSvg, "vite.svg", "image/svg+xml"},
        {"<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "logo.svg", "image/svg+xml"},
        {"a,b\n1,2", "table.csv", "text/csv"},
        {"{}", "data.json", "application/json"},
        {"{}", "data.jsonld", "application/ld+json"},
        {"x", "a.mjs", "text/javascript"},
        {"x", "a.less", "text/css"},
        {"x", "icon.ico", "image/vnd.microsoft.icon"},
        {"x", "notes.txt", "text/plain"},
        {"x", "archive.bin", "application/octet-stream"},
        {"x", "file.JS", "text/html"},
        {"x", "noext", "text/html"},
        {"", "empty.js", "text/javascript"},
    };
    for (const Case& c : cases) EXPECT_EQ(asset_mime(bytes(c.content), c.path), c.mime) << c.path;
}

TEST(PageAssets, KeysAndDecoding) {
    EXPECT_EQ(asset_key("index.html"), "/index.html");
    EXPECT_EQ(asset_key("a//b/./c\\d"), "/a/b/c/d");
    EXPECT_EQ(asset_key("a/../b"), "/a/../b");
    EXPECT_EQ(asset_key(""), "/");
    // "%zz" has no hex digits and "%4" has only one, so both stay as written.
    EXPECT_EQ(percent_decode_lossy("a%2Fb%zz%4"), "a/b%zz%4");
    // D0 BC is one complete character; the second D0 has no continuation byte and is replaced.
    EXPECT_EQ(percent_decode_lossy("%D0%BC%D0"), "\xD0\xBC\xEF\xBF\xBD");
    EXPECT_EQ(utf8_lossy("ok\xE2\x82"), "ok\xEF\xBF\xBD");
    // These bytes would encode a surrogate, which UTF-8 forbids. A0 cannot follow ED, so each of
    // the three bytes is replaced alone, whereas the cut-off but well-begun E2 82 above yields a
    // single U+FFFD.
    EXPECT_EQ(utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

}  // namespace
}  // namespace morvex::framework
