#pragma once
// Reading content files, and the one rule for names that become file paths.
#include <cctype>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace tb {

inline bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // One read of the whole size when the file tells it, which a pack of a few hundred
    // kilobytes needs; streamed otherwise (a pipe, a file that grows while read).
    if (const std::streamoff size = in.tellg(); size >= 0) {
        out.resize(static_cast<size_t>(size));
        in.seekg(0);
        if (in.read(out.data(), size) && in.peek() == std::char_traits<char>::eof()) return true;
        in.clear();
        in.seekg(0);
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    out = ss.str();
    return true;
}

// The whole file, or nothing when it cannot be read.
inline std::string readFile(const std::string& path) {
    std::string text;
    readFile(path, text);
    return text;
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
