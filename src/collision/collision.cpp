#include "collision/collision.h"

#include <algorithm>
#include <cmath>

#include "core/components.h"
#include "core/draw_list.h"
#include "core/stage_view.h"
#include "core/world.h"

namespace tb {

namespace {
constexpr float kSameDepth = 1e-4f;  // nearer than this along the ray is a tie
}  // namespace

Collision& installCollision(World& world) {
    auto engine = std::make_unique<Collision>();
    Collision& installed = *engine;
    world.setCollisions(std::move(engine));
    return installed;
}

Collision::Collision() {
    contacts_.reserve(64);
    last_.reserve(64);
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
    gather();
    touching_.clear();
    if (!triggers_.empty()) findContacts();
    sortTouching();
    contacts_.clear();
    for (const uint64_t k : touching_) {
        const auto lower = static_cast<uint32_t>(k >> 32), upper = static_cast<uint32_t>(k);
        const uint64_t a = serials_[lower], b = serials_[upper];
        contacts_.push_back(a < b ? Contact{a, b, lower, upper} : Contact{b, a, upper, lower});
    }
    if (!bySerial_) std::sort(contacts_.begin(), contacts_.end());
    // Both lists are sorted: one walk along last frame's beside this frame's finds what began.
    began_.clear();
    auto before = last_.begin();
    for (const Contact& k : contacts_) {
        while (before != last_.end() && *before < k) ++before;
        if (before != last_.end() && !(k < *before)) continue;
        began_.push_back({entryColliders_[k.first], entryColliders_[k.second]});
    }
    std::swap(contacts_, last_);
    // Collected first, then told: handlers may destroy what they touch.
    auto tell = [&writers](Collider2D& self, Collider2D& other) {
        const auto& components = self.object().components();
        for (size_t i = 0; i < components.size(); ++i) {
            Component* c = components[i].get();
            if (c->removed() || !c->enabled() || !c->started()) continue;
            WriterCheck::Scope writing(writers, *c);
            c->onTriggerEnter2D(other);
        }
    };
    for (const auto& [first, second] : began_) {
        tell(*first, *second);
        tell(*second, *first);
    }
}

// By position in entries_, which is serial order but for a collider list that came otherwise:
// a run for each lower position (counted, then placed), each run sorted by the upper one. The
// runs are short, and there are as many contacts as a frame has: no sort over all of them.
void Collision::sortTouching() {
    runStart_.assign(entries_.size() + 1, 0);
    for (const uint64_t k : touching_) ++runStart_[(k >> 32) + 1];
    for (size_t i = 1; i < runStart_.size(); ++i) runStart_[i] += runStart_[i - 1];
    sorted_.resize(touching_.size());
    for (const uint64_t k : touching_) sorted_[runStart_[k >> 32]++] = k;
    // runStart_[i] is now where run i ends, and so where run i + 1 begins.
    for (size_t i = 0, begin = 0; i < entries_.size(); begin = runStart_[i++])
        for (size_t n = begin + 1; n < runStart_[i]; ++n)
            for (size_t m = n; m > begin && sorted_[m] < sorted_[m - 1]; --m) std::swap(sorted_[m], sorted_[m - 1]);
    std::swap(touching_, sorted_);
}

void Collision::gather() {
    entries_.clear();
    boxes_.clear();
    entryColliders_.clear();
    serials_.clear();
    triggers_.clear();
    bySerial_ = true;
    for (Collider* c : colliders_) {
        if (!c || !c->is<Collider2D>()) continue;
        auto& c2 = static_cast<Collider2D&>(*c);
        const Object& o = c2.object();
        if (c2.removed() || !c2.enabled() || o.destroyed() || !o.activeInHierarchy()) continue;
        const Bounds2D b = c2.worldBounds();
        // A hair wider than the shape, so rounding never skips a pair that just touches.
        const float padX = 1e-4f * (1 + std::fabs(b.center.x) + b.half.x);
        const float padY = 1e-4f * (1 + std::fabs(b.center.y) + b.half.y);
        const auto at = static_cast<uint32_t>(entries_.size());
        if (c2.isTrigger) triggers_.push_back(at);
        if (at > 0 && c2.serial() <= serials_.back()) bySerial_ = false;
        entries_.push_back({b, c2.isTrigger, &o});
        boxes_.push_back({b.center.x - b.half.x - padX, b.center.x + b.half.x + padX, b.center.y - b.half.y - padY,
                          b.center.y + b.half.y + padY});
        entryColliders_.push_back(&c2);
        serials_.push_back(c2.serial());
    }
}

// A trigger pair is tested once, from the later of the two.
void Collision::findContacts() {
    triggerGrid_.build(boxes_, triggers_);
    seen_.assign(entries_.size(), 0);
    uint32_t stamp = 0;
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        ++stamp;
        const Entry& mine = entries_[i];
        const Box& p = boxes_[i];
        triggerGrid_.near(p, [&](uint32_t t) {
            if (t == i || (mine.trigger && t > i) || seen_[t] == stamp) return;
            seen_[t] = stamp;
            const Box& q = boxes_[t];
            if (p.maxX < q.minX || q.maxX < p.minX || p.maxY < q.minY || q.maxY < p.minY) return;
            const Entry& other = entries_[t];
            if (other.object == mine.object || !Collider2D::overlap(other.bounds, mine.bounds)) return;
            touching_.push_back(t < i ? uint64_t{t} << 32 | i : uint64_t{i} << 32 | t);
        });
    }
}

}  // namespace tb
