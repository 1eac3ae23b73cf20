#include "core/stage_view.h"

#include <algorithm>
#include <cmath>

#include "core/components.h"
#include "core/world.h"

namespace tb {

namespace {

constexpr float kSamePlace = 1e-3f;
// Slower than this, a departure would dawdle in view after a quick ease-in.
constexpr float kMinSlideSpeed = 4.0f;
// Far enough past every screen shape's edge for the widest art; the draw list stops there.
constexpr float kSlideLimit = 40.0f;

bool isScenery(const Object& obj) {
    const Sprite* s = obj.get<Sprite>();
    return s && s->scenery;
}

bool samePlace(Vec2 a, Vec2 b) { return std::fabs(a.x - b.x) <= kSamePlace && std::fabs(a.y - b.y) <= kSamePlace; }

}  // namespace

void Rect::add(Vec2 p) {
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
}

Rect StageView::stage() const {
    Camera* cam = world_.mainCamera();
    const Vec3 c = cam ? cam->object().position() : Vec3{};
    return {c.x - kHalfExtent.x, c.y - kHalfExtent.y, c.x + kHalfExtent.x, c.y + kHalfExtent.y};
}

float StageView::edgeShare(Vec2 w) const {
    const Rect s = stage();
    const float nx = (w.x - (s.minX + s.maxX) / 2) / kHalfExtent.x;
    const float ny = (w.y - (s.minY + s.maxY) / 2) / kHalfExtent.y;
    return std::max(std::fabs(nx), std::fabs(ny));
}

void StageView::moveEnded(const Object& obj, Vec2 from, float seconds) {
    const Vec3 p = obj.position();
    const Vec2 to{p.x, p.y};
    const Rect s = stage();
    const Vec2 centre{(s.minX + s.maxX) / 2, (s.minY + s.maxY) / 2};
    // Outward in the stage's own proportions, so a move along the short axis counts as much.
    auto reach = [&](Vec2 w) {
        const float nx = (w.x - centre.x) / kHalfExtent.x, ny = (w.y - centre.y) / kHalfExtent.y;
        return nx * nx + ny * ny;
    };
    Move m{obj.id(), to};
    m.left = reach(to) > reach(from) && edgeShare(to) >= kEdgeBand;
    if (m.left) {
        const Vec2 d = to - from;
        const float distance = std::sqrt(d.x * d.x + d.y * d.y);
        const float speed = std::max(distance / std::max(seconds, 0.05f), kMinSlideSpeed);
        m.velocity = distance > 0 ? d * (speed / distance) : Vec2{};
        m.endedAt = world_.time();
    }
    const size_t slot = obj.id().index;
    if (slot >= moves_.size()) moves_.resize(slot + 1);
    moves_[slot] = m;
}

const StageView::Move* StageView::lastMove(const Object& obj) const {
    const size_t slot = obj.id().index;
    if (slot >= moves_.size() || moves_[slot].object != obj.id()) return nullptr;
    const Vec3 p = obj.position();
    return samePlace(moves_[slot].at, {p.x, p.y}) ? &moves_[slot] : nullptr;
}

StageView::Placement StageView::own(const Object& obj, const Rect& stage) const {
    // Every frame for every object: most have made no move and are children or on stage, and
    // for those every rule below ends in the plain placement, so that is settled first.
    const size_t slot = obj.id().index;
    if (slot >= moves_.size() || moves_[slot].object != obj.id()) {
        if (obj.parent()) return {};
        const Vec3 p = obj.localPosition();  // a root's own is its world position
        if (stage.contains({p.x, p.y})) return {};
    }
    // Under a finger, or on its way: drawn whole wherever it is.
    if (world_.held(obj) || world_.tweens().moving(obj.id())) return {};
    if (const Move* m = lastMove(obj)) {
        if (!m->left) return {};
        Placement p;
        p.touchable = false;
        p.offset = m->velocity * static_cast<float>(world_.time() - m->endedAt);
        p.shown = p.offset.x * p.offset.x + p.offset.y * p.offset.y < kSlideLimit * kSlideLimit;
        return p;
    }
    if (!obj.parent() && !isScenery(obj)) {
        const Vec3 p = obj.position();
        if (!stage.contains({p.x, p.y})) return {false, false, {}};
    }
    return {};
}

StageView::Placement StageView::placement(const Object& obj, const Rect& stage) const {
    Placement result;
    for (const Object* o = &obj; o; o = o->parent()) {
        const Placement p = own(*o, stage);
        if (!p.shown) return p;
        result.touchable = result.touchable && p.touchable;
        result.offset = result.offset + p.offset;
    }
    return result;
}

}  // namespace tb
