/*
 * Owns the game's objects and drives them through a fixed order in each frame: starts, input,
 * updates, routines, delayed calls, tweens, triggers, draw list, cleanup. Handlers may destroy or
 * remove what is being looped over, so destroy and removeComponent only set flags, and endFrame or
 * clearScene frees the memory later. Objects live in slots whose generation tells a new tenant
 * from the one before, while ordered_ keeps creation order for updates and drawing. A scene change
 * asked for during a frame also waits for its end. Routines, delayed calls and pending starts hold
 * bare component pointers, so they are cleared before their owners go.
 */
#include "platform/world.h"

#include <algorithm>
#include <cmath>

#include "platform/components.h"
#include "platform/loader.h"
#include "platform/simulated_ads.h"
#include "platform/sound.h"

namespace tb {

namespace {

// Turns counterclockwise for positive degrees: (1, 0) by 90 gives (0, 1).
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
    // A component that has not started hears nothing. It stays in pendingStarts_ until runStarts
    // finds it enabled and active.
    if (!on && started_ && object_->activeInHierarchy()) onDisable();
}

void Component::startRoutine(Routine r) { world().startRoutine(*this, std::move(r)); }

void Component::invoke(std::string_view op, float delaySeconds) { world().invoke(*this, op, delaySeconds); }

// ---------------------------------------------------------------- Object

Object::Object(World& world, ObjectId id, std::string name) : world_(world), id_(id), name_(std::move(name)) {}

bool Object::activeInHierarchy() const {
    for (const Object* o = this; o; o = o->parent_)
        if (!o->active_) return false;
    return true;
}

void Object::setActive(bool on) {
    if (active_ == on) return;
    // Has to be read before active_ changes, since afterwards the walk would find this object
    // inactive and no component would be told.
    const bool wasActive = activeInHierarchy();
    active_ = on;
    if (wasActive && !on) {
        // Everything below goes inactive: its routines end and its components hear of it.
        std::vector<Object*> stack{this};
        while (!stack.empty()) {
            Object* o = stack.back();
            stack.pop_back();
            // A child switched off by itself was told at that time, and so was everything below
            // it; going in would call onDisable twice.
            if (o != this && !o->active_) continue;
            // This ends routines only. Delayed calls stay queued, and runInvokes drops them if the
            // object is still inactive when they fall due.
            world_.killRoutinesOfObject(*o);
            for (auto& c : o->components_)
                if (c->enabled_ && c->started_ && !c->removed_) c->onDisable();
            for (Object* ch : o->children_) stack.push_back(ch);
        }
    }
}

// Works up the parents: scale the local offset, rotate it, then add the parent's position. With a
// parent at (10, 0), scale 2 and angle 90, local (1, 0) becomes (2, 0), then (0, 2), and ends at
// (10, 2).
Vec3 Object::position() const {
    if (!parent_) return localPos_;
    const Vec3 ps = parent_->lossyScale();
    const Vec2 scaled{localPos_.x * ps.x, localPos_.y * ps.y};
    const Vec2 r = rotate2(scaled, parent_->eulerAngles().z);
    const Vec3 pp = parent_->position();
    return {pp.x + r.x, pp.y + r.y, pp.z + localPos_.z * ps.z};
}

void Object::setPosition(Vec3 p) {
    if (!parent_) {
        localPos_ = p;
        return;
    }
    const Vec3 pp = parent_->position();
    const Vec3 ps = parent_->lossyScale();
    const Vec2 r = rotate2({p.x - pp.x, p.y - pp.y}, -parent_->eulerAngles().z);
    // Undoes position in reverse order. On an axis where the parent's scale is 0 no local value
    // could give the wanted place, so 0 is stored instead of dividing by zero.
    localPos_ = {ps.x != 0 ? r.x / ps.x : 0, ps.y != 0 ? r.y / ps.y : 0, ps.z != 0 ? (p.z - pp.z) / ps.z : 0};
}

// Angles are added up the chain per axis and not wrapped, so 350 under a parent at 20 reads 370.
// The position functions use only z of the sum.
Vec3 Object::eulerAngles() const {
    Vec3 r = localRot_;
    for (const Object* o = parent_; o; o = o->parent_) r = r + o->localRot_;
    return r;
}

void Object::setEulerAngles(Vec3 r) { localRot_ = parent_ ? r - parent_->eulerAngles() : r; }

// Scales multiply axis by axis, without regard to the rotations between them.
Vec3 Object::lossyScale() const {
    Vec3 s = localScale_;
    for (const Object* o = parent_; o; o = o->parent_) s = mul(s, o->localScale_);
    return s;
}

// Uses the object's own scale and angle as well as its parents', unlike position, which places the
// object within its parent.
Vec2 Object::transformPoint(Vec2 local) const {
    const Vec3 s = lossyScale();
    const Vec2 r = rotate2({local.x * s.x, local.y * s.y}, eulerAngles().z);
    const Vec3 p = position();
    return {p.x + r.x, p.y + r.y};
}

// The reverse of transformPoint: subtract, rotate back, then divide. An axis scaled to 0 yields 0.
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
    // World values are taken while the old parent is still linked; after the switch they would be
    // worked out from the new one.
    const Vec3 pos = position();
    const Vec3 rot = eulerAngles();
    const Vec3 scale = lossyScale();
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    parent_ = parent;
    if (parent_) parent_->children_.push_back(this);
    // Without keepWorld the local values stay and the object shifts with its new parent, which is
    // what create wants.
    if (keepWorld) {
        setPosition(pos);
        setEulerAngles(rot);
        // Dividing by the new parent's scale keeps the size: world scale 3 under a parent of 2
        // becomes local 1.5.
        const Vec3 ps = parent_ ? parent_->lossyScale() : Vec3{1, 1, 1};
        localScale_ = {ps.x != 0 ? scale.x / ps.x : 0, ps.y != 0 ? scale.y / ps.y : 0,
                       ps.z != 0 ? scale.z / ps.z : 0};
    }
}

Component* Object::add(std::string_view typeName) {
    // An unknown type is logged and gives nullptr, so callers must check. Otherwise the object
    // owns the component and the caller gets a borrowed pointer.
    const TypeInfo* type = world_.registry().find(typeName);
    if (!type) {
        world_.log().error("Unknown component type \"" + std::string(typeName) + "\"");
        return nullptr;
    }
    auto c = type->create();
    Component* raw = c.get();
    attach(std::move(c), type);
    return raw;
}

void Object::attach(std::unique_ptr<Component> c, const TypeInfo* type) {
    c->object_ = this;
    c->type_ = type;
    // Serials rise and are not reused, which lets runTriggers name a collider from one frame to
    // the next without holding a pointer.
    c->serial_ = world_.nextSerial_++;
    Component* raw = c.get();
    components_.push_back(std::move(c));
    // The stand-in for a missing object keeps what is added to it only until the frame ends.
    if (!valid()) return;
    if (auto* col = dynamic_cast<Collider*>(raw)) world_.registerCollider(*col);
    // start is not called here but in runStarts, so the creator can still set fields on the new
    // component first.
    world_.pendingStarts_.push_back(raw);
}

void Object::removeComponent(Component& c) {
    if (c.removed_) return;
    // The component stays allocated until endFrame, so loops that are now over components_ keep
    // valid pointers; they skip it by this flag.
    c.removed_ = true;
    world_.killRoutinesOf(&c);
    world_.pendingRemovals_ = true;
}

// ---------------------------------------------------------------- World

World::World(Registry& registry, Device& device, WorldOptions options)
    : registry_(registry),
      device_(device),
      options_(std::move(options)),
      random_(options_.seed),
      tweens_(*this),
      sounds_(std::make_unique<SoundBank>(options_.contentDir, log_)),
      mixer_(std::make_unique<Mixer>()),
      sprites_(std::make_unique<SpriteLibrary>(options_.contentDir, log_)),
      missing_(std::make_unique<Object>(*this, ObjectId{}, "")) {
    missing_->active_ = false;
    drawList_.items.reserve(1024);
    routines_.reserve(64);
    captures_.reserve(8);
    contacts_.reserve(64);
    newContacts_.reserve(64);
    clocks_.realTime = device_.realTime();
    // Shared by the worlds of this process, so each one made gets a different run number,
    // beginning at 1.
    static uint64_t runs = 0;
    run_ = ++runs;
}

World::~World() {
    // Suspended routines may hold locals that refer to their owners, so their frames go while the
    // objects still exist.
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
    routines_.clear();
    // Voices point straight at clips of the sound bank, so the audio side has to let go before
    // those are freed.
    mixer_->stopAll();
    // Components may reach the world while they go; tear objects down before the members.
    ordered_.clear();
    objects_.clear();
}

Object& World::create(std::string name, Object* parent) {
    uint32_t index;
    if (!freeSlots_.empty()) {
        index = freeSlots_.back();
        freeSlots_.pop_back();
    } else {
        index = static_cast<uint32_t>(objects_.size());
        objects_.emplace_back();
        generations_.push_back(0);
    }
    // Raising the generation makes ids of the slot's earlier object stop matching: slot 3 hands
    // out {3, 1} first and {3, 2} after reuse.
    const ObjectId id{index, ++generations_[index]};
    // The name is copied here because it is moved into the byName_ key below.
    objects_[index] = std::make_unique<Object>(*this, id, name);
    Object& obj = *objects_[index];
    obj.order_ = nextOrder_++;
    byName_[std::move(name)].push_back(id);
    ordered_.push_back(&obj);
    ++liveObjects_;
    if (parent) obj.setParent(parent, false);
    return obj;
}

void World::destroy(Object& obj) {
    if (!obj.valid() || obj.destroyed_) return;
    // Set before the children are visited, and a second call returns at once. The object keeps its
    // memory and its place in ordered_ until cleanup.
    obj.destroyed_ = true;
    pendingDestroys_ = true;
    for (Object* ch : obj.children_) destroy(*ch);
}

void World::dontDestroyOnLoad(Object& obj) {
    if (!obj.valid()) return;
    // A parent takes its children with it when it is freed, so the object must become a root to
    // outlive the scene.
    if (obj.parent_) obj.setParent(nullptr, true);
    std::vector<Object*> stack{&obj};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        // The whole subtree is marked, because clearScene checks this flag object by object and
        // not through the parents.
        o->persistent_ = true;
        for (Object* ch : o->children_) stack.push_back(ch);
    }
}

// Among objects of the same name the first active one wins, in creation order; if there is none,
// the first inactive one is given.
Object* World::tryFind(std::string_view name) {
    auto it = byName_.find(name);
    if (it == byName_.end()) return nullptr;
    Object* inactive = nullptr;
    for (ObjectId id : it->second) {
        Object* o = get(id);
        if (!o) continue;
        if (o->activeInHierarchy()) return o;
        if (!inactive) inactive = o;
    }
    return inactive;
}

Object& World::find(std::string_view name) {
    if (Object* o = tryFind(name)) return *o;
    // Scripts look the same missing name up again and again: report it once, and cheaply after.
    if (reportedMissing_.find(name) != reportedMissing_.end()) return *missing_;
    reportedMissing_.emplace(std::string(name), true);
    log_.error("Object not found: \"" + std::string(name) + "\"");
    return *missing_;
}

std::vector<Object*> World::roots() const {
    std::vector<Object*> out;
    for (Object* o : ordered_)
        if (!o->parent_ && !o->destroyed_) out.push_back(o);
    return out;
}

void World::setSceneFile(int index, std::string file) { sceneFiles_[index] = std::move(file); }

const std::string* World::sceneFile(int index) const {
    auto it = sceneFiles_.find(index);
    return it == sceneFiles_.end() ? nullptr : &it->second;
}

// Only the last request before the frame's end counts, because a later one overwrites the index.
void World::loadScene(int index) { pendingScene_ = index; }

void World::loadSceneNow(int index) {
    // Objects may be on the call stack or in a loop during a frame, so the change is left to
    // endFrame.
    if (inFrame_) {
        loadScene(index);
        return;
    }
    const std::string* file = sceneFile(index);
    if (!file) {
        log_.error("No scene is registered under index " + std::to_string(index));
        return;
    }
    SceneData data;
    // The file is parsed in full before anything is cleared, so a broken one leaves the present
    // scene running.
    std::string error = parseSceneFile(*this, options_.contentDir + "/scenes/" + *file, data);
    if (!error.empty()) {
        log_.error(error);
        return;
    }
    clearScene();
    stageView_.clear();
    sceneIndex_ = index;
    instantiateScene(*this, data);
    // Called last, so the listener finds the new scene's objects in place and sceneIndex_ already
    // set.
    if (onSceneLoaded) onSceneLoaded(index);
}

void World::clearScene() {
    for (Object* o : ordered_)
        if (!o->persistent_) destroy(*o);
    captures_.clear();
    // Run the removals at once: the new scene must not meet the old one's objects.
    const bool saved = inFrame_;
    inFrame_ = false;
    // Routines of doomed objects are marked and their frames destroyed before destroyNow frees the
    // owners. This test reads the owner, so it cannot come later.
    for (auto& r : routines_)
        if (!r.dead && r.owner && r.owner->object().destroyed_) r.dead = true;
    for (auto& r : routines_)
        if (r.dead && r.handle) r.handle.destroy(), r.handle = {};
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
                    routines_.end());
    // Also reads through the owner, so it has to run before the objects are freed.
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                  [](const PendingInvoke& i) { return i.owner->object().destroyed_; }),
                   invokes_.end());
    // Only the tops of doomed subtrees: destroyNow frees the children with them, and a child
    // that was re-parented after its creation comes later in the order than its new parent.
    std::vector<Object*> doomed;
    // A destroyed object with a living parent, or with none, is the top of its subtree.
    for (Object* o : ordered_)
        if (o->destroyed_ && (!o->parent_ || !o->parent_->destroyed_)) doomed.push_back(o);
    for (Object* o : doomed) destroyNow(*o);
    pendingDestroys_ = false;
    inFrame_ = saved;
}

bool World::send(Object& target, std::string_view name) { return deliver(target, name, nullptr); }

bool World::send(Object& target, std::string_view name, int arg) { return deliver(target, name, &arg); }

bool World::deliver(Object& target, std::string_view name, const int* arg) {
    if (!target.valid() || target.destroyed_) return false;
    if (onMessage) onMessage(target, name);
    bool found = false;
    // Indexed, with the size read anew, because a handler may add components to the target and
    // move the vector's storage. Disabled components get messages too.
    for (size_t i = 0; i < target.components_.size(); ++i) {
        Component* c = target.components_[i].get();
        if (c->removed_ || !c->type_) continue;
        const Operation* op = c->type_->findOp(name);
        if (!op) continue;
        found = true;
        // An argument goes to the int form if there is one, otherwise the plain form runs and the
        // argument is dropped. A call without an argument on an operation that has only the int
        // form passes 0.
        if (arg && op->withInt)
            op->withInt(*c, *arg);
        else if (op->plain)
            op->plain(*c);
        else
            op->withInt(*c, 0);
    }
    if (!found) log_.error("Message \"" + std::string(name) + "\" has no receiver on \"" + target.name() + "\"");
    return found;
}

void World::reportEffect(EffectEvent::Kind kind, const Object& obj, std::string_view action) {
    if (onEffect) onEffect(EffectEvent{kind, obj.name(), action});
}

// ---------------------------------------------------------------- routines

void World::startRoutine(Component& owner, Routine r) {
    // From here this function owns the coroutine: each way out either destroys the handle or
    // stores it in routines_.
    Routine::Handle h = r.release();
    if (!h) return;
    if (!owner.object().activeInHierarchy() || owner.removed_) {
        h.destroy();
        return;
    }
    // Set before the first resume, because the body runs at once and may reach a wait that needs
    // them.
    h.promise().clocks = &clocks_;
    h.promise().leaf = h;
    h.resume();
    // A routine that ran through without waiting is freed here and does not enter the list.
    if (h.done()) {
        h.destroy();
        return;
    }
    routines_.push_back({&owner, h});
}

void World::invoke(Component& owner, std::string_view op, float delaySeconds) {
    // Due in game time, so the delay stands still while the world is paused.
    invokes_.push_back({&owner, std::string(op), clocks_.gameTime + delaySeconds});
}

size_t World::routineCount() const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r.dead) ++n;
    return n;
}

void World::killRoutinesOf(const Component* owner) {
    // Marked, not erased, because this can be called by a routine that runRoutines is resuming at
    // that moment.
    for (auto& r : routines_)
        if (r.owner == owner) r.dead = true;
    for (auto& i : invokes_)
        if (i.owner == owner) i.at = -1;  // swept below
}

void World::killRoutinesOfObject(const Object& obj) {
    for (auto& r : routines_)
        if (!r.dead && &r.owner->object() == &obj) r.dead = true;
}

void World::runRoutines(bool endOfFrame) {
    constexpr double kEpsilon = 1e-6;
    // Entries are reached by index each time: a resumed routine may start others, and growing the
    // vector would invalidate references into it. root lies in the coroutine's own frame and stays
    // valid.
    for (size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i].dead) continue;
        Routine::Handle h = routines_[i].handle;
        auto& root = h.promise();
        bool due = false;
        switch (root.wait) {
            case WaitKind::EndOfFrame: due = endOfFrame && clocks_.frame >= root.notBeforeFrame; break;
            case WaitKind::NextFrame: due = !endOfFrame && clocks_.frame >= root.notBeforeFrame; break;
            case WaitKind::GameTime:
                // The small allowance lets a wait end in the frame where summed steps fall just
                // short of the target. Game time stops in a pause, whereas the RealTime case goes
                // on.
                due = !endOfFrame && clocks_.frame >= root.notBeforeFrame && clocks_.gameTime + kEpsilon >= root.wakeAt;
                break;
            case WaitKind::RealTime:
                due = !endOfFrame && clocks_.frame >= root.notBeforeFrame && clocks_.realTime + kEpsilon >= root.wakeAt;
                break;
            case WaitKind::None: break;
        }
        if (!due) continue;
        // Cleared before resuming, so that a new wait set by the body is not overwritten.
        root.wait = WaitKind::None;
        // The root holds the wait, but leaf is what continues; startRoutine sets it to the root
        // itself at first.
        root.leaf.resume();
        if (h.done()) routines_[i].dead = true;
    }
}

void World::runInvokes() {
    for (size_t i = 0; i < invokes_.size(); ++i) {
        if (invokes_[i].at < 0 || invokes_[i].at > clocks_.gameTime + 1e-6) continue;
        Component* owner = invokes_[i].owner;
        // The name is taken out and the entry marked as spent before the call, since the handler
        // may queue calls and move the storage. A new call with no delay still runs in this pass.
        const std::string op = std::move(invokes_[i].op);
        invokes_[i].at = -1;
        // A call that falls due while its object is inactive is dropped, not postponed.
        if (owner->removed_ || !owner->object().activeInHierarchy()) continue;
        const Operation* o = owner->type_ ? owner->type_->findOp(op) : nullptr;
        if (o && o->plain)
            o->plain(*owner);
        else
            log_.error("Delayed call \"" + op + "\" has no receiver on \"" + owner->object().name() + "\"");
    }
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const PendingInvoke& i) { return i.at < 0; }),
                   invokes_.end());
}

// ---------------------------------------------------------------- frame

void World::frame(float deviceDt) {
    inFrame_ = true;
    ++clocks_.frame;
    clocks_.realTime = device_.realTime();
    // Keeps the step within 0 and maxStep: with a maxStep of 0.1, a stall of 3 seconds advances
    // the game by 0.1. A paused world still runs the whole frame, with a step of 0.
    dt_ = paused_ ? 0.0f : std::min(std::max(deviceDt, 0.0f), options_.maxStep);
    clocks_.gameTime += dt_;

    // Starts come before input and updates, so a component has had start before either reaches it.
    runStarts();
    handleInput();
    runUpdates();
    for (size_t i = 0; i < frameHooks_.size(); ++i)
        if (frameHooks_[i].afterUpdates) frameHooks_[i].afterUpdates();
    runRoutines(false);
    runInvokes();
    // Tweens move objects after the game code has run, so triggers and the draw list below see
    // this frame's final positions.
    tweens_.advance(dt_, clocks_.frame);
    runTriggers();
    // Built before endFrame, so what end-of-frame routines change shows in the next frame's list.
    buildDrawList();
    endFrame();
    inFrame_ = false;
}

void World::runStarts() {
    // Components added while starting others start in the same pass.
    size_t kept = 0;
    // Waiting components are packed to the front while the list may grow at the back; kept does
    // not pass i, so no unread entry is overwritten.
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Component* c = pendingStarts_[i];
        if (c->removed_ || c->object_->destroyed_) continue;
        if (!c->enabled_ || !c->object_->activeInHierarchy()) {
            pendingStarts_[kept++] = c;
            continue;
        }
        // Set before start, so a component that disables itself there still gets onDisable.
        c->started_ = true;
        c->start();
    }
    pendingStarts_.resize(kept);
}

void World::handleInput() {
    const auto& events = input_.beginFrame();
    for (const PointerEvent& e : events) {
        const Pointer p{e.id, e.screen};
        if (e.phase == PointerPhase::Down) {
            bool held = false;
            for (auto& c : captures_) held |= c.pointer == e.id;
            // A pointer that already holds an object ignores another press until it is released.
            if (held) continue;
            const Hit hit = raycast(rayFromScreen(e.screen));
            if (!hit.collider) continue;
            Object& obj = hit.collider->object();
            bool taken = false;
            for (auto& c : captures_) taken |= c.object == obj.id();
            if (taken) continue;  // one object, one pointer: a second finger cannot take it away
            // The capture must exist before delivery, because deliverPointer finds the object
            // through captures_.
            captures_.push_back({e.id, obj.id()});
            deliverPointer(p, PointerPhase::Down);
        } else if (e.phase == PointerPhase::Up || e.phase == PointerPhase::Cancel) {
            // Delivered before the capture is erased, for the same reason. A cancelled pointer
            // ends in onPointerUp as well, so a held object is let go.
            deliverPointer(p, PointerPhase::Up);
            captures_.erase(std::remove_if(captures_.begin(), captures_.end(),
                                           [&](const Capture& c) { return c.pointer == e.id; }),
                            captures_.end());
        }
    }
    // Every frame while a pointer holds an object, moved or not, except the frame it went down.
    for (size_t i = 0; i < captures_.size(); ++i) {
        bool justPressed = false;
        for (const PointerEvent& e : events) justPressed |= e.id == captures_[i].pointer && e.phase == PointerPhase::Down;
        Pointer p{captures_[i].pointer, {}};
        // The position comes from the input state and not from an event, which is why a finger at
        // rest still sends drags.
        if (justPressed || !input_.pointerPosition(p.id, p.screen)) continue;
        deliverPointer(p, PointerPhase::Move);
    }
}

void World::deliverPointer(const Pointer& p, PointerPhase phase) {
    Object* obj = nullptr;
    for (auto& c : captures_)
        if (c.pointer == p.id) obj = get(c.object);
    if (!obj || obj->destroyed_ || !obj->activeInHierarchy()) return;
    for (size_t i = 0; i < obj->components_.size(); ++i) {
        Component* c = obj->components_[i].get();
        // Components that have not started are passed over, so they get no pointer call before
        // start.
        if (c->removed_ || !c->enabled_ || !c->started_ || !c->receivesPointer()) continue;
        if (phase == PointerPhase::Down)
            c->onPointerDown(p);
        else if (phase == PointerPhase::Move)
            c->onPointerDrag(p);
        else
            c->onPointerUp(p);
    }
}

void World::runUpdates() {
    // Indexed because update may create objects. Those are reached in this same pass, but their
    // components have not started and wait for the next frame.
    for (size_t i = 0; i < ordered_.size(); ++i) {
        Object* o = ordered_[i];
        if (o->destroyed_ || !o->activeInHierarchy()) continue;
        for (size_t k = 0; k < o->components_.size(); ++k) {
            Component* c = o->components_[k].get();
            if (c->enabled_ && c->started_ && !c->removed_) c->update();
        }
    }
}

void World::registerCollider(Collider& c) { colliders_.push_back(&c); }

void World::unregisterCollider(Collider& c) {
    colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), &c), colliders_.end());
}

void World::runTriggers() {
    triggerScratch_.clear();
    for (Collider* c : colliders_) {
        auto* c2 = dynamic_cast<Collider2D*>(c);
        if (c2 && !c2->removed() && c2->enabled() && !c2->object().destroyed() && c2->object().activeInHierarchy())
            triggerScratch_.push_back(c2);
    }
    newContacts_.clear();
    // Takes each pair once: three colliders give three tests.
    for (size_t i = 0; i < triggerScratch_.size(); ++i)
        for (size_t j = i + 1; j < triggerScratch_.size(); ++j) {
            Collider2D* a = triggerScratch_[i];
            Collider2D* b = triggerScratch_[j];
            if (!a->isTrigger && !b->isTrigger) continue;
            if (&a->object() == &b->object() || !a->overlaps(*b)) continue;
            // The lower serial goes first, so a pair compares equal in the next frame even if the
            // colliders come in another order.
            newContacts_.push_back(a->serial() < b->serial() ? Contact{a->serial(), b->serial()}
                                                             : Contact{b->serial(), a->serial()});
        }
    std::sort(newContacts_.begin(), newContacts_.end());
    // Collect the pairs that began, then deliver: handlers may destroy what they touch.
    std::swap(contacts_, newContacts_);
    // Looks only among this frame's colliders. One that a handler has destroyed is still allocated
    // until endFrame, so the pointers hold throughout the delivery.
    auto bySerial = [&](uint64_t s) -> Collider2D* {
        for (Collider2D* c : triggerScratch_)
            if (c->serial() == s) return c;
        return nullptr;
    };
    for (const Contact& k : contacts_) {
        // After the swap newContacts_ holds the previous frame's pairs. A pair found there was
        // touching already, so handlers hear of a touch once, until the two part and meet again.
        if (std::binary_search(newContacts_.begin(), newContacts_.end(), k)) continue;
        Collider2D* a = bySerial(k.a);
        Collider2D* b = bySerial(k.b);
        if (!a || !b) continue;
        for (size_t i = 0; i < a->object().components().size(); ++i) {
            Component* c = a->object().components()[i].get();
            if (!c->removed() && c->enabled() && c->started()) c->onTriggerEnter2D(*b);
        }
        for (size_t i = 0; i < b->object().components().size(); ++i) {
            Component* c = b->object().components()[i].get();
            if (!c->removed() && c->enabled() && c->started()) c->onTriggerEnter2D(*a);
        }
    }
}

// A camera with isMain wins; failing that, the first one in creation order, and nullptr if no
// active object has a camera.
Camera* World::mainCamera() {
    Camera* first = nullptr;
    for (Object* o : ordered_) {
        if (o->destroyed_ || !o->activeInHierarchy()) continue;
        if (Camera* c = o->get<Camera>()) {
            if (c->isMain) return c;
            if (!first) first = c;
        }
    }
    return first;
}

Vec3 World::screenToWorld(Vec2 screen) {
    Camera* cam = mainCamera();
    // Without a camera the view is taken from (0, 0, -10), so conversions still give usable
    // values.
    const Vec3 c = cam ? cam->object().position() : Vec3{0, 0, -10};
    const Vec2 w = screenToWorld2(viewportFor(screenSize(), {c.x, c.y}), screen);
    return {w.x, w.y, c.z};
}

Vec2 World::worldToScreen(Vec3 world) {
    Camera* cam = mainCamera();
    const Vec3 c = cam ? cam->object().position() : Vec3{0, 0, -10};
    return worldToScreen2(viewportFor(screenSize(), {c.x, c.y}), {world.x, world.y});
}

Ray World::rayFromScreen(Vec2 screen) {
    const Vec3 w = screenToWorld(screen);
    // Starts at the camera's depth and runs towards greater z, so a smaller distance means nearer
    // to the viewer.
    return Ray{{w.x, w.y, w.z}, {0, 0, 1}};
}

World::Hit World::raycast(const Ray& ray, float maxDistance) {
    Hit best;
    // Points off the stage hit nothing, whatever lies there.
    if (!stageView_.onStage({ray.origin.x, ray.origin.y})) return best;
    for (Collider* c : colliders_) {
        if (c->removed() || !c->enabled() || c->object().destroyed() || !c->object().activeInHierarchy()) continue;
        if (!stageView_.placement(c->object()).touchable) continue;
        auto d = c->raycast(ray, maxDistance);
        // Nearest hit wins; at equal distance the collider registered earlier keeps its place.
        if (d && (!best.collider || *d < best.distance)) best = {c, *d};
    }
    return best;
}

std::optional<float> World::raycast(const Collider& c, const Ray& ray, float maxDistance) {
    if (!stageView_.onStage({ray.origin.x, ray.origin.y}) || !stageView_.placement(c.object()).touchable) return {};
    return c.raycast(ray, maxDistance);
}

void World::buildDrawList() {
    drawList_.items.clear();
    // With no camera the list keeps the centre and background of the frame before.
    if (Camera* cam = mainCamera()) {
        const Vec3 p = cam->object().position();
        drawList_.cameraCenter = {p.x, p.y};
        drawList_.clear = cam->background;
    }
    uint32_t seq = 0;
    for (Object* o : ordered_) {
        if (o->destroyed_ || !o->activeInHierarchy()) continue;
        const StageView::Placement place = stageView_.placement(*o);
        if (!place.shown) continue;
        for (auto& cp : o->components_) {
            Component* c = cp.get();
            if (c->removed_ || !c->enabled_) continue;
            if (auto* s = dynamic_cast<Sprite*>(c)) {
                const SpriteFrame* f = s->currentFrame();
                if (!f || s->color.a <= 0) continue;
                const Vec3 pos = o->position();
                const Vec3 sc = o->lossyScale();
                DrawItem d;
                d.kind = DrawItem::Kind::Sprite;
                d.art = f->art;
                d.pos = Vec2{pos.x, pos.y} + place.offset;
                // Scenery may reach beyond the stage, while other sprites are cut at its edge;
                // onScreen follows the same rule.
                d.clipToStage = !s->scenery;
                // A negative flip or scale makes the size negative, which mirrors the image about
                // its pivot.
                d.size = {f->size.x * sc.x * s->flip.x, f->size.y * sc.y * s->flip.y};
                d.pivot = f->pivot;
                d.rotation = o->eulerAngles().z;
                d.tint = s->color;
                if (Material* m = s->material()) d.uvOffset = m->mainTextureOffset;
                d.sort = s->sortingOrder;
                d.z = pos.z;
                d.seq = seq++;
                drawList_.items.push_back(d);
            } else if (auto* t = dynamic_cast<Text*>(c)) {
                const Vec3 pos = o->position();
                DrawItem d;
                d.kind = DrawItem::Kind::Text;
                d.text = t->text;
                d.pos = Vec2{pos.x, pos.y} + place.offset;
                d.clipToStage = true;
                // Text has one size, so only the vertical scale counts.
                d.fontSize = t->fontSize * o->lossyScale().y;
                d.wrapWidth = t->wrapWidth;
                d.tint = t->color;
                d.sort = t->sortingOrder;
                d.z = pos.z;
                d.seq = seq++;
                drawList_.items.push_back(d);
            } else if (auto* ps = dynamic_cast<ParticleSystem*>(c)) {
                const float z = o->position().z;
                // The particles of a system share sort and z, so seq alone keeps their order.
                for (const auto& p : ps->particles()) {
                    DrawItem d;
                    d.kind = DrawItem::Kind::Particle;
                    d.shape = ps->shape();
                    d.pos = p.pos;
                    d.clipToStage = true;
                    const float size = ps->sizeAt(p);
                    // A streak is 0.35 times as high as it is long: size 2 gives 2 by 0.7.
                    d.size = {size, ps->shape() == DrawItem::Shape::Streak ? size * 0.35f : size};
                    d.rotation = p.angle;
                    d.tint = ps->colorAt(p);
                    d.sort = ps->sortingOrder;
                    d.z = z;
                    d.seq = seq++;
                    drawList_.items.push_back(d);
                }
            }
        }
    }
    // seq differs for every item, so no two compare equal and the order is the same each time,
    // although std::sort is not stable. Equal sort and z fall back to creation order.
    std::sort(drawList_.items.begin(), drawList_.items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.sort != b.sort) return a.sort < b.sort;
        if (a.z != b.z) return a.z > b.z;  // farther first
        return a.seq < b.seq;
    });
    // Overlays run after sorting, so items they append stay behind the sorted ones in the list.
    for (size_t i = 0; i < frameHooks_.size(); ++i)
        if (frameHooks_[i].overlay) frameHooks_[i].overlay(drawList_);
}

Rect World::visibleRect() {
    Camera* cam = mainCamera();
    const Vec3 c = cam ? cam->object().position() : Vec3{};
    const Viewport vp = viewportFor(screenSize(), {c.x, c.y});
    // Half the screen in world units: 1080 pixels at 100 per unit reach 5.4 units to either side
    // of the camera.
    const float hw = vp.screenSize.x / 2 / vp.pixelsPerUnit, hh = vp.screenSize.y / 2 / vp.pixelsPerUnit;
    return {c.x - hw, c.y - hh, c.x + hw, c.y + hh};
}

std::optional<Rect> World::drawnBounds(const Object& obj) {
    if (obj.destroyed() || !obj.activeInHierarchy()) return {};
    const Vec2 offset = stageView_.placement(obj).offset;
    std::optional<Rect> bounds;
    auto add = [&](Vec2 p) {
        p = p + offset;
        // The rectangle begins at the first point and not at the origin, which would stretch it to
        // (0, 0). With nothing drawn the result stays empty.
        if (!bounds) bounds = Rect{p.x, p.y, p.x, p.y};
        bounds->add(p);
    };
    const Vec3 pos = obj.position();
    for (auto& cp : obj.components()) {
        const Component* c = cp.get();
        if (c->removed() || !c->enabled()) continue;
        if (auto* s = dynamic_cast<const Sprite*>(c)) {
            const SpriteFrame* f = s->currentFrame();
            if (!f || s->color.a <= 0) continue;
            const Vec3 sc = obj.lossyScale();
            const Vec2 size{f->size.x * sc.x * s->flip.x, f->size.y * sc.y * s->flip.y};
            // The image turns over about its pivot when mirrored, then about the pivot by the angle.
            const float a = obj.eulerAngles().z * kPi / 180, ca = std::cos(a), sa = std::sin(a);
            // All four corners are turned and added, since at an angle any of them can be the
            // outermost.
            for (float u : {0.0f, 1.0f})
                for (float v : {0.0f, 1.0f}) {
                    const float x = (u - f->pivot.x) * size.x, y = (v - f->pivot.y) * size.y;
                    add({pos.x + x * ca - y * sa, pos.y + x * sa + y * ca});
                }
        } else if (auto* t = dynamic_cast<const Text*>(c)) {
            if (t->text.empty() || t->color.a <= 0) continue;
            const float line = t->fontSize * obj.lossyScale().y;
            size_t lines = 1, longest = 0, run = 0;
            for (char ch : t->text) {
                // A line break adds a line and restarts the run: "ab", a break and "cde" make 2
                // lines with a longest run of 3. Bytes are counted, so a letter of several bytes
                // counts more than once.
                if (ch == '\n') ++lines, run = 0;
                else longest = std::max(longest, ++run);
            }
            // Without the device's font at hand: about half a line height a letter.
            const float w = t->wrapWidth > 0 ? t->wrapWidth : 0.55f * line * static_cast<float>(longest);
            const float h = line * static_cast<float>(lines);
            add({pos.x - w / 2, pos.y - h / 2});
            add({pos.x + w / 2, pos.y + h / 2});
        } else if (auto* ps = dynamic_cast<const ParticleSystem*>(c)) {
            for (const auto& p : ps->particles()) {
                const float r = ps->sizeAt(p) / 2;
                add({p.pos.x - r, p.pos.y - r});
                add({p.pos.x + r, p.pos.y + r});
            }
        }
    }
    return bounds;
}

bool World::onScreen(const Object& obj) {
    const std::optional<Rect> b = drawnBounds(obj);
    if (!b || !stageView_.placement(obj).shown) return false;
    const Sprite* s = obj.get<Sprite>();
    const Rect view = visibleRect();
    // Scenery is compared with the whole view because it is not cut at the stage edge. For the
    // rest only the part of the view inside the stage counts.
    if (s && s->scenery) return b->overlaps(view);
    const Rect st = stageView_.stage();
    const Rect seen{std::max(view.minX, st.minX), std::max(view.minY, st.minY), std::min(view.maxX, st.maxX),
                    std::min(view.maxY, st.maxY)};
    return b->overlaps(seen);
}

void World::endFrame() {
    clocks_.inEndOfFrame = true;
    runRoutines(true);
    clocks_.inEndOfFrame = false;
    // Routines that ended or lost their owner go first: their frames may hold locals of the owner.
    bool anyDead = false;
    for (auto& r : routines_)
        if (r.dead) {
            if (r.handle) r.handle.destroy();
            r.handle = {};
            anyDead = true;
        }
    if (anyDead)
        routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
                        routines_.end());

    if (pendingRemovals_) {
        // Cleared before the work, so a removal asked for by a component's destructor is kept for
        // the next frame.
        pendingRemovals_ = false;
        for (Object* o : ordered_) {
            auto& cs = o->components_;
            for (auto& c : cs)
                if (c->removed_) {
                    // Delayed calls and pending starts hold bare pointers to the component, so
                    // both are dropped before it is freed below.
                    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                                  [&](const PendingInvoke& i) { return i.owner == c.get(); }),
                                   invokes_.end());
                    pendingStarts_.erase(std::remove(pendingStarts_.begin(), pendingStarts_.end(), c.get()),
                                         pendingStarts_.end());
                }
            cs.erase(std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->removed_; }),
                     cs.end());
        }
    }
    if (pendingDestroys_) {
        pendingDestroys_ = false;
        // The tops are gathered first because destroyNow erases from ordered_, which would upset a
        // loop over it.
        std::vector<Object*> doomed;
        for (Object* o : ordered_)
            if (o->destroyed_ && (!o->parent_ || !o->parent_->destroyed_)) doomed.push_back(o);
        for (Object* o : doomed) destroyNow(*o);
    }
    missing_->components_.clear();
    if (pendingScene_) {
        const int index = *pendingScene_;
        pendingScene_.reset();
        // Lowered for the call, or loadSceneNow would only queue the scene again. The request is
        // reset beforehand, so one made while loading is kept for the next frame's end.
        inFrame_ = false;
        loadSceneNow(index);
        inFrame_ = true;
    }
}

void World::destroyNow(Object& obj) {
    // Children first, so that each child leaves a live parent.
    while (!obj.children_.empty()) destroyNow(*obj.children_.back());
    if (obj.parent_) {
        auto& sib = obj.parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), &obj), sib.end());
        obj.parent_ = nullptr;
    }
    for (auto& c : obj.components_) {
        // Marks the component's routines dead; the loop below then destroys their frames while
        // their owner can still be read.
        killRoutinesOf(c.get());
        pendingStarts_.erase(std::remove(pendingStarts_.begin(), pendingStarts_.end(), c.get()), pendingStarts_.end());
    }
    for (auto& r : routines_)
        if (r.dead && r.handle && &r.owner->object() == &obj) r.handle.destroy(), r.handle = {};
    routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
                    routines_.end());
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(),
                                  [&](const PendingInvoke& i) { return &i.owner->object() == &obj; }),
                   invokes_.end());
    // Stops the tweens before the slot can be given out again.
    tweens_.stopAll(obj.id());
    captures_.erase(std::remove_if(captures_.begin(), captures_.end(), [&](const Capture& c) { return c.object == obj.id(); }),
                    captures_.end());
    auto it = byName_.find(obj.name_);
    if (it != byName_.end()) {
        auto& ids = it->second;
        ids.erase(std::remove(ids.begin(), ids.end(), obj.id_), ids.end());
        // Empty name lists are removed, so byName_ does not grow with names no longer in use.
        if (ids.empty()) byName_.erase(it);
    }
    ordered_.erase(std::remove(ordered_.begin(), ordered_.end(), &obj), ordered_.end());
    // Copied out because obj is gone after the reset.
    const uint32_t index = obj.id_.index;
    // Components go first, while their object is still in its slot for destructors that reach back
    // to it.
    obj.components_.clear();
    objects_[index].reset();
    freeSlots_.push_back(index);
    --liveObjects_;
}

AdsSdk& World::ads() {
    // Made on first use, so an implementation passed to setAds before then is used instead.
    // Setting null brings the simulated one back at the next call.
    if (!ads_) ads_ = std::make_unique<SimulatedAds>(*this);
    return *ads_;
}

void World::setAds(std::unique_ptr<AdsSdk> sdk) { ads_ = std::move(sdk); }

void World::removeFrameHooks(const void* owner) {
    frameHooks_.erase(std::remove_if(frameHooks_.begin(), frameHooks_.end(),
                                     [&](const FrameHook& h) { return h.owner == owner; }),
                      frameHooks_.end());
}

void World::quit() {
    quitRequested_ = true;
    device_.quit();
}

}  // namespace tb
