// What a phone puts the desktop device through, sent here through SDL's own event queue: the
// renderer it chooses, a render reset (a lost GL context on resume), going to the background
// and coming back, and losing the sound to another app; and where its files go without HOME.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "backends/sdl/event_pump.h"
#include "backends/sdl/painter.h"
#include "backends/sdl/sdl_device.h"
#include "collision/collision.h"
#include "core/world.h"
#include "scenes/loader.h"
#include "tweens/tween.h"

namespace {

namespace fs = std::filesystem;

TEST(RendererChoice, AndroidAlwaysGetsGles2AndNeverTheSoftwareRenderer) {
    const tb::RendererFacts phone{.android = true};
    // Whatever a phone's environment says, and whatever was asked.
    const tb::RendererFacts odd{.android = true, .libglAlwaysSoftware = "1", .galliumDriver = "llvmpipe"};
    // Both sets of facts are tried with each choice, so even an explicit request for software must
    // end in the same plan.
    for (const tb::RendererFacts& facts : {phone, odd})
        for (tb::RendererChoice choice :
             {tb::RendererChoice::Auto, tb::RendererChoice::Software, tb::RendererChoice::Gl}) {
            const tb::RendererPlan plan = tb::planRenderer(choice, facts);
            SCOPED_TRACE(plan.why);
            EXPECT_FALSE(plan.software) << "the software renderer has no framebuffer on Android";
            // Asserted rather than expected, since both attempts are indexed below.
            ASSERT_EQ(plan.attempts.size(), 2u) << "the same fallback chain as the desktop's GL";
            EXPECT_EQ(plan.attempts[0].flags, Uint32(SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
            // The second attempt drops the demands for acceleration and vsync but keeps the
            // opengles2 driver, checked in the loop below.
            EXPECT_EQ(plan.attempts[1].flags, 0u);
            for (const tb::RendererAttempt& a : plan.attempts) EXPECT_EQ(a.driver, "opengles2");
            EXPECT_NE(plan.why.find("Android"), std::string::npos);
        }
}

// With Auto, an environment that forces a software GL outweighs a GPU render node: "1" and
// "llvmpipe" give software, while "0" and "iris" leave the node to decide. An explicit choice
// outweighs the facts either way.
TEST(RendererChoice, TheDesktopTakesSoftwareOnlyWhenGlWouldBeASoftwareRasteriser) {
    const struct {
        tb::RendererChoice choice;
        tb::RendererFacts facts;
        bool software;
        const char* why;
    } cases[] = {
        {tb::RendererChoice::Auto, {.gpuRenderNode = true}, false, "a GPU render node is present"},
        {tb::RendererChoice::Auto, {.gpuRenderNode = false}, true, "no GPU render node"},
        {tb::RendererChoice::Auto, {.libglAlwaysSoftware = "1", .gpuRenderNode = true}, true, "LIBGL_ALWAYS_SOFTWARE"},
        {tb::RendererChoice::Auto, {.libglAlwaysSoftware = "0", .gpuRenderNode = true}, false, "render node"},
        {tb::RendererChoice::Auto, {.galliumDriver = "llvmpipe", .gpuRenderNode = true}, true, "llvmpipe"},
        {tb::RendererChoice::Auto, {.galliumDriver = "iris", .gpuRenderNode = true}, false, "render node"},
        {tb::RendererChoice::Software, {.gpuRenderNode = true}, true, "--renderer"},
        {tb::RendererChoice::Gl, {.gpuRenderNode = false}, false, "--renderer"},
    };
    for (const auto& c : cases) {
        const tb::RendererPlan plan = tb::planRenderer(c.choice, c.facts);
        SCOPED_TRACE(plan.why);
        EXPECT_EQ(plan.software, c.software);
        EXPECT_NE(plan.why.find(c.why), std::string::npos);
        ASSERT_FALSE(plan.attempts.empty());
        // The flag has to agree with the plan's own answer: the first attempt asks for SDL's
        // software renderer exactly when software is expected.
        EXPECT_EQ(plan.attempts[0].flags == SDL_RENDERER_SOFTWARE, c.software);
        for (const tb::RendererAttempt& a : plan.attempts) EXPECT_TRUE(a.driver.empty()) << "SDL's own pick";
    }
}

// The desktop device on SDL's dummy drivers, playing the check fixture, as the program runs it.
struct SdlLifecycle : ::testing::Test {
    // The process id in the name keeps test programs running at the same time out of each other's
    // folders.
    fs::path folder = fs::temp_directory_path() / ("tb-lifecycle-" + std::to_string(getpid()));
    tb::Registry registry;
    std::unique_ptr<tb::SdlDevice> device;
    std::unique_ptr<tb::World> world;
    std::unique_ptr<tb::Painter> painter;
    std::unique_ptr<tb::SdlAudio> audio;
    std::unique_ptr<tb::EventPump> events;
    // The log sink writes here through this. The member is declared after world and would be
    // destroyed before it, which is one reason TearDown drops the world by hand.
    std::vector<std::string> logs;

    void SetUp() override {
        // Set before any audio is opened, since SDL reads the variable when it picks its driver;
        // the tests then need no sound card.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        fs::create_directories(folder);
        tb::SdlDeviceOptions o;
        o.size = {640, 360};
        o.offscreen = true;
        o.prefsPath = (folder / "prefs").string();
        std::string error;
        device = tb::SdlDevice::create(o, error);
        // A failed assertion here skips the test body, but TearDown still runs; the pointers not
        // yet filled are null and resetting them does nothing.
        ASSERT_TRUE(device) << error;
        tb::registerGame(registry);
        tb::WorldOptions w;
        w.contentDir = TB_FIXTURES_DIR;
        world = std::make_unique<tb::World>(registry, *device, w);
        tb::installTweenEngine(*world);
        tb::installCollision(*world);
        tb::installSceneLoader(*world);
        world->log().addSink([this](tb::LogLevel, std::string_view text) { logs.emplace_back(text); });
        world->setSceneFile(70, "70-sdl-check.json");
        world->loadSceneNow(70);
        painter = std::make_unique<tb::Painter>(device->renderer(), world->content(), world->log(), tb::findFont(""));
        audio = std::make_unique<tb::SdlAudio>(world->mixer(), world->log());
        ASSERT_TRUE(audio->open()) << "SDL's dummy audio driver";
        // The pump gets the audio as a plain pointer and does not own it, so the audio must
        // outlive the pump.
        events = std::make_unique<tb::EventPump>(*device, *world, *painter, audio.get());
        // Half a second of play, so the tests start with the scene under way and the clock past
        // zero.
        frames(30);
    }
    // Goes in the reverse order of creation, because each object was handed ones made before it:
    // the pump uses the painter and the audio, those use the world, and the world and painter use
    // the device.
    void TearDown() override {
        events.reset();
        audio.reset();
        painter.reset();
        world.reset();
        device.reset();
        fs::remove_all(folder);
    }
    // Pumps before each frame, so events sent by a test take effect before the clock moves. A
    // failed assertion leaves only this function, not the test that called it.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            ASSERT_TRUE(events->pump());
            device->advance(1.0 / 60);
            world->frame(1.0f / 60);
        }
    }
    // SDL_PushEvent copies the event, so the local one may go. Nothing reacts until the next
    // pump(), and the code matters only for user events.
    static void send(Uint32 type, Sint32 code = 0) {
        SDL_Event e{};
        e.type = type;
        e.user.code = code;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    static void sendWindow(Uint8 event) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = event;
        ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    }
    // Draws the world as it stands without advancing it, so two calls with no frame between them
    // should give equal bytes. The present comes before the read because SDL may hold drawing
    // commands back until then. The copy takes pitch * h bytes, any row padding included.
    std::vector<uint8_t> picture() {
        painter->draw(world->drawList(), device->screenSize());
        SDL_RenderPresent(device->renderer());
        const SDL_Surface* s = device->surface();
        const auto* p = static_cast<const uint8_t*>(s->pixels);
        return {p, p + static_cast<size_t>(s->pitch) * s->h};
    }
};

TEST_F(SdlLifecycle, AfterARenderResetTheNextFrameIsTheSamePicture) {
    const std::vector<uint8_t> before = picture();
    // Both caches must hold something first, or finding them empty after the reset would prove
    // nothing.
    ASSERT_GT(painter->artTextures(), 0u);
    ASSERT_GT(painter->textTextures(), 0u);
    // Targets first (their pixels are gone), then the whole device: the old renderer goes, and a
    // texture of the old one would draw nothing with the new one.
    for (Uint32 reset : {SDL_RENDER_TARGETS_RESET, SDL_RENDER_DEVICE_RESET}) {
        SCOPED_TRACE(reset == SDL_RENDER_DEVICE_RESET ? "device reset" : "targets reset");
        send(reset);
        // Only the pump runs, not a world frame, so any difference in the picture comes from the
        // reset and not from the game moving on.
        ASSERT_TRUE(events->pump());
        EXPECT_EQ(painter->artTextures(), 0u);
        EXPECT_EQ(painter->textTextures(), 0u);
        // Wipes the old pixels, so a draw that does nothing cannot pass by leaving the earlier
        // picture in place.
        SDL_FillRect(device->surface(), nullptr, 0);
        // Compared inside EXPECT_TRUE so that a mismatch prints this message and not two whole
        // pictures of bytes.
        EXPECT_TRUE(picture() == before) << "the frame after the reset differs from the one before";
        EXPECT_GT(painter->artTextures(), 0u);
    }
    for (const std::string& l : logs) EXPECT_EQ(l.find("could not"), std::string::npos) << l;
}

TEST_F(SdlLifecycle, TheBackgroundStopsTheClockTheSoundAndTheDrawingUntilTheAppIsInFront) {
    const double before = world->time();
    ASSERT_TRUE(audio->playing());
    send(SDL_APP_WILLENTERBACKGROUND);
    send(SDL_APP_DIDENTERBACKGROUND);
    // The first pump takes both events before the first frame, so not one of the thirty frames may
    // move the game clock.
    frames(30);
    EXPECT_TRUE(world->paused());
    EXPECT_FALSE(events->drawing()) << "SDL's renderer must not be used in the background";
    EXPECT_FALSE(audio->playing());
    EXPECT_DOUBLE_EQ(world->time(), before);

    // The window shows before the app is in front again, and the app only gets ready: not yet.
    sendWindow(SDL_WINDOWEVENT_SHOWN);
    // SDL announces the return in two steps, and only the second, SDL_APP_DIDENTERFOREGROUND, may
    // start things again.
    send(SDL_APP_WILLENTERFOREGROUND);
    frames(10);
    EXPECT_TRUE(world->paused());
    EXPECT_FALSE(events->drawing());
    EXPECT_FALSE(audio->playing());

    send(SDL_APP_DIDENTERFOREGROUND);
    frames(30);
    EXPECT_FALSE(world->paused());
    EXPECT_TRUE(events->drawing());
    EXPECT_TRUE(audio->playing());
    // Thirty frames at 1/60 s add 0.5 s; the forty frames spent in the background add nothing.
    EXPECT_NEAR(world->time(), before + 0.5, 1e-4);
}

TEST_F(SdlLifecycle, LosingTheSoundToAnotherAppStopsTheClockButKeepsDrawing) {
    const double before = world->time();
    // The loss of sound arrives as a user event whose code says what happened, so it goes through
    // the same queue as SDL's own events.
    send(SDL_USEREVENT, tb::kAudioFocusLost);
    frames(20);
    EXPECT_TRUE(world->paused());
    EXPECT_FALSE(audio->playing());
    EXPECT_TRUE(events->drawing()) << "the app is still in front";
    EXPECT_DOUBLE_EQ(world->time(), before);

    // Back from the background with the sound still taken: still stopped.
    send(SDL_APP_WILLENTERBACKGROUND);
    // The background and the lost sound are separate reasons to stand still, and coming to the
    // front ends only the first.
    send(SDL_APP_DIDENTERFOREGROUND);
    frames(5);
    EXPECT_TRUE(world->paused());

    send(SDL_USEREVENT, tb::kAudioFocusGained);
    frames(20);
    EXPECT_FALSE(world->paused());
    EXPECT_TRUE(audio->playing());
    // The clock runs again once the sound is back, the last reason for the stop.
    EXPECT_GT(world->time(), before);
}

TEST_F(SdlLifecycle, TheGamesOwnPauseOutlastsTheBackground) {
    // This pause is set on the world directly, not by an event, so the return to the front must
    // not lift it.
    world->setPaused(true);
    send(SDL_APP_WILLENTERBACKGROUND);
    send(SDL_APP_DIDENTERFOREGROUND);
    frames(5);
    EXPECT_TRUE(world->paused());
}

// Keeps the environment's folders as they were.
struct Environment {
    // Holds only the variables that were set, each with its value as a copy.
    std::vector<std::pair<std::string, std::string>> saved;
    // Copies the values in a first pass and unsets in a second, since a pointer from getenv may
    // not survive a change to the environment.
    explicit Environment(std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (const char* v = std::getenv(n)) saved.emplace_back(n, v);
        for (const char* n : names) unsetenv(n);
    }
    // Puts back what was saved and leaves the other names alone, so a test that sets one that was
    // unset before has to unset it itself.
    ~Environment() {
        for (const auto& [n, v] : saved) setenv(n.c_str(), v.c_str(), 1);
    }
};

TEST(SdlFolders, WithoutHomeTheCachesAndPrefsGoWhereSdlKeepsTheAppsFiles) {
    // All three are cleared, because either XDG folder would otherwise give a place without HOME.
    Environment env({"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"});
    const fs::path data = fs::temp_directory_path() / ("tb-folders-" + std::to_string(getpid()));
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    char* sdl = SDL_GetPrefPath("", "tinybuilder");
    ASSERT_TRUE(sdl) << SDL_GetError();
    // The path copies the string, which belongs to SDL and is given back with SDL_free right
    // after.
    const fs::path pref = sdl;
    SDL_free(sdl);

    // Compared as paths rather than strings, so the expected side can be built with the /
    // operator.
    EXPECT_EQ(fs::path(tb::dataFolder()), data / "tinybuilder");
    // No cache folder of its own without HOME: a start would be cold every time.
    const std::string art = tb::cacheFolder("art");
    EXPECT_EQ(fs::path(art), pref / "cache" / "art");
    // Asking for the folder also creates it, so the caller can write there at once.
    EXPECT_TRUE(fs::is_directory(art));

    // With this gone as well, none of the three variables is left, and both functions answer with
    // an empty string rather than a made-up path.
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(tb::cacheFolder("art"), "") << "nowhere to keep anything: memory only";
    EXPECT_EQ(tb::dataFolder(), "");
    fs::remove_all(data);
}

}  // namespace
