#pragma once
// Pointer routing: a pointer that goes down on a collider captures its object, which then
// hears of the pointer until it goes up. One object, one pointer.
#include <vector>

#include "platform/input.h"
#include "platform/types.h"

namespace tb {

class World;

class PointerRouter {
public:
    explicit PointerRouter(World& world) : world_(world) { captures_.reserve(8); }

    // The device's pointer events of this frame, then a drag for every held pointer.
    void route(Input& input);
    void release(ObjectId object);
    void clear() { captures_.clear(); }

private:
    struct Capture {
        int pointer;
        ObjectId object;
    };
    void deliver(const Pointer& p, PointerPhase phase);

    World& world_;
    std::vector<Capture> captures_;
};

}  // namespace tb
