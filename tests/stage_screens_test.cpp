// Every stage on the screen shapes children hold: played to its end by the autoplay player, it
// shows on every shape at least what the reference screen shows, every picture whole, nothing
// before the stage brings it on or after it has sent it away, and scenery up to every edge.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "animation/particle_system.h"
#include "app/runner/autoplay.h"
#include "support/stage_fixture.h"

namespace tb::test {
namespace {

struct Shape {
    const char* name;
    Vec2 size;
};
constexpr Shape kShapes[] = {{"16:9", {1280, 720}},  {"4:3", {1024, 768}},  {"19.5:9", {2340, 1080}},
                             {"21:9", {2520, 1080}}, {"1:1", {1000, 1000}}, {"20:9", {2400, 1080}}};

// What the stage has done so far: the steps it was sent, with the time of the latest.
struct Progress {
    double now = 0;
    std::map<std::string, double> sent;
    bool was(const std::string& step) const { return sent.count(step) > 0; }
    double since(const std::string& step) const { return was(step) ? now - sent.at(step) : -1; }
};
using Rule = std::function<bool(const Progress&, World&)>;  // true while the object must not be seen

Rule before(std::string step) {
    return [step](const Progress& p, World&) { return !p.was(step); };
}
Rule firstSeconds(double s) {
    return [s](const Progress& p, World&) { return p.now < s; };
}
// Gone once the step has come and the object has had `s` seconds to slide out.
Rule gone(std::string step, double s = 1.2) {
    return [step, s](const Progress& p, World&) { return p.was(step) && p.since(step) >= s; };
}
// The ending's buttons come once every window hangs under "Bg".
Rule windowsMissing() {
    return [](const Progress&, World& w) { return w.find("Bg").childCount() < 5; };
}
// The next roof part flies in once the one before it hangs under "Bg".
Rule notPlaced(std::string part) {
    return [part](const Progress&, World& w) { return w.find(part).parent() != &w.find("Bg"); };
}
Rule between(std::string step, double from, double to) {
    return [step, from, to](const Progress& p, World&) {
        return p.was(step) && p.since(step) >= from && p.since(step) < to;
    };
}

struct Offstage {
    std::string object;
    Rule hidden;
};

struct StageCase {
    int scene;
    std::vector<Offstage> offstage;
};

// The comings and goings the stages describe, with the step that ends each move (a move with
// no step of its own is timed from the step issued with it).
const std::vector<StageCase>& stageCases() {
    static const std::vector<StageCase> cases = {
        {1,
         {{"Cracker", before("MachineM")},
          {"Cracker", gone("SecondBtnAL")},
          {"Hammer", before("BallM")},
          {"Hammer", gone("House2ndDest", 2.2)},
          {"Btn1", gone("BombAl", 1.7)}}},
        {8,
         {{"Truck1", before("MudTruck")},
          {"Truck1", gone("SecondTruckAl")},
          {"Truck3", before("RollerTruck")},
          {"Truck3", gone("LastTruck")},
          {"Truck2", before("CementTruck")},
          {"Truck2", gone("BoxBack")},
          {"Btn1", gone("NextBtn")}}},
        {4,
         {{"Cutter", firstSeconds(0.45)},
          {"Cutter", gone("nextBtn")},
          {"Tree3", gone("ThirdTR", 2.2)},
          {"Tree2", gone("nextBtn")}}},
        {9,
         {{"Tree", firstSeconds(0.45)},
          {"Tree", between("FirstReset", 0, 0.45)},
          {"Tree", between("SecondReset", 0, 0.45)}}},
        {3,
         {{"Piece3", gone("SecondD")},
          {"Piece2", gone("ThirdD")},
          {"Piece4", gone("FourD")},
          {"Piece5", gone("FiveD")},
          {"Piece1", gone("NextBtn")},
          {"Cutter", gone("NextBtn")}}},
        {2, {{"PieceSet1", firstSeconds(0.45)}, {"PieceSet7", firstSeconds(0.45)}}},
        {5, {{"Brush", firstSeconds(0.45)}, {"Brush", gone("NextBtn")}}},
        {6, {{"PartS1", firstSeconds(0.45)}, {"PartS2", notPlaced("PartS1")}, {"PartS4", notPlaced("PartS3")}}},
        {7, {{"HomeBtn", windowsMissing()}, {"ReplayBtn", windowsMissing()}, {"RateBtn", windowsMissing()}}},
    };
    return cases;
}

// Whether a finger anywhere over its picture would reach one of its colliders (or its children's).
bool takesTouch(World& world, Object& obj) {
    const std::optional<Rect> b = world.drawnBounds(obj);
    bool takes = false;
    for (auto& c : obj.components())
        if (const auto* collider = dynamic_cast<const Collider*>(c.get()); b && collider && collider->enabled())
            for (float fx = 0.1f; fx < 1; fx += 0.2f)
                for (float fy = 0.1f; fy < 1; fy += 0.2f) {
                    const Vec3 from{b->minX + (b->maxX - b->minX) * fx, b->minY + (b->maxY - b->minY) * fy, -10};
                    takes |= world.raycast(*collider, Ray{from, {0, 0, 1}}).has_value();
                }
    for (Object* child : obj.children()) takes |= takesTouch(world, *child);
    return takes;
}

// One frame's picture, as names of what is on screen.
using Seen = std::set<std::string>;

struct Played {
    std::vector<Seen> frames;
    std::vector<std::string> faults;
    int endScene = -1;
};

Played play(const StageCase& c, Vec2 screen) {
    StageWorld w;
    w.device.setScreen(screen);
    Progress progress;
    w.world->onMessage = [&](const Object&, std::string_view name) { progress.sent[std::string(name)] = progress.now; };
    w.enter(c.scene);
    Autoplayer player(*w.world, 1, w.ads);
    Played out;
    const double start = w.world->time();
    for (int i = 0; i < 60 * 240 && w.world->sceneIndex() == c.scene && !player.stuck(); ++i) {
        progress.now = w.world->time() - start;
        player.beforeFrame();
        w.frame();
        if (w.world->sceneIndex() != c.scene) break;
        progress.now = w.world->time() - start;
        Seen seen;
        w.world->forEachObject([&](Object& o) {
            if (w.world->onScreen(o)) seen.insert(o.name());
        });
        for (const Offstage& o : c.offstage) {
            if (!o.hidden(progress, *w.world)) continue;
            if (seen.count(o.object))
                out.faults.push_back(o.object + " is on screen at " + std::to_string(progress.now) + " s");
            if (takesTouch(*w.world, w.obj(o.object)))
                out.faults.push_back(o.object + " takes a touch at " + std::to_string(progress.now) + " s");
        }
        w.world->forEachObject([&](Object& o) {
            if (w.world->onScreen(o) && w.world->clipped(o))
                out.faults.push_back(o.name() + " is cut at " + std::to_string(progress.now) + " s");
        });
        // Scenery reaches every edge and corner of the screen.
        const Rect view = w.world->visibleRect();
        for (float fx : {0.0f, 0.5f, 1.0f})
            for (float fy : {0.0f, 0.5f, 1.0f}) {
                const Vec2 p{view.minX + (view.maxX - view.minX) * fx, view.minY + (view.maxY - view.minY) * fy};
                bool covered = false;
                w.world->forEachObject([&](Object& o) {
                    const Sprite* s = o.get<Sprite>();
                    if (s && s->scenery && s->color.a >= 1)
                        if (auto b = w.world->drawnBounds(o)) covered |= b->contains(p);
                });
                if (!covered && out.faults.size() < 20)
                    out.faults.push_back("nothing covers (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
            }
        out.frames.push_back(std::move(seen));
    }
    EXPECT_FALSE(player.stuck()) << player.error();
    out.endScene = w.world->sceneIndex();
    return out;
}

TEST(StageScreens, EveryStageShowsWholePicturesAndNothingWaitingOrGoneOnEveryShape) {
    for (const StageCase& c : stageCases()) {
        const Played reference = play(c, kShapes[0].size);
        EXPECT_NE(reference.endScene, c.scene) << "scene " << c.scene << " was not played to its end";
        for (const Shape& shape : kShapes) {
            SCOPED_TRACE("scene " + std::to_string(c.scene) + " at " + shape.name);
            const Played p = shape.size == kShapes[0].size ? reference : play(c, shape.size);
            for (size_t i = 0; i < p.faults.size() && i < 5; ++i) ADD_FAILURE() << p.faults[i];
            ASSERT_EQ(p.frames.size(), reference.frames.size()) << "the stage played differently";
            // A bigger screen shows more around the stage, never less of it.
            for (size_t f = 0; f < p.frames.size(); ++f) {
                std::string missing;
                for (const std::string& n : reference.frames[f])
                    if (!p.frames[f].count(n)) missing += " " + n;
                if (!missing.empty()) {
                    ADD_FAILURE() << "frame " << f << " hides what the reference screen shows:" << missing;
                    break;
                }
            }
        }
    }
}

// The union of what an object and everything under it draw, but for what pours out of it.
std::optional<Rect> wholeBounds(World& world, Object& obj) {
    std::optional<Rect> r = world.drawnBounds(obj);
    for (Object* child : obj.children())
        if (const std::optional<Rect> c = child->get<ParticleSystem>() ? std::nullopt : wholeBounds(world, *child)) {
            if (!r) r = c;
            r->add({c->minX, c->minY});
            r->add({c->maxX, c->maxY});
        }
    return r;
}

// A truck standing still to work (tipping, pouring, waiting to leave) stands wholly on the
// stage, so every screen shows all of it, the reference screen too.
TEST(StageScreens, WorkingTrucksStandWhollyOnStage) {
    for (const Shape& shape : {kShapes[0], kShapes[3], kShapes[4]}) {
        SCOPED_TRACE(shape.name);
        StageWorld w;
        w.device.setScreen(shape.size);
        w.enter(8);
        Autoplayer player(*w.world, 1, w.ads);
        std::set<std::string> stood;
        for (int i = 0; i < 60 * 120 && w.world->sceneIndex() == 8; ++i) {
            player.beforeFrame();
            w.frame();
            if (w.world->sceneIndex() != 8) break;
            const Rect stage = w.world->stageView().stage();
            for (const char* truck : {"Truck1", "Truck2", "Truck3"}) {
                Object& t = w.obj(truck);
                const StageView::Placement place = w.world->stageView().placement(t);
                if (w.world->tweens().moving(t.id()) || !place.shown || !place.touchable) continue;
                const std::optional<Rect> b = wholeBounds(*w.world, t);
                if (!b || !b->overlaps(stage)) continue;  // still waiting, or gone
                stood.insert(truck);
                EXPECT_TRUE(b->minX >= stage.minX - 0.01f && b->maxX <= stage.maxX + 0.01f &&
                            b->minY >= stage.minY - 0.01f && b->maxY <= stage.maxY + 0.01f)
                    << truck << " reaches past the stage at " << w.world->time() << " s: [" << b->minX << ", "
                    << b->minY << ", " << b->maxX << ", " << b->maxY << "]";
            }
        }
        EXPECT_EQ(stood.size(), 3u) << "every truck stood still at its work";
    }
}

// The hammer hangs from a cable that runs out of the top of every screen, hanging still and
// through both swings.
TEST(StageScreens, TheHammersCableReachesTheTopOfTheScreen) {
    for (const Shape& shape : {kShapes[0], kShapes[1], kShapes[4]}) {
        SCOPED_TRACE(shape.name);
        StageWorld w;
        w.device.setScreen(shape.size);
        bool hanging = false, done = false;  // from its arrival to the second blow
        w.world->onMessage = [&](const Object&, std::string_view step) {
            hanging |= step == "BallAl";
            done |= step == "House2ndDest";
        };
        w.enter(1);
        Autoplayer player(*w.world, 1, w.ads);
        int checked = 0;
        for (int i = 0; i < 60 * 60 && !done; ++i) {
            player.beforeFrame();
            w.frame();
            if (!hanging || done) continue;
            ++checked;
            const std::optional<Rect> cable = w.world->drawnBounds(w.obj("HammerCable"));
            ASSERT_TRUE(cable);
            EXPECT_GE(cable->maxY, w.world->visibleRect().maxY) << "at " << w.world->time() << " s";
        }
        EXPECT_GT(checked, 0);
    }
}

// Carried past the stage's edge into the rest of the screen, a tool or part stays drawn whole
// under the finger.
TEST(StageScreens, AHeldThingIsDrawnUnderTheFingerAnywhereOnTheScreen) {
    struct Case {
        int scene;
        float settle;  // until the thing is armed
        const char* held;
        Shape shape;
        Vec2 finger;
    };
    for (const Case& c :
         {Case{5, 1.6f, "Brush", kShapes[3], {-7.6f, 0}}, Case{6, 1.7f, "PartS1", kShapes[4], {0, -5.8f}},
          Case{4, 1.6f, "Cutter", kShapes[1], {-5.5f, 4.5f}}}) {
        SCOPED_TRACE(std::string(c.held) + " at " + c.shape.name);
        StageWorld w;
        w.device.setScreen(c.shape.size);
        w.enter(c.scene, c.settle);
        w.press(0, w.at(c.held));
        w.frame(2);
        w.move(0, c.finger);
        w.frame(2);
        EXPECT_TRUE(w.world->onScreen(w.obj(c.held)));
        EXPECT_FALSE(w.world->clipped(w.obj(c.held)));
        const std::optional<Rect> drawn = w.world->drawnBounds(w.obj(c.held));
        ASSERT_TRUE(drawn);
        EXPECT_TRUE(drawn->contains(c.finger));
        EXPECT_TRUE(w.world->visibleRect().contains(c.finger)) << "the finger is on the screen";
        w.release(0);
    }
}

// A finger where a waiting button sits finds nothing: the Next button beside a wide screen's
// stage, the ending's buttons below a square window's.
TEST(StageScreens, AWaitingButtonTakesNoTap) {
    struct Case {
        int scene;
        Vec2 screen;
        const char* button;
    };
    for (const Case& c :
         {Case{1, {915, 340}, "NextBtn"}, Case{8, {915, 340}, "NextBtn"}, Case{7, {1000, 1000}, "HomeBtn"},
          Case{7, {1000, 1000}, "ReplayBtn"}, Case{7, {1000, 1000}, "RateBtn"}}) {
        SCOPED_TRACE(std::string(c.button) + " in scene " + std::to_string(c.scene));
        StageWorld w;
        w.device.setScreen(c.screen);
        w.enter(c.scene, 1);
        // The part of the button the screen shows: the Next button peeks in with its left edge.
        const Rect view = w.world->visibleRect();
        const Vec3 at = w.obj(c.button).position();
        const Vec2 spot{std::min(at.x, view.maxX - 0.05f), std::max(at.y, view.minY + 0.05f)};
        ASSERT_TRUE(w.obj(c.button).get<BoxCollider>()->raycast(
            w.world->rayFromScreen(w.world->worldToScreen({spot.x, spot.y, 0})), 1e8f))
            << "the spot is on the button";
        EXPECT_EQ(w.world->raycast(w.world->rayFromScreen(w.world->worldToScreen({spot.x, spot.y, 0}))).collider,
                  nullptr);
        w.press(0, spot);
        w.frame(6);
        w.release(0);
        w.frame(30);
        EXPECT_EQ(w.world->sceneIndex(), c.scene);
        EXPECT_FALSE(w.obj(c.button).get<PicoButton>()->buttonDown);
    }
}

}  // namespace
}  // namespace tb::test
