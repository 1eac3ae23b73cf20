/*
 * Keeps the transform hierarchy, activation and component lists of objects in step with the world.
 * Only local position, rotation and scale are stored; world values are worked out on each call by
 * walking up the parents, so a change to a parent shows in its children at once. The world setters
 * go back through the same parents to find the local value to store. Attaching a component to a
 * valid object also queues its start, while removal only marks it.
 */
#include "core/object.h"

#include <algorithm>
#include <cmath>

#include "core/components.h"
#include "core/world.h"

namespace tb {

namespace {

// Counter-clockwise with y up: (1, 0) turned by 90 degrees gives (0, 1).
Vec2 rotate2(Vec2 v, float degrees) {
    const float r = degrees * kPi / 180;
    const float c = std::cos(r), s = std::sin(r);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace

// ---------------------------------------------------------------- Component

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // A component that has not started, or sits on an inactive object, was not running and is not
    // told.
    if (!on && started_ && object_->activeInHierarchy()) onDisable();
}

void Component::startRoutine(Routine r) { world().startRoutine(*this, std::move(r)); }

void Component::invoke(std::string_view op, float delaySeconds) { world().invoke(*this, op, delaySeconds); }

// ---------------------------------------------------------------- Object

Object::Object(World& world, ObjectId id, std::string name) : world_(world), id_(id), name_(std::move(name)) {
#ifdef TB_WRITER_CHECK
    if (world.writers_.on()) writers_ = &world.writers_;
#endif
}

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void Object::setActive(bool on) {
    if (active_ == on) return;
    // Read before the flag changes: under an inactive parent nothing here was active, so no
    // onDisable is due.
    const bool wasActive = activeInHierarchy();
    active_ = on;
    if (wasActive && !on) {
        // Everything below goes inactive: its routines end and its components hear of it.
        std::vector<Object*> stack{this};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            // A child switched off itself was already inactive with its whole subtree, so it gets
            // no second onDisable. This object is let through because its own flag was just
            // cleared.
            if (o != this && !o->active_) continue;
            world_.scheduler_.endRoutinesOf(*o);
            for (auto& c : o->components_)
                if (c->enabled_ && c->started_ && !c->removed_) c->onDisable();
            for (Object* ch : o->children_) stack.push_back(ch);
        }
    }
}

// Scales, then turns, then shifts by the parent. With the parent at (10, 0), scale 2 and turned 90
// degrees, local (3, 0) becomes (6, 0), then (0, 6), then world (10, 6).
Vec3 Object::position() const {
    if (!parent_) return localPos_;
    const Vec3 ps = parent_->lossyScale();
    const Vec2 scaled{localPos_.x * ps.x, localPos_.y * ps.y};
    const Vec2 r = rotate2(scaled, parent_->eulerAngles().z);
    const Vec3 pp = parent_->position();
    return {pp.x + r.x, pp.y + r.y, pp.z + localPos_.z * ps.z};
}

// Undoes position() in reverse order: world (10, 6) in that example goes to (0, 6), (6, 0) and
// back to (3, 0). An axis the parent scales to zero cannot be undone and gives 0 instead of a
// division by zero.
Vec3 Object::localFromWorld(Vec3 p) const {
    if (!parent_) return p;
    const Vec3 pp = parent_->position();
    const Vec3 ps = parent_->lossyScale();
    const Vec2 r = rotate2({p.x - pp.x, p.y - pp.y}, -parent_->eulerAngles().z);
    return {ps.x != 0 ? r.x / ps.x : 0, ps.y != 0 ? r.y / ps.y : 0, ps.z != 0 ? (p.z - pp.z) / ps.z : 0};
}

void Object::setPosition(Vec3 p) {
    noteWrite(TransformPart::Position);
    localPos_ = localFromWorld(p);
}

// The angles are summed per axis and not wrapped, so 350 under 20 reads as 370.
Vec3 Object::eulerAngles() const {
    Vec3 r = localRot_;
    for (const Object* o = parent_; o; o = o->parent_) r = r + o->localRot_;
    return r;
}

void Object::setEulerAngles(Vec3 r) {
    noteWrite(TransformPart::Rotation);
    localRot_ = parent_ ? r - parent_->eulerAngles() : r;
}

Vec3 Object::lossyScale() const {
    Vec3 s = localScale_;
    for (const Object* o = parent_; o; o = o->parent_) s = mul(s, o->localScale_);
    return s;
}

Vec2 Object::transformPoint(Vec2 local) const {
    const Vec3 s = lossyScale();
    const Vec2 r = rotate2({local.x * s.x, local.y * s.y}, eulerAngles().z);
    const Vec3 p = position();
    return {p.x + r.x, p.y + r.y};
}

Vec2 Object::inverseTransformPoint(Vec2 world) const {
    const Vec3 p = position();
    const Vec3 s = lossyScale();
    const Vec2 r = rotate2({world.x - p.x, world.y - p.y}, -eulerAngles().z);
    return {s.x != 0 ? r.x / s.x : 0, s.y != 0 ? r.y / s.y : 0};
}

Vec2 Object::right() const { return rotate2({1, 0}, eulerAngles().z); }

void Object::setParent(Object* parent, bool keepWorld) {
    if (parent == parent_ || parent == this) return;
    for (Object* o = parent; o; o = o->parent_)
        if (o == this) return;  // no cycles
    // Taken before the links change, since all three are computed through the old parent.
    const Vec3 pos = position();
    const Vec3 rot = eulerAngles();
    const Vec3 scale = lossyScale();
    if (parent_) parent_->children_.erase(this);
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    world_.tweens().hierarchyChanged();
    // Keeping the world transform changes no value a writer set: it writes for nobody.
    if (keepWorld) {
        localPos_ = localFromWorld(pos);
        localRot_ = parent_ ? rot - parent_->eulerAngles() : rot;
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
        localScale_ = {ps.x != 0 ? scale.x / ps.x : 0, ps.y != 0 ? scale.y / ps.y : 0, ps.z != 0 ? scale.z / ps.z : 0};
    }
}

Component* Object::add(std::string_view typeName) {
    const TypeInfo* type = world_.registry().find(typeName);
    if (!type) {
        world_.log().error("Unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    auto c = type->create();
    Component* raw = c.get();
    attach(std::move(c), type, type->tag, type->family);
    return raw;
}

void Object::attach(std::unique_ptr<Component> c, const TypeInfo* type, const void* tag, const void* family) {
    c->object_ = this;
    c->type_ = type;
    c->typeTag_ = tag;
    c->familyTag_ = family;
    c->serial_ = world_.nextSerial_++;
    Component* raw = c.get();
    // Room for a few at once: most objects have two or three, and growing one at a time would
    // leave a trail of freed buffers between the objects of a burst.
    if (components_.empty()) components_.reserve(4);
    components_.push_back(std::move(c));
    // The stand-in for a missing object keeps what is added to it only until the frame ends.
    if (!valid()) return;
    // The test reads the family tag, so the tags must be set by now. A collider goes to
    // collisions_ and not to a family list.
    if (raw->is<Collider>())
        world_.collisions_->add(static_cast<Collider&>(*raw));
    else if (family)
        world_.familyOf(family).push_back(raw);
    world_.pendingStarts_.push_back(raw);
}

// The component stays in components_, so loops over the list keep their place, but get() skips it
// from here on. A second call does nothing.
void Object::removeComponent(Component& c) {
    if (c.removed_) return;
    c.removed_ = true;
    world_.writers_.release(c);
    world_.pointers_.componentRemoved(c);
    world_.pendingRemovals_ = true;
}

}  // namespace tb
