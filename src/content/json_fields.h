#pragma once
// How a value in a content file reads: each reader returns "" when it took the value, else
// what it expected ("an integer", "an array of 2 numbers"), for the file's error line.
#include <nlohmann/json_fwd.hpp>
#include <string>

#include "base/types.h"

namespace tb {

std::string readField(const nlohmann::json& j, float& out);
std::string readField(const nlohmann::json& j, int& out);
std::string readField(const nlohmann::json& j, bool& out);
std::string readField(const nlohmann::json& j, std::string& out);
std::string readField(const nlohmann::json& j, Vec2& out);
std::string readField(const nlohmann::json& j, Vec3& out);
std::string readField(const nlohmann::json& j, Color& out);

}  // namespace tb
