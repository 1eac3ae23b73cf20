/*
 * Resolves scene references to objects and looks up component types, operations and fields by
 * name. A reference keeps its name beside the handle, so it can be looked up again when the handle
 * finds nothing.
 */
#include "core/registry.h"

#include <nlohmann/json.hpp>

#include "core/world.h"

namespace tb {

using nlohmann::json;

Object* ObjectRef::get(World& world) {
    if (Object* o = world.get(id)) return o;
    if (name.empty()) return nullptr;
    Object* o = world.tryFind(name);
    // A miss is not remembered, so an object created later under this name can still be found.
    if (o) id = o->id();
    return o;
}

void ObjectRef::set(const Object* obj) {
    name = obj ? obj->name() : std::string();
    id = obj ? obj->id() : ObjectId{};
}

const Operation* TypeInfo::findOp(std::string_view n) const {
    for (auto& o : ops)
        if (o.name == n) return &o;
    return nullptr;
}

const Field* TypeInfo::findField(std::string_view n) const {
    for (auto& f : fields)
        if (f.name == n) return &f;
    return nullptr;
}

const TypeInfo* Registry::find(std::string_view name) const {
    auto it = types_.find(std::string(name));
    return it == types_.end() ? nullptr : &it->second;
}

std::string readField(const json& j, ObjectRef& out) {
    if (j.is_null()) {
        out = {};
        return {};
    }
    if (!j.is_string()) return "an object name";
    out.name = j.get<std::string>();
    // Drops the old handle, which get would otherwise try before the new name.
    out.id = {};
    return {};
}

}  // namespace tb
