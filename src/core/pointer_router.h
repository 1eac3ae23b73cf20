#pragma once
// Pointer routing: every reader of a press asks here. A press reaches one object, the one
// whose collider is nearest, or drawn on top at equal depth; it captures that object, which
// then hears of the pointer until it goes up. One object, one pointer. The hold belongs to the
// components that took the press: when every one of them is removed (a tool handed over),
// the object is free again, even while that finger rests on the glass. Buttons and scenery
// read the frame's presses and the object each one reached.
#include <vector>

#include "base/types.h"
#include "seams/input.h"

namespace tb {

class Component;
class World;

class PointerRouter {
public:
    explicit PointerRouter(World& world) : world_(world) {
        captures_.reserve(8);
        held_.reserve(8);
        presses_.reserve(8);
    }

    // A press of this frame and the object it reached (none when it met no collider).
    struct Press {
        int pointer;
        Vec2 screen;
        ObjectId object;
    };

    // The device's pointer events of this frame, then a drag for every held pointer.
    void route(Input& input);
    const std::vector<Press>& presses() const { return presses_; }
    // The pointer whose press of this frame reached `object`, fingers before the mouse; -1
    // when none did.
    int pressOn(ObjectId object) const;
    void release(ObjectId object);
    bool holds(ObjectId object) const;
    void componentRemoved(const Component& component);
    void clear() {
        captures_.clear();
        presses_.clear();
    }

private:
    struct Capture {
        int pointer;
        ObjectId object;
        std::vector<const Component*> takers;  // what received the press; never dereferenced
    };
    void deliver(const Pointer& p, PointerPhase phase);

    World& world_;
    std::vector<Capture> captures_;
    std::vector<int> held_;  // kept between frames: routing allocates nothing
    std::vector<Press> presses_;
};

}  // namespace tb
