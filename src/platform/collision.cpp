/*
 * Ray casts walk the registered colliders and keep the nearest hit; the trigger pass compares the
 * 2D colliders pair by pair and reports contacts that are new since the last pass. The contact
 * list survives between passes as sorted serial pairs, so a pair is told when it begins, and again
 * only after a pass apart. Colliders are held by bare pointer: one must be removed here before it
 * dies.
 */
#include "platform/collision.h"

#include <algorithm>

#include "platform/components.h"
#include "platform/stage_view.h"

namespace tb {

Collision::Collision() {
    contacts_.reserve(64);
    newContacts_.reserve(64);
}

void Collision::add(Collider& c) { colliders_.push_back(&c); }

void Collision::remove(Collider& c) {
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), &c), colliders_.end());
}

RayHit Collision::raycast(const Ray& ray, float maxDistance, const StageView* stage) const {
    RayHit best;
    for (Collider* c : colliders_) {
        if (c->removed() || !c->enabled() || c->object().destroyed() || !c->object().activeInHierarchy()) continue;
        if (stage && !stage->placement(c->object()).touchable) continue;
        auto d = c->raycast(ray, maxDistance);
        // Strictly nearer, so of two hits at the same distance the collider added first wins.
        if (d && (!best.collider || *d < best.distance)) best = {c, *d};
    }
    return best;
}

void Collision::deliverTriggerEnters() {
    triggerScratch_.clear();
    for (Collider* c : colliders_) {
        auto* c2 = dynamic_cast<Collider2D*>(c);
        if (c2 && !c2->removed() && c2->enabled() && !c2->object().destroyed() && c2->object().activeInHierarchy())
            triggerScratch_.push_back(c2);
    }
    newContacts_.clear();
    for (size_t i = 0; i < triggerScratch_.size(); ++i)
        for (size_t j = i + 1; j < triggerScratch_.size(); ++j) {
            Collider2D* a = triggerScratch_[i];
            Collider2D* b = triggerScratch_[j];
            if (!a->isTrigger && !b->isTrigger) continue;
            if (&a->object() == &b->object() || !a->overlaps(*b)) continue;
            // Smaller serial first, so a pair looks the same in whichever order its colliders were
            // listed: 7 and 3 give {3, 7}.
            newContacts_.push_back(a->serial() < b->serial() ? Contact{a->serial(), b->serial()}
                                                             : Contact{b->serial(), a->serial()});
        }
    std::sort(newContacts_.begin(), newContacts_.end());
    // Collect the pairs that began, then deliver: handlers may destroy what they touch.
    std::swap(contacts_, newContacts_);
    auto bySerial = [&](uint64_t s) -> Collider2D* {
        for (Collider2D* c : triggerScratch_)
            if (c->serial() == s) return c;
        return nullptr;
    };
    auto tell = [](Collider2D& self, Collider2D& other) {
        const auto& components = self.object().components();
        // An index survives a handler that adds a component and makes the list reallocate; an
        // iterator would not.
        for (size_t i = 0; i < components.size(); ++i) {
            Component* c = components[i].get();
            if (!c->removed() && c->enabled() && c->started()) c->onTriggerEnter2D(other);
        }
    };
    for (const Contact& k : contacts_) {
        // After the swap newContacts_ holds the previous pass's pairs, still sorted as the binary
        // search requires.
        if (std::binary_search(newContacts_.begin(), newContacts_.end(), k)) continue;
        Collider2D* a = bySerial(k.a);
        Collider2D* b = bySerial(k.b);
        if (!a || !b) continue;
        tell(*a, *b);
        tell(*b, *a);
    }
}

}  // namespace tb
