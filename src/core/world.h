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

#include "base/log.h"
#include "base/random.h"
#include "base/routine.h"
#include "base/types.h"
#include "content/content_files.h"
#include "content/sprites.h"
#include "core/collisions.h"
#include "core/draw_list.h"
#include "core/object.h"
#include "core/object_store.h"
#include "core/pointer_router.h"
#include "core/registry.h"
#include "core/scheduler.h"
#include "core/stage_view.h"
#include "core/tweens.h"
#include "core/writer_check.h"
#include "seams/device.h"
#include "seams/input.h"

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

// Observers that the runner and tests hook to see what the game does.
struct EffectEvent {
    enum class Kind { Sound, Particles, Hint } kind;
    std::string_view name;    // the object's name
    std::string_view action;  // "play", "stop", "once"; a hint's "show", "hide", "demonstrate"
};

// What lives beside the scene for the whole run (an ads SDK) hooks the frame here:
// `afterUpdates` runs right after the components' updates, `overlay` appends items that are
// drawn over the scene (after its sorted items, so they should come in their own order).
struct FrameHook {
    const void* owner = nullptr;
    std::function<void()> afterUpdates;
    std::function<void(DrawList&)> overlay;
};

// How scene files become objects: the world asks, the scenes room knows their format
// (installSceneLoader in scenes/loader.h), so the core never includes it.
class SceneReader {
public:
    virtual ~SceneReader() = default;
    // Reads and checks the whole file, creating nothing: "" when it can be loaded, else one
    // error line naming the file.
    virtual std::string read(const std::string& path) = 0;
    // Creates the objects of the file read last; components start at the next frame.
    virtual void instantiate() = 0;
    // What shows in place of a first scene that cannot load, so the screen says why.
    virtual void showFailure(const std::string& error) = 0;
    // Starts reading these files, where there are threads, for loads to come: a first load of
    // one then only builds the scene. Reading ahead changes nothing a load does or reports.
    virtual void readAhead(std::vector<std::string> paths) { (void)paths; }
};

struct WorldOptions {
    std::string contentDir = "content";
    // Where every content file is read from; when empty, the folder contentDir.
    std::shared_ptr<const ContentFiles> content;
    uint32_t seed = 1;
    float maxStep = 0.1f;  // a long stall never fast-forwards the chains
    // Name a second writer of one transform value in a frame (writer_check.h): on by default
    // in a debug build; nothing in a build without the check.
#ifndef NDEBUG
    bool checkWriters = true;
#else
    bool checkWriters = false;
#endif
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
    // Who each press of this frame reached; buttons and scenery take their presses from it.
    const PointerRouter& pointers() const { return pointers_; }
    Random& random() { return random_; }
    // The tween engine the program installed (installTweenEngine, in the tweens room); a
    // request to a world that was given none is a program's mistake and stops it.
    Tweens& tweens() { return *tweens_; }
    void setTweens(std::unique_ptr<Tweens> engine);
    // The colliders' engine the program installed (installCollision, in the collision room);
    // a collider in a world that was given none is a program's mistake and stops it.
    void setCollisions(std::unique_ptr<Collisions> engine);
    WriterCheck& writers() { return writers_; }
    SoundBank& sounds() { return *sounds_; }
    SpriteLibrary& sprites() { return *sprites_; }
    Mixer& mixer() { return *mixer_; }
    const WorldOptions& options() const { return options_; }
    const ContentFiles& content() const { return *options_.content; }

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
    size_t objectCount() const { return objects_.count(); }
    template <class F>
    void forEachObject(F&& f) {
        objects_.forEachLive(f);
    }
    // Every component of the family T heads (but colliders, which the colliders' engine lists), in the
    // order they were added, until the end of the frame they are removed or destroyed in:
    // what asks every frame for the one that runs looks through these, not every object.
    template <FamilyRoot T>
    const std::vector<Component*>& family() {
        return familyOf(&kFamilyTag<T>);
    }

    // Scenes: the table maps an index to a file under contentDir/scenes, which the reader
    // turns into objects (without one, a load logs an error and the running scene stays).
    void setSceneReader(std::unique_ptr<SceneReader> reader);
    void setSceneFile(int index, std::string file);
    const std::string* sceneFile(int index) const;
    void loadScene(int index);  // at the end of the frame
    // False when the scene cannot be loaded: the error is logged and the running scene stays;
    // with none running yet, a picture that says so takes its place (showSceneFailure).
    bool loadSceneNow(int index);
    int sceneIndex() const { return sceneIndex_; }  // -1 until a scene has loaded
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
    const DrawList& drawList() const { return drawList_.list(); }
    // The draw list of the scene as it stands, before its first frame has run: a device can
    // start on the first frame's pictures while that frame still waits for its sounds.
    const DrawList& drawListAsItStands() {
        buildDrawList();
        return drawList_.list();
    }

    bool held(const Object& obj) const { return pointers_.holds(obj.id()); }  // by a finger or the mouse

    // Camera and hit tests.
    Camera* mainCamera();
    Vec2 screenSize() const { return device_.screenSize(); }
    Vec3 screenToWorld(Vec2 screen);
    Vec2 worldToScreen(Vec3 world);
    using Hit = RayHit;
    Ray rayFromScreen(Vec2 screen);
    // What waits beyond the stage edge or has left it takes no touch (see StageView); anything
    // else answers wherever the screen shows it.
    Hit raycast(const Ray& ray, float maxDistance = 1e8f);
    std::optional<float> raycast(const Collider& c, const Ray& ray, float maxDistance = 1e8f);
    StageView& stageView() { return stageView_; }
    // The world rectangle the screen shows, and what an object draws there (nothing: nullopt).
    Rect visibleRect();
    std::optional<Rect> drawnBounds(const Object& obj);
    bool onScreen(const Object& obj);  // any of what it draws is visible
    // Whether its picture is cut by anything but the screen's edge. The stage rule shows an
    // object whole or not at all and the painters cut nothing, so this holds for nothing
    // drawn; the traces say so for every object they dump.
    bool clipped(const Object&) const { return false; }

    // The ads SDK the program installed (NoAds, in src/backends/no_ads, for a world without
    // ads); asking a world that was given none is a program's mistake and stops it.
    AdsSdk& ads();
    void setAds(std::unique_ptr<AdsSdk> sdk);
    bool hasAds() const { return ads_ != nullptr; }
    void addFrameHook(FrameHook hook) { frameHooks_.push_back(std::move(hook)); }
    void removeFrameHooks(const void* owner);
    // What a room keeps for the whole run beside the scene (the gate's rest, the grown-ups'
    // settings, the rewarded ad, the drag rules): one T per world, made on first use and gone
    // with the world, so that nothing carries over from one world to the next.
    template <class T>
    T& state() {
        std::shared_ptr<void>& slot = states_[&kTypeTag<T>];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

    // Quitting: the device decides what it means.
    void quit();
    bool quitRequested() const { return quitRequested_; }

    void registerCollider(Collider& c);
    void unregisterCollider(Collider& c);

private:
    friend class Component;
    friend class Object;

    void runStarts();
    void runUpdates();
    void buildDrawList();
    void endFrame();
    // Frees what this frame removed and destroyed: routines first, then components, then objects.
    void sweep();
    void markSubtreeDestroyed(Object& top);
    void destroyNow(Object& obj);
    void clearScene();
    void readOtherScenesAhead(int first);
    bool deliver(Object& target, std::string_view name, const int* arg);

    Registry& registry_;
    Device& device_;
    WorldOptions options_;
    Log log_;
    Input input_;
    Random random_;
    Clocks clocks_;
    WriterCheck writers_{log_, clocks_};  // before the objects, which keep it
    std::unique_ptr<Tweens> tweens_;
    std::unique_ptr<SoundBank> sounds_;
    std::unique_ptr<Mixer> mixer_;
    std::unique_ptr<SpriteLibrary> sprites_;

    ObjectStore objects_;
    Scheduler scheduler_;
    PointerRouter pointers_;
    std::unique_ptr<Collisions> collisions_;
    DrawListBuilder drawList_;

    std::unique_ptr<Object> missing_;
    std::unordered_map<std::string, bool, NameHash, std::equal_to<>> reportedMissing_;
    std::vector<Component*> pendingStarts_;
    std::vector<std::pair<const void*, std::vector<Component*>>> families_;
    std::vector<Component*>& familyOf(const void* tag);
    uint64_t nextSerial_ = 1;
    bool pendingRemovals_ = false;
    bool pendingDestroys_ = false;
    StageView stageView_{*this};

    std::unique_ptr<SceneReader> sceneReader_;
    std::unordered_map<int, std::string> sceneFiles_;
    int sceneIndex_ = -1;
    std::optional<int> pendingScene_;
    float dt_ = 0;
    bool paused_ = false;
    bool quitRequested_ = false;
    bool inFrame_ = false;
    std::vector<FrameHook> frameHooks_;
    // Next to last: the SDK goes next, while the input and the hooks it unhooks from still exist.
    std::unique_ptr<AdsSdk> ads_;
    // Last, so the rooms' state goes first, while the SDK its ads belong to still exists.
    std::unordered_map<const void*, std::shared_ptr<void>> states_;  // by &kTypeTag<T>
};

inline World& Component::world() const { return object_->world(); }

inline Object* World::get(ObjectId id) { return objects_.get(id); }

template <class T>
T& Object::add() {
    auto c = std::make_unique<T>();
    T& ref = *c;
    attach(std::move(c), world_.registry().find(T::kTypeName), &kTypeTag<T>, familyTagOf<T>());
    return ref;
}

}  // namespace tb
