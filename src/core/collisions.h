#pragma once
// What the world asks of the colliders' engine: ray casts for presses and the trigger contacts
// that begin each frame. The engine is a room of its own above the core
// (collision/collision.h; installCollision gives a world one), so the core never includes it.
#include "base/types.h"

namespace tb {

class Collider;
class StageView;
class WriterCheck;
struct Ray;

struct RayHit {
    Collider* collider = nullptr;
    float distance = 0;
};

class Collisions {
public:
    virtual ~Collisions() = default;

    virtual void add(Collider& c) = 0;
    virtual void remove(Collider& c) = 0;
    // The nearest enabled collider on an active object along the ray; with a stage view, only
    // among objects that are on stage.
    virtual RayHit raycast(const Ray& ray, float maxDistance, const StageView* stage) const = 0;
    // Finds the pairs in contact now (one of them a trigger), then tells both sides of each
    // pair that was not in contact last frame.
    virtual void deliverTriggerEnters(WriterCheck& writers) = 0;
};

}  // namespace tb
