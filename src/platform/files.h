#pragma once
// Reading content files, and the one rule for names that become file paths.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tb {

inline bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// A plain file stem (letters, digits, '-' and '_'), so a name from a scene file can never
// reach outside its content folder.
inline bool plainStem(std::string_view s) {
    if (s.empty() || s.size() > 80) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    return true;
}

}  // namespace tb
