/*
 * Loads scenes in two stages: JSON text is checked in full and turned into a SceneData tree, and
 * objects and components are created from that tree afterwards. The parser merges prefabs into the
 * entries that use them and tries component fields on a throwaway instance. It also gathers
 * references by name, and those the scene itself can't satisfy are checked against the world's
 * persistent objects before use. Errors come back as strings, with an empty one for success, and a
 * failed parse leaves the caller's SceneData as it was. The scene loader at the end caches parsed
 * scenes by path and passes one from read to instantiate, so read has to come first.
 */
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
    // Values are accepted and dropped; returning true keeps the parse going until it reaches the
    // error.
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
    // Returning false ends the parse here, so position and token stay those of the first error.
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

// Serves one scene: the names, references and prefab cache build up across its objects, and the
// outside references can be collected only after the last object is read.
class Parser {
public:
    // Scratch components go into `keep` when given, for the caller to let go of: a game
    // component's destructor may read what the main thread writes.
    Parser(World& world, std::string file, std::vector<std::unique_ptr<Component>>* keep = nullptr)
        : world_(world), file_(std::move(file)), keep_(keep) {}

    // `tail` follows the path of what is being read.
    std::string fail(std::string_view tail, const std::string& expected) {
        // The first error wins, and it is put together while the path still points at the culprit,
        // before the steps unwind. With path "objects[3]" and tail ".name" the message reads
        // "objects[3].name: expected a non-empty string" after the file name.
        if (error_.empty()) error_ = file_ + ": " + path_ + std::string(tail) + ": expected " + expected;
        return error_;
    }
    const std::string& error() const { return error_; }

    // The path grows by one step for as long as the step lives, so that reading builds no path
    // string of its own: one is made only for an error or a reference.
    class Step {
    public:
        // The length is taken before the key is appended, which relies on path_ being declared
        // ahead of size_. Steps must end in reverse order of their creation, as nested scopes make
        // them do.
        Step(Parser& p, std::string_view key) : path_(p.path_), size_(path_.size()) { path_ += key; }
        // Delegating first means size_ excludes both key and index: from "objects[3]" (10
        // characters) the path grows to "objects[3].components[1]", and the destructor cuts it
        // back to 10.
        Step(Parser& p, std::string_view key, size_t index) : Step(p, key) {
            path_ += '[';
            path_ += std::to_string(index);
            path_ += ']';
        }
        ~Step() { path_.resize(size_); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

    private:
        std::string& path_;
        size_t size_;
    };

    // Merges a prefab under an object entry: the entry's keys win, components of a type the
    // prefab has are patched field by field, other components and children are appended. The
    // entry is the parse's own, so its values move into the merge.
    bool expandPrefab(json& entry, int depth) {
        // An entry without the key is left as it is, which is also how the recursion through
        // nested prefabs ends.
        const auto named = entry.find("prefab");
        if (named == entry.end()) return true;
        // The name becomes part of a file path below, so it is checked before anything is read.
        if (!named->is_string() || !plainStem(named->get_ref<const std::string&>())) {
            fail(".prefab", "a prefab name (letters, digits, '-' and '_')");
            return false;
        }
        // Also turns a prefab that names itself, directly or through others, into an error instead
        // of endless recursion.
        if (depth > 8) {
            fail(".prefab", "prefabs nested at most 8 deep");
            return false;
        }
        const std::string name = named->get<std::string>();
        // Each prefab is read and parsed once however often the scene uses it.
        auto known = prefabs_.find(name);
        if (known == prefabs_.end()) {
            const std::string file = "prefabs/" + name + ".json";
            Prefab prefab;
            if (std::optional<std::string> text = world_.content().read(file)) {
                prefab.found = true;
                prefab.value = parseJson(*text);
                // The text is moved only after parseJson has read it. It is kept even if it did
                // not parse, and a cached scene is later compared with it to see whether the file
                // has changed.
                sources_.push_back({file, std::move(*text)});
            }
            known = prefabs_.emplace(name, std::move(prefab)).first;
        }
        if (!known->second.found) {
            fail(".prefab", "an existing prefab (content/prefabs/" + name + ".json)");
            return false;
        }
        // A copy, because the merge below changes it and the next use of this prefab needs the
        // cached value intact.
        json base = known->second.value;
        if (base.is_discarded() || !base.is_object()) {
            fail(".prefab", "prefab " + name + " to be a JSON object");
            return false;
        }
        {
            // Errors in a nested prefab show where they came from, as in
            // "objects[3]<door>.prefab".
            const Step inside(*this, "<" + name + ">");
            if (!expandPrefab(base, depth + 1)) return false;
        }
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            // The base has lost its own "prefab" key by now, through the recursion, and the
            // entry's is skipped here. The merged result therefore has none, and object() would
            // refuse it as an unknown key.
            if (it.key() == "prefab") continue;
            const auto mine = base.find(it.key());
            // Merging needs an array on both sides. Otherwise the entry's value simply replaces
            // the prefab's, and a value of the wrong kind is reported later by object().
            const bool lists = mine != base.end() && mine->is_array() && it.value().is_array();
            if (it.key() == "components" && lists) {
                for (auto& over : it.value()) {
                    bool merged = false;
                    // A prefab with {type A, x 1, y 2} and an entry with {type A, x 5} and {type
                    // B} give {type A, x 5, y 2} and {type B}. Only the first component of a
                    // matching type is patched, and the search includes those appended earlier in
                    // this loop.
                    if (over.is_object() && over.contains("type"))
                        for (auto& theirs : *mine)
                            if (theirs.is_object() && theirs.contains("type") && theirs["type"] == over["type"]) {
                                for (auto f = over.begin(); f != over.end(); ++f)
                                    theirs[f.key()] = std::move(f.value());
                                merged = true;
                                break;
                            }
                    if (!merged) mine->push_back(std::move(over));
                }
            } else if (it.key() == "children" && lists) {
                for (auto& ch : it.value()) mine->push_back(std::move(ch));
            } else {
                // Replaces the whole value: a "pos" in the entry is not mixed with the prefab's
                // number by number.
                base[it.key()] = std::move(it.value());
            }
        }
        // Done last, since the loop above walks the entry and moves values out of it; iterators
        // into the old entry are dead from here on.
        entry = std::move(base);
        return true;
    }

    // readField answers with an empty string on success, otherwise with what it expected, which
    // goes into the message as it is.
    bool vec3(const json& j, std::string_view key, Vec3& out) {
        const std::string e = readField(j, out);
        if (!e.empty()) fail(key, e);
        return e.empty();
    }

    bool object(json& entry, ObjectSpec& out) {
        // The comma form records the error and returns false in one statement; callers then pass
        // the false up without adding to the message.
        if (!entry.is_object()) return fail("", "an object"), false;
        // Has to come before the keys are gathered: it replaces the entry's contents, which would
        // leave the pointers below dangling.
        if (!expandPrefab(entry, 0)) return false;
        const json *name = nullptr, *pos = nullptr, *rot = nullptr, *scale = nullptr, *active = nullptr;
        json *components = nullptr, *children = nullptr;
        // One pass finds the known keys and refuses others, so a misspelled key is an error rather
        // than silently ignored.
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            const std::string& key = it.key();
            json* value = &it.value();
            if (key == "name")
                name = value;
            else if (key == "pos")
                pos = value;
            else if (key == "rot")
                rot = value;
            else if (key == "scale")
                scale = value;
            else if (key == "active")
                active = value;
            else if (key == "components")
                components = value;
            else if (key == "children")
                children = value;
            else
                return fail("." + key, "one of name, pos, rot, scale, active, components, children, prefab"), false;
        }
        // Checked after the merge, so the name may come from the prefab.
        if (!name || !name->is_string() || name->get_ref<const std::string&>().empty())
            return fail(".name", "a non-empty string"), false;
        out.name = name->get<std::string>();
        // Names are gathered from the whole scene at any depth, and references are compared with
        // them only at the end, so an object may refer to one further down the file.
        names_.insert(out.name);
        if (pos && !vec3(*pos, ".pos", out.pos)) return false;
        if (rot && !vec3(*rot, ".rot", out.rot)) return false;
        if (scale && !vec3(*scale, ".scale", out.scale)) return false;
        // A scale given as two numbers is flat: [2, 3] becomes (2, 3, 1).
        if (scale && scale->size() == 2) out.scale.z = 1;
        if (active) {
            if (!active->is_boolean()) return fail(".active", "true or false"), false;
            out.active = active->get<bool>();
        }
        if (components) {
            if (!components->is_array()) return fail(".components", "an array"), false;
            for (size_t i = 0; i < components->size(); ++i) {
                const Step step(*this, ".components", i);
                if (!component((*components)[i], out)) return false;
            }
        }
        if (children) {
            if (!children->is_array()) return fail(".children", "an array"), false;
            for (size_t i = 0; i < children->size(); ++i) {
                const Step step(*this, ".children", i);
                // The child is filled in place. The recursion appends only to lists further down,
                // so the reference to back() stays good until the next round.
                out.children.emplace_back();
                if (!object((*children)[i], out.children.back())) return false;
            }
        }
        return true;
    }

    bool component(json& entry, ObjectSpec& owner) {
        if (!entry.is_object()) return fail("", "an object with a \"type\""), false;
        const auto named = entry.find("type");
        if (named == entry.end() || !named->is_string()) return fail(".type", "a component type name"), false;
        // Copied out because the entry, with the string in it, is moved into the spec below.
        const std::string typeName = named->get<std::string>();
        const TypeInfo* type = world_.registry().find(typeName);
        if (!type) return fail(".type", "a known component type, not \"" + typeName + "\""), false;
        ComponentSpec spec{type, std::move(entry)};
        // What remains is fields only, so the loops over them here and in create() need no
        // exception for "type".
        spec.fields.erase("type");
        // Check every field on a scratch instance, so that nothing half-loads later.
        std::unique_ptr<Component> made = type->create();
        // The reference stays good when ownership moves into keep_, since the component itself
        // does not move. Without keep_ the instance dies at the end of this call.
        Component& scratch = *made;
        if (keep_) keep_->push_back(std::move(made));
        for (auto it = spec.fields.begin(); it != spec.fields.end(); ++it) {
            if (it.key() == "enabled") {  // every component has it
                if (!it.value().is_boolean()) return fail(".enabled", "true or false"), false;
                continue;
            }
            const Field* f = type->findField(it.key());
            if (!f) return fail("." + it.key(), "a field of " + typeName), false;
            const std::string e = f->set(scratch, it.value());
            if (!e.empty()) return fail("." + it.key(), e), false;
            // The path is stored as text now, because it will have moved on by the time an
            // unmatched reference is reported.
            if (f->reference && it.value().is_string())
                refs_.push_back({path_ + "." + it.key(), it.value().get<std::string>()});
        }
        owner.components.push_back(std::move(spec));
        return true;
    }

    // The references to names this scene does not have: they must name an object that
    // survives loads, whenever the scene is loaded (see outsideReferencesError).
    void collectOutsideReferences(SceneData& data) const {
        // An empty value counts as no reference. If the scene has "Door" but no "Music", a
        // reference to "Door" is dropped here and one to "Music" is passed on with its path.
        for (auto& r : refs_)
            if (!r.value.empty() && !names_.count(r.value)) data.outsideRefs.push_back({r.path, r.value});
    }
    // Empties the list, so it is for one call after the last object.
    std::vector<std::pair<std::string, std::string>> takeSources() { return std::move(sources_); }

private:
    struct Prefab {
        // Tells a file that could not be read from one that was read but did not parse; the two
        // give different errors.
        bool found = false;
        json value;
    };
    struct Ref {
        std::string path, value;
    };

    World& world_;
    std::string file_;
    // Null when scratch components may be destroyed on the spot.
    std::vector<std::unique_ptr<Component>>* keep_;
    std::string error_;
    std::string path_;  // of what is being read: "objects[3].components[1]"
    std::set<std::string> names_;
    std::vector<Ref> refs_;  // to other objects, by name
    std::map<std::string, Prefab> prefabs_;
    std::vector<std::pair<std::string, std::string>> sources_;  // each prefab file read, and its text
};

// Builds a parent before its children and adds components to made in that order. Nothing is
// resolved here, because objects further on do not exist yet.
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
    // Comes last, so components and children are put in place while the object itself is still
    // active.
    if (!spec.active) o.setActive(false);
}

}  // namespace

namespace {

// Everything but the check of references outside the scene, which asks the world's objects.
std::string parseSceneAlone(World& world, const std::string& file, const std::string& text, SceneData& out,
                            std::vector<std::unique_ptr<Component>>* keep = nullptr) {
    json root = parseJson(text);
    if (root.is_discarded()) {
        // The text is parsed a second time just to locate the error, so valid files do not pay for
        // it.
        ErrorFinder finder;
        json::sax_parse(text.data(), text.data() + text.size(), &finder);
        return file + ": " + lineAndColumn(text, finder.position) + ": expected valid JSON near \"" + finder.token +
               "\"";
    }
    Parser p(world, file, keep);
    // No step is open yet, so the path is empty and "$" stands for the root in these messages.
    if (!root.is_object() || !root.contains("objects") || !root["objects"].is_array())
        return p.fail("$", "an object with an \"objects\" array");
    // "name" is allowed at the root but not stored.
    for (auto it = root.begin(); it != root.end(); ++it)
        if (it.key() != "objects" && it.key() != "name")
            return p.fail("$." + it.key(), "only \"name\" and \"objects\"");
    SceneData data;
    data.file = file;
    json& objs = root["objects"];
    for (size_t i = 0; i < objs.size(); ++i) {
        const Parser::Step step(p, "objects", i);
        data.objects.emplace_back();
        if (!p.object(objs[i], data.objects.back())) return p.error();
    }
    p.collectOutsideReferences(data);
    data.sources = p.takeSources();
    out = std::move(data);
    return {};
}

}  // namespace

// Leaves the outside references unchecked in out; the caller must pass them to
// outsideReferencesError before building the scene.
std::string parseSceneFileAlone(World& world, const std::string& path, SceneData& out,
                                std::vector<std::unique_ptr<Component>>* keep) {
    std::optional<std::string> text = world.content().read(path);
    if (!text) return world.content().where(path) + ": expected a readable scene file";
    std::string error = parseSceneAlone(world, world.content().where(path), *text, out, keep);
    // The scene file goes in front of its prefabs, so a later comparison starts with the file
    // itself. The text is moved only now, after parsing is done with it.
    if (error.empty()) out.sources.insert(out.sources.begin(), {path, std::move(*text)});
    return error;
}

// For text the caller already holds: the sources then list just the prefabs, as no scene file was
// read.
std::string parseSceneText(World& world, const std::string& file, const std::string& text, SceneData& out) {
    SceneData data;
    if (std::string error = parseSceneAlone(world, file, text, data); !error.empty()) return error;
    if (std::string error = outsideReferencesError(world, data); !error.empty()) return error;
    out = std::move(data);
    return {};
}

// The answer depends on which objects live in the world at the moment, so it has to be asked again
// for each load, even of a cached scene. An object that exists but is not persistent counts as
// missing, since it would not survive the load.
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

// Fills gaps in the scene table from file names: "12-cave.json" gives index 12, while "cave.json"
// and "12.json" are passed over.
void addContentScenes(World& world) {
    std::set<long> seen;
    for (const std::string& name : world.content().list("scenes")) {
        // The length test comes first, as size() - 5 would wrap around for a shorter name.
        if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
        char* end = nullptr;
        const long index = std::strtol(name.c_str(), &end, 10);
        // The insert stands last so that only well-formed names claim an index. With "12-a.json"
        // and "12-b.json", the one listed first is used.
        if (end == name.c_str() || *end != '-' || !seen.insert(index).second) continue;
        const std::string* known = world.sceneFile(static_cast<int>(index));
        // An index already in the table keeps its file as long as that file can be read.
        if (!known || !world.content().read("scenes/" + *known)) world.setSceneFile(static_cast<int>(index), name);
    }
}

// Creates the whole scene before resolving anything, so that a component can find objects that
// come later in the file.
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
    // A second failure while the message is up changes nothing, and the first error stays on view.
    if (world.tryFind("SceneFailure")) return;
    Object& camera = world.create("SceneFailure");
    camera.setPosition({0, 0, -10});
    camera.add<Camera>();
    Object& panel = world.create("SceneFailurePanel", &camera);
    // Undoes the camera's z of -10, which puts the panel at world z 0; the text is placed the same
    // way, and sorting order 2 draws it over the panel's 1.
    panel.setLocalPosition({0, 0, 10});
    panel.setLocalScale({1.3f, 1.0f, 1});
    auto& back = panel.add<Sprite>();
    back.frameName = "dialog-panel";
    back.sortingOrder = 1;
    // Called by hand because these objects do not pass through instantiateScene, and after
    // frameName is set.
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
        // Cleared first, so after a failed read instantiate() builds nothing rather than the
        // previous scene.
        current_ = nullptr;
        // Runs before the lookup, so that a scene it adds to the map is found right away.
        readAhead_.takeUp(path, parsed_);
        auto known = parsed_.find(path);
        if (known != parsed_.end() && unchanged(known->second)) {
            // On this error the parsed form stays cached: the files are fine, and a later load may
            // find the persistent object present.
            if (std::string error = outsideReferencesError(world_, known->second); !error.empty()) return error;
            current_ = &known->second;
            return {};
        }
        SceneData data;
        std::string error = parseSceneFile(world_, path, data);
        if (!error.empty()) return error;
        // Map entries stay where they are as others are added, so the pointer holds. If parsing
        // failed above, an outdated entry remains, but unchanged() is asked again before it can be
        // used.
        current_ = &(parsed_[path] = std::move(data));
        return {};
    }
    void readAhead(std::vector<std::string> paths) override { readAhead_.start(std::move(paths), parsed_); }
    void instantiate() override {
        if (current_) instantiateScene(world_, *current_);
        // One read allows one build; another call without a read does nothing.
        current_ = nullptr;
    }
    void showFailure(const std::string& error) override { showSceneFailure(world_, error); }

private:
    // Compares the full text of the scene file and its prefabs. A file that can no longer be read
    // counts as changed, which leads to a fresh parse and its error.
    bool unchanged(const SceneData& data) const {
        for (const auto& [file, text] : data.sources) {
            const std::optional<std::string> now = world_.content().read(file);
            if (!now || *now != text) return false;
        }
        return true;
    }

    World& world_;
    std::map<std::string, SceneData> parsed_;
    // Points into parsed_ between a successful read and the instantiate that uses it, and is null
    // otherwise.
    const SceneData* current_ = nullptr;
    ReadAhead readAhead_;  // last: its worker is stopped before the rest goes
};

}  // namespace

void installSceneLoader(World& world) { world.setSceneReader(std::make_unique<SceneLoader>(world)); }

}  // namespace tb
