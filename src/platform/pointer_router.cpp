/*
 * Ties a pressed pointer to the object it went down on and passes its later events there, wherever
 * it moves. route() takes the frame's events in order, then sends a drag for the pointers still
 * held. A capture is added before its Down is delivered and dropped after its Up, since deliver()
 * finds the object through it. Captures keep object ids, not pointers, so an object that is gone
 * is simply not told.
 */
#include "platform/pointer_router.h"

#include <algorithm>

#include "platform/components.h"
#include "platform/world.h"

namespace tb {

void PointerRouter::route(Input& input) {
    const auto& events = input.beginFrame();
    for (const PointerEvent& e : events) {
        const Pointer p{e.id, e.screen};
        if (e.phase == PointerPhase::Down) {
            bool held = false;
            for (auto& c : captures_) held |= c.pointer == e.id;
            // A repeated Down from a pointer that already holds an object must not give it a
            // second one.
            if (held) continue;
            const World::Hit hit = world_.raycast(world_.rayFromScreen(e.screen));
            if (!hit.collider) continue;
            Object& obj = hit.collider->object();
            bool taken = false;
            for (auto& c : captures_) taken |= c.object == obj.id();
            if (taken) continue;  // one object, one pointer: a second finger cannot take it away
            captures_.push_back({e.id, obj.id()});
            deliver(p, PointerPhase::Down);
        } else if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) {
            // The capture has to outlast this call. A cancel reaches components as an ordinary Up,
            // so they end a press the same way in both cases.
            deliver(p, PointerPhase::Up);
            captures_.erase(
                std::remove_if(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.pointer == e.id; }),
                captures_.end());
        }
    }
    // Every frame while a pointer holds an object, moved or not, except the frame it went down.
    for (size_t i = 0; i < captures_.size(); ++i) {
        bool justPressed = false;
        for (const PointerEvent& e : events)
            justPressed |= e.id == captures_[i].pointer && e.phase == PointerPhase::Down;
        Pointer p{captures_[i].pointer, {}};
        if (justPressed || !input.pointerPosition(p.id, p.screen)) continue;
        deliver(p, PointerPhase::Move);
    }
}

// After this the object hears nothing more of the pointer, not even its Up.
void PointerRouter::release(ObjectId object) {
    captures_.erase(
        std::remove_if(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.object == object; }),
        captures_.end());
}

void PointerRouter::deliver(const Pointer& p, PointerPhase phase) {
    Object* obj = nullptr;
    for (auto& c : captures_)
        if (c.pointer == p.id) obj = world_.get(c.object);
    if (!obj || obj->destroyed() || !obj->activeInHierarchy()) return;
    const auto& components = obj->components();
    for (size_t i = 0; i < components.size(); ++i) {
        Component* c = components[i].get();
        if (c->removed() || !c->enabled() || !c->started() || !c->receivesPointer()) continue;
        if (phase == PointerPhase::Down)
            c->onPointerDown(p);
        else if (phase == PointerPhase::Move)
            c->onPointerDrag(p);
        else
            c->onPointerUp(p);
    }
}

}  // namespace tb
