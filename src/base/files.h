#pragma once
// Reading content files, and the one rule for names that become file paths.
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace tb {

// The most the game reads of any one file: the whole game's pack is well under a megabyte,
// and anything far larger is a mistake that must not fill the memory.
inline constexpr std::uintmax_t kMaxFileBytes = 64u << 20;

enum class FileCheck { Readable, Missing, Folder, NotRegular, TooLarge };

// Whether a path is a regular file the game may read whole. A folder, a device (/dev/zero)
// or a named pipe is none: reading one would fail, never end, or wait for a writer.
inline FileCheck checkFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st)) return FileCheck::Missing;
    if (fs::is_directory(st)) return FileCheck::Folder;
    if (!fs::is_regular_file(st)) return FileCheck::NotRegular;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return FileCheck::Missing;
    return size > kMaxFileBytes ? FileCheck::TooLarge : FileCheck::Readable;
}

// How a message says what is wrong with the file ("PATH: is a folder").
inline std::string describe(FileCheck c) {
    switch (c) {
        case FileCheck::Readable:
            return "can be read";
        case FileCheck::Missing:
            return "is not there";
        case FileCheck::Folder:
            return "is a folder, not a file";
        case FileCheck::NotRegular:
            return "is not a regular file (a device or a pipe)";
        case FileCheck::TooLarge:
            return "is larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    }
    return "cannot be read";
}

// The whole of a regular file of at most kMaxFileBytes; false (and `why`, when given, says
// what was wrong) for anything else.
inline bool readFile(const std::string& path, std::string& out, std::string* why = nullptr) {
    out.clear();
    const FileCheck check = checkFile(path);
    std::ifstream in;
    if (check == FileCheck::Readable) in.open(path, std::ios::binary | std::ios::ate);
    if (check != FileCheck::Readable || !in) {
        if (why) *why = check != FileCheck::Readable ? describe(check) : "cannot be opened";
        return false;
    }
    // The size the file has now: one that grows while read is cut there, one that shrinks
    // gives what is left.
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<std::uintmax_t>(size) > kMaxFileBytes) {
        if (why) *why = describe(FileCheck::TooLarge);
        return false;
    }
    out.resize(static_cast<size_t>(size));
    in.seekg(0);
    in.read(out.data(), size);
    out.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) {
        out.clear();
        if (why) *why = "cannot be read";
        return false;
    }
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
