#pragma once
// Sprite collections: named sets of frames, each frame an SVG under content/art. Frames are
// looked up by name and shown by id. Materials carry the shared texture offset.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/types.h"
#include "content/content_files.h"

namespace tb {

class Log;

struct SpriteFrame {
    std::string name;
    std::string art;  // file stem under content/art
    Vec2 size;        // world units
    Vec2 pivot{0.5f, 0.5f};
};

struct SpriteCollection {
    std::string name;
    std::vector<SpriteFrame> frames;
    int idOf(std::string_view frame) const;
};

struct Material {
    Vec2 mainTextureOffset;
};

// A collection read apart from any library, as get() would make it, with the lines get()
// would log; any thread may read one, since it only reads the content.
struct CollectionRead {
    std::string name;
    std::unique_ptr<SpriteCollection> collection;  // none when the name is not a plain one
    std::vector<std::string> errors;
};

class SpriteLibrary {
public:
    SpriteLibrary(const ContentFiles& content, Log& log);
    // A collection named in content/collections/<name>.json, or else the single SVG
    // content/art/<name>.svg as a collection of one frame with the same name.
    const SpriteCollection* get(std::string_view name);
    static CollectionRead read(const ContentFiles& content, std::string_view name);
    // A collection read ahead joins the library unless it has one of that name. One that met
    // errors does not: get() reads it again when it is wanted, and logs them then.
    void adopt(CollectionRead&& ahead);
    Material& material(std::string_view name);
    // Reads the width and height of an SVG's root element, in reference pixels.
    static bool svgSize(const std::string& svg, Vec2& pixels);
    // Art larger than this a side is drawn at this size: a device must never be asked for a
    // raster (or a scaled copy of one) of whatever size a broken file claims.
    static constexpr float kMaxArtPixels = 8192;

private:
    const ContentFiles& content_;
    Log& log_;
    // Every sprite looks its collection up each frame: by name, without a temporary string.
    std::unordered_map<std::string, std::unique_ptr<SpriteCollection>, NameHash, std::equal_to<>> collections_;
    std::unordered_map<std::string, std::unique_ptr<Material>, NameHash, std::equal_to<>> materials_;
};

}  // namespace tb
