#pragma once
// content/settings.json, the game's one settings file (ad units, store address, gate).
#include <nlohmann/json.hpp>
#include <string>

#include "content/content_files.h"
#include "content/json_text.h"

namespace tb {

// The file as a JSON value: an object when it reads and parses, otherwise a discarded value;
// `missing` tells a file that is not there from one that is broken.
inline nlohmann::json readSettings(const ContentFiles& content, bool* missing = nullptr) {
    const std::optional<std::string> text = content.read("settings.json");
    if (missing) *missing = !text;
    if (!text) return nlohmann::json(nlohmann::json::value_t::discarded);
    return parseJson(*text);
}

}  // namespace tb
