/*
 * Hands out object slots and takes them back in two steps. release empties the slot and frees the
 * components at once but parks the object, so pointers in the creation order stay good until
 * finishReleases drops them together.
 */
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
        namedOf_.push_back(nullptr);
    }
    // Generations start at 1 and rise with each reuse, so an old id for this slot no longer
    // matches in get.
    const ObjectId id{index, ++generations_[index]};
    slots_[index] = std::make_unique<Object>(world_, id, name);
    Object& obj = *slots_[index];
    obj.order_ = nextOrder_++;
    auto [entry, made] = byName_.try_emplace(std::move(name));
    Named& named = entry->second;
    if (!made && named.ids.empty()) --emptyNames_;
    named.ids.push_back(id);
    namedOf_[index] = &named;
    ordered_.push_back(&obj);
    ++live_;
    return obj;
}

void ObjectStore::release(Object& obj) {
    const uint32_t index = obj.id().index;
    Named& named = *namedOf_[index];
    if (++named.gone == named.ids.size()) {
        named.ids.clear();
        named.gone = 0;
        ++emptyNames_;
    } else if (named.gone * 2 > named.ids.size()) {
        // With five ids, the third release sweeps and leaves two. The object is still in its slot
        // here, so get would find it; hence the test of its own id.
        std::erase_if(named.ids, [&](ObjectId id) { return id == obj.id() || !get(id); });
        named.gone = 0;
    }
    obj.components_.clear();
    released_.push_back(std::move(slots_[index]));
    freeSlots_.push_back(index);
    --live_;
}

void ObjectStore::finishReleases() {
    if (released_.empty()) return;
    if (emptyNames_ * 2 > byName_.size()) {
        // No live object's slot points at an empty entry, and erasing leaves the other entries
        // where they are, so their namedOf_ pointers stay good.
        std::erase_if(byName_, [](const auto& entry) { return entry.second.ids.empty(); });
        emptyNames_ = 0;
    }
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
