#pragma once
// content/settings.json, the game's one settings file (ad units, store address, gate).
#include <nlohmann/json.hpp>
#include <string>

#include "platform/files.h"

namespace tb {

// The file as a JSON value: an object when it reads and parses, otherwise a discarded value;
// `missing` tells a file that is not there from one that is broken.
inline nlohmann::json readSettings(const std::string& contentDir, bool* missing = nullptr) {
    std::string text;
    const bool found = readFile(contentDir + "/settings.json", text);
    if (missing) *missing = !found;
    if (!found) return nlohmann::json(nlohmann::json::value_t::discarded);
    return nlohmann::json::parse(text, nullptr, false);
}

}  // namespace tb
