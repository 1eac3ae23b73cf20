#pragma once
// The colliders of the world: ray casts against all of them, and the trigger contacts
// between 2D colliders that begin each frame. The world runs it through its seam
// (core/collisions.h) once installCollision has given it one.
#include <cstdint>
#include <vector>

#include "base/box_grid.h"
#include "base/types.h"
#include "core/collisions.h"
#include "core/writer_check.h"

namespace tb {

class Collider2D;
class Object;
class World;

class Collision final : public Collisions {
public:
    Collision();

    void add(Collider& c) override;
    void remove(Collider& c) override;
    RayHit raycast(const Ray& ray, float maxDistance, const StageView* stage) const override;
    void deliverTriggerEnters(WriterCheck& writers) override;

private:
    // A 2D collider taking part this frame, with its extent worked out once. The box, a hair
    // wider than the shape, is in boxes_ at the same position, for the grid.
    struct Entry {
        Bounds2D bounds;
        bool trigger;
        const Object* object;
    };
    // Who a contact is between, by serial (a < b), and where this frame's entries of a and b are.
    struct Contact {
        uint64_t a, b;
        uint32_t first, second;
        friend bool operator<(const Contact& p, const Contact& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; }
    };
    void gather();
    void findContacts();
    void sortTouching();

    // In the order they came; a removed one leaves a hole until holes are half of it.
    std::vector<Collider*> colliders_;
    size_t holes_ = 0;
    std::vector<Entry> entries_;
    std::vector<Box> boxes_;                   // by position in entries_
    std::vector<Collider2D*> entryColliders_;  // by position in entries_
    std::vector<uint64_t> serials_;            // by position in entries_
    bool bySerial_ = true;                     // whether entries_ came in serial order
    std::vector<uint32_t> triggers_;           // positions in entries_
    BoxGrid triggerGrid_;
    std::vector<uint32_t> seen_;            // per entry, the query that last met it
    std::vector<uint64_t> touching_;        // this frame's contacts: positions in entries_, lower << 32 | upper
    std::vector<uint64_t> sorted_;          // where sortTouching places them
    std::vector<uint32_t> runStart_;        // by lower position, where its run of touching_ begins
    std::vector<Contact> contacts_, last_;  // this frame's and last frame's, sorted
    std::vector<std::pair<Collider2D*, Collider2D*>> began_;
};

// Gives the world its colliders' engine; every program does this before its first scene.
Collision& installCollision(World& world);

}  // namespace tb
