// SDL events into the game's pointer model, fed by hand so no window is needed: a touch is
// never also a mouse press, fingers get small stable ids, and losing the window lets go of
// everything that was held.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/game.h"
#include "backends/headless/headless_device.h"
#include "backends/sdl/events.h"
#include "collision/collision.h"
#include "core/world.h"
#include "scenes/loader.h"
#include "tweens/tween.h"

namespace {

using tb::DeviceAction;
using tb::PointerPhase;
using Kind = DeviceAction::Kind;

// Window and drawable are the same size here, so mouse coordinates pass unscaled and a finger's
// 0..1 position is multiplied by 1280 and 720.
constexpr tb::Vec2 kWindow{1280, 720}, kDrawable{1280, 720};

// A which of SDL_TOUCH_MOUSEID marks the press as SDL's copy of a touch; the default 0 stands for
// a real mouse.
SDL_Event mouseButton(bool down, int x, int y, Uint32 which = 0, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.which = which;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    return e;
}
SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.which = which;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
// SDL gives finger positions as fractions of the window, not pixels, so x and y run from 0 to 1.
SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}
SDL_Event window(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    return e;
}
// Sets only the scancode and the repeat flag; the key symbol is left unset, so the tests tell keys
// apart by their place on the keyboard.
SDL_Event key(bool down, SDL_Scancode sc, bool repeat = false) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    e.key.repeat = repeat ? 1 : 0;
    return e;
}
SDL_Event plain(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    return e;
}

// Keeps the pointer events in the order they were made and drops the other kinds, so a test can
// count them and index them.
std::vector<tb::PointerEvent> pointers(const std::vector<DeviceAction>& actions) {
    std::vector<tb::PointerEvent> out;
    for (const auto& a : actions)
        if (a.kind == Kind::Pointer) out.push_back(a.pointer);
    return out;
}
bool has(const std::vector<DeviceAction>& actions, Kind k) {
    for (const auto& a : actions)
        if (a.kind == k) return true;
    return false;
}

TEST(SdlInput, ATouchArrivesOnceAsAFingerAndNeverAsTheMouse) {
    tb::EventTranslator t;
    std::vector<DeviceAction> out;
    // What SDL sends for one tap on a touch screen: the finger and its mouse copy.
    for (const SDL_Event& e :
         {finger(SDL_FINGERDOWN, 4242, 0.25f, 0.5f), mouseButton(true, 320, 360, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERMOTION, 4242, 0.5f, 0.5f), mouseMotion(640, 360, SDL_TOUCH_MOUSEID),
          finger(SDL_FINGERUP, 4242, 0.5f, 0.5f), mouseButton(false, 640, 360, SDL_TOUCH_MOUSEID)})
        t.translate(e, kWindow, kDrawable, out);
    // Six events go in and three come out: the mouse copies, marked by SDL_TOUCH_MOUSEID, add
    // nothing. The size is asserted before p is indexed.
    const auto p = pointers(out);
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].phase, PointerPhase::Down);
    EXPECT_EQ(p[1].phase, PointerPhase::Move);
    EXPECT_EQ(p[2].phase, PointerPhase::Up);
    for (const auto& e : p) EXPECT_EQ(e.id, 1) << "finger ids start at 1; 0 is the mouse";
    // The fractions become drawable pixels: 0.25 * 1280 = 320 and 0.5 * 720 = 360.
    EXPECT_FLOAT_EQ(p[0].screen.x, 320);
    EXPECT_FLOAT_EQ(p[0].screen.y, 360);
    EXPECT_FLOAT_EQ(p[1].screen.x, 640);
}

// Finger a takes id 1 and b takes 2; lifting a frees 1, which c then takes, while b goes on as 2.
// SDL's own ids are large, small and negative on purpose, since none of them may leak into the
// pointer ids.
TEST(SdlInput, FingersGetTheSmallestFreeIdAndKeepIt) {
    tb::EventTranslator t;
    std::vector<DeviceAction> out;
    const SDL_FingerID a = 0x7fff0001, b = 17, c = -5;
    t.translate(finger(SDL_FINGERDOWN, a, 0.1f, 0.1f), kWindow, kDrawable, out);
    t.translate(finger(SDL_FINGERDOWN, b, 0.2f, 0.2f), kWindow, kDrawable, out);
    t.translate(finger(SDL_FINGERUP, a, 0.1f, 0.1f), kWindow, kDrawable, out);
    t.translate(finger(SDL_FINGERDOWN, c, 0.3f, 0.3f), kWindow, kDrawable, out);
    t.translate(finger(SDL_FINGERMOTION, b, 0.4f, 0.4f), kWindow, kDrawable, out);
    t.translate(finger(SDL_FINGERMOTION, 999, 0.4f, 0.4f), kWindow, kDrawable, out);  // never went down
    t.translate(finger(SDL_FINGERUP, 999, 0.4f, 0.4f), kWindow, kDrawable, out);
    const auto p = pointers(out);
    // Seven events give five: the move and the release of finger 999 are dropped because no press
    // gave it an id.
    ASSERT_EQ(p.size(), 5u);
    EXPECT_EQ(p[0].id, 1);
    EXPECT_EQ(p[1].id, 2);
    EXPECT_EQ(p[2].id, 1);
    EXPECT_EQ(p[3].id, 1) << "the freed id is reused";
    EXPECT_EQ(p[3].phase, PointerPhase::Down);
    EXPECT_EQ(p[4].id, 2);
    // Fingers b and c are still down; the release of 999 must not have lowered the count.
    EXPECT_EQ(t.heldFingers(), 2);
}

TEST(SdlInput, MouseIsPointerZeroInDrawablePixels) {
    tb::EventTranslator t;
    std::vector<DeviceAction> out;
    // The drawable is twice the window each way, so mouse positions double: 100 becomes 200, 50
    // becomes 100 and 110 becomes 220.
    const tb::Vec2 window{640, 360}, drawable{1280, 720};  // a high-density screen
    t.translate(mouseButton(true, 100, 50, 0, SDL_BUTTON_RIGHT), window, drawable, out);
    t.translate(mouseButton(true, 100, 50), window, drawable, out);
    t.translate(mouseButton(true, 100, 50), window, drawable, out);  // a second press while held
    t.translate(mouseMotion(110, 60), window, drawable, out);
    t.translate(mouseButton(false, 110, 60), window, drawable, out);
    t.translate(mouseButton(false, 110, 60), window, drawable, out);
    const auto p = pointers(out);
    // Of six events only the first left press, the motion and the first release count. The right
    // button, the press while held and the second release yield nothing.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].phase, PointerPhase::Down);
    EXPECT_EQ(p[1].phase, PointerPhase::Move);
    EXPECT_EQ(p[2].phase, PointerPhase::Up);
    for (const auto& e : p) EXPECT_EQ(e.id, 0);
    EXPECT_FLOAT_EQ(p[0].screen.x, 200);
    EXPECT_FLOAT_EQ(p[0].screen.y, 100);
    EXPECT_FLOAT_EQ(p[2].screen.x, 220);
}

TEST(SdlInput, KeysAndWindowEvents) {
    struct Case {
        SDL_Event event;
        Kind kind;
    };
    // Escape is expected to act on its press, but AC_BACK on its release.
    const Case cases[] = {
        {key(true, SDL_SCANCODE_ESCAPE), Kind::Back},
        {key(false, SDL_SCANCODE_AC_BACK), Kind::Back},
        {key(true, SDL_SCANCODE_F11), Kind::ToggleFullscreen},
        {window(SDL_WINDOWEVENT_MINIMIZED), Kind::Pause},
        {window(SDL_WINDOWEVENT_RESTORED), Kind::Resume},
        {plain(SDL_APP_WILLENTERBACKGROUND), Kind::Pause},
        {plain(SDL_APP_DIDENTERFOREGROUND), Kind::Resume},
        {plain(SDL_QUIT), Kind::Quit},
        {window(SDL_WINDOWEVENT_CLOSE), Kind::Quit},
        {window(SDL_WINDOWEVENT_FOCUS_LOST), Kind::CancelAll},
        {key(true, SDL_SCANCODE_SPACE), Kind::Key},
        {key(true, SDL_SCANCODE_RETURN), Kind::Key},
    };
    for (const Case& c : cases) {
        // Each row gets a fresh translator, so nothing held or paused by an earlier row can change
        // what this event gives.
        tb::EventTranslator t;
        std::vector<DeviceAction> out;
        t.translate(c.event, kWindow, kDrawable, out);
        // Only asks that the expected kind is among the actions; an event may give others beside
        // it.
        EXPECT_TRUE(has(out, c.kind)) << "event type " << c.event.type << "/" << int(c.event.window.event);
    }
    tb::EventTranslator t;
    std::vector<DeviceAction> out;
    t.translate(key(true, SDL_SCANCODE_ESCAPE, true), kWindow, kDrawable, out);
    t.translate(key(true, SDL_SCANCODE_A, true), kWindow, kDrawable, out);
    t.translate(key(false, SDL_SCANCODE_A), kWindow, kDrawable, out);
    EXPECT_TRUE(out.empty()) << "a held key's repeats are not new presses, nor is its release";
}

// The same path as the window: events through the translator into a world playing the input
// fixture, whose Handle follows whatever holds it.
struct SdlInputWorld : ::testing::Test {
    // The registry and the device are declared before the world that is built on them, so they are
    // destroyed after it.
    tb::Registry registry;
    tb::HeadlessDevice device;
    std::unique_ptr<tb::World> world;
    tb::EventTranslator translator;
    tb::Lifecycle lifecycle;
    // The game's types are registered before the world is made, and the tween engine, collision
    // and scene loader are installed before the scene loads. One frame then runs, so tests start
    // from a scene that has already been stepped.
    void SetUp() override {
        tb::registerGame(registry);
        tb::WorldOptions o;
        o.contentDir = TB_FIXTURES_DIR;
        world = std::make_unique<tb::World>(registry, device, o);
        tb::installTweenEngine(*world);
        tb::installCollision(*world);
        tb::installSceneLoader(*world);
        world->setSceneFile(71, "71-sdl-input.json");
        world->loadSceneNow(71);
        step();
    }
    // The translator is kept between calls, so a finger or button fed down here is still held at
    // the next call. Follow it with step(): the tests look at the world only after a frame has run
    // on the new input.
    void feed(const SDL_Event& e) {
        std::vector<DeviceAction> out;
        translator.translate(e, kWindow, kDrawable, out);
        tb::applyActions(out, *world, lifecycle);
    }
    // Moves the device's clock before handing its step to the world. Thirty steps make half a
    // second, so one is 1/60 s.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            device.advance();
            world->frame(device.step());
        }
    }
    tb::Vec3 handle() { return world->find("Handle").position(); }
    // The fixture's Handle sits at world (-3, 0): pixel (340, 360) on 1280 x 720.
    static float fx(float px) { return px / kDrawable.x; }
    // Pixels count downwards and world y upwards, at 100 pixels to a unit: pixel 560 is (360 -
    // 560) / 100 = -2.
    static float fy(float py) { return py / kDrawable.y; }
};

TEST_F(SdlInputWorld, LosingFocusLetsGoOfAHeldFingerAndTheMouse) {
    feed(finger(SDL_FINGERDOWN, 77, fx(340), fy(360)));
    step();
    feed(finger(SDL_FINGERMOTION, 77, fx(440), fy(360)));
    step();
    // The drag went 100 pixels to the right, which is one unit: from -3 to -2.
    EXPECT_NEAR(handle().x, -2, 1e-3);
    // Pixel (940, 100) is world (3, 2.6), well away from the Handle, so the mouse is held as a
    // second pointer without touching the finger's drag.
    feed(mouseButton(true, 940, 100));
    step();
    ASSERT_TRUE(world->input().pointerHeld(1));
    ASSERT_TRUE(world->input().mouseHeld());

    feed(window(SDL_WINDOWEVENT_FOCUS_LOST));
    step();
    EXPECT_FALSE(world->input().pointerHeld(1));
    EXPECT_FALSE(world->input().mouseHeld());
    // The finger's later events belong to a touch that has already ended.
    feed(finger(SDL_FINGERMOTION, 77, fx(640), fy(560)));
    feed(finger(SDL_FINGERUP, 77, fx(640), fy(560)));
    feed(mouseButton(false, 940, 100));
    step(3);
    // Had the late motion to pixel (640, 560) been obeyed, the Handle would be at (0, -2) instead
    // of where the drag left it.
    EXPECT_NEAR(handle().x, -2, 1e-3);
    EXPECT_NEAR(handle().y, 0, 1e-3);
    EXPECT_FALSE(world->input().mouseUp());

    // And a new press takes it again.
    feed(mouseButton(true, 440, 360));
    step();
    // The press at pixel 440 was on the Handle at (-2, 0), and this motion ends at world (0, -2).
    feed(mouseMotion(640, 560));
    step();
    EXPECT_NEAR(handle().x, 0, 1e-3);
    EXPECT_NEAR(handle().y, -2, 1e-3);
}

TEST_F(SdlInputWorld, GameTimeStopsWhileMinimisedAndRealTimeGoesOn) {
    step(10);
    // Both clocks are read before the window is minimised, so each can be compared with its own
    // start.
    const double game = world->time(), real = world->realTime();
    feed(window(SDL_WINDOWEVENT_MINIMIZED));
    step(30);
    EXPECT_DOUBLE_EQ(world->time(), game);
    // Thirty frames are 0.5 s of real time; the limit of 0.4 leaves some room.
    EXPECT_GT(world->realTime(), real + 0.4);
    feed(window(SDL_WINDOWEVENT_RESTORED));
    step(30);
    // Only the thirty frames after the restore count, so the minimised half second is not caught
    // up later.
    EXPECT_NEAR(world->time(), game + 0.5, 1e-3);
}

}  // namespace
