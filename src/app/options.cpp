/*
 * Matches the words of a command line against a table of declared options and writes each accepted
 * value straight into the caller's variable. Apart from flags, each declaration stores a reader
 * that returns an empty string on success or a phrase for what it expected, and parse() builds its
 * error from that phrase. Declarations come before parse(), and the variables they refer to must
 * still be alive when it runs. Values taken before an error stay written.
 */
#include "app/options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tb {

namespace {

// Digits only, and the whole text: "12abc", "", " 3" and "-1" for an unsigned are refused.
bool readWhole(const std::string& v, long long lo, long long hi, long long& out) {
    // strtoll would skip leading blanks and accept a plus sign, so the first character is checked
    // here.
    if (v.empty() || (v[0] != '-' && (v[0] < '0' || v[0] > '9'))) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise refuse a good number.
    errno = 0;
    const long long n = std::strtoll(v.c_str(), &end, 10);
    // A lone "-" passes the first check but fails here, because nothing is converted and end still
    // points at the minus sign.
    if (errno || *end || n < lo || n > hi) return false;
    out = n;
    return true;
}

}  // namespace

bool parseScreenSize(const std::string& text, Vec2& out) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // The fourth field exists only to catch trailing text: "1280x720" fills three fields and
    // passes, "1280x720p" fills four and "1280x" two, so both are refused. On refusal out keeps
    // its old value.
    if (std::sscanf(text.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || (x != 'x' && x != 'X')) return false;
    // A picture of 8192 a side is 256 MiB already; a window is cut further to the display.
    if (w < 16 || h < 16 || w > 8192 || h > 8192) return false;
    out = {static_cast<float>(w), static_cast<float>(h)};
    return true;
}

Options& Options::add(Option o) {
    options_.push_back(std::move(o));
    return *this;
}

Options& Options::flag(const char* name, bool& out, const char* help) { return add({name, "", help, nullptr, &out}); }

Options& Options::text(const char* name, const char* value, std::string& out, const char* help) {
    return custom(
        name, value, [&out](const std::string& v) { return out = v, std::string(); }, help);
}

Options& Options::whole(const char* name, const char* value, int& out, int lo, int hi, const char* help) {
    return custom(
        name, value,
        [&out, lo, hi](const std::string& v) {
            // Read as long long and narrowed only after the range check, so an oversized number is
            // refused and does not wrap.
            long long n = 0;
            if (!readWhole(v, lo, hi, n))
                return "a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
            out = static_cast<int>(n);
            return std::string();
        },
        help);
}

Options& Options::seed(const char* name, unsigned& out, const char* help) {
    return custom(
        name, "N",
        [&out](const std::string& v) {
            long long n = 0;
            if (!readWhole(v, 0, 4294967295ll, n)) return std::string("a whole number from 0 to 4294967295");
            out = static_cast<unsigned>(n);
            return std::string();
        },
        help);
}

Options& Options::number(const char* name, const char* value, double& out, double lo, double hi, const char* help) {
    return custom(
        name, value,
        [&out, lo, hi](const std::string& v) {
            char* end = nullptr;
            const double n = std::strtod(v.c_str(), &end);
            // An empty text leaves end on the terminator, so it needs its own test. NaN compares
            // false with both bounds, so only isfinite stops it.
            if (v.empty() || *end || !std::isfinite(n) || n < lo || n > hi) {
                char expected[96];
                std::snprintf(expected, sizeof expected, "a number from %g to %g", lo, hi);
                return std::string(expected);
            }
            out = n;
            return std::string();
        },
        help);
}

Options& Options::size(const char* name, Vec2& out, const char* help) {
    return custom(
        name, "WxH",
        [&out](const std::string& v) {
            return parseScreenSize(v, out) ? std::string() : std::string("WIDTHxHEIGHT, such as 1280x720");
        },
        help);
}

Options& Options::custom(const char* name, const char* value, std::function<std::string(const std::string&)> read,
                         const char* help) {
    return add({name, value, help, std::move(read), nullptr});
}

Options& Options::operands(const char* name, std::vector<std::string>& out, size_t most, const char* help) {
    // Only the address is kept, and the limit is compared with the vector's size, so entries
    // already in it count towards `most`.
    operands_ = &out;
    mostOperands_ = most;
    operandName_ = name;
    operandHelp_ = help;
    return *this;
}

Options::Outcome Options::parse(int argc, char** argv) {
    // A separate first pass lets help win over an earlier bad option, and even over a word
    // standing where a value belongs.
    for (int i = 1; i < argc; ++i)
        if (std::string a = argv[i]; a == "--help" || a == "-h") return Outcome::Help;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const Option* o = nullptr;
        for (const Option& c : options_)
            if (c.name == a) o = &c;
        if (!o) {
            // A lone "-" is let through as an operand, which lets a program use it for standard
            // input.
            if (a.size() > 1 && a[0] == '-') return error_ = "unknown option " + a, Outcome::Error;
            if (!operands_ || operands_->size() >= mostOperands_)
                return error_ = mostOperands_ ? "only one " + operandName_ + " may be given" : "unexpected " + a,
                       Outcome::Error;
            operands_->push_back(a);
            continue;
        }
        if (o->flag) {
            *o->flag = true;
            continue;
        }
        if (i + 1 >= argc) return error_ = a + " needs " + o->value, Outcome::Error;
        // The next word is taken as the value even when it begins with a dash, so negative numbers
        // can be given.
        if (std::string expected = o->read(argv[++i]); !expected.empty())
            return error_ = a + " expects " + expected, Outcome::Error;
    }
    return Outcome::Run;
}

std::string Options::usage() const {
    std::string out = synopsis_ + "\n\noptions:\n";
    auto line = [&](std::string left, const std::string& help) {
        left = "  " + left;
        // Help starts at column 28: "--scene N" is 11 characters with its indent and gets 17
        // spaces. A longer left side gets two spaces instead.
        if (left.size() < 28)
            left.resize(28, ' ');
        else
            left += "  ";
        out += left + help + "\n";
    };
    for (const Option& o : options_) line(o.value.empty() ? o.name : o.name + " " + o.value, o.help);
    if (operands_) line(operandName_, operandHelp_);
    line("--help", "this list, and nothing else");
    return out;
}

}  // namespace tb
