#include "framework/url.hpp"

#include <gtest/gtest.h>

namespace morvex::framework {
namespace {

TEST(ParseUrl, SerialisesAsTheUrlStandard) {
    struct Case {
        std::string in, out;
    } cases[] = {
        // Links of the program's own scheme: non-special, so the host keeps its case.
        {"zelk://auth?token=abc", "zelk://auth?token=abc"},
        {"ZELK://Auth?token=abc", "zelk://Auth?token=abc"},
        {"zelk://auth/?token=a%20b+c#x", "zelk://auth/?token=a%20b+c#x"},
        {"zelk:auth?token=abc", "zelk:auth?token=abc"},
        {"zelk://", "zelk://"},
        {"zelk:///path", "zelk:///path"},
        {"zelk:/a/../b", "zelk:/b"},
        {"zelk:/.//p", "zelk:/.//p"},
        {"zelk:", "zelk:"},
        {"zelk://x/?q='x' \"y\"", "zelk://x/?q='x'%20%22y%22"},
        {"zelk://\xC3\x9C"
         "ber/",
         "zelk://%C3%9Cber/"},
        {"zelk:a b", "zelk:a b"},
        {"zelk:a #f", "zelk:a%20#f"},
        {"mailto:User@Example.com", "mailto:User@Example.com"},
        // Special schemes.
        {"https://EXAMPLE.com:443/a/./b/../c", "https://example.com/a/c"},
        {"HTTP://EXAMPLE.COM/Path", "http://example.com/Path"},
        {"http://example.com", "http://example.com/"},
        {"http://example.com:80/", "http://example.com/"},
        {"http://example.com:/", "http://example.com/"},
        {"http://example.com:0080/", "http://example.com/"},
        {"https://example.com:80/", "https://example.com:80/"},
        {"ws://h:80/", "ws://h/"},
        {"wss://h:443/", "wss://h/"},
        {"ftp://h:21/", "ftp://h/"},
        {"http:example.com/", "http://example.com/"},
        {"http:///example.com", "http://example.com/"},
        {"http://example.com\\a\\b", "http://example.com/a/b"},
        {"  \t https://ex\nample.com/ \x01", "https://example.com/"},
        {"http://user:pass@host/", "http://user:pass@host/"},
        {"http://user:@host/", "http://user@host/"},
        {"http://:pass@host/", "http://:pass@host/"},
        {"http://@host/", "http://host/"},
        {"http://a@b@c/", "http://a%40b@c/"},
        {"http://us er:p:w@host/", "http://us%20er:p%3Aw@host/"},
        {"http://ex%41mple.com/", "http://example.com/"},
        {"http://example.com/a b/c?d e'f#g h", "http://example.com/a%20b/c?d%20e%27f#g%20h"},
        {"https://example.com/{a}^`|", "https://example.com/%7Ba%7D%5E%60|"},
        {"https://example.com/\xD1\x88\xD0\xBA\xD0\xB0\xD1\x84", "https://example.com/%D1%88%D0%BA%D0%B0%D1%84"},
        {"https://example.com/\xFF", "https://example.com/%EF%BF%BD"},
        {"http://example.com/%2e/a", "http://example.com/a"},
        {"http://example.com/a/%2E%2e/b", "http://example.com/b"},
        {"http://example.com/a/..", "http://example.com/"},
        {"http://example.com/a/.", "http://example.com/a/"},
        {"http://example.com/../../x", "http://example.com/x"},
        {"http://example.com/a/...", "http://example.com/a/..."},
        {"http://h/?", "http://h/?"},
        {"http://h/#", "http://h/#"},
        // IPv4 and IPv6 hosts.
        {"http://0x7f.1/", "http://127.0.0.1/"},
        {"http://2130706433/", "http://127.0.0.1/"},
        {"http://0300.0250.0.1/", "http://192.168.0.1/"},
        {"http://1.2.3.4./", "http://1.2.3.4/"},
        {"http://0x/", "http://0.0.0.0/"},
        {"http://256/", "http://0.0.1.0/"},
        {"http://a.b.c.0x1g/", "http://a.b.c.0x1g/"},
        {"http://[::1]:8080/", "http://[::1]:8080/"},
        {"http://[0:0:0:0:0:0:0:1]/", "http://[::1]/"},
        {"http://[1:0:0:2:0:0:0:3]/", "http://[1:0:0:2::3]/"},
        {"http://[1:0:2:0:3:0:4:0]/", "http://[1:0:2:0:3:0:4:0]/"},
        {"http://[::ffff:192.168.0.1]/", "http://[::ffff:c0a8:1]/"},
        {"http://[ABCD::]/", "http://[abcd::]/"},
        {"zelk://[::1]/", "zelk://[::1]/"},
        // file URLs.
        {"file:///C:/x/../../y", "file:///C:/y"},
        {"file://localhost/etc/hosts", "file:///etc/hosts"},
        {"file:///tmp/a%20b", "file:///tmp/a%20b"},
        {"file:c:\\foo\\bar.html", "file:///c:/foo/bar.html"},
        {"file://C|/x", "file:///C:/x"},
        {"file://Server/share", "file://server/share"},
        {"file:/tmp", "file:///tmp"},
    };
    for (const auto& c : cases) {
        auto url = parse_url(c.in);
        ASSERT_TRUE(url.has_value()) << c.in;
        EXPECT_EQ(url->serialize(), c.out) << c.in;
        // Parsing the serialisation again changes nothing.
        auto again = parse_url(c.out);
        ASSERT_TRUE(again.has_value()) << c.out;
        EXPECT_EQ(again->serialize(), c.out) << c.out;
    }
}

TEST(ParseUrl, RefusesWhatTheStandardRefuses) {
    const char* cases[] = {
        "",
        "   ",
        "token=abc",
        "/relative",
        "//host/x",
        "1http://x",
        "ht tp://x",
        "https://",
        "http://?x",
        "http://user@/",
        "http://exa mple.com/",
        "http://a<b/",
        "http://%zz%/",
        "http://ex%00ample/",
        "http://example.com:65536/",
        "http://example.com:99999999999999999999/",
        "http://example.com:8a/",
        "http://1.2.3.4.5/",
        "http://192.168.0.257/",
        "http://4294967296/",
        "http://foo.09/",
        "http://[::1/",
        "http://[1::2::3]/",
        "http://[1:2:3:4:5:6:7:8:9]/",
        "http://[::1.2.3]/",
        "http://[::1.2.3.04]/",
        "http://[g::]/",
        "zelk://a b/",
        "zelk://a^b/",
        "zelk://[x]/",
        "http://\xD0\xBF\xD1\x80\xD0\xB8\xD0\xBC\xD0\xB5\xD1\x80.\xD1\x80\xD1\x84/",  // no international names
        "http://%D0%BF.com/",
    };
    for (const char* c : cases) EXPECT_FALSE(parse_url(c).has_value()) << c;
}

TEST(ParseUrl, ExposesTheParts) {
    auto u = parse_url("ZELK://Auth?token=abc#frag");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->scheme(), "zelk");
    EXPECT_EQ(u->host(), std::optional<std::string>("Auth"));
    EXPECT_EQ(u->path(), "");
    EXPECT_EQ(u->query(), std::optional<std::string>("token=abc"));
    EXPECT_EQ(u->serialize(), "zelk://Auth?token=abc#frag");
    EXPECT_FALSE(u->is_special());

    auto h = parse_url("https://u:p@Example.com:8443/a/b?x#y");
    ASSERT_TRUE(h);
    EXPECT_EQ(h->serialize(), "https://u:p@example.com:8443/a/b?x#y");
    EXPECT_EQ(h->host(), std::optional<std::string>("example.com"));
    EXPECT_EQ(h->port(), std::optional<std::uint16_t>(8443));
    EXPECT_EQ(h->path(), "/a/b");

    auto o = parse_url("mailto:someone@example.com");
    ASSERT_TRUE(o);
    EXPECT_EQ(o->host(), std::nullopt);
    EXPECT_EQ(o->path(), "someone@example.com");
}

}  // namespace
}  // namespace morvex::framework
