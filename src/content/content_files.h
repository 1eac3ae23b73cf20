#pragma once
// Where the game's content comes from. Every read of a scene, prefab, collection, sound
// recipe, setting or piece of art goes through ContentFiles with a path relative to the
// content root ("scenes/1-demolition.json", "art/box.svg"), so a device that cannot see a
// folder (a phone's app package, a browser) hands the game a pack instead.
//
// The pack is one file: a header line, one "SIZE PATH" line per file in path order, an
// empty line, then the files' bytes one after another in the same order:
//   tinybuilder-pack 1
//   412 collections/house.json
//   ...
//
//   <bytes>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

class ContentFiles {
public:
    virtual ~ContentFiles() = default;
    // The whole file, or nothing when it is not there (or not readable).
    virtual std::optional<std::string> read(std::string_view path) const = 0;
    // At most the first `bytes` of it, for what a file says at its start.
    virtual std::optional<std::string> readStart(std::string_view path, size_t bytes) const {
        std::optional<std::string> text = read(path);
        if (text && text->size() > bytes) text->resize(bytes);
        return text;
    }
    // Names of the files directly inside a folder ("scenes"), sorted.
    virtual std::vector<std::string> list(std::string_view folder) const = 0;
    // How a message names the file: a real path for a folder, PACK/path for a pack.
    virtual std::string where(std::string_view path) const = 0;
};

// A content folder on disk.
class FolderContent final : public ContentFiles {
public:
    explicit FolderContent(std::string root) : root_(std::move(root)) {}
    std::optional<std::string> read(std::string_view path) const override;
    std::optional<std::string> readStart(std::string_view path, size_t bytes) const override;
    std::vector<std::string> list(std::string_view folder) const override;
    std::string where(std::string_view path) const override;

private:
    std::string root_;
};

// The content of one pack, held in memory.
class PackedContent final : public ContentFiles {
public:
    // Parses a pack's bytes; on a broken pack returns nullptr and says what is wrong.
    static std::unique_ptr<PackedContent> parse(std::string bytes, std::string name, std::string& error);
    // Reads and parses a pack file.
    static std::unique_ptr<PackedContent> open(const std::string& file, std::string& error);

    std::optional<std::string> read(std::string_view path) const override;
    std::optional<std::string> readStart(std::string_view path, size_t bytes) const override;
    std::vector<std::string> list(std::string_view folder) const override;
    std::string where(std::string_view path) const override { return name_ + "/" + std::string(path); }

private:
    std::string name_;
    std::string bytes_;
    struct Span {
        size_t at, size;
    };
    std::map<std::string, Span, std::less<>> files_;
};

// The files a pack is made of: every .json and .svg under the folder, by relative path.
std::map<std::string, std::string> contentFolderFiles(const std::string& root);
// A pack of those files, byte for byte what web/pack-content.mjs writes.
std::string writePack(const std::map<std::string, std::string>& files);

}  // namespace tb
