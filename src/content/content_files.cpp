/*
 * Serves content by relative path, from a folder on disk or from one pack held in memory, and
 * builds such packs. contentFolderFiles gathers bytes into a map sorted by path, writePack lays
 * that map out as one string, and parse turns the string back into a map of spans over the bytes
 * it keeps. Pack reads copy out of those bytes, while folder reads go to disk each time.
 */
#include "content/content_files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "base/files.h"

namespace tb {

namespace {

constexpr std::string_view kPackHeader = "tinybuilder-pack 1\n";

}  // namespace

std::optional<std::string> FolderContent::read(std::string_view path) const {
    std::string text;
    if (!readFile(where(path), text)) return std::nullopt;
    return text;
}

std::optional<std::string> FolderContent::readStart(std::string_view path, size_t bytes) const {
    std::string text;
    if (!readFileStart(where(path), bytes, text)) return std::nullopt;
    return text;
}

std::vector<std::string> FolderContent::list(std::string_view folder) const {
    namespace fs = std::filesystem;
    // A folder that can't be opened sets ec and yields an end iterator, so the list comes back
    // empty instead of throwing.
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(where(folder), ec))
        if (entry.is_regular_file(ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string FolderContent::where(std::string_view path) const { return root_ + "/" + std::string(path); }

std::unique_ptr<PackedContent> PackedContent::parse(std::string bytes, std::string name, std::string& error) {
    auto fail = [&](const std::string& what) {
        error = name + ": " + what;
        return nullptr;
    };
    if (bytes.compare(0, kPackHeader.size(), kPackHeader) != 0) return fail("not a tinybuilder pack");
    auto pack = std::unique_ptr<PackedContent>(new PackedContent());
    size_t line = kPackHeader.size();
    std::vector<std::pair<std::string, size_t>> entries;
    for (;;) {
        const size_t end = bytes.find('\n', line);
        if (end == std::string::npos) return fail("the file list has no end");
        if (end == line) {
            line = end + 1;
            break;
        }
        const std::string entry = bytes.substr(line, end - line);
        const size_t space = entry.find(' ');
        char* after = nullptr;
        const unsigned long long size = std::strtoull(entry.c_str(), &after, 10);
        // The number must end exactly at the first space: "412 a b.svg" gives 412 and the path "a
        // b.svg", while "4x a.svg" stops at the x and is refused, as is an empty path.
        if (space == std::string::npos || space == 0 || after != entry.c_str() + space || space + 1 >= entry.size())
            return fail("expected \"SIZE PATH\", got \"" + entry + "\"");
        entries.emplace_back(entry.substr(space + 1), static_cast<size_t>(size));
        line = end + 1;
    }
    size_t at = line;
    for (const auto& [path, size] : entries) {
        // at never passes bytes.size(), so this subtraction can't wrap; at + size could, with a
        // huge size.
        if (size > bytes.size() - at) return fail("cut short in " + path);
        if (!pack->files_.emplace(path, Span{at, size}).second) return fail(path + " is in it twice");
        at += size;
    }
    if (at != bytes.size()) return fail("bytes after the last file");
    // Moved only after the last check, since fail still reads name.
    pack->name_ = std::move(name);
    pack->bytes_ = std::move(bytes);
    return pack;
}

std::unique_ptr<PackedContent> PackedContent::open(const std::string& file, std::string& error) {
    std::string bytes, why;
    if (!readFile(file, bytes, &why)) {
        error = file + ": " + why;
        return nullptr;
    }
    return parse(std::move(bytes), file, error);
}

std::optional<std::string> PackedContent::read(std::string_view path) const {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return bytes_.substr(it->second.at, it->second.size);
}

std::optional<std::string> PackedContent::readStart(std::string_view path, size_t bytes) const {
    auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    // Clamped to the file's own size, or a short file would run on into the next one's bytes.
    return bytes_.substr(it->second.at, std::min(bytes, it->second.size));
}

std::vector<std::string> PackedContent::list(std::string_view folder) const {
    std::string prefix(folder);
    // The slash keeps "scenes" from matching "scenes2/a.json"; an empty folder stays empty and
    // lists the root.
    if (!prefix.empty() && prefix.back() != '/') prefix += '/';
    std::vector<std::string> out;
    for (const auto& [path, span] : files_) {
        // The min keeps substr from throwing on a path shorter than the prefix.
        const std::string_view rest = std::string_view(path).substr(std::min(prefix.size(), path.size()));
        if (path.compare(0, prefix.size(), prefix) == 0 && !rest.empty() && rest.find('/') == std::string_view::npos)
            out.emplace_back(rest);
    }
    return out;
}

std::map<std::string, std::string> contentFolderFiles(const std::string& root) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        if (!it->is_regular_file(ec) || (p.extension() != ".json" && p.extension() != ".svg")) continue;
        std::string text;
        if (readFile(p.string(), text)) files[fs::relative(p, root, ec).generic_string()] = std::move(text);
    }
    return files;
}

std::string writePack(const std::map<std::string, std::string>& files) {
    std::string out(kPackHeader);
    for (const auto& [path, bytes] : files) out += std::to_string(bytes.size()) + " " + path + "\n";
    out += "\n";
    for (const auto& entry : files) out += entry.second;
    return out;
}

}  // namespace tb
