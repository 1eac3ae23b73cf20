#pragma once
// The colliders of the world: ray casts against all of them, and the trigger contacts
// between 2D colliders that begin each frame.
#include <cstdint>
#include <vector>

#include "base/box_grid.h"
#include "base/types.h"
#include "core/writer_check.h"

namespace tb {

class Collider;
class Collider2D;
class Object;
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
    void deliverTriggerEnters(WriterCheck& writers);

private:
    // The colliders ride along, so a contact that began finds them without a search; they
    // are only read for this frame's contacts.
    struct Contact {
        uint64_t a, b;  // collider serials, a < b
        Collider2D* first;
        Collider2D* second;
        friend bool operator<(const Contact& p, const Contact& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; }
    };
    // A 2D collider taking part this frame; its extent, worked out once, is in boxes_.
    struct Entry {
        Collider2D* collider;
        const Object* object;
        uint64_t serial;
        bool trigger;
    };
    void touch(uint32_t a, uint32_t b);  // positions in entries_

    // In the order they came; a removed one leaves a hole until holes are half of it.
    std::vector<Collider*> colliders_;
    size_t holes_ = 0;
    std::vector<Contact> contacts_, newContacts_;
    std::vector<Entry> entries_;
    std::vector<Bounds2D> bounds_;  // by position in entries_
    std::vector<Box> boxes_;        // by position in entries_, a hair wider than the shape
    void findContacts();
    std::vector<uint32_t> triggers_;  // positions in entries_
    BoxGrid triggerGrid_;
    std::vector<uint32_t> seen_;  // per entry, the query that last met it
};

}  // namespace tb
