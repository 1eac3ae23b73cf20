#include "core/collision.h"

#include <algorithm>
#include <cmath>

#include "core/components.h"
#include "core/draw_list.h"
#include "core/stage_view.h"

namespace tb {

namespace {
constexpr float kSameDepth = 1e-4f;  // nearer than this along the ray is a tie
}  // namespace

Collision::Collision() {
    contacts_.reserve(64);
    newContacts_.reserve(64);
}

void Collision::add(Collider& c) {
    c.collisionSlot_ = colliders_.size();
    colliders_.push_back(&c);
}

void Collision::remove(Collider& c) {
    if (c.collisionSlot_ >= colliders_.size() || colliders_[c.collisionSlot_] != &c) return;
    colliders_[c.collisionSlot_] = nullptr;
    c.collisionSlot_ = SIZE_MAX;
    if (++holes_ * 2 <= colliders_.size()) return;
    std::erase(colliders_, nullptr);
    for (size_t i = 0; i < colliders_.size(); ++i) colliders_[i]->collisionSlot_ = i;
    holes_ = 0;
}

RayHit Collision::raycast(const Ray& ray, float maxDistance, const StageView* stage) const {
    RayHit best;
    const Rect stageRect = stage ? stage->stage() : Rect{};
    for (Collider* c : colliders_) {
        if (!c || c->removed() || !c->enabled() || c->object().destroyed() || !c->object().activeInHierarchy())
            continue;
        if (stage && !stage->placement(c->object(), stageRect).touchable) continue;
        auto d = c->raycast(ray, maxDistance);
        if (!d) continue;
        // At equal depth the one drawn on top takes the press, as the child sees it.
        if (!best.collider || *d < best.distance - kSameDepth ||
            (*d <= best.distance + kSameDepth &&
             drawnUnder(drawOrderOf(best.collider->object()), drawOrderOf(c->object()))))
            best = {c, *d};
    }
    return best;
}

// Triggers go into a uniform grid over the span they cover (base/box_grid.h); every collider
// then tests only the triggers in the cells it covers, since two plain colliders never make a
// contact. All of it lives in vectors kept from frame to frame: a steady frame allocates nothing.
void Collision::deliverTriggerEnters(WriterCheck& writers) {
    entries_.clear();
    boxes_.clear();
    bounds_.clear();
    triggers_.clear();
    for (Collider* c : colliders_) {
        auto* c2 = c && c->is<Collider2D>() ? static_cast<Collider2D*>(c) : nullptr;
        if (!c2 || c2->removed() || !c2->enabled() || c2->object().destroyed() || !c2->object().activeInHierarchy())
            continue;
        const Collider2D::Bounds b = c2->worldBounds();
        // A hair wider than the shape, so rounding never skips a pair that just touches.
        const float padX = 1e-4f * (1 + std::fabs(b.center.x) + b.half.x);
        const float padY = 1e-4f * (1 + std::fabs(b.center.y) + b.half.y);
        if (c2->isTrigger) triggers_.push_back(static_cast<uint32_t>(entries_.size()));
        const Box box{b.center.x - b.half.x - padX, b.center.x + b.half.x + padX, b.center.y - b.half.y - padY,
                      b.center.y + b.half.y + padY};
        entries_.push_back({c2, &c2->object(), c2->serial(), c2->isTrigger});
        boxes_.push_back(box);
        bounds_.push_back(b);
    }
    newContacts_.clear();
    if (!triggers_.empty()) findContacts();
    std::sort(newContacts_.begin(), newContacts_.end());
    // Collect the pairs that began, then deliver: handlers may destroy what they touch.
    std::swap(contacts_, newContacts_);
    auto tell = [&writers](Collider2D& self, Collider2D& other) {
        const auto& components = self.object().components();
        for (size_t i = 0; i < components.size(); ++i) {
            Component* c = components[i].get();
            if (c->removed() || !c->enabled() || !c->started()) continue;
            WriterCheck::Scope writing(writers, *c);
            c->onTriggerEnter2D(other);
        }
    };
    // Both lists are sorted: one walk along the old one beside the new finds what began.
    auto before = newContacts_.begin();
    for (const Contact& k : contacts_) {
        while (before != newContacts_.end() && *before < k) ++before;
        if (before != newContacts_.end() && !(k < *before)) continue;
        tell(*k.first, *k.second);
        tell(*k.second, *k.first);
    }
}

// A trigger pair is tested once, from the later of the two.
void Collision::findContacts() {
    triggerGrid_.build(boxes_, triggers_);
    seen_.assign(entries_.size(), 0);
    uint32_t stamp = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        ++stamp;
        triggerGrid_.near(boxes_[i], [&](uint32_t t) {
            if (t == i || (entries_[i].trigger && t > i) || seen_[t] == stamp) return;
            seen_[t] = stamp;
            touch(t, i);
        });
    }
}

void Collision::touch(uint32_t ia, uint32_t ib) {
    const Box &p = boxes_[ia], &q = boxes_[ib];
    const Entry &a = entries_[ia], &b = entries_[ib];
    if (p.maxX < q.minX || q.maxX < p.minX || p.maxY < q.minY || q.maxY < p.minY || a.object == b.object) return;
    if (!Collider2D::overlap(bounds_[ia], bounds_[ib])) return;
    newContacts_.push_back(a.serial < b.serial ? Contact{a.serial, b.serial, a.collider, b.collider}
                                               : Contact{b.serial, a.serial, b.collider, a.collider});
}

}  // namespace tb
