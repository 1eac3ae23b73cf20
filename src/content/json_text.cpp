#include "content/json_text.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace tb {

namespace {

using nlohmann::json;

// Reads JSON as the content files write it straight into a value: strings of plain ASCII with
// the short escapes, integers of up to 18 digits, decimals. It gives up on anything else
// (\u escapes, other text, larger integers, deep nesting) and on every error, and the general
// parser reads the text instead; so the two never differ on what is valid or what it holds.
// The general parser spends most of a scene's parse on reading it a character at a time.
class ContentJsonReader {
public:
    explicit ContentJsonReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool document(json& out) {
        skipSpace();
        if (!value(out, 0)) return false;
        skipSpace();
        return at_ == end_;
    }

private:
    static constexpr int kMaxDepth = 64;  // deeper, the general parser (which has no recursion) reads it

    static bool digit(char c) { return c >= '0' && c <= '9'; }
    bool more() const { return at_ != end_; }
    void skipSpace() {
        while (more() && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) ++at_;
    }
    void skipDigits() {
        while (more() && digit(*at_)) ++at_;
    }

    bool value(json& out, int depth) {
        if (!more()) return false;
        switch (*at_) {
            case '{':
                return object(out, depth);
            case '[':
                return array(out, depth);
            case '"': {
                std::string s;
                if (!string(s)) return false;
                out = std::move(s);
                return true;
            }
            case 't':
                return word("true", out, true);
            case 'f':
                return word("false", out, false);
            case 'n':
                return word("null", out, nullptr);
            default:
                return number(out);
        }
    }

    bool word(std::string_view w, json& out, json v) {
        if (static_cast<size_t>(end_ - at_) < w.size() || std::string_view(at_, w.size()) != w) return false;
        at_ += w.size();
        out = std::move(v);
        return true;
    }

    bool object(json& out, int depth) {
        if (depth >= kMaxDepth) return false;
        ++at_;
        out = json::object();
        auto& members = out.get_ref<json::object_t&>();
        skipSpace();
        if (more() && *at_ == '}') return ++at_, true;
        for (;;) {
            skipSpace();
            if (!more() || *at_ != '"') return false;
            std::string key;
            if (!string(key)) return false;
            skipSpace();
            if (!more() || *at_ != ':') return false;
            ++at_;
            skipSpace();
            // A key given twice keeps its last value, as with the general parser.
            if (!value(members[std::move(key)], depth + 1)) return false;
            skipSpace();
            if (!more()) return false;
            if (*at_ == '}') return ++at_, true;
            if (*at_++ != ',') return false;
        }
    }

    bool array(json& out, int depth) {
        if (depth >= kMaxDepth) return false;
        ++at_;
        out = json::array();
        auto& items = out.get_ref<json::array_t&>();
        skipSpace();
        if (more() && *at_ == ']') return ++at_, true;
        for (;;) {
            skipSpace();
            items.emplace_back();
            if (!value(items.back(), depth + 1)) return false;
            skipSpace();
            if (!more()) return false;
            if (*at_ == ']') return ++at_, true;
            if (*at_++ != ',') return false;
        }
    }

    bool string(std::string& out) {
        ++at_;
        const char* run = at_;
        while (more()) {
            const auto c = static_cast<unsigned char>(*at_);
            if (c == '"') {
                out.append(run, at_);
                ++at_;
                return true;
            }
            // A control character is an error; other text is the general parser's, which
            // checks that it is UTF-8.
            if (c < 0x20 || c >= 0x80) return false;
            if (c != '\\') {
                ++at_;
                continue;
            }
            out.append(run, at_);
            if (++at_ == end_) return false;
            switch (*at_) {
                case '"':
                case '\\':
                case '/':
                    out += *at_;
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 't':
                    out += '\t';
                    break;
                default:
                    return false;
            }
            run = ++at_;
        }
        return false;
    }

    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    bool number(json& out) {
        const char* start = at_;
        const bool negative = *at_ == '-';
        if (negative) ++at_;
        if (!more() || !digit(*at_)) return false;
        if (*at_ == '0')
            ++at_;
        else
            skipDigits();
        const char* integerEnd = at_;
        bool decimal = false;
        if (more() && *at_ == '.') {
            decimal = true;
            if (++at_ == end_ || !digit(*at_)) return false;
            skipDigits();
        }
        if (more() && (*at_ == 'e' || *at_ == 'E')) {
            decimal = true;
            if (++at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
            if (!more() || !digit(*at_)) return false;
            skipDigits();
        }
        if (!decimal) {
            const char* first = start + (negative ? 1 : 0);
            if (integerEnd - first > 18) return false;
            uint64_t v = 0;
            for (const char* d = first; d != integerEnd; ++d) v = v * 10 + static_cast<uint64_t>(*d - '0');
            // As the general parser has them: unsigned unless negative.
            if (negative)
                out = -static_cast<int64_t>(v);
            else
                out = v;
            return true;
        }
        if (const std::optional<double> d = shortDecimal(start + (negative ? 1 : 0), at_)) {
            out = negative ? -*d : *d;
            return true;
        }
        // strtod reads up to a character it cannot take; the number is copied so that the
        // text after it is none of its business.
        char copy[64];
        const auto length = static_cast<size_t>(at_ - start);
        if (length >= sizeof copy) return false;
        std::memcpy(copy, start, length);
        copy[length] = '\0';
        char* stop = nullptr;
        const double d = std::strtod(copy, &stop);
        if (stop != copy + length || !std::isfinite(d)) return false;
        out = d;
        return true;
    }

    // A decimal of at most 15 digits and a power of ten of at most 22 either way, as scene files
    // write positions and sizes: its digits and that power are exact doubles, so one division
    // or multiplication rounds it correctly, to what strtod gives, in a fraction of the time.
    static std::optional<double> shortDecimal(const char* d, const char* end) {
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        uint64_t digits = 0;
        int count = 0, fraction = 0;
        bool afterPoint = false;
        for (; d != end && *d != 'e' && *d != 'E'; ++d) {
            if (*d == '.') {
                afterPoint = true;
                continue;
            }
            if (++count > 15) return std::nullopt;
            digits = digits * 10 + static_cast<uint64_t>(*d - '0');
            if (afterPoint) ++fraction;
        }
        int exponent = 0;
        if (d != end) {
            const bool minus = *++d == '-';
            if (*d == '+' || *d == '-') ++d;
            for (; d != end; ++d)
                if ((exponent = exponent * 10 + (*d - '0')) > 99) return std::nullopt;
            if (minus) exponent = -exponent;
        }
        const int power = exponent - fraction;
        if (power < -22 || power > 22) return std::nullopt;
        const auto m = static_cast<double>(digits);
        return power < 0 ? m / kPowers[-power] : m * kPowers[power];
    }

    const char* at_;
    const char* end_;
};

}  // namespace

json parseJson(std::string_view text) {
    json value;
    if (ContentJsonReader(text).document(value)) return value;
    value = json();
    nlohmann::detail::json_sax_dom_parser<json> builder(value, false);
    if (!json::sax_parse(text.data(), text.data() + text.size(), &builder)) return json(json::value_t::discarded);
    return value;
}

}  // namespace tb
