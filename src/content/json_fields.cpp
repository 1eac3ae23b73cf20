/*
 * Turns single JSON values into numbers, flags, strings, vectors and colours, checking the kind
 * before converting so that nlohmann's get has no type error to throw. The overload is picked by
 * the type of out, which is written only on success, so a default already in it survives a refused
 * value. The array forms share one check of length and element type.
 */
#include "content/json_fields.h"

#include <nlohmann/json.hpp>

namespace tb {

using nlohmann::json;

std::string readField(const json& j, float& out) {
    if (!j.is_number()) return "a number";
    out = j.get<float>();
    return {};
}

std::string readField(const json& j, int& out) {
    // A value written 3.0 is stored as a float and refused here, though the float reader takes
    // both 3 and 3.0.
    if (!j.is_number_integer()) return "an integer";
    out = j.get<int>();
    return {};
}

std::string readField(const json& j, bool& out) {
    if (!j.is_boolean()) return "true or false";
    out = j.get<bool>();
    return {};
}

std::string readField(const json& j, std::string& out) {
    if (!j.is_string()) return "a string";
    out = j.get<std::string>();
    return {};
}

static bool numbers(const json& j, size_t lo, size_t hi) {
    if (!j.is_array() || j.size() < lo || j.size() > hi) return false;
    for (auto& v : j)
        if (!v.is_number()) return false;
    return true;
}

std::string readField(const json& j, Vec2& out) {
    if (!numbers(j, 2, 2)) return "an array of 2 numbers";
    out = {j[0].get<float>(), j[1].get<float>()};
    return {};
}

std::string readField(const json& j, Vec3& out) {
    if (!numbers(j, 2, 3)) return "an array of 2 or 3 numbers";
    out = {j[0].get<float>(), j[1].get<float>(), j.size() > 2 ? j[2].get<float>() : 0.0f};
    return {};
}

std::string readField(const json& j, Color& out) {
    if (j.is_string()) {
        const std::string s = j.get<std::string>();
        auto hex = [&](size_t at) { return static_cast<float>(std::stoi(s.substr(at, 2), nullptr, 16)) / 255.0f; };
        // Checked before hex runs, since stoi throws on text that is no number. "#ff8000" gives 1,
        // 128/255 (about 0.5), 0 and an alpha of 1.
        if ((s.size() == 7 || s.size() == 9) && s[0] == '#' &&
            s.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos) {
            out = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
            return {};
        }
        return "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]";
    }
    if (!numbers(j, 3, 4)) return "a colour \"#rrggbb\", \"#rrggbbaa\" or [r, g, b, a]";
    out = {j[0].get<float>(), j[1].get<float>(), j[2].get<float>(), j.size() > 3 ? j[3].get<float>() : 1.0f};
    return {};
}

}  // namespace tb
