#pragma once
// Reading content files, and the one rule for names that become file paths.
#include <cctype>
#include <cstdio>
#include <string>
#include <string_view>

namespace tb {

inline bool readFile(const std::string& path, std::string& out) {
    // C stdio rather than streams: the web download has no room for the stream library.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return false;
    out.clear();
    // One read of the whole size when the file tells it, which a pack of a few hundred
    // kilobytes needs; then on in chunks (a pipe, a file that grows while read).
    if (std::fseek(in, 0, SEEK_END) == 0)
        if (const long size = std::ftell(in); size > 0) out.reserve(static_cast<size_t>(size));
    std::rewind(in);
    char chunk[1 << 14];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) out.append(chunk, got);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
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
