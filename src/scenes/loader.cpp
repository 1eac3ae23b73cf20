#include "scenes/loader.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "base/files.h"
#include "content/json_text.h"
#include "core/components.h"
#include "core/world.h"
#include "scenes/read_ahead.h"

namespace tb {

using nlohmann::json;

namespace {

// Finds where a parse failed, as line and column, without exceptions.
struct ErrorFinder : nlohmann::json_sax<json> {
    size_t position = 0;
    std::string token;
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return true; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return true; }
    bool start_array(std::size_t) override { return true; }
    bool end_array() override { return true; }
    bool parse_error(std::size_t pos, const std::string& last, const nlohmann::detail::exception&) override {
        position = pos;
        token = last;
        return false;
    }
};

std::string lineAndColumn(const std::string& text, size_t pos) {
    size_t line = 1, col = 1;
    for (size_t i = 0; i < pos && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            col = 1;
        } else {
            ++col;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(col);
}

class Parser {
public:
    // Scratch components go into `keep` when given, for the caller to let go of: a game
    // component's destructor may read what the main thread writes.
    Parser(World& world, std::string file, std::vector<std::unique_ptr<Component>>* keep = nullptr)
        : world_(world), file_(std::move(file)), keep_(keep) {}

    std::string fail(const std::string& path, const std::string& expected) {
        if (error_.empty()) error_ = file_ + ": " + path + ": expected " + expected;
        return error_;
    }
    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

    // Merges a prefab under an object entry: the entry's keys win, components of a type the
    // prefab has are patched field by field, other components and children are appended.
    bool expandPrefab(json& entry, const std::string& path, int depth) {
        if (!entry.contains("prefab")) return true;
        if (!entry["prefab"].is_string() || !plainStem(entry["prefab"].get<std::string>())) {
            fail(path + ".prefab", "a prefab name (letters, digits, '-' and '_')");
            return false;
        }
        if (depth > 8) {
            fail(path + ".prefab", "prefabs nested at most 8 deep");
            return false;
        }
        const std::string name = entry["prefab"].get<std::string>();
        // Each prefab is read and parsed once however often the scene uses it.
        auto known = prefabs_.find(name);
        if (known == prefabs_.end()) {
            const std::string file = "prefabs/" + name + ".json";
            Prefab prefab;
            if (std::optional<std::string> text = world_.content().read(file)) {
                prefab.found = true;
                prefab.value = parseJson(*text);
                sources_.push_back({file, std::move(*text)});
            }
            known = prefabs_.emplace(name, std::move(prefab)).first;
        }
        if (!known->second.found) {
            fail(path + ".prefab", "an existing prefab (content/prefabs/" + name + ".json)");
            return false;
        }
        json base = known->second.value;
        if (base.is_discarded() || !base.is_object()) {
            fail(path + ".prefab", "prefab " + name + " to be a JSON object");
            return false;
        }
        if (!expandPrefab(base, path + "<" + name + ">", depth + 1)) return false;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (it.key() == "prefab") continue;
            if (it.key() == "components" && base.contains("components") && base["components"].is_array() &&
                it.value().is_array()) {
                for (auto& over : it.value()) {
                    bool merged = false;
                    if (over.is_object() && over.contains("type"))
                        for (auto& mine : base["components"])
                            if (mine.is_object() && mine.contains("type") && mine["type"] == over["type"]) {
                                for (auto f = over.begin(); f != over.end(); ++f) mine[f.key()] = f.value();
                                merged = true;
                                break;
                            }
                    if (!merged) base["components"].push_back(over);
                }
            } else if (it.key() == "children" && base.contains("children") && base["children"].is_array() &&
                       it.value().is_array()) {
                for (auto& ch : it.value()) base["children"].push_back(ch);
            } else {
                base[it.key()] = it.value();
            }
        }
        entry = std::move(base);
        return true;
    }

    bool vec3(const json& j, const std::string& path, Vec3& out) {
        const std::string e = readField(j, out);
        if (!e.empty()) fail(path, e);
        return e.empty();
    }

    bool object(const json& given, const std::string& path, ObjectSpec& out) {
        if (!given.is_object()) return fail(path, "an object"), false;
        // Only an entry with a prefab is copied, to merge the prefab under it.
        json expanded;
        if (given.contains("prefab")) {
            expanded = given;
            if (!expandPrefab(expanded, path, 0)) return false;
        }
        const json& entry = expanded.is_null() ? given : expanded;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            static const std::set<std::string> known{"name", "pos", "rot", "scale", "active", "components", "children"};
            if (!known.count(it.key()))
                return fail(path + "." + it.key(),
                            "one of name, pos, rot, scale, active, components, children, prefab"),
                       false;
        }
        if (!entry.contains("name") || !entry["name"].is_string() || entry["name"].get<std::string>().empty())
            return fail(path + ".name", "a non-empty string"), false;
        out.name = entry["name"].get<std::string>();
        names_.insert(out.name);
        if (entry.contains("pos") && !vec3(entry["pos"], path + ".pos", out.pos)) return false;
        if (entry.contains("rot") && !vec3(entry["rot"], path + ".rot", out.rot)) return false;
        if (entry.contains("scale") && !vec3(entry["scale"], path + ".scale", out.scale)) return false;
        if (entry.contains("scale") && entry["scale"].size() == 2) out.scale.z = 1;
        if (entry.contains("active")) {
            if (!entry["active"].is_boolean()) return fail(path + ".active", "true or false"), false;
            out.active = entry["active"].get<bool>();
        }
        if (entry.contains("components")) {
            const json& cs = entry["components"];
            if (!cs.is_array()) return fail(path + ".components", "an array"), false;
            for (size_t i = 0; i < cs.size(); ++i)
                if (!component(cs[i], path + ".components[" + std::to_string(i) + "]", out)) return false;
        }
        if (entry.contains("children")) {
            const json& ch = entry["children"];
            if (!ch.is_array()) return fail(path + ".children", "an array"), false;
            for (size_t i = 0; i < ch.size(); ++i) {
                out.children.emplace_back();
                if (!object(ch[i], path + ".children[" + std::to_string(i) + "]", out.children.back())) return false;
            }
        }
        return true;
    }

    bool component(const json& entry, const std::string& path, ObjectSpec& owner) {
        if (!entry.is_object()) return fail(path, "an object with a \"type\""), false;
        if (!entry.contains("type") || !entry["type"].is_string())
            return fail(path + ".type", "a component type name"), false;
        const std::string typeName = entry["type"].get<std::string>();
        const TypeInfo* type = world_.registry().find(typeName);
        if (!type) return fail(path + ".type", "a known component type, not \"" + typeName + "\""), false;
        ComponentSpec spec{type, entry};
        spec.fields.erase("type");
        // Check every field on a scratch instance, so that nothing half-loads later.
        std::unique_ptr<Component> made = type->create();
        Component& scratch = *made;
        if (keep_) keep_->push_back(std::move(made));
        for (auto it = spec.fields.begin(); it != spec.fields.end(); ++it) {
            if (it.key() == "enabled") {  // every component has it
                if (!it.value().is_boolean()) return fail(path + ".enabled", "true or false"), false;
                continue;
            }
            const Field* f = type->findField(it.key());
            if (!f) return fail(path + "." + it.key(), "a field of " + typeName), false;
            const std::string e = f->set(scratch, it.value());
            if (!e.empty()) return fail(path + "." + it.key(), e), false;
            if (it.value().is_string()) refs_.push_back({path + "." + it.key(), it.value().get<std::string>(), f});
        }
        owner.components.push_back(std::move(spec));
        return true;
    }

    // The references to names this scene does not have: they must name an object that
    // survives loads, whenever the scene is loaded (see outsideReferencesError).
    void collectOutsideReferences(SceneData& data) const {
        for (auto& r : refs_)
            if (r.field->reference && !r.value.empty() && !names_.count(r.value))
                data.outsideRefs.push_back({r.path, r.value});
    }
    std::vector<std::pair<std::string, std::string>> takeSources() { return std::move(sources_); }

private:
    struct Prefab {
        bool found = false;
        json value;
    };
    struct Ref {
        std::string path, value;
        const Field* field;
    };

    World& world_;
    std::string file_;
    std::vector<std::unique_ptr<Component>>* keep_;
    std::string error_;
    std::set<std::string> names_;
    std::vector<Ref> refs_;
    std::map<std::string, Prefab> prefabs_;
    std::vector<std::pair<std::string, std::string>> sources_;  // each prefab file read, and its text
};

void create(World& world, const ObjectSpec& spec, Object* parent, std::vector<Component*>& made) {
    Object& o = world.create(spec.name, parent);
    o.setLocalPosition(spec.pos);
    o.setLocalEulerAngles(spec.rot);
    o.setLocalScale(spec.scale);
    for (const ComponentSpec& cs : spec.components) {
        Component* c = o.add(cs.type->name);
        if (!c) continue;
        for (auto it = cs.fields.begin(); it != cs.fields.end(); ++it) {
            if (it.key() == "enabled")
                c->setEnabled(it.value().get<bool>());
            else if (const Field* f = cs.type->findField(it.key()))
                f->set(*c, it.value());
        }
        made.push_back(c);
    }
    for (const ObjectSpec& ch : spec.children) create(world, ch, &o, made);
    if (!spec.active) o.setActive(false);
}

}  // namespace

namespace {

// Everything but the check of references outside the scene, which asks the world's objects.
std::string parseSceneAlone(World& world, const std::string& file, const std::string& text, SceneData& out,
                            std::vector<std::unique_ptr<Component>>* keep = nullptr) {
    json root = parseJson(text);
    if (root.is_discarded()) {
        ErrorFinder finder;
        json::sax_parse(text.data(), text.data() + text.size(), &finder);
        return file + ": " + lineAndColumn(text, finder.position) + ": expected valid JSON near \"" + finder.token +
               "\"";
    }
    Parser p(world, file, keep);
    if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array())
        return p.fail("$", "an object with an \"objects\" array");
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "objects" && it.key() != "name")
            return p.fail("$." + it.key(), "only \"name\" and \"objects\"");
    SceneData data;
    data.file = file;
    const json& objs = root["objects"];
    for (size_t i = 0; i < objs.size(); ++i) {
        data.objects.emplace_back();
        if (!p.object(objs[i], "objects[" + std::to_string(i) + "]", data.objects.back())) return p.error();
    }
    p.collectOutsideReferences(data);
    data.sources = p.takeSources();
    out = std::move(data);
    return {};
}

}  // namespace

std::string parseSceneFileAlone(World& world, const std::string& path, SceneData& out,
                                std::vector<std::unique_ptr<Component>>* keep) {
    std::optional<std::string> text = world.content().read(path);
    if (!text) return world.content().where(path) + ": expected a readable scene file";
    std::string error = parseSceneAlone(world, world.content().where(path), *text, out, keep);
    if (error.empty()) out.sources.insert(out.sources.begin(), {path, std::move(*text)});
    return error;
}

std::string parseSceneText(World& world, const std::string& file, const std::string& text, SceneData& out) {
    SceneData data;
    if (std::string error = parseSceneAlone(world, file, text, data); !error.empty()) return error;
    if (std::string error = outsideReferencesError(world, data); !error.empty()) return error;
    out = std::move(data);
    return {};
}

std::string outsideReferencesError(World& world, const SceneData& data) {
    for (const auto& [path, name] : data.outsideRefs) {
        Object* o = world.tryFind(name);
        if (!o || !o->persistent())
            return data.file + ": " + path + ": expected the name of an object in this scene, not \"" + name + "\"";
    }
    return {};
}

std::string parseSceneFile(World& world, const std::string& path, SceneData& out) {
    SceneData data;
    if (std::string error = parseSceneFileAlone(world, path, data); !error.empty()) return error;
    if (std::string error = outsideReferencesError(world, data); !error.empty()) return error;
    out = std::move(data);
    return {};
}

void addContentScenes(World& world) {
    std::set<long> seen;
    for (const std::string& name : world.content().list("scenes")) {
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        char* end = nullptr;
        const long index = std::strtol(name.c_str(), &end, 10);
        if (end == name.c_str() || *end != '-' || !seen.insert(index).second) continue;
        const std::string* known = world.sceneFile(static_cast<int>(index));
        if (!known || !world.content().read("scenes/" + *known)) world.setSceneFile(static_cast<int>(index), name);
    }
}

void instantiateScene(World& world, const SceneData& data) {
    std::vector<Component*> made;
    for (const ObjectSpec& spec : data.objects) create(world, spec, nullptr, made);
    // Sprites first: colliders size themselves from the sprite they sit on.
    for (Component* c : made)
        if (c->is<Sprite>()) c->resolve();
    for (Component* c : made)
        if (!c->is<Sprite>()) c->resolve();
}

void showSceneFailure(World& world, const std::string& error) {
    if (world.tryFind("SceneFailure")) return;
    Object& camera = world.create("SceneFailure");
    camera.setPosition({0, 0, -10});
    camera.add<Camera>();
    Object& panel = world.create("SceneFailurePanel", &camera);
    panel.setLocalPosition({0, 0, 10});
    panel.setLocalScale({1.3f, 1.0f, 1});
    auto& back = panel.add<Sprite>();
    back.frameName = "dialog-panel";
    back.sortingOrder = 1;
    back.resolve();
    Object& words = world.create("SceneFailureText", &camera);
    words.setLocalPosition({0, 0, 10});
    auto& text = words.add<Text>();
    text.text = "This part of the game could not be loaded.\n\n" + error;
    text.fontSize = 0.3f;
    text.wrapWidth = 9;
    text.sortingOrder = 2;
}

namespace {

// Each scene is parsed once: a later load of it builds from the parsed form, as long as the
// scene file and the prefabs it used still read the same (reading is cheap, parsing is not).
class SceneLoader : public SceneReader {
public:
    explicit SceneLoader(World& world) : world_(world), readAhead_(world) {}
    std::string read(const std::string& path) override {
        current_ = nullptr;
        readAhead_.takeUp(path, parsed_);
        auto known = parsed_.find(path);
        if (known != parsed_.end() && unchanged(known->second)) {
            if (std::string error = outsideReferencesError(world_, known->second); !error.empty()) return error;
            current_ = &known->second;
            return {};
        }
        SceneData data;
        std::string error = parseSceneFile(world_, path, data);
        if (!error.empty()) return error;
        current_ = &(parsed_[path] = std::move(data));
        return {};
    }
    void readAhead(std::vector<std::string> paths) override { readAhead_.start(std::move(paths), parsed_); }
    void instantiate() override {
        if (current_) instantiateScene(world_, *current_);
        current_ = nullptr;
    }
    void showFailure(const std::string& error) override { showSceneFailure(world_, error); }

private:
    bool unchanged(const SceneData& data) const {
        for (const auto& [file, text] : data.sources) {
            const std::optional<std::string> now = world_.content().read(file);
            if (!now || *now != text) return false;
        }
        return true;
    }

    World& world_;
    std::map<std::string, SceneData> parsed_;
    const SceneData* current_ = nullptr;
    ReadAhead readAhead_;  // last: its worker is stopped before the rest goes
};

}  // namespace

void installSceneLoader(World& world) { world.setSceneReader(std::make_unique<SceneLoader>(world)); }

}  // namespace tb
