#pragma once
// Pointer routing: a pointer that goes down on a collider captures its object, which then
// hears of the pointer until it goes up. One object, one pointer. The hold belongs to the
// components that took the press: when every one of them is removed (a tool handed over),
// the object is free again, even while that finger rests on the glass.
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
    }

    // The device's pointer events of this frame, then a drag for every held pointer.
    void route(Input& input);
    void release(ObjectId object);
    bool holds(ObjectId object) const;
    void componentRemoved(const Component& component);
    void clear() { captures_.clear(); }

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
};

}  // namespace tb
