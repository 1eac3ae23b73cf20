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

// Triggers go into a spatial hash of cells about a trigger's size; every collider then tests
// only the triggers in the cells it covers, since two plain colliders never make a contact.
// All of it lives in vectors kept from frame to frame: a steady frame allocates nothing.
void Collision::deliverTriggerEnters(WriterCheck& writers) {
    entries_.clear();
    bounds_.clear();
    triggers_.clear();
    float extent = 0;
    for (Collider* c : colliders_) {
        auto* c2 = c && c->is<Collider2D>() ? static_cast<Collider2D*>(c) : nullptr;
        if (!c2 || c2->removed() || !c2->enabled() || c2->object().destroyed() || !c2->object().activeInHierarchy())
            continue;
        const Collider2D::Bounds b = c2->worldBounds();
        // A hair wider than the shape, so rounding never skips a pair that just touches.
        const float padX = 1e-4f * (1 + std::fabs(b.center.x) + b.half.x);
        const float padY = 1e-4f * (1 + std::fabs(b.center.y) + b.half.y);
        if (c2->isTrigger) {
            triggers_.push_back(static_cast<uint32_t>(entries_.size()));
            extent += 2 * std::max(b.half.x + padX, b.half.y + padY);
        }
        entries_.push_back({b.center.x - b.half.x - padX, b.center.x + b.half.x + padX, b.center.y - b.half.y - padY,
                            b.center.y + b.half.y + padY, c2, &c2->object(), c2->serial(), c2->isTrigger});
        bounds_.push_back(b);
    }
    newContacts_.clear();
    if (!triggers_.empty()) {
        const float cell = std::max(extent / static_cast<float>(triggers_.size()), 1e-3f);
        const float inv = 1 / cell;
        auto range = [&](const Entry& e, int& x0, int& x1, int& y0, int& y1) {
            auto at = [&](float v) { return static_cast<int>(std::floor(std::clamp(v * inv, -1e6f, 1e6f))); };
            x0 = at(e.minX), x1 = at(e.maxX), y0 = at(e.minY), y1 = at(e.maxY);
            return (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1);
        };
        auto bucketOf = [](int x, int y, size_t mask) {
            return static_cast<size_t>((static_cast<uint32_t>(x) * 73856093u) ^
                                       (static_cast<uint32_t>(y) * 19349663u)) &
                   mask;
        };
        // Triggers spanning more cells than there are triggers are simply tested by everyone.
        const double cellCap = static_cast<double>(triggers_.size());
        nodes_.clear();
        wide_.clear();
        for (uint32_t t : triggers_) {
            int x0, x1, y0, y1;
            if (range(entries_[t], x0, x1, y0, y1) > cellCap) {
                wide_.push_back(t);
                continue;
            }
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y) nodes_.push_back({t, -1, x, y});
        }
        size_t buckets = 16;
        while (buckets < nodes_.size() * 2) buckets *= 2;
        heads_.assign(buckets, -1);
        for (size_t n = 0; n < nodes_.size(); ++n) {
            int32_t& head = heads_[bucketOf(nodes_[n].x, nodes_[n].y, buckets - 1)];
            nodes_[n].next = head;
            head = static_cast<int32_t>(n);
        }
        seen_.assign(entries_.size(), 0);
        uint32_t stamp = 0;
        // A trigger pair is tested once, from the later of the two.
        auto consider = [&](uint32_t t, uint32_t i) {
            if (t == i || (entries_[i].trigger && t > i) || seen_[t] == stamp) return;
            seen_[t] = stamp;
            touch(entries_[t], entries_[i]);
        };
        for (uint32_t i = 0; i < entries_.size(); ++i) {
            ++stamp;
            for (uint32_t t : wide_) consider(t, i);
            int x0, x1, y0, y1;
            if (range(entries_[i], x0, x1, y0, y1) > cellCap) {
                for (uint32_t t : triggers_) consider(t, i);
                continue;
            }
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    for (int32_t n = heads_[bucketOf(x, y, buckets - 1)]; n >= 0;
                         n = nodes_[static_cast<size_t>(n)].next) {
                        const Node& node = nodes_[static_cast<size_t>(n)];
                        if (node.x == x && node.y == y) consider(node.trigger, i);
                    }
        }
    }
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
    for (const Contact& k : contacts_) {
        if (std::binary_search(newContacts_.begin(), newContacts_.end(), k)) continue;
        tell(*k.first, *k.second);
        tell(*k.second, *k.first);
    }
}

void Collision::touch(const Entry& a, const Entry& b) {
    if (a.maxX < b.minX || b.maxX < a.minX || a.maxY < b.minY || b.maxY < a.minY || a.object == b.object) return;
    const size_t ia = static_cast<size_t>(&a - entries_.data()), ib = static_cast<size_t>(&b - entries_.data());
    if (!Collider2D::overlap(bounds_[ia], bounds_[ib])) return;
    newContacts_.push_back(a.serial < b.serial ? Contact{a.serial, b.serial, a.collider, b.collider}
                                               : Contact{b.serial, a.serial, b.collider, a.collider});
}

}  // namespace tb
