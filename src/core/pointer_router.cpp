/*
 * Turns a frame's pointer events into calls on the components of the object each pointer holds.
 * route casts a ray for every press, records new presses for the frame's readers and may open a
 * capture. deliver finds the object through that capture, so it must exist before Down is sent and
 * until Up has been. Drags follow once all events are handled.
 */
#include "core/pointer_router.h"

#include <algorithm>

#include "core/components.h"
#include "core/world.h"

namespace tb {

void PointerRouter::route(Input& input) {
    const auto& events = input.beginFrame();
    presses_.clear();
    for (const PointerEvent& e : events) {
        const Pointer p{e.id, e.screen};
        if (e.phase == PointerPhase::Down) {
            // A finger already down pressing again is no new press (the mouse's is).
            const bool fresh = e.id == Input::kMouse ||
                               std::any_of(input.touches().begin(), input.touches().end(), [&](const Touch& t) {
                                   return t.fingerId == e.id && t.phase == TouchPhase::Began;
                               });
            const World::Hit hit = world_.raycast(world_.rayFromScreen(e.screen));
            // Recorded whether or not the press goes on to capture, so a press on an object
            // already held still shows in presses().
            if (fresh) presses_.push_back({e.id, e.screen, hit.collider ? hit.collider->object().id() : ObjectId{}});
            bool held = false;
            for (auto& c : captures_) held |= c.pointer == e.id;
            if (held || !hit.collider) continue;
            Object& obj = hit.collider->object();
            bool taken = false;
            for (auto& c : captures_) taken |= c.object == obj.id();
            if (taken) continue;  // one object, one pointer: a second finger cannot take it away
            captures_.push_back({e.id, obj.id()});
            deliver(p, PointerPhase::Down);
        } else if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) {
            // A cancelled pointer ends like a lifted one. Delivery comes first because it needs
            // the capture that is erased next.
            deliver(p, PointerPhase::Up);
            captures_.erase(
                std::remove_if(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.pointer == e.id; }),
                captures_.end());
        }
    }
    // Every frame while a pointer holds an object, moved or not, except the frame it went down.
    // By pointer id: a handler may end a hold (by removing its component) as it goes.
    held_.clear();
    for (const Capture& c : captures_) held_.push_back(c.pointer);
    // If a handler has ended a later hold, deliver finds no capture for that id and does nothing.
    for (int id : held_) {
        bool justPressed = false;
        for (const PointerEvent& e : events) justPressed |= e.id == id && e.phase == PointerPhase::Down;
        Pointer p{id, {}};
        if (justPressed || !input.pointerPosition(p.id, p.screen)) continue;
        deliver(p, PointerPhase::Move);
    }
}

// A finger is returned as soon as it matches, while the mouse is only remembered: with the mouse
// and then finger 2 on the object, the answer is 2.
int PointerRouter::pressOn(ObjectId object) const {
    int mouse = -1;
    for (const Press& p : presses_)
        if (p.object == object) {
            if (p.pointer != Input::kMouse) return p.pointer;
            mouse = p.pointer;
        }
    return mouse;
}

void PointerRouter::release(ObjectId object) {
    captures_.erase(
        std::remove_if(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.object == object; }),
        captures_.end());
}

bool PointerRouter::holds(ObjectId object) const {
    return std::any_of(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.object == object; });
}

void PointerRouter::componentRemoved(const Component& component) {
    captures_.erase(std::remove_if(captures_.begin(), captures_.end(),
                                   [&](Capture& c) {
                                       // A component that did not take the press leaves the
                                       // capture as it is. With two takers, the first removal
                                       // keeps the hold and the second ends it.
                                       auto& t = c.takers;
                                       auto it = std::find(t.begin(), t.end(), &component);
                                       if (it == t.end()) return false;
                                       t.erase(it);
                                       return t.empty();
                                   }),
                    captures_.end());
}

void PointerRouter::deliver(const Pointer& p, PointerPhase phase) {
    Object* obj = nullptr;
    Capture* capture = nullptr;
    for (auto& c : captures_)
        if (c.pointer == p.id) obj = world_.get(c.object), capture = &c;
    // An inactive object hears nothing, though the capture itself is left alone here.
    if (!obj || obj->destroyed() || !obj->activeInHierarchy()) return;
    // All takers are listed before a handler runs: a handler that removes a component can cause
    // captures_ to be erased from, after which this capture pointer must not be used.
    if (phase == PointerPhase::Down) {
        for (const auto& c : obj->components())
            if (!c->removed() && c->enabled() && c->started() && c->receivesPointer())
                capture->takers.push_back(c.get());
    }
    const auto& components = obj->components();
    // By index, since a handler may add a component and make the list reallocate.
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->removed() || !c->enabled() || !c->started() || !c->receivesPointer()) continue;
        WriterCheck::Scope writing(world_.writers(), *c);
        if (phase == PointerPhase::Down)
            c->onPointerDown(p);
        else if (phase == PointerPhase::Move)
            c->onPointerDrag(p);
        else
            c->onPointerUp(p);
    }
}

}  // namespace tb
