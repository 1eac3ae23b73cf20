#pragma once
// JSON text to a value, for every content reader: one way in, so the web download carries
// one copy of the parser (each kind of input, and a parse with a callback, is another copy).
#include <nlohmann/json.hpp>
#include <string_view>

namespace tb {

// The value, or a discarded value when the text is not valid JSON.
inline nlohmann::json parseJson(std::string_view text) {
    nlohmann::json value;
    nlohmann::detail::json_sax_dom_parser<nlohmann::json> builder(value, false);
    if (!nlohmann::json::sax_parse(text.data(), text.data() + text.size(), &builder))
        return nlohmann::json(nlohmann::json::value_t::discarded);
    return value;
}

}  // namespace tb
