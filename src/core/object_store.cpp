#include "core/object_store.h"

#include <algorithm>

namespace tb {

Object& ObjectStore::create(std::string name) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
        generations_.push_back(0);
    }
    const ObjectId id{index, ++generations_[index]};
    slots_[index] = std::make_unique<Object>(world_, id, name);
    Object& obj = *slots_[index];
    obj.order_ = nextOrder_++;
    byName_[std::move(name)].ids.push_back(id);
    ordered_.push_back(&obj);
    ++live_;
    return obj;
}

void ObjectStore::release(Object& obj) {
    auto it = byName_.find(obj.name());
    if (it != byName_.end()) {
        Named& named = it->second;
        if (++named.gone == named.ids.size()) {
            byName_.erase(it);
        } else if (named.gone * 2 > named.ids.size()) {
            std::erase_if(named.ids, [&](ObjectId id) { return id == obj.id() || !get(id); });
            named.gone = 0;
        }
    }
    const uint32_t index = obj.id().index;
    obj.components_.clear();
    released_.push_back(std::move(slots_[index]));
    freeSlots_.push_back(index);
    --live_;
}

void ObjectStore::finishReleases() {
    if (released_.empty()) return;
    // A released object no longer holds its slot (it is empty or holds a newer object).
    std::erase_if(ordered_, [&](const Object* o) { return slots_[o->id().index].get() != o; });
    released_.clear();
}

void ObjectStore::clear() {
    ordered_.clear();
    slots_.clear();
    released_.clear();
}

}  // namespace tb
