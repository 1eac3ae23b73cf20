/*
 * Builds sprite collections from content, sizing each frame by the width and height in its SVG,
 * and caches them by name. read does the work without touching the cache or the log: it returns
 * the collection together with its error lines. get calls it on a cache miss and logs those lines,
 * while adopt takes in a result that was read beforehand. Materials are cached by name too, made
 * on first request.
 */
#include "content/sprites.h"

#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/log.h"
#include "content/json_text.h"

namespace tb {

namespace {

// Reads a number from an attribute like width="120" or width="120px".
bool attribute(const std::string& text, size_t from, size_t to, const char* name, float& out) {
    const std::string key = std::string(" ") + name + "=\"";
    size_t at = text.find(key, from);
    if (at == std::string::npos || at > to) {
        // The leading space or newline keeps stroke-width from passing for width. Both keys are
        // equally long, so the skip by key.size() below fits either.
        const std::string key2 = std::string("\n") + name + "=\"";
        at = text.find(key2, from);
        if (at == std::string::npos || at > to) return false;
    }
    at += key.size();
    char* end = nullptr;
    out = std::strtof(text.c_str() + at, &end);
    // strtof stops at the first character it can't use, so "120px" gives 120; no digits, zero or a
    // negative size counts as failure.
    return end != text.c_str() + at && out > 0;
}

}  // namespace

int SpriteCollection::idOf(std::string_view frame) const {
    for (size_t i = 0; i < frames.size(); ++i)
        if (frames[i].name == frame) return static_cast<int>(i);
    return -1;
}

SpriteLibrary::SpriteLibrary(const ContentFiles& content, Log& log) : content_(content), log_(log) {}

bool SpriteLibrary::svgSize(const std::string& text, Vec2& pixels) {
    const size_t open = text.find("<svg");
    if (open == std::string::npos) return false;
    const size_t close = text.find('>', open);
    return attribute(text, open, close, "width", pixels.x) && attribute(text, open, close, "height", pixels.y);
}

namespace {

// The size is on the root element, which every file of ours opens within its first few hundred
// bytes; one that opens it later (a long comment first) or never is read whole, as before.
std::optional<std::string> svgStart(const ContentFiles& content, const std::string& path) {
    constexpr size_t kStart = 2048;
    std::optional<std::string> start = content.readStart(path, kStart);
    // Fewer than kStart bytes means this is already the whole file. Otherwise the tag must also
    // close within the piece, or an attribute could be cut off.
    if (!start || start->size() < kStart) return start;
    const size_t open = start->find("<svg");
    if (open != std::string::npos && start->find('>', open) != std::string::npos) return start;
    return content.read(path);
}

}  // namespace

CollectionRead SpriteLibrary::read(const ContentFiles& content, std::string_view name) {
    CollectionRead r;
    r.name = name;
    const std::string& key = r.name;
    // The name becomes part of a path below, so a refused one returns before anything is read,
    // with no collection.
    if (!plainStem(name)) {
        r.errors.push_back("Sprite collection name \"" + key + "\" is not a plain name");
        return r;
    }
    auto col = std::make_unique<SpriteCollection>();
    col->name = key;
    // Refused art adds no frame, which moves later frames down one position and so changes what
    // idOf returns for them. Missing art still gets its frame, at the default 100 by 100 pixels.
    auto addFrame = [&](const std::string& frameName, const std::string& art, const nlohmann::json* extra) {
        if (!plainStem(art)) {
            r.errors.push_back("Sprite art \"" + art + "\" is not a plain name");
            return;
        }
        SpriteFrame f;
        f.name = frameName;
        f.art = art;
        Vec2 px{100, 100};
        const std::optional<std::string> svg = svgStart(content, "art/" + art + ".svg");
        if (!svg || !svgSize(*svg, px))
            r.errors.push_back("Sprite art \"" + art + "\" is missing or has no width and height");
        if (px.x > kMaxArtPixels || px.y > kMaxArtPixels) {
            char size[64];
            std::snprintf(size, sizeof size, "%.0f x %.0f", px.x, px.y);
            r.errors.push_back("Sprite art \"" + art + "\" is " + size + " pixels; drawn at most " +
                               std::to_string(static_cast<int>(kMaxArtPixels)) + " pixels a side");
            px = {std::min(px.x, kMaxArtPixels), std::min(px.y, kMaxArtPixels)};
        }
        // A hundred pixels make one unit: art of 250 by 80 becomes 2.5 by 0.8.
        f.size = {px.x / 100, px.y / 100};
        // A missing or malformed pivot keeps the frame's default without an error. contains comes
        // first because a const lookup of an absent key is undefined.
        if (extra && extra->contains("pivot") && (*extra)["pivot"].is_array() && (*extra)["pivot"].size() == 2 &&
            (*extra)["pivot"][0].is_number() && (*extra)["pivot"][1].is_number())
            f.pivot = {(*extra)["pivot"][0].get<float>(), (*extra)["pivot"][1].get<float>()};
        col->frames.push_back(std::move(f));
    };
    if (const std::optional<std::string> text = content.read("collections/" + key + ".json")) {
        auto j = parseJson(*text);
        if (j.is_discarded() || !j.is_object() || !j.contains("frames") || !j["frames"].is_array()) {
            r.errors.push_back("collections/" + key + ".json: expected {\"frames\": [{\"name\": ..., \"art\": ...}]}");
        } else {
            for (auto& f : j["frames"]) {
                if (!f.is_object() || !f.contains("name") || !f["name"].is_string() || !f.contains("art") ||
                    !f["art"].is_string()) {
                    r.errors.push_back("collections/" + key + ".json: every frame needs a \"name\" and an \"art\"");
                    continue;
                }
                addFrame(f["name"].get<std::string>(), f["art"].get<std::string>(), &f);
            }
        }
    } else {
        // With no collection file, the name itself serves as a single frame and its art.
        addFrame(key, key, nullptr);
    }
    r.collection = std::move(col);
    return r;
}

const SpriteCollection* SpriteLibrary::get(std::string_view name) {
    if (auto it = collections_.find(name); it != collections_.end()) return it->second.get();
    CollectionRead r = read(content_, name);
    for (const std::string& line : r.errors) log_.error(line);
    // A failed read is stored as well, null for a refused name, so its errors are logged once and
    // not at every call.
    return (collections_[std::move(r.name)] = std::move(r.collection)).get();
}

void SpriteLibrary::adopt(CollectionRead&& ahead) {
    // A result with errors is dropped so that get reads it again and logs them. An existing entry
    // stays, since get has handed out pointers into it.
    if (!ahead.errors.empty() || !ahead.collection || collections_.count(ahead.name)) return;
    collections_.emplace(std::move(ahead.name), std::move(ahead.collection));
}

Material& SpriteLibrary::material(std::string_view name) {
    auto it = materials_.find(name);
    // The map holds pointers, so a returned reference stays good as more materials are added.
    if (it == materials_.end()) it = materials_.emplace(std::string(name), std::make_unique<Material>()).first;
    return *it->second;
}

}  // namespace tb
