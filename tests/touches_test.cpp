// Who takes a press: the nearest collider, at equal depth the one drawn on top, and only it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "app/runner/autoplay.h"
#include "core/draw_list.h"
#include "guidance/hints.h"
#include "shell/parental_gate.h"
#include "shell/resting_scene.h"
#include "support/stage_fixture.h"

using namespace tb;

namespace {

// Every collider the ray meets at the nearest depth, by object (an object once).
std::vector<Object*> nearestUnder(World& w, Vec2 screen) {
    const Ray ray = w.rayFromScreen(screen);
    float nearest = std::numeric_limits<float>::infinity();
    std::vector<std::pair<Object*, float>> hits;
    w.forEachObject([&](Object& o) {
        if (o.destroyed() || !o.activeInHierarchy()) return;
        for (const auto& c : o.components()) {
            const auto* collider = dynamic_cast<const Collider*>(c.get());
            if (!collider || collider->removed() || !collider->enabled()) continue;
            if (auto d = w.raycast(*collider, ray)) {
                hits.push_back({&o, *d});
                nearest = std::min(nearest, *d);
            }
        }
    });
    std::vector<Object*> out;
    for (auto [o, d] : hits)
        if (d <= nearest + 1e-4f && std::find(out.begin(), out.end(), o) == out.end()) out.push_back(o);
    return out;
}

Object* drawnOnTop(const std::vector<Object*>& objects) {
    Object* top = nullptr;
    for (Object* o : objects)
        if (!top || drawnUnder(drawOrderOf(*top), drawOrderOf(*o))) top = o;
    return top;
}

// The depth at which the object's colliders meet the ray, if any does.
std::optional<float> depthOf(World& w, Object& o, Vec2 screen) {
    std::optional<float> best;
    for (const auto& c : o.components())
        if (const auto* collider = dynamic_cast<const Collider*>(c.get()); collider && collider->enabled())
            if (auto d = w.raycast(*collider, w.rayFromScreen(screen)); d && (!best || *d < *best)) best = d;
    return best;
}

// A point where both objects' colliders are the nearest under the finger, at the same depth.
std::optional<Vec2> sharedPoint(World& w, Object& a, Object& b) {
    const Rect view = w.visibleRect();
    for (float y = view.minY; y <= view.maxY; y += 0.05f)
        for (float x = view.minX; x <= view.maxX; x += 0.05f) {
            const Vec2 screen = w.worldToScreen({x, y, 0});
            const auto da = depthOf(w, a, screen), db = depthOf(w, b, screen);
            if (!da || !db || std::fabs(*da - *db) > 1e-4f) continue;
            const std::vector<Object*> under = nearestUnder(w, screen);
            if (std::count(under.begin(), under.end(), &a) && std::count(under.begin(), under.end(), &b))
                return Vec2{x, y};
        }
    return {};
}

}  // namespace

// Pressed at `p` and dragged a little: what answered (a button gone down, or a thing that moved).
std::vector<std::string> answered(test::StageWorld& g, const std::vector<Object*>& candidates, Vec2 p) {
    std::vector<Vec3> before;
    for (Object* o : candidates) before.push_back(o->position());
    g.press(1, p);
    g.frame(2);
    g.move(1, {p.x + 0.4f, p.y + 0.3f});
    g.frame(2);
    std::vector<std::string> out;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const PicoButton* b = candidates[i]->get<PicoButton>();
        if ((b && b->buttonDown) || candidates[i]->position() != before[i]) out.push_back(candidates[i]->name());
    }
    g.release(1);
    return out;
}

// Where two colliders meet the finger at the same depth, the one drawn on top takes the press
// and nothing else answers it: the windows lie over each other, the menu's Play and Rate touch.
TEST(Touches, AtEqualDepthTheOneDrawnOnTopTakesThePressAlone) {
    struct Case {
        int scene;
        float settle;
        const char *a, *b;
    };
    const Case cases[] = {{0, 4, "PlayBtn", "RateBtn"},
                          {7, 4, "WinS1", "WinS2"},
                          {7, 4, "WinS1", "WinS5"},
                          {7, 4, "WinS3", "WinS4"},
                          {7, 4, "WinS3", "WinS5"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " and " + c.b);
        test::StageWorld g(c.scene, c.settle);
        Object &a = g.obj(c.a), &b = g.obj(c.b);
        const std::optional<Vec2> p = sharedPoint(*g.world, a, b);
        ASSERT_TRUE(p) << "the two no longer overlap: the case tests nothing";
        const std::string top = drawnOnTop({&a, &b})->name();
        EXPECT_EQ(answered(g, {&a, &b}, *p), std::vector<std::string>{top});
    }
}

// A panel of three keys whose colliders overlap, each a full unit wide: sorting order decides
// before depth, depth before scene order.
TEST(Touches, APanelsOverlappingKeysGoByDrawOrder) {
    test::StageWorld g;
    g.world->loadSceneNow(0);
    Object& host = g.world->create("PanelHost");
    auto key = [&](const char* name, float x, float z, int sort, float depth) -> Object& {
        Object& o = g.world->create(name, &host);
        o.setPosition({x, 2, z});
        auto& s = o.add<Sprite>();
        s.frameName = "gate-key";
        s.sortingOrder = sort;
        s.resolve();
        o.add<BoxCollider>().size = {1.1f, 1.1f, depth};
        o.add<PicoButton>();
        return o;
    };
    // Left and Middle differ only in scene order; Right is drawn under Middle by its sort, and
    // Far sits deeper with a deeper box, its front level with Right's.
    Object& left = key("Left", -1.0f, -1, 5, 0.2f);
    Object& middle = key("Middle", 0.0f, -1, 5, 0.2f);
    Object& right = key("Right", 1.0f, -1, 4, 0.2f);
    Object& far = key("Far", 2.0f, -0.9f, 4, 0.4f);
    g.frame();
    struct Case {
        float x;
        Object& expected;
    };
    const Case cases[] = {{-0.5f, middle}, {0.5f, middle}, {1.5f, right}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(answered(g, {&left, &middle, &right, &far}, {c.x, 2}), std::vector<std::string>{c.expected.name()});
        g.frame(40);
    }
}

// ---------------------------------------------------------------- asleep under a dialog

namespace {

IdleHints* hints(test::StageWorld& g) {
    IdleHints* found = nullptr;
    g.world->forEachObject([&](Object& o) {
        if (!found) found = o.get<IdleHints>();
    });
    return found;
}

// What the ring goes round after the child has done nothing for a while ("" for nothing).
std::string hintedAfterIdling(test::StageWorld& g) {
    g.seconds(8);
    Object* o = hints(g)->hinted();
    return o ? o->name() : "";
}

}  // namespace

// Under the exit question and the notice the menu's controls sleep, the padlock too: no press
// look, no gate, a dim look; and no idle hint ever rings a grown-ups' control.
TEST(Touches, UnderAMenuDialogTheControlsSleepAndHintsLeaveGrownUpsControlsAlone) {
    struct Case {
        const char* open;  // how the dialog is opened
        const char* hinted;
    };
    const Case cases[] = {{"back", "NoBtn"}, {"PrivacyPolicyBTn", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open);
        test::StageWorld g(0, 4);
        if (std::string(c.open) == "back") {
            g.world->input().pushBack(true);
            g.frame();
            g.world->input().pushBack(false);
            g.frame();
        } else {
            g.tap(c.open);
        }
        for (const char* name : {"PlayBtn", "RateBtn", "GrownUpsBtn"}) {
            EXPECT_FALSE(g.live(name)) << name;
            EXPECT_EQ(g.obj(name).get<Sprite>()->shade.a, kAsleepShade.a) << name << " looks asleep";
        }
        g.press(0, g.at("GrownUpsBtn"));
        g.frame(2);
        EXPECT_FALSE(g.obj("GrownUpsBtn").get<PicoButton>()->buttonDown) << "no pressed look";
        g.release(0);
        g.frame(20);
        EXPECT_FALSE(ParentalGate::isOpen(*g.world));
        EXPECT_EQ(hintedAfterIdling(g), c.hinted);
    }
}

TEST(Touches, NoHintWhileTheGateIsUpAndNoneForTheRestingScenesPadlock) {
    test::StageWorld g(0, 4);
    g.tap("GrownUpsBtn");
    ASSERT_TRUE(ParentalGate::isOpen(*g.world));
    EXPECT_EQ(hintedAfterIdling(g), "");

    test::StageWorld night(9, 2);
    RestingScene::open(*night.world, 3);
    night.frame();
    EXPECT_EQ(hintedAfterIdling(night), "");
}

// ---------------------------------------------------------------- the whole game

// Two rounds of the whole game at three screen shapes, looked at on a grid of presses every
// tenth frame: each press reaches one thing, the one drawn on top of those nearest the finger.
TEST(Touches, ThroughoutTheGameEveryPressReachesTheOneDrawnOnTop) {
    const Vec2 shapes[] = {{1280, 720}, {2400, 1080}, {1024, 768}};  // 16:9, 20:9, 4:3
    for (Vec2 shape : shapes) {
        SCOPED_TRACE(testing::Message() << shape.x << "x" << shape.y);
        test::StageWorld g;
        g.device.setScreen(shape);
        g.enter(0);
        Autoplayer child(*g.world, 2, g.ads);
        int looked = 0, ties = 0, wrong = 0;
        for (int frame = 0; frame < 60 * 900 && !child.done() && !child.stuck(); ++frame) {
            child.beforeFrame();
            g.frame();
            if (frame % 10) continue;
            for (int row = 0; row < 18; ++row)
                for (int col = 0; col < 32; ++col) {
                    const Vec2 screen{(col + 0.5f) * shape.x / 32, (row + 0.5f) * shape.y / 18};
                    const std::vector<Object*> nearest = nearestUnder(*g.world, screen);
                    const World::Hit hit = g.world->raycast(g.world->rayFromScreen(screen));
                    Object* reached = hit.collider ? &hit.collider->object() : nullptr;
                    ++looked;
                    ties += nearest.size() > 1;
                    if (reached != drawnOnTop(nearest) && ++wrong <= 5)
                        ADD_FAILURE() << "scene " << g.world->sceneIndex() << " at " << screen.x << "," << screen.y
                                      << ": reached " << (reached ? reached->name() : "nothing") << ", drawn on top "
                                      << (nearest.empty() ? "nothing" : drawnOnTop(nearest)->name());
                }
        }
        EXPECT_TRUE(child.done()) << child.error();
        EXPECT_EQ(wrong, 0);
        EXPECT_GT(ties, 0) << "no press met two colliders at one depth: the scan proves little";
        std::printf("%gx%g: %d presses looked at, %d at a tie of depth\n", shape.x, shape.y, looked, ties);
    }
}
