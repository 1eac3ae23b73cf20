#pragma once
// Scene files: content/scenes/<index>-<name>.json describes one scene as a tree of objects,
// each with its transform and components; objects may come from content/prefabs/<name>.json
// and override what they need. A file is read and checked whole before anything is created,
// so a broken file fails with its name, the JSON path and what was expected, and the scene
// that was running stays.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "base/types.h"

namespace tb {

class World;
struct TypeInfo;

struct ComponentSpec {
    const TypeInfo* type = nullptr;
    nlohmann::json fields;  // the entry without "type"
};

struct ObjectSpec {
    std::string name;
    Vec3 pos{}, rot{}, scale{1, 1, 1};
    bool active = true;
    std::vector<ComponentSpec> components;
    std::vector<ObjectSpec> children;
};

struct SceneData {
    std::string file;
    std::vector<ObjectSpec> objects;
    // What a later load must check again: each file read (content path and text), and the
    // references to names the scene does not have (JSON path and name).
    std::vector<std::pair<std::string, std::string>> sources;
    std::vector<std::pair<std::string, std::string>> outsideRefs;
};

// Returns "" on success, otherwise one line: "<file>: <json path>: expected <what>".
// `path` is relative to the content root ("scenes/1-demolition.json").
std::string parseSceneFile(World& world, const std::string& path, SceneData& out);
std::string parseSceneText(World& world, const std::string& file, const std::string& text, SceneData& out);
// "" when every reference outside the scene names an object that survives loads, else the
// error line for the first that does not.
std::string outsideReferencesError(World& world, const SceneData& data);
// Adds the scenes a content brings beyond the scene table: each "<index>-<name>.json" in
// scenes/ whose index the table lacks or names a file this content does not have. So a
// game content keeps its table and a folder of fixtures brings its own scenes.
void addContentScenes(World& world);
// Creates the objects; components start at the next frame.
void instantiateScene(World& world, const SceneData& data);
// Makes the world read its scenes with this loader; every world that loads scene files needs it.
void installSceneLoader(World& world);

}  // namespace tb
