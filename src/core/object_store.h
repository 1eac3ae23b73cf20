#pragma once
// Where the objects live: one slot per ObjectId index (a generation tells a reused slot from
// the object that held it before), an index by name, and the creation order that updates and
// drawing follow.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/object.h"

namespace tb {

class ObjectStore {
public:
    explicit ObjectStore(World& world) : world_(world) {}

    Object& create(std::string name);
    // Forgets the object and frees its components; the caller has already unlinked it from
    // the hierarchy. The object itself goes, and leaves the creation order, at
    // finishReleases, in one pass for all that went.
    void release(Object& obj);
    void finishReleases();
    void clear();

    Object* get(ObjectId id) const {
        if (!id || id.index >= slots_.size()) return nullptr;
        Object* o = slots_[id.index].get();
        if (!o || o->id().generation != id.generation) return nullptr;
        return o;
    }
    // Exact name; the first active one, else the first inactive one.
    Object* find(std::string_view name) const;
    // Live objects and those destroyed this frame, in creation order.
    const std::vector<Object*>& ordered() const { return ordered_; }
    size_t count() const { return live_; }
    template <class F>
    void forEachLive(F&& f) const {
        for (auto& o : slots_)
            if (o && !o->destroyed()) f(*o);
    }

private:
    World& world_;
    std::vector<std::unique_ptr<Object>> slots_;  // slot per ObjectId.index
    std::vector<uint32_t> generations_;
    std::vector<uint32_t> freeSlots_;
    // The ids under one name in creation order. A released id stays until half of them have
    // gone (get no longer finds it), so that a flood of removals under one name stays linear.
    // A name whose objects have all gone keeps its empty entry until such entries are half of
    // the index: each slot points at its object's entry, so a release neither hashes the name
    // nor frees anything.
    struct Named {
        std::vector<ObjectId> ids;
        size_t gone = 0;
    };
    std::unordered_map<std::string, Named, NameHash, std::equal_to<>> byName_;
    std::vector<Named*> namedOf_;  // per slot, its object's entry
    size_t emptyNames_ = 0;
    std::vector<Object*> ordered_;
    std::vector<std::unique_ptr<Object>> released_;
    size_t live_ = 0;
    uint64_t nextOrder_ = 0;
};

// Inline, like get: scripts look names up all the time.
inline Object* ObjectStore::find(std::string_view name) const {
    auto it = byName_.find(name);
    if (it == byName_.end() || it->second.ids.empty()) return nullptr;
    Object* inactive = nullptr;
    for (ObjectId id : it->second.ids) {
        Object* o = get(id);
        if (!o) continue;
        if (o->activeInHierarchy()) return o;
        if (!inactive) inactive = o;
    }
    return inactive;
}

}  // namespace tb
