#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "animation/script.h"
#include "support/probe.h"
#include "support/test_world.h"

using namespace tb;
using test::Probe;

namespace {

TEST(World, RemovalWaitsForTheEndOfTheFrame) {
    test::TestWorld w;
    Object& o = w.world->create("O");
    o.add<Probe>();
    w.frame();
    EXPECT_TRUE(o.remove<Probe>());
    EXPECT_EQ(o.get<Probe>(), nullptr) << "a removed component is no longer found";
    EXPECT_EQ(o.components().size(), 1u) << "but it lives until the end of the frame";
    w.world->destroy(o);
    EXPECT_EQ(w.world->tryFind("O"), &o) << "a destroyed object can still be found in its frame";
    w.frame();
    EXPECT_EQ(w.world->tryFind("O"), nullptr);
}

// Children destroyed in one frame leave their live parents together; those that stay keep
// their order, and a doomed child's own children go with it.
TEST(World, DestroyedChildrenLeaveTheirParentsInOrder) {
    test::TestWorld w;
    Object& a = w.world->create("A");
    Object& b = w.world->create("B");
    std::vector<Object*> kids;
    for (int i = 0; i < 10; ++i) kids.push_back(&w.world->create("Kid" + std::to_string(i), i % 2 ? &b : &a));
    w.world->create("Grandchild", kids[4]);
    for (int i : {0, 3, 4, 5, 9}) w.world->destroy(*kids[static_cast<size_t>(i)]);
    w.frame();
    auto names = [](const Object& o) {
        std::string out;
        for (const Object* c : o.children()) out += c->name() + " ";
        return out;
    };
    EXPECT_EQ(names(a), "Kid2 Kid6 Kid8 ");
    EXPECT_EQ(names(b), "Kid1 Kid7 ");
    EXPECT_EQ(w.world->tryFind("Grandchild"), nullptr);
}

// A subtree that joins a destroyed object goes with it, and so does whatever in it was
// destroyed on its own: each object goes once, and the slots it frees are each handed out once.
TEST(World, ASubtreeJoiningADoomedObjectGoesWithItOnce) {
    test::TestWorld w;
    Object& doomed = w.world->create("Doomed");
    Object& joiner = w.world->create("Joiner");
    Object& destroyedChild = w.world->create("DestroyedChild", &joiner);
    w.world->create("LiveChild", &joiner);
    w.world->destroy(doomed);
    w.world->destroy(destroyedChild);
    joiner.setParent(&doomed);
    w.frame();
    for (const char* name : {"Doomed", "Joiner", "DestroyedChild", "LiveChild"})
        EXPECT_EQ(w.world->tryFind(name), nullptr) << name;
    const size_t before = w.world->objectCount();
    std::vector<Object*> made;
    for (int i = 0; i < 4; ++i) made.push_back(&w.world->create("New" + std::to_string(i)));
    w.frame();
    EXPECT_EQ(w.world->objectCount(), before + 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w.world->tryFind("New" + std::to_string(i)), made[static_cast<size_t>(i)]);
        EXPECT_EQ(w.world->get(made[static_cast<size_t>(i)]->id()), made[static_cast<size_t>(i)]);
    }
}

// Many objects under one name, destroyed, switched off and made again over several frames: a
// look-up by name answers as a walk in creation order would (the first active one, else the
// first inactive one, else none), while freed slots are reused under new generations.
TEST(World, NameLookupsFollowAFloodOfRemovalsUnderOneName) {
    test::TestWorld w;
    Random random(7);
    auto walk = [&]() -> Object* {
        Object* inactive = nullptr;
        for (Object* o : w.world->roots()) {
            if (o->name() != "Brick") continue;
            if (o->activeInHierarchy()) return o;
            if (!inactive) inactive = o;
        }
        return inactive;
    };
    for (int round = 0; round < 12; ++round) {
        for (int i = 0; i < 20; ++i) w.world->create(i % 3 ? "Brick" : "Stone");
        for (Object* o : w.world->roots()) {
            if (o->name() != "Brick" && o->name() != "Stone") continue;
            const uint64_t roll = random.next() % 10;
            if (roll < 6)
                w.world->destroy(*o);
            else if (roll < 8)
                o->setActive(false);
            else
                o->setActive(true);
        }
        w.frame();
        ASSERT_EQ(w.world->tryFind("Brick"), walk()) << "round " << round;
    }
    for (Object* o : w.world->roots())
        if (o->name() == "Brick") w.world->destroy(*o);
    w.frame();
    EXPECT_EQ(w.world->tryFind("Brick"), nullptr);
    w.world->create("Brick");
    EXPECT_NE(w.world->tryFind("Brick"), nullptr);
}

// Names whose objects all went leave the index as a batch; the names that still have objects,
// and names used again, are found as before, through several such batches.
TEST(World, NameLookupsSurviveNamesGoingInBatches) {
    test::TestWorld w;
    Object& keeper = w.world->create("Keeper");
    for (int round = 0; round < 3; ++round) {
        std::vector<Object*> made;
        for (int i = 0; i < 30; ++i) made.push_back(&w.world->create("Gone" + std::to_string(i)));
        w.frame();
        for (Object* o : made) w.world->destroy(*o);
        Object& again = w.world->create("Gone" + std::to_string(round));
        w.frame();
        EXPECT_EQ(w.world->tryFind("Keeper"), &keeper);
        EXPECT_EQ(w.world->tryFind("Gone" + std::to_string(round)), &again);
        EXPECT_EQ(w.world->tryFind("Gone29"), nullptr);
        w.world->destroy(again);
    }
}

// The world keeps the cameras (and other families) where they are added and removed; the
// main camera it answers is the one a walk over the objects in creation order would find.
TEST(World, TheMainCameraFollowsCamerasAddedSwitchedOffAndDestroyed) {
    test::TestWorld w;
    World& world = *w.world;
    Object& a = world.create("A");
    Object& b = world.create("B");
    auto& side = a.add<Camera>();
    side.isMain = false;
    EXPECT_EQ(world.mainCamera(), &side) << "with no main camera, the first camera";
    auto& mainB = b.add<Camera>();
    EXPECT_EQ(world.mainCamera(), &mainB);
    Object& c = world.create("C");
    auto& mainC = c.add<Camera>();
    EXPECT_EQ(world.mainCamera(), &mainB) << "the first main one in creation order";
    b.setActive(false);
    EXPECT_EQ(world.mainCamera(), &mainC);
    b.setActive(true);
    world.destroy(b);
    EXPECT_EQ(world.mainCamera(), &mainC) << "a destroyed camera is gone at once";
    w.frame();
    EXPECT_TRUE(c.remove<Camera>());
    EXPECT_EQ(world.mainCamera(), &side);
    w.frame();
    EXPECT_EQ(world.family<Camera>().size(), 1u) << "removed and destroyed ones leave the list";
    Collider& box = c.add<BoxCollider>();
    EXPECT_EQ(c.get<Collider>(), &box) << "a collider is found by its base, without a cast";
    EXPECT_TRUE(box.is<Collider>());
}

TEST(World, MessagesReachEveryComponentWithTheOperation) {
    test::TestWorld w;
    Object& o = w.world->create("Host");
    auto& a = o.add<Probe>();
    auto& b = o.add<Probe>();
    o.add<test::PointerProbe>();
    EXPECT_TRUE(w.world->send(o, "Ping"));
    EXPECT_TRUE(w.world->send(o, "Count", 7));
    EXPECT_TRUE(w.world->send(o, "Ping", 3)) << "an argument for a plain operation is dropped";
    EXPECT_EQ(a.calls, (std::vector<std::string>{"Ping", "Count 7", "Ping"}));
    EXPECT_EQ(b.calls, a.calls);
    EXPECT_FALSE(w.world->send(o, "Nobody"));
    EXPECT_TRUE(w.logged("error: Message \"Nobody\" has no receiver on \"Host\""));
}

TEST(World, MissingNamesGiveAHarmlessStandIn) {
    test::TestWorld w;
    Object& ghost = w.world->find("Ghost");
    EXPECT_FALSE(ghost.valid());
    ghost.setPosition({1, 2, 3});
    w.world->tweens().add(TweenKind::Move, ghost, {.x = 1.0f}, ObjectId{});
    w.world->send(ghost, "Ping");
    ghost.add<Probe>();
    ghost.add<BoxCollider>();
    w.world->find("Ghost");
    w.frame(5);
    EXPECT_EQ(std::count(w.lines.begin(), w.lines.end(), "error: Object not found: \"Ghost\""), 1);
}

// A world built without the tween engine plays on while nothing asks for a tween, and the
// first request stops the program with the call it lacks.
TEST(World, WithoutATweenEngineOnlyARequestStops) {
    Registry registry;
    HeadlessDevice device;
    World world(registry, device);
    Object& parent = world.create("Parent");
    Object& child = world.create("Child", &parent);
    child.setParent(nullptr);
    world.frame(0.02f);
    EXPECT_FALSE(world.tweens().moving(child.id()));
    world.destroy(parent);
    world.frame(0.02f);
    EXPECT_DEATH(world.tweens().add(TweenKind::Move, child, {.x = 1.0f}, child.id()), "installTweenEngine");
}

// A stalled device (a debugger, a tab in the background) hands the world one huge step. Game
// time takes at most maxStep of it, so no chain of tweens and routines jumps to its end.
TEST(World, AStalledFrameAdvancesGameTimeByTheCapOnly) {
    test::TestWorld w;
    Object& o = w.world->create("O");
    Probe& p = o.add<Probe>();
    p.label = "mover";  // a 0.5 s linear move to (2, 1), then "Arrived", then a routine of 0.5 s
    w.frame();
    const double before = w.world->time();
    const float x = o.position().x;
    w.world->frame(5.0f);
    EXPECT_NEAR(w.world->time() - before, 0.1, 1e-6);
    EXPECT_NEAR(o.position().x - x, 2 * 0.1f / 0.5f, 1e-4) << "the tween moved by a tenth of a second";
    EXPECT_TRUE(p.calls.empty());
    for (int i = 0; i < 20 && p.calls.empty(); ++i) w.world->frame(5.0f);
    ASSERT_EQ(p.calls, std::vector<std::string>{"Arrived"});
    for (int i = 0; i < 4; ++i) w.world->frame(5.0f);
    EXPECT_FALSE(w.logged("info: half a second later")) << "20 s of stalls are 0.4 s of game time";
    w.world->frame(5.0f);
    w.world->frame(5.0f);
    EXPECT_TRUE(w.logged("info: half a second later"));
}

TEST(World, SetParentKeepsTheWorldPose) {
    test::TestWorld w;
    Object& p = w.world->create("P");
    p.setPosition({1, 1, 0});
    p.setLocalEulerAngles({0, 0, 90});
    p.setLocalScale({2, 2, 1});
    Object& c = w.world->create("C");
    c.setPosition({3, 1, 0});
    c.setParent(&p);
    EXPECT_NEAR(c.position().x, 3, 1e-5);
    EXPECT_NEAR(c.position().y, 1, 1e-5);
    EXPECT_NEAR(c.localPosition().y, -1, 1e-5);  // rotated and halved into the parent's frame
    EXPECT_NEAR(c.eulerAngles().z, 0, 1e-5);
    EXPECT_NEAR(c.lossyScale().x, 1, 1e-5);
    p.setPosition({0, 0, 0});
    EXPECT_NEAR(c.position().x, 2, 1e-5) << "children travel with their parent";
}

// Children moved between parents one at a time, some destroyed on the way: every list keeps
// the order its children joined in, whatever holes the moves left and however they were
// filled in, and the hierarchy answers as a plain list would.
TEST(World, ChildrenKeepTheirOrderThroughManyMoves) {
    test::TestWorld w;
    std::vector<Object*> parents;
    std::vector<std::vector<Object*>> expected(3);
    for (int p = 0; p < 3; ++p) parents.push_back(&w.world->create("P" + std::to_string(p)));
    std::vector<Object*> kids;
    for (int i = 0; i < 40; ++i) {
        kids.push_back(&w.world->create("Kid" + std::to_string(i), parents[0]));
        expected[0].push_back(kids.back());
    }
    auto holds = [&](size_t p) {
        const Object& parent = *parents[p];
        std::vector<Object*> seen;
        for (Object* c : parent.children()) seen.push_back(c);
        if (seen != expected[p] || parent.childCount() != static_cast<int>(expected[p].size())) return false;
        for (size_t i = 0; i < expected[p].size(); ++i)
            if (parent.child(static_cast<int>(i)) != expected[p][i]) return false;
        return parent.children().empty() == expected[p].empty();
    };
    Random random(3);
    for (int round = 0; round < 6; ++round) {
        for (int move = 0; move < 30; ++move) {
            Object* kid = kids[random.next() % kids.size()];
            const size_t to = random.next() % 3;
            if (kid->parent() != parents[to]) {  // a move to the parent it has changes nothing
                for (auto& list : expected) std::erase(list, kid);
                expected[to].push_back(kid);
            }
            kid->setParent(parents[to]);
            for (size_t p = 0; p < 3; ++p) ASSERT_TRUE(holds(p)) << "round " << round << ", move " << move;
        }
        Object* doomed = kids[random.next() % kids.size()];
        w.world->destroy(*doomed);
        for (auto& list : expected) std::erase(list, doomed);
        std::erase(kids, doomed);
        w.frame();
        for (size_t p = 0; p < 3; ++p) ASSERT_TRUE(holds(p)) << "after the sweep of round " << round;
    }
}

struct HitTest : ::testing::Test {
    test::TestWorld w;
    Object& back = make("Back", 5);
    Object& front = make("Front", 1);
    Object& make(const char* name, float z) {
        Object& o = w.world->create(name);
        o.setPosition({0, 0, z});
        o.add<BoxCollider>().size = {2, 2, 0.2f};
        o.add<test::PointerProbe>();
        return o;
    }
    Vec2 centre() { return w.world->worldToScreen({0, 0, 0}); }
};

TEST_F(HitTest, APressReachesOnlyTheNearestCollider) {
    w.frame();
    const World::Hit hit = w.world->raycast(w.world->rayFromScreen(centre()));
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(&hit.collider->object(), &front);
    w.world->input().push({PointerPhase::Down, 0, centre()});
    w.frame(3);
    w.world->input().push({PointerPhase::Up, 0, {0, 0}});
    w.frame();
    auto* f = front.get<test::PointerProbe>();
    EXPECT_EQ(f->downs, 1);
    EXPECT_EQ(f->drags, 2) << "every frame while held, moved or not, after the press frame";
    EXPECT_EQ(f->ups, 1) << "released wherever the pointer lifts";
    EXPECT_EQ(back.get<test::PointerProbe>()->downs, 0);
}

TEST_F(HitTest, ASecondPointerCannotTakeAHeldObject) {
    w.frame();
    w.world->input().push({PointerPhase::Down, 1, centre()});
    w.world->input().push({PointerPhase::Down, 0, centre()});  // the same press, also as a mouse
    w.frame();
    EXPECT_EQ(front.get<test::PointerProbe>()->downs, 1);
    front.get<BoxCollider>()->setEnabled(false);
    w.world->input().push({PointerPhase::Down, 2, centre()});
    w.frame();
    EXPECT_EQ(back.get<test::PointerProbe>()->downs, 1) << "a disabled collider no longer blocks";
}

// Removed colliders leave the list in bursts; the ones that stay must still answer, and
// still in front of the ones behind them.
TEST_F(HitTest, CollidersStillAnswerAfterManyAroundThemWent) {
    std::vector<Object*> crowd;
    for (int i = 0; i < 20; ++i) crowd.push_back(&make("Crowd", 3));
    w.frame();
    for (int i = 0; i < 20; i += 2) crowd[static_cast<size_t>(i)]->remove<BoxCollider>();
    w.frame();
    front.remove<BoxCollider>();
    for (int i = 1; i < 20; i += 2) w.world->destroy(*crowd[static_cast<size_t>(i)]);
    w.frame();
    const World::Hit hit = w.world->raycast(w.world->rayFromScreen(centre()));
    ASSERT_NE(hit.collider, nullptr);
    EXPECT_EQ(&hit.collider->object(), &back);
    back.remove<BoxCollider>();
    w.frame();
    EXPECT_EQ(w.world->raycast(w.world->rayFromScreen(centre())).collider, nullptr);
}

// Only a device that will never play renders no samples: the desktop device opens its audio
// after the world exists, so a world must not judge by whether sound is there yet.
TEST(World, SoundsAreRenderedUnlessTheDeviceNeverPlaysThem) {
    struct AudioLater : HeadlessDevice {
        bool neverPlaysSound() const override { return false; }
    };
    Registry registry;
    AudioLater later;
    HeadlessDevice headless;
    WorldOptions o;
    o.contentDir = TB_FIXTURES_DIR;
    World before(registry, later, o);
    World silent(registry, headless, o);
    ASSERT_FALSE(later.has(Capability::Sound));
    const SoundClip* rendered = before.sounds().get("tune");
    const SoundClip* bare = silent.sounds().get("tune");
    ASSERT_TRUE(rendered && bare);
    EXPECT_FALSE(rendered->samples.empty());
    EXPECT_TRUE(bare->samples.empty());
    EXPECT_EQ(bare->frames(), rendered->frames());
}

TEST(World, TriggerContactBeginsOncePerContact) {
    test::TestWorld w;
    Object& marker = w.world->create("Marker");
    marker.add<Collider2D>().isTrigger = true;
    auto& seen = marker.add<test::TriggerProbe>();
    Object& tool = w.world->create("Tool");
    tool.add<Collider2D>();
    tool.setPosition({5, 0, 0});
    w.frame();
    tool.setPosition({0.5f, 0, 0});
    w.frame(3);
    tool.setPosition({5, 0, 0});
    w.frame();
    tool.setPosition({0, 0, 0});
    w.frame();
    EXPECT_EQ(seen.entered, (std::vector<std::string>{"Tool", "Tool"}));
    Object& plain = w.world->create("Plain");  // meets the trigger, and the tool without one
    plain.add<Collider2D>();
    w.frame(2);
    EXPECT_EQ(seen.entered, (std::vector<std::string>{"Tool", "Tool", "Plain"}));
}

// The contact pass only tests pairs that can touch; it must find exactly what testing every
// pair finds, edges that just touch, circles, rotations and scales included.
TEST(World, TriggerContactsAreThoseOfEveryPairTested) {
    test::TestWorld w;
    std::vector<Collider2D*> all;
    for (int i = 0; i < 240; ++i) {
        Object& o = w.world->create("C" + std::to_string(i));
        // A grid of unit boxes whose edges meet exactly, with odd ones out scattered over it.
        const bool odd = i % 4 == 3;
        o.setPosition(odd ? Vec3{static_cast<float>(i % 17) * 0.73f - 4, static_cast<float>(i % 11) * 0.61f - 3, 0}
                          : Vec3{static_cast<float>(i % 16) - 8, static_cast<float>(i / 16) - 7, 0});
        if (i % 7 == 0) o.setLocalEulerAngles({0, 0, static_cast<float>(i * 13 % 90)});
        if (i % 9 == 0) o.setLocalScale({1.5f, 0.5f, 1});
        auto& c = o.add<Collider2D>();
        c.isTrigger = i % 5 == 0;
        if (odd && i % 8 == 7) {
            c.shapeName = "circle";
            c.radius = 0.3f + static_cast<float>(i % 3) * 0.2f;
        }
        c.resolve();
        o.add<test::TriggerProbe>();
        all.push_back(&c);
    }
    // A trigger and a plain collider far bigger than the rest: they span many cells.
    for (bool trigger : {true, false}) {
        Object& o = w.world->create(trigger ? "Field" : "Ground");
        o.setPosition({trigger ? -6.0f : 5.0f, 0, 0});
        auto& c = o.add<Collider2D>();
        c.isTrigger = trigger;
        c.size = {9, 30};
        o.add<test::TriggerProbe>();
        all.push_back(&c);
    }
    w.frame();
    size_t contacts = 0;
    for (Collider2D* a : all) {
        std::vector<std::string> expected;
        for (Collider2D* b : all)
            if (a != b && (a->isTrigger || b->isTrigger) && a->overlaps(*b)) expected.push_back(b->object().name());
        std::vector<std::string> got = a->object().get<test::TriggerProbe>()->entered;
        std::sort(expected.begin(), expected.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, expected) << a->object().name();
        contacts += got.size();
    }
    EXPECT_GT(contacts, 200u) << "the crowd should touch a lot";
}

// Contacts that begin in one frame are told pair by pair, in the order the colliders were
// added (the earlier of each pair, then the later), each side hearing of the other: the first
// of the pair first. A second frame moves part of the crowd, so contacts begin among others
// that go on.
TEST(World, TriggerContactsBeginInTheOrderTheCollidersCame) {
    test::TestWorld w;
    std::vector<std::string> heard;
    std::vector<Collider2D*> all;
    for (int i = 0; i < 150; ++i) {
        Object& o = w.world->create("C" + std::to_string(i));
        o.setPosition({static_cast<float>(i % 12) * 0.7f, static_cast<float>(i / 12) * 0.7f, 0});
        auto& c = o.add<Collider2D>();
        c.isTrigger = i % 4 == 0 || i % 7 == 0;
        c.size = {0.9f, 0.9f};
        o.add<test::TriggerProbe>().heard = &heard;
        all.push_back(&c);
    }
    auto touching = [&] {
        std::set<std::pair<uint64_t, uint64_t>> pairs;
        for (Collider2D* a : all)
            for (Collider2D* b : all)
                if (a->serial() < b->serial() && (a->isTrigger || b->isTrigger) && a->overlaps(*b))
                    pairs.insert({a->serial(), b->serial()});
        return pairs;
    };
    auto byOrder = [&](const std::set<std::pair<uint64_t, uint64_t>>& pairs) {
        auto named = [&](uint64_t serial) {
            for (Collider2D* c : all)
                if (c->serial() == serial) return c->object().name();
            return std::string("?");
        };
        std::vector<std::string> told;
        for (const auto& [a, b] : pairs) {
            told.push_back(named(a) + "<-" + named(b));
            told.push_back(named(b) + "<-" + named(a));
        }
        return told;
    };
    w.frame();
    const auto before = touching();
    EXPECT_EQ(heard, byOrder(before));
    ASSERT_GT(before.size(), 100u);
    heard.clear();
    for (size_t i = 0; i < all.size(); i += 3) {
        Object& o = all[i]->object();
        o.setPosition(o.position() + Vec3{0.65f, 0.3f, 0});
    }
    w.frame();
    std::set<std::pair<uint64_t, uint64_t>> began;
    for (const auto& pair : touching())
        if (!before.count(pair)) began.insert(pair);
    EXPECT_EQ(heard, byOrder(began));
    ASSERT_GT(began.size(), 20u);
}

// The grid the contact pass sorts triggers into spans them all: clusters far apart make its
// cells coarse, and a broken transform (not a number, or infinitely far) must neither crash it
// nor hide a contact elsewhere.
TEST(World, TriggerContactsHoldForFarClustersAndBrokenTransforms) {
    test::TestWorld w;
    struct Case {
        const char* name;
        Vec3 at;
        bool trigger;
        std::vector<std::string> meets;
    } cases[] = {
        {"NearTrigger", {0, 0, 0}, true, {"NearPlain"}},
        {"NearPlain", {0.5f, 0, 0}, false, {"NearTrigger"}},
        {"FarTrigger", {40000, -30000, 0}, true, {"FarPlain"}},
        {"FarPlain", {40000.5f, -30000, 0}, false, {"FarTrigger"}},
        {"Lost", {std::nanf(""), 0, 0}, true, {}},
        {"Gone", {INFINITY, 0, 0}, true, {}},
        {"LostPlain", {0, std::nanf(""), 0}, false, {}},
    };
    for (const Case& c : cases) {
        Object& o = w.world->create(c.name);
        o.setPosition(c.at);
        o.add<Collider2D>().isTrigger = c.trigger;
        o.add<test::TriggerProbe>();
    }
    w.frame(2);
    for (const Case& c : cases) EXPECT_EQ(w.world->find(c.name).get<test::TriggerProbe>()->entered, c.meets) << c.name;
}

TEST(World, SceneLoadKeepsPersistentObjects) {
    test::TestWorld w;
    w.world->setSceneFile(9, "9-empty.json");
    Object& keep = w.world->create("Keep");
    w.world->dontDestroyOnLoad(keep);
    w.world->create("Gone");
    w.world->loadScene(9);
    EXPECT_EQ(w.world->sceneIndex(), -1) << "the load waits for the end of the frame";
    w.frame();
    EXPECT_EQ(w.world->sceneIndex(), 9);
    EXPECT_EQ(w.world->tryFind("Keep"), &keep);
    EXPECT_EQ(w.world->tryFind("Gone"), nullptr);
    EXPECT_NE(w.world->tryFind("EmptyMarker"), nullptr);
}

// A load asked for during a frame runs at its end, after the draw list is built, and the
// device draws that list next: it must not point into the objects the load has freed.
TEST(World, TheDrawListOutlivesTheSceneItWasBuiltFrom) {
    // Texts short enough to live inside a string and long enough to live on the heap.
    for (const std::string& words : {std::string("Hi"), std::string(80, 'w')}) {
        test::TestWorld w;
        w.world->setSceneFile(9, "9-empty.json");
        w.world->create("Label").add<Text>().text = words;
        w.world->loadScene(9);
        w.frame();
        ASSERT_EQ(w.world->tryFind("Label"), nullptr) << "the load ran";
        std::vector<std::string> texts;
        for (const DrawItem& d : w.world->drawList().items)
            if (d.kind == DrawItem::Kind::Text) texts.emplace_back(d.text);
        EXPECT_EQ(texts, std::vector<std::string>{words});
    }
}

// Sorting order first, then the farther z, then scene order, however the keys repeat and
// interleave, and again after they change between frames.
TEST(World, TheDrawListIsInSortingOrderThenFartherFirstThenSceneOrder) {
    test::TestWorld w;
    struct Label {
        const char* name;
        int sort;
        float z;
        float x = 0;  // past the stage's edge a root waits, undrawn
    };
    const Label labels[] = {{"A", 0, 0}, {"Waiting", 0, 0, 20}, {"B", 0, 0},     {"C", 1, 0},   {"D", 0, 0},
                            {"E", 0, 5}, {"F", -1, 0},          {"Gone", -1, 0}, {"Off", 2, 0}, {"G", 1, 0}};
    std::map<std::string, Object*> objects;
    for (const Label& l : labels) {
        Object& o = w.world->create(l.name);
        o.setLocalPosition({l.x, 0, l.z});
        Text& t = o.add<Text>();
        t.text = l.name;
        t.sortingOrder = l.sort;
        objects[l.name] = &o;
    }
    objects["Off"]->setActive(false);
    auto drawn = [&] {
        w.frame();
        std::string order;
        for (const DrawItem& d : w.world->drawList().items)
            if (d.kind == DrawItem::Kind::Text) order += std::string(d.text) + " ";
        return order;
    };
    w.world->destroy(*objects["Gone"]);
    EXPECT_EQ(drawn(), "F E A B D C G ");

    objects["D"]->get<Text>()->sortingOrder = -2;
    objects["E"]->setLocalPosition({0, 0, 0});
    objects["A"]->setLocalPosition({0, 0, -1});
    EXPECT_EQ(drawn(), "D F B E A C G ");
}

}  // namespace

namespace {

// A tap that lands and lifts between two frames, as fast fingers and slow frames make it.
TEST(Input, AQuickTapIsSeenAsAPressForOneFrameThenLifts) {
    tb::test::TestWorld w;
    for (int id : {0, 3}) {
        w.world->input().push({PointerPhase::Down, id, {10, 10}});
        w.world->input().push({PointerPhase::Up, id, {10, 10}});
        w.frame();
        const Input& in = w.world->input();
        if (id == 0) {
            EXPECT_TRUE(in.mouseDown());
            EXPECT_TRUE(in.mouseHeld());
        } else {
            ASSERT_EQ(in.touches().size(), 1u);
            EXPECT_EQ(in.touches()[0].phase, TouchPhase::Began);
        }
        w.frame();
        EXPECT_FALSE(in.pointerHeld(id)) << "the lift comes in the next frame";
    }
}

// ---------------------------------------------------------------- two writers of one value

// Writes its target's value every frame, as a game script would: in its update, or at the end
// of the frame, after the tweens.
template <int N>
class Writes final : public Script {
public:
    static constexpr const char* kTypeName = N == 0 ? "WriterA" : "WriterB";
    Object* target = nullptr;
    TransformPart part = TransformPart::Scale;
    bool late = false;
    bool stopsTweens = false;     // takes the value over from the target's tweens first
    bool removesWriterA = false;  // takes it over from the other writer on the same object
    void start() override {
        if (late) startRoutine(Late());
    }
    void update() override {
        if (!late) write();
    }
    Routine Late() {
        for (;;) {
            co_await endOfFrame();
            write();
        }
    }
    void write() {
        if (stopsTweens) stopTweens(*target);
        if (removesWriterA) target->remove<Writes<0>>();
        if (part == TransformPart::Position) target->setLocalPosition({1, 0, 0});
        if (part == TransformPart::Scale) target->setLocalScale({2, 2, 1});
    }
};

// Breathes its object's scale for as long as it lives.
class Breathes final : public Script {
public:
    static constexpr const char* kTypeName = "Breathes";
    void start() override { scaleTo(object(), {.x = 1.2f, .y = 1.2f, .time = 0.3f, .loop = Loop::PingPong}); }
};

// A fight (two writers that both keep writing one value) is named once, with the object, the
// value and both writers; one writer's own tween, another value, a tween's stop or a writer's
// removal that hands the value over fight nobody.
TEST(WriterCheck, NamesTwoWritersOfOneValueInAFrameOnce) {
#ifndef TB_WRITER_CHECK
    GTEST_SKIP() << "built without the check";
#else
    using Setup = void (*)(Object & thing);
    struct Case {
        const char* what;
        Setup setup;
        const char* report;  // "" for none
    } cases[] = {
        {"a tween and an update", [](Object& o) { o.add<Breathes>(), o.add<Writes<0>>().target = &o; },
         "\"Thing\" scale, by WriterA and by Breathes's tween"},
        {"two updates",
         [](Object& o) {
             o.add<Writes<0>>().target = &o;
             o.add<Writes<1>>().target = &o;
         },
         "\"Thing\" scale, by WriterA and by WriterB"},
        {"a tween and a write after it",
         [](Object& o) {
             o.add<Breathes>();
             auto& w = o.add<Writes<0>>();
             w.target = &o, w.late = true;
         },
         "\"Thing\" scale, by Breathes's tween and by WriterA"},
        {"one writer, in its update and after the tweens",
         [](Object& o) {
             o.add<Writes<0>>().target = &o;
             auto& w = o.add<Writes<0>>();
             w.target = &o, w.late = true;
         },
         ""},
        {"a tween stopped and its value taken over",
         [](Object& o) {
             o.add<Breathes>();
             auto& w = o.add<Writes<0>>();
             w.target = &o, w.late = true, w.stopsTweens = true;
         },
         ""},
        {"a writer removed and its value taken over",
         [](Object& o) {
             o.add<Writes<0>>().target = &o;
             auto& w = o.add<Writes<1>>();
             w.target = &o, w.removesWriterA = true;
         },
         ""},
        {"another value",
         [](Object& o) {
             o.add<Breathes>();
             auto& w = o.add<Writes<0>>();
             w.target = &o, w.part = TransformPart::Position;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TestWorld w;
        w.registry.add<Writes<0>>();
        w.registry.add<Writes<1>>();
        w.registry.add<Breathes>();
        Object& thing = w.world->create("Thing");
        c.setup(thing);
        w.frame(40);
        std::vector<std::string> reports;
        const std::string prefix = std::string("error: ") + WriterCheck::kReport;
        for (const std::string& line : w.lines)
            if (line.rfind(prefix, 0) == 0) reports.push_back(line.substr(prefix.size()));
        EXPECT_EQ(reports, *c.report ? std::vector<std::string>{c.report} : std::vector<std::string>{});
        w.lines.clear();
    }
#endif
}

}  // namespace
