/*
 * Turns JSON text into values and values back into text. Reading is left to the Reader, whose
 * failure text is passed on. Writing walks the containers recursively and appends to one string;
 * the compact and the pretty walk share the code for scalars and quoted strings, so they differ in
 * white space alone. The compact walk is a template because Value and Reply are different types,
 * and each is written in the member order its own container keeps.
 */
#include "json/json.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "json/reader.hpp"

namespace morvex::json {

Result<Value> parse(std::string_view text) {
    detail::Reader reader(text);
    Value value;
    // The order matters: end() runs after a value was read and rejects what follows it, as in "1
    // 2". When the value itself fails, end() is skipped and the first failure is the one reported.
    if (!reader.parse_value(value) || !reader.end()) return err(reader.failure_text());
    return value;
}

std::string format_double(double d) {
    // JSON has no notation for NaN or the infinities.
    if (!std::isfinite(d)) return "null";
    // -0.0 compares equal to 0, so the sign has to come from signbit.
    if (d == 0) return std::signbit(d) ? "-0.0" : "0.0";

    // The shortest digits that read back exactly, then laid out as replies show them:
    // plain notation for magnitudes from 1e-5 up to below 1e16, exponent notation outside.
    char buf[64];
    // Without a precision, to_chars gives the shortest digits that read back exactly, such as
    // 1.2345e+03. The longest result has a sign, 17 digits, a point and a four-character exponent
    // after the e, 24 characters in all, so the buffer is large enough.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    std::size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e)) {
        if (c != '.') digits += c;
    }
    // The view is not null-terminated, so it is copied for atoi, which accepts both the sign and
    // the leading zero of "+03" or "-05".
    int exp10 = std::atoi(std::string(sci.substr(e + 1)).c_str());

    // For 1234.5 the digits are 12345 and exp10 is 3, so length is 5, kk is 4 and k is -1.
    const int length = static_cast<int>(digits.size());
    const int kk = exp10 + 1;   // 10^(kk-1) <= |d| < 10^kk
    const int k = kk - length;  // |d| = digits * 10^k
    // Whole numbers: 1e15 has kk 16 and k 15, giving a 1, fifteen zeros and ".0". 1e16 has kk 17
    // and falls through to exponent notation.
    if (k >= 0 && kk <= 16) {
        out += digits;
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= 16) {
        // Here k is negative, so kk is less than length and digits remain after the point: 1234.5
        // splits after four digits.
        out += digits.substr(0, static_cast<std::size_t>(kk));
        out += '.';
        out += digits.substr(static_cast<std::size_t>(kk));
    } else if (kk > -5 && kk <= 0) {
        // 1.2345e-5 has kk -4, so four zeros go between the point and the digits: 0.000012345.
        // 1e-6 has kk -5 and takes the exponent form.
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out += digits;
    } else {
        // One digit stands before the point, and a single digit gets no point at all: 5e-324, but
        // 1.5e-7.
        out += digits[0];
        if (length > 1) {
            out += '.';
            out += digits.substr(1);
        }
        out += 'e';
        out += std::to_string(kk - 1);
    }
    return out;
}

namespace {

// Copies ordinary bytes in runs and stops just for those that need an escape. Bytes from 0x80 up
// pass unchanged, which keeps multi-byte characters whole; they are not checked here.
void append_quoted(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t run = 0;  // start of the bytes not yet copied
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative and would be taken for
        // control characters below.
        auto c = static_cast<unsigned char>(s[i]);
        const char* esc = nullptr;
        switch (c) {
            case '"': esc = "\\\""; break;
            case '\\': esc = "\\\\"; break;
            case '\b': esc = "\\b"; break;
            case '\f': esc = "\\f"; break;
            case '\n': esc = "\\n"; break;
            case '\r': esc = "\\r"; break;
            case '\t': esc = "\\t"; break;
            default:
                // This continues the loop, not the switch, so the current run stays open. A
                // control character without a short escape leaves the switch with esc still null.
                if (c >= 0x20) continue;
        }
        out.append(s.substr(run, i - run));
        run = i + 1;
        if (esc) {
            out += esc;
        } else {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    // If the last byte was escaped, run equals the size and this appends nothing.
    out.append(s.substr(run));
    out += '"';
}

template <class J>
void write_scalar(std::string& out, const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded: out += "null"; break;
        case nlohmann::json::value_t::boolean: out += v.template get<bool>() ? "true" : "false"; break;
        case nlohmann::json::value_t::number_integer: out += std::to_string(v.template get<std::int64_t>()); break;
        // Read as unsigned, since values above the signed 64-bit maximum would otherwise come out
        // negative.
        case nlohmann::json::value_t::number_unsigned: out += std::to_string(v.template get<std::uint64_t>()); break;
        case nlohmann::json::value_t::number_float: out += format_double(v.template get<double>()); break;
        case nlohmann::json::value_t::string:
            append_quoted(out, v.template get_ref<const typename J::string_t&>());
            break;
        case nlohmann::json::value_t::binary: {
            // Not produced by the reader; written as the list of its bytes.
            out += '[';
            bool first = true;
            for (auto b : v.get_binary()) {
                if (!first) out += ',';
                first = false;
                out += std::to_string(static_cast<unsigned>(b));
            }
            out += ']';
            break;
        }
        // Arrays and objects are handled by the callers before they get here.
        default: break;
    }
}

// Recursion goes as deep as the value is nested. Parsed values are bounded by the nesting limit of
// the reader; for values built in code there is no limit here.
template <class J>
void write_compact(std::string& out, const J& v) {
    if (v.is_array()) {
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            if (!first) out += ',';
            first = false;
            write_compact(out, item);
        }
        out += ']';
    } else if (v.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out += ',';
            first = false;
            append_quoted(out, it.key());
            out += ':';
            write_compact(out, it.value());
        }
        out += '}';
    } else {
        write_scalar(out, v);
    }
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 2, ' '); }

// The caller has already indented the line on which the value starts, so level is used for the
// closing bracket and level + 1 for the content.
void write_pretty_to(std::string& out, const Value& v, int level) {
    if (v.is_array()) {
        if (v.empty()) {
            out += "[]";
            return;
        }
        out += '[';
        bool first = true;
        for (const auto& item : v) {
            // The line break goes before each item together with the comma of the previous one, so
            // no comma follows the last item.
            out += first ? "\n" : ",\n";
            first = false;
            indent(out, level + 1);
            write_pretty_to(out, item, level + 1);
        }
        out += '\n';
        indent(out, level);
        out += ']';
    } else if (v.is_object()) {
        if (v.empty()) {
            out += "{}";
            return;
        }
        out += '{';
        bool first = true;
        for (auto it = v.begin(); it != v.end(); ++it) {
            out += first ? "\n" : ",\n";
            first = false;
            indent(out, level + 1);
            append_quoted(out, it.key());
            out += ": ";
            write_pretty_to(out, it.value(), level + 1);
        }
        out += '\n';
        indent(out, level);
        out += '}';
    } else {
        write_scalar(out, v);
    }
}

}  // namespace

std::string quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    append_quoted(out, text);
    return out;
}

std::string write(const Reply& value) {
    std::string out;
    write_compact(out, value);
    return out;
}

std::string write(const Value& value) {
    std::string out;
    write_compact(out, value);
    return out;
}

std::string write_pretty(const Value& value) {
    std::string out;
    write_pretty_to(out, value, 0);
    return out;
}

}  // namespace morvex::json
