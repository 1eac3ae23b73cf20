#pragma once
// Reading content files, and the one rule for names that become file paths.
#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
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
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return FileCheck::Missing;
    if (S_ISDIR(st.st_mode)) return FileCheck::Folder;
    if (!S_ISREG(st.st_mode)) return FileCheck::NotRegular;
    return static_cast<std::uintmax_t>(st.st_size) > kMaxFileBytes ? FileCheck::TooLarge : FileCheck::Readable;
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
    // C stdio rather than streams: the web download has no room for the stream library.
    std::FILE* in = check == FileCheck::Readable ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!in) {
        if (why) *why = check != FileCheck::Readable ? describe(check) : "cannot be opened";
        return false;
    }
    // One read of the whole size when the file tells it, which a pack of a few hundred
    // kilobytes needs; then on in chunks, never past the cap (a file that grows while read).
    if (std::fseek(in, 0, SEEK_END) == 0)
        if (const long size = std::ftell(in); size > 0 && static_cast<std::uintmax_t>(size) <= kMaxFileBytes)
            out.reserve(static_cast<size_t>(size));
    std::rewind(in);
    char chunk[1 << 14];
    size_t got = 0;
    while (out.size() <= kMaxFileBytes && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0) out.append(chunk, got);
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed || out.size() > kMaxFileBytes) {
        out.clear();
        if (why) *why = failed ? "cannot be read" : describe(FileCheck::TooLarge);
        return false;
    }
    return true;
}

// At most the first `bytes` of a regular file, with no look at its size beyond the check.
inline bool readFileStart(const std::string& path, size_t bytes, std::string& out) {
    out.clear();
    std::FILE* in = checkFile(path) == FileCheck::Readable ? std::fopen(path.c_str(), "rb") : nullptr;
    if (!in) return false;
    out.resize(bytes);
    out.resize(std::fread(out.data(), 1, bytes, in));
    const bool failed = std::ferror(in) != 0;
    std::fclose(in);
    if (failed) out.clear();
    return !failed;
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
