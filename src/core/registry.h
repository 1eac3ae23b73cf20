#pragma once
// Component types by name: how scene files create them, set their fields and how messages
// find their operations. Each type declares its table once:
//
//   registry.add<HouseDestroy>()
//       .op("MachineM", &HouseDestroy::MachineM)
//       .op("downArrow", &HouseDestroy::downArrow);
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "base/types.h"
#include "content/json_fields.h"

namespace tb {

class Component;
class Object;
class World;

// A reference to a scene object written by name in a scene file; looked up on first use and
// kept as a handle, so a destroyed object reads as null rather than dangling.
struct ObjectRef {
    std::string name;
    ObjectId id;
    Object* get(World& world);
    explicit operator bool() const { return !name.empty() || static_cast<bool>(id); }
    void set(const Object* obj);
};

struct Operation {
    std::string name;
    std::function<void(Component&)> plain;
    std::function<void(Component&, int)> withInt;
};

struct Field {
    std::string name;
    bool reference = false;  // names another object of the scene
    // Returns an empty string on success, otherwise what was expected.
    std::function<std::string(Component&, const nlohmann::json&)> set;
};

// One address per component type: a component knows its own type without a cast.
template <class T>
inline constexpr char kTypeTag = 0;

// A base class that code finds its subclasses by (`Collider`, `Stage`) says so with
// `using Family = Base;`: every component of a subclass carries the base's address too, so
// get<Base>() compares a pointer instead of casting.
template <class T>
inline constexpr char kFamilyTag = 0;
template <class T>
concept FamilyRoot = std::is_same_v<typename T::Family, T>;  // false for a type without one
template <class T>
constexpr const void* familyTagOf() {
    if constexpr (requires { typename T::Family; })
        return &kFamilyTag<typename T::Family>;
    else
        return nullptr;
}

struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    const void* tag = nullptr;     // &kTypeTag<T>
    const void* family = nullptr;  // familyTagOf<T>()
    std::vector<Operation> ops;
    std::vector<Field> fields;
    const Operation* findOp(std::string_view n) const;
    const Field* findField(std::string_view n) const;
};

// A reference field: an object's name, or null. The other value kinds are in json_fields.h.
std::string readField(const nlohmann::json& j, ObjectRef& out);

template <class T>
class TypeBuilder {
public:
    explicit TypeBuilder(TypeInfo& info) : info_(info) {}
    TypeBuilder& op(const char* name, void (T::*fn)()) {
        Operation& o = slot(name);
        o.plain = [fn](Component& c) { (static_cast<T&>(c).*fn)(); };
        return *this;
    }
    TypeBuilder& op(const char* name, void (T::*fn)(int)) {
        Operation& o = slot(name);
        o.withInt = [fn](Component& c, int v) { (static_cast<T&>(c).*fn)(v); };
        return *this;
    }
    template <class F>
    TypeBuilder& field(const char* name, F T::*member) {
        fieldSlot(name) = {name, std::is_same_v<F, ObjectRef>, [member](Component& c, const nlohmann::json& j) {
                               return readField(j, static_cast<T&>(c).*member);
                           }};
        return *this;
    }

    // A field with a reader of its own, for lists and records.
    template <class F>
    TypeBuilder& custom(const char* name, F reader) {
        fieldSlot(name) = {name, false,
                           [reader](Component& c, const nlohmann::json& j) { return reader(static_cast<T&>(c), j); }};
        return *this;
    }

private:
    // A type registered twice (by two registration functions that both need it) keeps one field per name.
    Field& fieldSlot(const char* name) {
        for (auto& f : info_.fields)
            if (f.name == name) return f;
        return info_.fields.emplace_back();
    }
    Operation& slot(const char* name) {
        for (auto& o : info_.ops)
            if (o.name == name) return o;
        info_.ops.push_back({name, {}, {}});
        return info_.ops.back();
    }
    TypeInfo& info_;
};

class Registry {
public:
    Registry();  // registers the built-in components of the platform
    template <class T>
    TypeBuilder<T> add() {
        auto& info = types_[T::kTypeName];
        info.name = T::kTypeName;
        info.create = [] { return std::unique_ptr<Component>(std::make_unique<T>()); };
        info.tag = &kTypeTag<T>;
        info.family = familyTagOf<T>();
        return TypeBuilder<T>(info);
    }
    const TypeInfo* find(std::string_view name) const;

private:
    std::unordered_map<std::string, TypeInfo> types_;
};

}  // namespace tb
