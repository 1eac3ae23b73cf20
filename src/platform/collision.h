#pragma once
// The colliders of the world: ray casts against all of them, and the trigger contacts
// between 2D colliders that begin each frame.
#include <cstdint>
#include <vector>

namespace tb {

class Collider;
class Collider2D;
class StageView;
struct Ray;

struct RayHit {
    Collider* collider = nullptr;
    float distance = 0;
};

class Collision {
public:
    Collision();

    void add(Collider& c);
    void remove(Collider& c);

    // The nearest enabled collider on an active object along the ray; with a stage view, only
    // among objects that are on stage.
    RayHit raycast(const Ray& ray, float maxDistance, const StageView* stage = nullptr) const;
    // Finds the pairs in contact now (one of them a trigger), then tells both sides of each
    // pair that was not in contact last frame.
    void deliverTriggerEnters();

private:
    struct Contact {
        uint64_t a, b;  // collider serials, a < b
        friend bool operator<(const Contact& p, const Contact& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; }
        friend bool operator==(const Contact& p, const Contact& q) { return p.a == q.a && p.b == q.b; }
    };

    std::vector<Collider*> colliders_;
    std::vector<Contact> contacts_, newContacts_;
    std::vector<Collider2D*> triggerScratch_;
};

}  // namespace tb
