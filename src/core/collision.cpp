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

// Triggers go into a uniform grid over the span they cover, its cells about a trigger's size
// (coarser when the triggers lie far apart, so the grid stays a few cells per trigger); every
// collider then tests only the triggers in the cells it covers, since two plain colliders never
// make a contact. All of it lives in vectors kept from frame to frame: a steady frame allocates
// nothing.
void Collision::deliverTriggerEnters(WriterCheck& writers) {
    entries_.clear();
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
        entries_.push_back({b.center.x - b.half.x - padX, b.center.x + b.half.x + padX, b.center.y - b.half.y - padY,
                            b.center.y + b.half.y + padY, c2, &c2->object(), c2->serial(), c2->isTrigger});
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

namespace {

bool finite(const float (&v)[4]) {
    return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]) && std::isfinite(v[3]);
}

}  // namespace

// The broad phase: which triggers each entry may touch. Entries whose extent is not a finite
// number (a broken transform) are tested against every trigger, and so are triggers spanning
// more cells than there are triggers, as are the colliders that do.
void Collision::findContacts() {
    const double cap = static_cast<double>(triggers_.size());
    wide_.clear();
    grid_.clear();
    double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL, extent = 0;
    for (uint32_t t : triggers_) {
        const Entry& e = entries_[t];
        if (!finite({e.minX, e.maxX, e.minY, e.maxY})) {
            wide_.push_back(t);
            continue;
        }
        grid_.push_back(t);
        extent += std::max(e.maxX - e.minX, e.maxY - e.minY);
        minX = std::min(minX, static_cast<double>(e.minX));
        minY = std::min(minY, static_cast<double>(e.minY));
        maxX = std::max(maxX, static_cast<double>(e.maxX));
        maxY = std::max(maxY, static_cast<double>(e.maxY));
    }
    // Cells of the mean trigger's size, coarser if the grid would have more than a few per
    // trigger: then (spanX / cell + 1) * (spanY / cell + 1) stays under 3 * cap + 1.
    const double spanX = grid_.empty() ? 0 : maxX - minX, spanY = grid_.empty() ? 0 : maxY - minY;
    const double cellCap = 4 * cap + 16;
    const double cell = std::max({extent / std::max<double>(1, static_cast<double>(grid_.size())), 1e-3,
                                  std::sqrt(spanX * spanY / cellCap), spanX / cellCap, spanY / cellCap});
    const double inv = 1 / cell;
    const int columns = static_cast<int>(spanX * inv) + 1, rows = static_cast<int>(spanY * inv) + 1;
    struct Cells {
        int x0, x1, y0, y1;
        double count() const { return (static_cast<double>(x1 - x0) + 1) * (static_cast<double>(y1 - y0) + 1); }
    };
    // The cells an extent covers, clamped to the grid; false when it misses the grid.
    auto cellsOf = [&](const Entry& e, Cells& c) {
        if (e.maxX < minX || e.minX > maxX || e.maxY < minY || e.minY > maxY) return false;
        auto at = [&](double v, double origin, int last) {
            return static_cast<int>(std::clamp((v - origin) * inv, 0.0, static_cast<double>(last)));
        };
        c = {at(e.minX, minX, columns - 1), at(e.maxX, minX, columns - 1), at(e.minY, minY, rows - 1),
             at(e.maxY, minY, rows - 1)};
        return true;
    };
    // The triggers of each cell, one run per cell in cellTriggers_ (counted, then placed).
    cellStart_.assign(static_cast<size_t>(columns) * static_cast<size_t>(rows) + 1, 0);
    auto cellIndex = [columns](int x, int y) {
        return static_cast<size_t>(y) * static_cast<size_t>(columns) + static_cast<size_t>(x);
    };
    size_t kept = 0;
    for (uint32_t t : grid_) {
        Cells c{};
        cellsOf(entries_[t], c);
        if (c.count() > cap) {
            wide_.push_back(t);
            continue;
        }
        grid_[kept++] = t;
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) ++cellStart_[cellIndex(x, y) + 1];
    }
    grid_.resize(kept);
    for (size_t i = 1; i < cellStart_.size(); ++i) cellStart_[i] += cellStart_[i - 1];
    cellTriggers_.resize(cellStart_.back());
    fill_.assign(cellStart_.begin(), cellStart_.end() - 1);
    for (uint32_t t : grid_) {
        Cells c{};
        cellsOf(entries_[t], c);
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) cellTriggers_[fill_[cellIndex(x, y)]++] = t;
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
        const Entry& e = entries_[i];
        if (!finite({e.minX, e.maxX, e.minY, e.maxY})) {
            for (uint32_t t : grid_) consider(t, i);
            continue;
        }
        Cells c{};
        if (!cellsOf(e, c)) continue;
        if (c.count() > cap) {
            for (uint32_t t : grid_) consider(t, i);
            continue;
        }
        for (int y = c.y0; y <= c.y1; ++y)
            for (int x = c.x0; x <= c.x1; ++x) {
                const size_t k = cellIndex(x, y);
                for (uint32_t n = cellStart_[k]; n < cellStart_[k + 1]; ++n) consider(cellTriggers_[n], i);
            }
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
