#pragma once
// JSON text to a value, for every content reader: one way in, so the web download carries
// one copy of the general parser (each kind of input, and a parse with a callback, is another
// copy).
#include <nlohmann/json.hpp>
#include <string_view>

namespace tb {

// The value, or a discarded value when the text is not valid JSON.
nlohmann::json parseJson(std::string_view text);

}  // namespace tb
