/*
 * Moves an object with the finger that pressed it, or with a helper's hand after a tap. Both ways
 * meet in follow() and release(), which run the scene's rule for the object and then the
 * subscribers. pressed_ marks a press under way; guided_ shuts fingers out until guideRelease().
 * start() has to run before returnBack(), as it records the place, order and scale to go back to.
 */
#include "interaction/drag.h"

#include <cmath>

#include "effects/effects.h"

namespace tb {

DragRules& DragRules::of(World& world) { return world.state<DragRules>(); }

void DragRules::set(int sceneIndex, const std::string& name, DragRule rule) {
    rules_[sceneIndex][name] = std::move(rule);
}

const DragRule* DragRules::find(int sceneIndex, const std::string& name) const {
    auto s = rules_.find(sceneIndex);
    if (s == rules_.end()) return nullptr;
    auto r = s->second.find(name);
    return r == s->second.end() ? nullptr : &r->second;
}

void DragRules::clear(int sceneIndex) { rules_.erase(sceneIndex); }

void Drag::start() {
    Pos = object().localPosition();
    if (auto* s = object().get<Sprite>())
        Sort = s->sortingOrder;
    else
        world().log().error("Drag on \"" + object().name() + "\" needs a sprite");
    scl = object().localScale();
}

Vec3 Drag::fingerWorld(const Pointer& p) {
    Vec3 w = world().screenToWorld(p.screen);
    w.z += screenPoint.z;  // depth 0 from the camera
    return w;
}

// The scene index is read again for each stage; at most one matches.
template <class F>
void Drag::dispatch(F pick) {
    for (int index = 1; index <= 7; ++index) {
        if (world().sceneIndex() != index) continue;
        // A rule may leave out any of its three handlers, as an empty function tests false. Scene
        // indexes outside 1 to 7 run no rules.
        if (const DragRule* rule = DragRules::of(world()).find(index, object().name()))
            if (const auto& handler = pick(*rule)) handler(*this);
    }
}

void Drag::onPointerDown(const Pointer& p) {
    if (guided_) return;
    pressed_ = true;
    pressedAt_ = p.screen;
    // Taken before the press rule runs, as that may move the object. An object at x = 5 grabbed at
    // 4.5 gives 0.5, so a finger at 6 puts it at 6.5.
    offset = object().position() - fingerWorld(p);
    dispatch([](const DragRule& r) -> const std::function<void(Drag&)>& { return r.press; });
    raiseAll(down_);
}

void Drag::onPointerDrag(const Pointer& p) {
    if (!pressed_ || guided_) return;
    follow(p.screen);
}

void Drag::follow(Vec2 screen) {
    const Vec3 c = fingerWorld({0, screen}) + offset;
    object().setPosition({c.x, c.y, 0});
    dispatch([](const DragRule& r) -> const std::function<void(Drag&)>& { return r.move; });
    raiseAll(move_);
}

void Drag::onPointerUp(const Pointer& p) {
    if (!pressed_ || guided_) return;
    const Vec3 a = world().screenToWorld(pressedAt_), b = world().screenToWorld(p.screen);
    // The path between does not count: ending 0.2 across and 0.1 up is 0.22 away, a tap; 0.2 both
    // ways is 0.28, a drag.
    const bool tap = std::hypot(b.x - a.x, b.y - a.y) < kTapSlop;
    if (const auto& helper = DragRules::of(world()).tapHelper(); tap && helper) {
        // Set before the call, since guideTo() and guideRelease() do nothing without it and the
        // helper may call them at once. If it takes the tap, the release handlers wait for
        // guideRelease().
        guided_ = true;
        if (helper(*this, p.screen)) return;
        guided_ = false;
    }
    release();
}

void Drag::release() {
    pressed_ = false;
    world().device().setCursorVisible(true);
    dispatch([](const DragRule& r) -> const std::function<void(Drag&)>& { return r.release; });
    raiseAll(up_);
}

void Drag::guideTo(Vec2 screen) {
    if (guided_) follow(screen);
}

void Drag::guideRelease() {
    if (!guided_) return;
    // Cleared first, so the release handlers see guided() false and a second call does nothing.
    guided_ = false;
    release();
}

// One counter serves the three lists, so a token alone is enough for unsubscribe().
int Drag::subscribe(std::vector<Subscriber>& list, Callback c) {
    list.push_back({nextToken_, std::move(c)});
    return nextToken_++;
}

void Drag::unsubscribe(int token) {
    for (auto* list : {&down_, &move_, &up_})
        list->erase(std::remove_if(list->begin(), list->end(), [&](const Subscriber& s) { return s.token == token; }),
                    list->end());
}

void Drag::raiseAll(const std::vector<Subscriber>& list) {
    for (size_t i = 0; i < list.size(); ++i) list[i].callback();
}

void Drag::raise() {
    if (auto* s = object().get<Sprite>()) s->sortingOrder = 50;
}

bool Drag::fixedWindow(Vec3 p, float xmin, float xmax, float ymin, float ymax) {
    return p.x > xmin && p.y > ymin && p.x < xmax && p.y < ymax;
}

bool Drag::targetWindow(Vec3 p, Vec3 t, float half) {
    return p.x > t.x - half && p.y > t.y - half && p.x < t.x + half && p.y < t.y + half;
}

void Drag::handOver() {
    Object& o = object();
    o.removeComponent(*this);
    o.remove<BoxCollider>();
}

void Drag::returnBack(bool withScale) {
    if (auto* s = object().get<Sprite>()) s->sortingOrder = Sort;
    object().setLocalPosition(Pos);
    if (withScale) object().setLocalScale(scl);
}

void Drag::placementPress(Object& target) {
    tint(target, {1, 1, 1, 141.0f / 255.0f});
    raise();
    object().setLocalScale({1, 1, 1});
    object().remove<ButtonEffect>();
    // A tween left running could write over the scale and rotation set here.
    stopTweens(object());
    object().setLocalEulerAngles({0, 0, 0});
}

// The counterpart of placementPress(): puts back the ButtonEffect it removed, and the order and
// scale it changed.
void Drag::placementRelease(Object& target) {
    tint(target, kHidden);
    object().add<ButtonEffect>();
    returnBack(true);
}

void registerDrag(Registry& r) { r.add<Drag>(); }

}  // namespace tb
