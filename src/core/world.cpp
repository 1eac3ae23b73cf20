#include "core/world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "audio/sound.h"
#include "core/components.h"
#include "seams/ads_sdk.h"

namespace tb {

namespace {
// What a world runs before its engine is installed: nothing can move, so there is nothing to
// stop or advance, and the first request says what is missing.
class NoTweenEngine final : public Tweens {
public:
    void add(TweenKind, Object&, const Tween&, ObjectId) override {
        std::fputs("World::tweens(): no tween engine is installed (installTweenEngine)\n", stderr);
        std::abort();
    }
    void stopAll(ObjectId) override {}
    int countOn(ObjectId) const override { return 0; }
    bool moving(ObjectId) const override { return false; }
    size_t size() const override { return 0; }
    void hierarchyChanged() override {}
    void advance(float, uint64_t) override {}
};

// Likewise for colliders: with none, no ray meets anything and no contact begins.
class NoCollisions final : public Collisions {
public:
    void add(Collider&) override {
        std::fputs("World: a collider, but no colliders' engine is installed (installCollision)\n", stderr);
        std::abort();
    }
    void remove(Collider&) override {}
    RayHit raycast(const Ray&, float, const StageView*) const override { return {}; }
    void deliverTriggerEnters(WriterCheck&) override {}
};

WorldOptions withContent(WorldOptions o) {
    if (!o.content) o.content = std::make_shared<FolderContent>(o.contentDir);
    return o;
}
}  // namespace

World::World(Registry& registry, Device& device, WorldOptions options)
    : registry_(registry),
      device_(device),
      options_(withContent(std::move(options))),
      random_(options_.seed),
      tweens_(std::make_unique<NoTweenEngine>()),
      sounds_(std::make_unique<SoundBank>(
          *options_.content, log_,
          device_.neverPlaysSound() ? SoundBank::Samples::LengthOnly : SoundBank::Samples::Rendered)),
      mixer_(std::make_unique<Mixer>()),
      sprites_(std::make_unique<SpriteLibrary>(*options_.content, log_)),
      objects_(*this),
      scheduler_(clocks_, log_, writers_),
      pointers_(*this),
      collisions_(std::make_unique<NoCollisions>()),
      missing_(std::make_unique<Object>(*this, ObjectId{}, "")) {
    missing_->active_ = false;
    clocks_.realTime = device_.realTime();
    writers_.setOn(options_.checkWriters);
}

World::~World() {
    scheduler_.endAll();
    scheduler_.sweep();
    mixer_->stopAll();
    // Components may reach the world while they go; tear objects down before the members.
    objects_.clear();
}

Object& World::create(std::string name, Object* parent) {
    Object& obj = objects_.create(std::move(name));
    if (parent) obj.setParent(parent, false);
    return obj;
}

void World::destroy(Object& obj) {
    if (!obj.valid() || obj.destroyed_) return;
    obj.destroyed_ = true;
    tweens_->stopAll(obj.id_);
    pendingDestroys_ = true;
    for (Object* ch : obj.children_) destroy(*ch);
}

void World::dontDestroyOnLoad(Object& obj) {
    if (!obj.valid()) return;
    if (obj.parent_) obj.setParent(nullptr, true);
    std::vector<Object*> stack{&obj};
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        o->persistent_ = true;
        for (Object* ch : o->children_) stack.push_back(ch);
    }
}

Object* World::tryFind(std::string_view name) { return objects_.find(name); }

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
    for (Object* o : objects_.ordered())
        if (!o->parent_ && !o->destroyed_) out.push_back(o);
    return out;
}

void World::setSceneReader(std::unique_ptr<SceneReader> reader) { sceneReader_ = std::move(reader); }

void World::setSceneFile(int index, std::string file) { sceneFiles_[index] = std::move(file); }

const std::string* World::sceneFile(int index) const {
    auto it = sceneFiles_.find(index);
    return it == sceneFiles_.end() ? nullptr : &it->second;
}

void World::loadScene(int index) { pendingScene_ = index; }

bool World::loadSceneNow(int index) {
    if (inFrame_) {
        loadScene(index);
        return true;
    }
    // The other scenes are read behind the first from its start, in the order play reaches
    // them: a headless run is at the menu's first stage within a millisecond of its start.
    if (sceneIndex_ < 0 && sceneReader_) readOtherScenesAhead(index);
    const std::string* file = sceneFile(index);
    std::string error = !file ? "No scene is registered under index " + std::to_string(index)
                        : !sceneReader_
                            ? "No scene reader is installed: scene " + std::to_string(index) + " cannot be read"
                            : sceneReader_->read("scenes/" + *file);
    if (!error.empty()) {
        log_.error(error);
        // A blank sky tells nobody anything: with no scene to stay on, say what went wrong.
        if (sceneIndex_ < 0 && sceneReader_) sceneReader_->showFailure(error);
        return false;
    }
    clearScene();
    sounds_->readyForScene();
    stageView_.clear();
    sceneIndex_ = index;
    sceneReader_->instantiate();
    if (onSceneLoaded) onSceneLoaded(index);
    return true;
}

void World::readOtherScenesAhead(int first) {
    std::vector<std::pair<int, std::string>> others;
    for (const auto& [i, f] : sceneFiles_)
        if (i != first) others.emplace_back(i, "scenes/" + f);
    std::sort(others.begin(), others.end());
    std::vector<std::string> paths;
    for (auto& [i, path] : others) paths.push_back(std::move(path));
    sceneReader_->readAhead(std::move(paths));
}

void World::clearScene() {
    for (Object* o : objects_.ordered())
        if (!o->persistent_) destroy(*o);
    pointers_.clear();
    // Run the removals at once: the new scene must not meet the old one's objects.
    const bool saved = inFrame_;
    inFrame_ = false;
    sweep();
    inFrame_ = saved;
}

bool World::send(Object& target, std::string_view name) { return deliver(target, name, nullptr); }

bool World::send(Object& target, std::string_view name, int arg) { return deliver(target, name, &arg); }

bool World::deliver(Object& target, std::string_view name, const int* arg) {
    if (!target.valid() || target.destroyed_) return false;
    if (onMessage) onMessage(target, name);
    bool found = false;
    for (size_t i = 0; i < target.components_.size(); ++i) {
        Component* c = target.components_[i].get();
        if (c->removed_ || !c->type_) continue;
        const Operation* op = c->type_->findOp(name);
        if (!op) continue;
        found = true;
        WriterCheck::Scope writing(writers_, *c);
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

void World::startRoutine(Component& owner, Routine r) { scheduler_.start(owner, std::move(r)); }

void World::invoke(Component& owner, std::string_view op, float delaySeconds) {
    scheduler_.invoke(owner, op, clocks_.gameTime + delaySeconds);
}

size_t World::routineCount() const { return scheduler_.routineCount(); }

// ---------------------------------------------------------------- frame

void World::frame(float deviceDt) {
    inFrame_ = true;
    ++clocks_.frame;
    clocks_.realTime = device_.realTime();
    dt_ = paused_ ? 0.0f : std::min(std::max(deviceDt, 0.0f), options_.maxStep);
    clocks_.gameTime += dt_;

    runStarts();
    pointers_.route(input_);
    runUpdates();
    for (size_t i = 0; i < frameHooks_.size(); ++i)
        if (frameHooks_[i].afterUpdates) frameHooks_[i].afterUpdates();
    scheduler_.resume(false);
    scheduler_.runInvokes();
    tweens_->advance(dt_, clocks_.frame);
    collisions_->deliverTriggerEnters(writers_);
    buildDrawList();
    endFrame();
    inFrame_ = false;
}

void World::runStarts() {
    // Components added while starting others start in the same pass.
    size_t kept = 0;
    for (size_t i = 0; i < pendingStarts_.size(); ++i) {
        Component* c = pendingStarts_[i];
        if (c->removed_ || c->object_->destroyed_) continue;
        if (!c->enabled_ || !c->object_->activeInHierarchy()) {
            pendingStarts_[kept++] = c;
            continue;
        }
        c->started_ = true;
        WriterCheck::Scope writing(writers_, *c);
        c->start();
    }
    pendingStarts_.resize(kept);
}

void World::runUpdates() {
    const auto& ordered = objects_.ordered();
    for (size_t i = 0; i < ordered.size(); ++i) {
        Object* o = ordered[i];
        if (o->destroyed_ || !o->activeInHierarchy()) continue;
        for (size_t k = 0; k < o->components_.size(); ++k) {
            Component* c = o->components_[k].get();
            if (!c->enabled_ || !c->started_ || c->removed_) continue;
            WriterCheck::Scope writing(writers_, *c);
            c->update();
        }
    }
}

void World::registerCollider(Collider& c) { collisions_->add(c); }

void World::unregisterCollider(Collider& c) { collisions_->remove(c); }

Camera* World::mainCamera() {
    // The first main camera in creation order, else the first camera: only an object's own
    // first camera counts, as a walk over the objects would find it.
    Camera *main = nullptr, *first = nullptr;
    for (Component* c : family<Camera>()) {
        Object& o = c->object();
        if (c->removed_ || o.destroyed_ || !o.activeInHierarchy() || o.get<Camera>() != c) continue;
        auto* cam = static_cast<Camera*>(c);
        if (!first || o.order() < first->object().order()) first = cam;
        if (cam->isMain && (!main || o.order() < main->object().order())) main = cam;
    }
    return main ? main : first;
}

Vec3 World::screenToWorld(Vec2 screen) {
    Camera* cam = mainCamera();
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
    return Ray{{w.x, w.y, w.z}, {0, 0, 1}};
}

World::Hit World::raycast(const Ray& ray, float maxDistance) {
    return collisions_->raycast(ray, maxDistance, &stageView_);
}

std::optional<float> World::raycast(const Collider& c, const Ray& ray, float maxDistance) {
    if (!stageView_.placement(c.object()).touchable) return {};
    return c.raycast(ray, maxDistance);
}

void World::buildDrawList() {
    drawList_.build(objects_.ordered(), mainCamera(), &stageView_);
    for (size_t i = 0; i < frameHooks_.size(); ++i)
        if (frameHooks_[i].overlay) frameHooks_[i].overlay(drawList_.list());
    drawList_.list().keepStrings();
}

Rect World::visibleRect() {
    Camera* cam = mainCamera();
    const Vec3 c = cam ? cam->object().position() : Vec3{};
    const Viewport vp = viewportFor(screenSize(), {c.x, c.y});
    const float hw = vp.screenSize.x / 2 / vp.pixelsPerUnit, hh = vp.screenSize.y / 2 / vp.pixelsPerUnit;
    return {c.x - hw, c.y - hh, c.x + hw, c.y + hh};
}

std::optional<Rect> World::drawnBounds(const Object& obj) {
    if (obj.destroyed() || !obj.activeInHierarchy()) return {};
    DrawListBuilder scratch;
    scratch.drawObject(obj, stageView_.placement(obj).offset);
    return scratch.bounds();
}

bool World::onScreen(const Object& obj) {
    const std::optional<Rect> b = drawnBounds(obj);
    return b && stageView_.placement(obj).shown && b->overlaps(visibleRect());
}

void World::endFrame() {
    clocks_.inEndOfFrame = true;
    scheduler_.resume(true);
    clocks_.inEndOfFrame = false;
    sweep();
    missing_->components_.clear();
    if (pendingScene_) {
        const int index = *pendingScene_;
        pendingScene_.reset();
        inFrame_ = false;
        loadSceneNow(index);
        inFrame_ = true;
    }
}

std::vector<Component*>& World::familyOf(const void* tag) {
    for (auto& [t, members] : families_)
        if (t == tag) return members;
    return families_.emplace_back(tag, std::vector<Component*>{}).second;
}

void World::sweep() {
    // What goes ends its routines and delayed calls and never starts. Only the tops of doomed
    // subtrees are collected: destroyNow frees the children with them. A child that joined a
    // doomed object after it was destroyed goes with it, so it is marked here first, before
    // anything that still points at its components is let go. Every pass below is one walk
    // over what it looks at, whatever goes this frame.
    std::vector<Object*> doomed;
    if (pendingRemovals_ || pendingDestroys_) {
        for (Object* o : objects_.ordered())
            if (o->destroyed_ && (!o->parent_ || !o->parent_->destroyed_)) doomed.push_back(o);
        for (Object* top : doomed) markSubtreeDestroyed(*top);
        // What was destroyed on its own inside a subtree that then joined a doomed object is
        // no top any more: it goes with that subtree, once.
        std::erase_if(doomed, [](const Object* o) { return o->parent_ && o->parent_->destroyed_; });
        auto gone = [](const Component* c) { return c->removed_ || c->object_->destroyed_; };
        scheduler_.endOwnersWhere(gone);
        std::erase_if(pendingStarts_, gone);
        for (auto& [tag, members] : families_) std::erase_if(members, gone);
    }
    scheduler_.sweep();
    if (pendingRemovals_) {
        pendingRemovals_ = false;
        for (Object* o : objects_.ordered()) {
            auto& cs = o->components_;
            cs.erase(
                std::remove_if(cs.begin(), cs.end(), [](const std::unique_ptr<Component>& c) { return c->removed_; }),
                cs.end());
        }
    }
    pendingDestroys_ = false;
    // A live parent drops all the children it loses in one pass, keeping the others' order:
    // taking them off one at a time would walk its list once for each.
    std::vector<Object*> bereaved;
    for (Object* top : doomed)
        if (top->parent_) bereaved.push_back(top->parent_);
    std::sort(bereaved.begin(), bereaved.end());
    bereaved.erase(std::unique(bereaved.begin(), bereaved.end()), bereaved.end());
    for (Object* p : bereaved) p->children_.eraseWhere([](const Object* c) { return c->destroyed_; });
    for (Object* o : doomed) destroyNow(*o);
    objects_.finishReleases();
}

void World::markSubtreeDestroyed(Object& top) {
    std::vector<Object*> stack;
    for (Object* c : top.children_) stack.push_back(c);
    while (!stack.empty()) {
        Object* o = stack.back();
        stack.pop_back();
        if (!o->destroyed_) {
            o->destroyed_ = true;
            tweens_->stopAll(o->id_);
        }
        for (Object* c : o->children_) stack.push_back(c);
    }
}

void World::destroyNow(Object& obj) {
    // Children first, the last first, each taken off this object's list by a pop; a doomed top
    // has already left its live parent's list (sweep).
    while (Object* child = obj.children_.popBack()) destroyNow(*child);
    obj.parent_ = nullptr;
    pointers_.release(obj.id());
    objects_.release(obj);
}

AdsSdk& World::ads() {
    if (!ads_) {
        // A program's mistake, not a player's: every program installs its SDK before play.
        std::fputs("World::ads(): no ads SDK is installed (installNoAds or installSimulatedAds)\n", stderr);
        std::abort();
    }
    return *ads_;
}

void World::setTweens(std::unique_ptr<Tweens> engine) { tweens_ = std::move(engine); }

void World::setCollisions(std::unique_ptr<Collisions> engine) { collisions_ = std::move(engine); }

void World::setAds(std::unique_ptr<AdsSdk> sdk) { ads_ = std::move(sdk); }

void World::removeFrameHooks(const void* owner) {
    frameHooks_.erase(
        std::remove_if(frameHooks_.begin(), frameHooks_.end(), [&](const FrameHook& h) { return h.owner == owner; }),
        frameHooks_.end());
}

void World::quit() {
    quitRequested_ = true;
    device_.quit();
}

}  // namespace tb
