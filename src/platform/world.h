#pragma once
// The runtime the game is written against: objects with transforms and components, scenes
// loaded by index, messages by name, routines, tweens, pointer input, hit tests and triggers.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/device.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/routine.h"
#include "platform/sprites.h"
#include "platform/stage_view.h"
#include "platform/tween.h"
#include "platform/types.h"

namespace tb {

class World;
class Object;
class Collider;
class Collider2D;
class Camera;
struct Ray;
class SoundBank;
class Mixer;
class AdsSdk;

class Component {
public:
    virtual ~Component() = default;

    Object& object() const { return *object_; }
    bool attached() const { return object_ != nullptr; }  // scratch copies the loader checks fields on are not
    World& world() const;
    const TypeInfo& type() const { return *type_; }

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

    // Routines belong to the component: they end with it, its object or the object's deactivation.
    void startRoutine(Routine r);
    // A delayed call of one of this component's operations by name.
    void invoke(std::string_view op, float delaySeconds);

private:
    friend class World;
    friend class Object;
    Object* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    bool enabled_ = true;
    bool started_ = false;
    bool removed_ = false;
    uint64_t serial_ = 0;
};

class Object {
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

    // Transform. Euler angles are degrees; world rotation composes about z (the game is 2D).
    Vec3 localPosition() const { return localPos_; }
    void setLocalPosition(Vec3 p) { localPos_ = p; }
    Vec3 position() const;
    void setPosition(Vec3 p);
    Vec3 localEulerAngles() const { return localRot_; }
    void setLocalEulerAngles(Vec3 r) { localRot_ = r; }
    Vec3 eulerAngles() const;
    void setEulerAngles(Vec3 r);
    void rotate(Vec3 euler) { localRot_ = localRot_ + euler; }  // about its own axes
    Vec3 localScale() const { return localScale_; }
    void setLocalScale(Vec3 s) { localScale_ = s; }
    Vec3 lossyScale() const;
    Vec2 transformPoint(Vec2 local) const;      // local xy to world xy
    Vec2 inverseTransformPoint(Vec2 world) const;
    Vec2 right() const;                         // the object's x axis in world space

    Object* parent() const { return parent_; }
    void setParent(Object* parent, bool keepWorld = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Object* child(int i) const { return children_[static_cast<size_t>(i)]; }
    const std::vector<Object*>& children() const { return children_; }

    // Components. Removal waits for the end of the frame; until then get<> still finds it.
    template <class T> T* get() const {
        for (auto& c : components_)
            if (auto* t = dynamic_cast<T*>(c.get()); t && !c->removed_) return t;
        return nullptr;
    }
    template <class T> T& add();
    Component* add(std::string_view typeName);
    template <class T> bool remove() {
        if (T* c = get<T>()) { removeComponent(*c); return true; }
        return false;
    }
    void removeComponent(Component& c);
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

private:
    friend class World;
    void attach(std::unique_ptr<Component> c, const TypeInfo* type);

    World& world_;
    ObjectId id_;
    std::string name_;
    bool active_ = true;
    bool destroyed_ = false;
    bool persistent_ = false;
    Vec3 localPos_{}, localRot_{}, localScale_{1, 1, 1};
    Object* parent_ = nullptr;
    std::vector<Object*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    uint64_t order_ = 0;  // creation order, the last key of the draw order
};

// Observers that the runner and tests hook to see what the game does.
struct EffectEvent {
    enum class Kind { Sound, Particles } kind;
    std::string_view name;    // the object's name
    std::string_view action;  // "play", "stop", "once"
};

// What lives beside the scene for the whole run (the simulated ads) hooks the frame here:
// `afterUpdates` runs right after the components' updates, `overlay` appends items that are
// drawn over the scene (after its sorted items, so they should come in their own order).
struct FrameHook {
    const void* owner = nullptr;
    std::function<void()> afterUpdates;
    std::function<void(DrawList&)> overlay;
};

struct WorldOptions {
    std::string contentDir = "content";
    uint32_t seed = 1;
    float maxStep = 0.1f;  // a long stall never fast-forwards the chains
};

class World {
public:
    World(Registry& registry, Device& device, WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    Registry& registry() { return registry_; }
    Device& device() { return device_; }
    Log& log() { return log_; }
    Input& input() { return input_; }
    Random& random() { return random_; }
    TweenEngine& tweens() { return tweens_; }
    SoundBank& sounds() { return *sounds_; }
    SpriteLibrary& sprites() { return *sprites_; }
    Mixer& mixer() { return *mixer_; }
    const WorldOptions& options() const { return options_; }

    // Objects.
    Object& create(std::string name, Object* parent = nullptr);
    void destroy(Object& obj);            // at the end of the frame
    void dontDestroyOnLoad(Object& obj);  // survives scene loads
    // Exact, case-sensitive name; active objects first. A missing name logs an error and
    // returns a harmless stand-in, so a broken scene never crashes the game.
    Object& find(std::string_view name);
    Object* tryFind(std::string_view name);
    Object* get(ObjectId id);  // inline below: every tween and handle check goes through it
    std::vector<Object*> roots() const;
    size_t objectCount() const { return liveObjects_; }
    template <class F> void forEachObject(F&& f) {
        for (auto& o : objects_)
            if (o && !o->destroyed_) f(*o);
    }

    // Scenes: the table maps an index to a file under contentDir/scenes.
    void setSceneFile(int index, std::string file);
    const std::string* sceneFile(int index) const;
    void loadScene(int index);  // at the end of the frame
    void loadSceneNow(int index);
    int sceneIndex() const { return sceneIndex_; }
    // Hooks run when a scene has been loaded, with its index (the runner traces them).
    std::function<void(int)> onSceneLoaded;

    // Messages: call an operation by name on every component of the target that has it.
    bool send(Object& target, std::string_view name);
    bool send(Object& target, std::string_view name, int arg);
    std::function<void(const Object&, std::string_view)> onMessage;
    std::function<void(const EffectEvent&)> onEffect;
    void reportEffect(EffectEvent::Kind kind, const Object& obj, std::string_view action);

    // Routines and delayed calls.
    void startRoutine(Component& owner, Routine r);
    void invoke(Component& owner, std::string_view op, float delaySeconds);
    size_t routineCount() const;

    // Time.
    double time() const { return clocks_.gameTime; }
    float deltaTime() const { return dt_; }
    double realTime() const { return clocks_.realTime; }
    uint64_t frameCount() const { return clocks_.frame; }
    void setPaused(bool paused) { paused_ = paused; }
    bool paused() const { return paused_; }

    // One frame: starts, input, updates, routines, tweens, triggers, draw list, end of frame.
    void frame(float deviceDt);
    const DrawList& drawList() const { return drawList_; }

    // Camera and hit tests.
    Camera* mainCamera();
    Vec2 screenSize() const { return device_.screenSize(); }
    Vec3 screenToWorld(Vec2 screen);
    Vec2 worldToScreen(Vec3 world);
    struct Hit {
        Collider* collider = nullptr;
        float distance = 0;
    };
    Ray rayFromScreen(Vec2 screen);
    // Only what is on stage answers: the ray must start inside the stage, and the collider's
    // object must be on it (see StageView).
    Hit raycast(const Ray& ray, float maxDistance = 1e8f);
    std::optional<float> raycast(const Collider& c, const Ray& ray, float maxDistance = 1e8f);
    StageView& stageView() { return stageView_; }
    // The world rectangle the screen shows, and what an object draws there (nothing: nullopt).
    Rect visibleRect();
    std::optional<Rect> drawnBounds(const Object& obj);
    bool onScreen(const Object& obj);  // any of what it draws is visible

    // The ads SDK: the simulated one unless a device brings its own.
    AdsSdk& ads();
    void setAds(std::unique_ptr<AdsSdk> sdk);
    void addFrameHook(FrameHook hook) { frameHooks_.push_back(std::move(hook)); }
    void removeFrameHooks(const void* owner);
    // Tells one world from the next in the same process, where class-level state must not
    // carry over from an earlier run.
    uint64_t run() const { return run_; }

    // Quitting: the device decides what it means.
    void quit();
    bool quitRequested() const { return quitRequested_; }

    void registerCollider(Collider& c);
    void unregisterCollider(Collider& c);

private:
    friend class Component;
    friend class Object;

    struct RoutineEntry {
        Component* owner;
        Routine::Handle handle;
        bool dead = false;
    };
    struct PendingInvoke {
        Component* owner;
        std::string op;
        double at;
    };
    struct Capture {
        int pointer;
        ObjectId object;
    };

    void runStarts();
    void handleInput();
    void runUpdates();
    void runRoutines(bool endOfFrame);
    void runInvokes();
    void runTriggers();
    void buildDrawList();
    void endFrame();
    void killRoutinesOf(const Component* owner);
    void killRoutinesOfObject(const Object& obj);
    void destroyNow(Object& obj);
    void clearScene();
    bool deliver(Object& target, std::string_view name, const int* arg);
    void deliverPointer(const Pointer& p, PointerPhase phase);

    Registry& registry_;
    Device& device_;
    WorldOptions options_;
    Log log_;
    Input input_;
    Random random_;
    TweenEngine tweens_;
    std::unique_ptr<SoundBank> sounds_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<SpriteLibrary> sprites_;

    std::vector<std::unique_ptr<Object>> objects_;  // slot per ObjectId.index
    std::vector<uint32_t> generations_;
    std::vector<uint32_t> freeSlots_;
    std::unordered_map<std::string, std::vector<ObjectId>, NameHash, std::equal_to<>> byName_;
    std::unique_ptr<Object> missing_;
    size_t liveObjects_ = 0;
    uint64_t nextOrder_ = 0;

    std::vector<Component*> pendingStarts_;
    std::vector<Object*> ordered_;  // live objects in creation order
    std::unordered_map<std::string, bool, NameHash, std::equal_to<>> reportedMissing_;
    uint64_t nextSerial_ = 1;
    std::vector<RoutineEntry> routines_;
    std::vector<PendingInvoke> invokes_;
    std::vector<Capture> captures_;
    std::vector<Collider*> colliders_;
    struct Contact {
        uint64_t a, b;  // collider serials, a < b
        friend bool operator<(const Contact& p, const Contact& q) { return p.a != q.a ? p.a < q.a : p.b < q.b; }
        friend bool operator==(const Contact& p, const Contact& q) { return p.a == q.a && p.b == q.b; }
    };
    std::vector<Contact> contacts_, newContacts_;
    std::vector<Collider2D*> triggerScratch_;
    bool pendingRemovals_ = false;
    bool pendingDestroys_ = false;
    DrawList drawList_;
    StageView stageView_{*this};

    std::unordered_map<int, std::string> sceneFiles_;
    int sceneIndex_ = -1;
    std::optional<int> pendingScene_;
    Clocks clocks_;
    float dt_ = 0;
    bool paused_ = false;
    bool quitRequested_ = false;
    bool inFrame_ = false;
    std::vector<FrameHook> frameHooks_;
    uint64_t run_ = 0;
    // Last: the SDK goes first, while the input and the hooks it unhooks from still exist.
    std::unique_ptr<AdsSdk> ads_;
};

inline World& Component::world() const { return object_->world(); }

inline Object* World::get(ObjectId id) {
    if (!id || id.index >= objects_.size()) return nullptr;
    Object* o = objects_[id.index].get();
    if (!o || o->id_.generation != id.generation) return nullptr;
    return o;
}

template <class T>
T& Object::add() {
    auto c = std::make_unique<T>();
    T& ref = *c;
    attach(std::move(c), world_.registry().find(T::kTypeName));
    return ref;
}

}  // namespace tb
