#pragma once
// Objects and their components: the transform hierarchy, the component list, and what a
// component answers to. The world owns and schedules them; see world.h.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/routine.h"
#include "base/slot_list.h"
#include "base/types.h"
#include "core/registry.h"
#include "core/writer_check.h"
#include "seams/input.h"

namespace tb {

class World;
class Object;
class Collider2D;
class DrawListBuilder;

class Component {
public:
    virtual ~Component() = default;

    Object& object() const { return *object_; }
    bool attached() const { return object_ != nullptr; }  // scratch copies the loader checks fields on are not
    World& world() const;
    const TypeInfo& type() const { return *type_; }
    // Whether it is exactly a T (a type nothing derives from), or of the family T heads.
    template <class T>
    bool is() const {
        static_assert(std::is_final_v<T> || FamilyRoot<T>, "a type with subclasses needs a cast");
        if constexpr (std::is_final_v<T>)
            return typeTag_ == &kTypeTag<T>;
        else
            return familyTag_ == &kFamilyTag<T>;
    }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    bool removed() const { return removed_; }
    uint64_t serial() const { return serial_; }
    bool started() const { return started_; }

    virtual void start() {}
    virtual void update() {}
    virtual void onDisable() {}
    // Pointer handlers; only components that answer true to receivesPointer get them.
    virtual bool receivesPointer() const { return false; }
    virtual void onPointerDown(const Pointer&) {}
    virtual void onPointerDrag(const Pointer&) {}
    virtual void onPointerUp(const Pointer&) {}
    virtual void onTriggerEnter2D(Collider2D&) {}
    // Called once all objects of a loaded scene exist, to resolve references by name.
    virtual void resolve() {}
    // What the component shows this frame, if anything; called while it is enabled on an active object.
    virtual void draw(DrawListBuilder&) const {}

    // Routines belong to the component: they end with it, its object or the object's deactivation.
    void startRoutine(Routine r);
    // A delayed call of one of this component's operations by name.
    void invoke(std::string_view op, float delaySeconds);

private:
    friend class World;
    friend class Object;
    friend class Scheduler;
    friend class WriterCheck;
    Object* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    const void* typeTag_ = nullptr;
    const void* familyTag_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    bool removed_ = false;
    uint64_t serial_ = 0;
};

class Object {
    // First, so that the type of the children list can name the slot; the flags share its word.
    uint32_t childSlot_ = 0;  // where it stands in its parent's children
    bool active_ = true;
    bool destroyed_ = false;
    bool persistent_ = false;

public:
    Object(World& world, ObjectId id, std::string name);
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    World& world() const { return world_; }
    ObjectId id() const { return id_; }
    const std::string& name() const { return name_; }
    bool valid() const { return static_cast<bool>(id_); }  // false for the stand-in of a missing object

    bool activeSelf() const { return active_; }
    bool activeInHierarchy() const;
    void setActive(bool on);
    bool destroyed() const { return destroyed_; }
    bool persistent() const { return persistent_; }
    uint64_t order() const { return order_; }  // creation order

    // Transform. Euler angles are degrees; world rotation composes about z (the game is 2D).
    // Every write is a writer's (see writer_check.h).
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p) {
        noteWrite(TransformPart::Position);
        localPos_ = p;
    }
    Vec3 position() const;
    void setPosition(Vec3 p);
    Vec3 localEulerAngles() const { return localRot_; }
    void setLocalEulerAngles(Vec3 r) {
        noteWrite(TransformPart::Rotation);
        localRot_ = r;
    }
    Vec3 eulerAngles() const;
    void setEulerAngles(Vec3 r);
    void rotate(Vec3 euler) {  // about its own axes
        noteWrite(TransformPart::Rotation);
        localRot_ = localRot_ + euler;
    }
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) {
        noteWrite(TransformPart::Scale);
        localScale_ = s;
    }
    Vec3 lossyScale() const;
    Vec2 transformPoint(Vec2 local) const;  // local xy to world xy
    Vec2 inverseTransformPoint(Vec2 world) const;
    Vec2 right() const;  // the object's x axis in world space

    // The children in the order they joined (see SlotList: a child leaves in constant time).
    using Children = SlotList<Object, &Object::childSlot_>;
    Object* parent() const { return parent_; }
    void setParent(Object* parent, bool keepWorld = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Object* child(int i) const { return children_.at(static_cast<size_t>(i)); }
    const Children& children() const { return children_; }

    // Components. Removal waits for the end of the frame; until then get<> still finds it.
    // A type nothing derives from is found by its tag, and the base of a family by the
    // family's: lookups run every frame. Only these build for the web, which has no casts.
    template <class T>
    T* get() const {
        for (auto& c : components_) {
            if (c->removed_) continue;
            if constexpr (std::is_final_v<T> || FamilyRoot<T>) {
                if (c->template is<T>()) return static_cast<T*>(c.get());
            } else if (auto* t = dynamic_cast<T*>(c.get())) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    T& add();
    Component* add(std::string_view typeName);
    template <class T>
    bool remove() {
        if (T* c = get<T>()) {
            removeComponent(*c);
            return true;
        }
        return false;
    }
    void removeComponent(Component& c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    friend class ObjectStore;
    void attach(std::unique_ptr<Component> c, const TypeInfo* type, const void* tag, const void* family);
    Vec3 localFromWorld(Vec3 world) const;  // what local position puts the pivot there
#ifdef TB_WRITER_CHECK
    void noteWrite(TransformPart part) const {
        if (writers_) [[unlikely]]
            writers_->note(*this, part);
    }
    WriterCheck* writers_ = nullptr;  // set while the world checks writers
#else
    void noteWrite(TransformPart) const {}
#endif

    World& world_;
    ObjectId id_;
    std::string name_;
    // The parent beside the transform: a tween's write reads the one and stores the other.
    Object* parent_ = nullptr;
    Vec3 localPos_{}, localRot_{}, localScale_{1, 1, 1};
    Children children_;
    std::vector<std::unique_ptr<Component>> components_;
    uint64_t order_ = 0;  // creation order, the last key of the draw order
};

}  // namespace tb
