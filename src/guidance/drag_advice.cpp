#include "guidance/drag_advice.h"

#include <cmath>

#include "core/world.h"
#include "effects/effects.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"
#include "stages/stage.h"

namespace tb {

namespace {
float framesToSeconds(int frames) { return static_cast<float>(frames) / 60.0f; }

bool onScreen(Vec2 p) { return std::fabs(p.x) < 6.4f && std::fabs(p.y) < 3.6f; }

bool visible(Object& o) {
    const Sprite* s = o.get<Sprite>();
    return !s || s->color.a > 0.5f;
}

bool takeable(Object& o) {
    auto* d = o.get<Drag>();
    return d && d->started() && d->enabled() && o.activeInHierarchy() && onScreen(pressSpot(o));
}
}  // namespace

const char* kindName(Advice::Kind kind) {
    switch (kind) {
        case Advice::Kind::Tap:
            return "tap";
        case Advice::Kind::Drag:
            return "drag";
        case Advice::Kind::PressThenFollowArrow:
            return "pressThenFollowArrow";
        case Advice::Kind::CloseAd:
            return "closeAd";
        case Advice::Kind::Wait:
            return "wait";
        default:
            return "none";
    }
}

std::string targetOf(const std::string& part) {
    static const std::pair<const char*, const char*> kStems[] = {
        {"PieceSet", "Piece"}, {"PartS", "Part"}, {"WinS", "Win"}};
    for (auto [stem, target] : kStems) {
        const std::string s(stem);
        if (part.size() > s.size() && part.compare(0, s.size(), s) == 0 &&
            part.find_first_not_of("0123456789", s.size()) == std::string::npos)
            return target + part.substr(s.size());
    }
    return {};
}

Vec2 pressSpot(Object& o) {
    if (auto* b = o.get<BoxCollider>()) {
        if (b->size.x == 0 || b->size.y == 0) b->fitToSprite();
        return o.transformPoint({b->center.x, b->center.y});
    }
    if (auto* c = o.get<Collider2D>()) return o.transformPoint(c->offset);
    return {o.position().x, o.position().y};
}

Object* armedObject(World& world) {
    Object* tool = nullptr;
    world.forEachObject([&](Object& o) {
        if (!tool && o.get<Drag>() && o.activeInHierarchy()) tool = &o;
    });
    return tool;
}

// Buttons that are for grown-ups or that end the game: the store, the exit question, the
// notice, the padlocks to the grown-ups' corner. (The gate's and the corner's own controls
// never come up: nothing is hinted while either is open.)
bool forGrownUps(const PicoButton& b) {
    constexpr const char* kGrownUp[] = {"Rate", "RateUs", "Yes", "PrivatePolicyCalling", "OkBtnCalling", "GrownUps"};
    for (const char* g : kGrownUp)
        if (b.TouchUp == g || b.TouchDown == g) return true;
    return false;
}

Object* nextToTake(World& world) {
    Object* next = Stage::arrowTargetIn(world);
    if (next && !takeable(*next)) next = nullptr;
    world.forEachObject([&](Object& o) {
        if (!next && takeable(o)) next = &o;
    });
    return next;
}

Object* nextLiveButton(World& world, const std::function<bool(const PicoButton&)>& wanted) {
    Object* best = nullptr;
    int bestRank = 0;
    Object* shown = Stage::arrowTargetIn(world);  // as good as a rocking one
    world.forEachObject([&](Object& o) {
        auto* b = o.get<PicoButton>();
        if (!b || !b->enabled() || !b->started() || b->buttonDown || !o.activeInHierarchy()) return;
        if (!visible(o) || !onScreen(pressSpot(o)) || !wanted(*b)) return;
        // Nothing may stand in front of it: a press must reach it.
        const Vec2 at = pressSpot(o);
        const World::Hit hit = world.raycast(world.rayFromScreen(world.worldToScreen({at.x, at.y, 0})));
        if (!hit.collider || &hit.collider->object() != &o) return;
        const int rank = o.get<ButtonEffect>() || &o == shown ? 3 : o.name() == "NextBtn" ? 2 : 1;
        if (rank > bestRank) best = &o, bestRank = rank;
    });
    return best;
}

// The drag that carries `held`, grabbed at `pointer`, so that the object itself lands on `goal`.
static Advice dragOnto(World& world, Object& held, Vec2 pointer, Vec3 goal, int holdFrames) {
    const Vec2 objectAt = world.worldToScreen(held.position());
    const Vec2 to = world.worldToScreen(goal);
    Advice a;
    a.kind = Advice::Kind::Drag;
    a.from = pointer;
    a.to = {to.x + pointer.x - objectAt.x, to.y + pointer.y - objectAt.y};
    a.holdSeconds = framesToSeconds(holdFrames);
    a.object = held.name();
    return a;
}

Advice adviseToTarget(World& world, Object& part, Vec2 pointer) {
    Object* t = world.tryFind(targetOf(part.name()));
    if (!t) return {};
    return dragOnto(world, part, pointer, t->position(), kDropHoldFrames);
}

Advice followArrow(World& world, Vec2 pointer) {
    Object* tool = armedObject(world);
    return tool ? followArrow(world, *tool, pointer) : Advice{};
}

Advice followArrow(World& world, Object& tool, Vec2 pointer) {
    // Pressed, the tool has the arrow show where it goes; an arrow still on the tool itself
    // shows no way. The arrow's own point is the drop point, whatever object it names.
    Object* target = Stage::arrowTargetIn(world);
    if (!target || target == &tool) return {};
    return dragOnto(world, tool, pointer, world.find("Arrow").position(), kToolHoldFrames);
}

}  // namespace tb
