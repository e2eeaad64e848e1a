#pragma once
// Absolute URLs parsed and written out as the WHATWG URL Standard does it.
//
// Hosts of special schemes are percent-decoded, ASCII lower-cased, checked and IPv4/IPv6
// addresses written in canonical form. International domain names are not supported:
// a special-scheme host that is not ASCII after percent-decoding fails to parse (no
// Punycode conversion). Hosts of other schemes (such as zelk:) are opaque and keep their case.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvex::framework {

class Url {
  public:
    const std::string& scheme() const { return scheme_; }               // lower case, without ":"
    const std::optional<std::string>& host() const { return host_; }    // serialised ("[::1]" for IPv6)
    std::optional<std::uint16_t> port() const { return port_; }         // empty when default or absent
    std::string path() const;                                           // serialised path
    const std::optional<std::string>& query() const { return query_; }  // without "?"

    std::string serialize() const;
    bool is_special() const;

  private:
    friend class UrlParser;
    std::string scheme_;
    std::string username_;
    std::string password_;
    std::optional<std::string> host_;
    std::optional<std::uint16_t> port_;
    bool opaque_path_ = false;
    std::vector<std::string> segments_;  // list path
    std::string opaque_;                 // opaque path
    std::optional<std::string> query_;
    std::optional<std::string> fragment_;
};

// Parses an absolute URL (no base); nothing when the standard's parser fails.
std::optional<Url> parse_url(std::string_view input);

}  // namespace morvex::framework
