// The web entry: one world on the web device, stepped by the browser's animation frames.
// The page (web/shell.js) has fetched the game's pack before main runs and hands it over;
// every scene, sound and piece of art is read from it.
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/runner/autoplay.h"
#include "audio/sound.h"
#include "backends/simulated_ads/simulated_ads.h"
#include "backends/web/web_device.h"
#include "core/components.h"
#include "core/registry.h"
#include "core/world.h"
#include "scenes/loader.h"
#include "shell/parental_gate.h"

extern "C" {
void tbjs_log(int error, const char* text, int length);
void tbjs_scene(int index);
void tbjs_frame_drawn(double workMs);
void tbjs_startup_work(double workMs);
void tbjs_rest();
void tbjs_playing(int playing);
void tbjs_fail(const char* text);
void tbjs_init();
void tbjs_start_frames();  // tb_web_frame on every animation frame from now on
// The sound output's clock: the game's samples (kSampleRate) it has played, or below zero
// while nothing plays (no touch yet, a hidden page, the system holding the output).
double tbjs_sound_clock();
// Samples for the output from game sample `from` on; they replace what it had from there.
void tbjs_sound_send(double from, const float* samples, int count);
int tbjs_pack_size();
void tbjs_pack_take(char* out);  // copies the page's pack into out, and the page lets it go
}

namespace {

// Sound rendering between frames: a slice of this much, and none past this much frame work.
constexpr double kSoundSliceMs = 3;
constexpr double kSoundFrameBudgetMs = 8;
// Sound goes to the page's audio thread ahead of the moment it is heard, every frame. The
// part due within 20 ms is final, and a sound started in this frame begins there; the 200 ms
// after it are what comes if nothing changes, there to play on through a stall of this
// thread, and made again (with whatever started meanwhile) next frame.
constexpr int kSoundFirmFrames = tb::kSampleRate * 20 / 1000;
constexpr int kSoundAheadFrames = tb::kSampleRate * 200 / 1000;
// Handing pictures to the page: this much a frame, and frames wait for them at most so long.
constexpr double kArtSliceMs = 4;
constexpr double kArtWaitMs = 1500;

struct App {
    tb::Registry registry;
    tb::WebDevice device;
    std::shared_ptr<const tb::ContentFiles> content;
    std::unique_ptr<tb::World> world;
    tb::AdsTestControl* ads = nullptr;  // the world's simulated ads SDK
    // The autoplay player's judgement for the browser test, made when first asked: it only
    // answers queries and never pushes events, so a player's own gestures stay in charge.
    std::unique_ptr<tb::Autoplayer> advisor;
    int startScene = 0;
    double lastTime = 0;
    // The first scene is loaded by the first animation frame and played from the next, so
    // no piece of the start (reading the pack and starting the world; loading the scene;
    // its first frame) holds the page for long.
    bool sceneToLoad = false;
    // After a scene loads, frames wait (up to kArtWaitMs) while the page decodes and rasterises
    // its pictures, so the scene shows whole and no frame rasterises.
    bool waitForArt = false;
    double artWaitStartMs = 0;
    bool firstFrameDrawn = false;  // until then, work outside frames is a piece of the start
    bool resting = false;
    bool pausedByPage = false;  // the tab hid and we paused; the game's own pause stays its own
    bool playing = false;       // a stage is on and running, which the page keeps the screen awake for
    int backPresses = 0;
    // The sound output's timeline, in game samples since it began: everything before
    // soundMade has been rendered for real. soundFresh: the output has not played since.
    int64_t soundMade = 0;
    bool soundFresh = true;
    double soundClockMs = 0;  // when the mix last moved on
    std::vector<float> sound;
    std::string reply;  // keeps the last query's answer alive while the page reads it
};

App* app = nullptr;  // the one instance, owned by main's static

void loadFirstScene() {
    app->sceneToLoad = false;
    app->device.syncScreen();  // the art is rasterised for this screen
    app->world->loadSceneNow(app->startScene);
    app->lastTime = app->device.realTime();  // the first frame steps from here
}

void startWorld(bool loadNow) {
    app->advisor.reset();  // it looks at the old world
    app->world.reset();    // the old world's objects go before the new one's arrive
    tb::WorldOptions options;
    options.content = app->content;
    // A fresh seed every load (emscripten's random_device asks crypto.getRandomValues), so
    // the grown-ups' question cannot be learnt from one visit to the next.
    options.seed = std::random_device{}();
    app->world = std::make_unique<tb::World>(app->registry, app->device, options);
    tb::World& w = *app->world;
    app->ads = &tb::installSimulatedAds(w);
    w.log().addSink([](tb::LogLevel level, std::string_view text) {
        tbjs_log(level == tb::LogLevel::Error ? 1 : 0, text.data(), static_cast<int>(text.size()));
    });
    w.onSceneLoaded = [](int index) {
        app->device.prepareArt(*app->world);
        app->waitForArt = true;
        app->artWaitStartMs = emscripten_get_now();
        tbjs_scene(index);
    };
    tb::registerSceneTable(w);
    tb::addContentScenes(w);
    app->resting = false;
    app->pausedByPage = false;
    app->sceneToLoad = true;
    app->soundClockMs = emscripten_get_now();
    if (loadNow) loadFirstScene();
}

// The menu is scene 0; every other scene is a stage or the ending, where a truck may work
// for a while without a touch.
void notePlaying() {
    const bool playing = app->world && !app->resting && !app->world->paused() && app->world->sceneIndex() > 0;
    if (playing == app->playing) return;
    app->playing = playing;
    tbjs_playing(playing ? 1 : 0);
}

// A few milliseconds a frame render the sounds ahead (no thread to do it, and nothing sounds
// before the first touch anyway), fewer when the frame has been busy.
void renderSoundsAhead(double frameStartedMs) {
    const double spentMs = emscripten_get_now() - frameStartedMs;
    app->world->sounds().renderAhead(std::min(kSoundSliceMs, kSoundFrameBudgetMs - spentMs) / 1000);
}

// Moves the mix on by `frames` that nobody hears.
void skipSound(tb::Mixer& mixer, int64_t frames) {
    float scratch[1024];
    for (; frames > 0; frames -= 1024) mixer.render(scratch, static_cast<int>(std::min<int64_t>(frames, 1024)));
}

void pumpSound() {
    tb::Mixer& mixer = app->world->mixer();
    const double nowMs = emscripten_get_now();
    const double sinceMs = std::clamp(nowMs - app->soundClockMs, 0.0, 1000.0);
    app->soundClockMs = nowMs;
    const double clock = tbjs_sound_clock();
    if (clock < 0) {
        // Nothing is heard, but the mix moves on with the clock all the same: sounds that
        // would have ended by now are gone, and nothing is left to burst out on return.
        skipSound(mixer, static_cast<int64_t>(sinceMs * tb::kSampleRate / 1000));
        app->soundFresh = true;
        return;
    }
    const int64_t heard = static_cast<int64_t>(clock);
    if (app->soundFresh) app->soundMade = heard;  // what the output held before is stale
    app->soundFresh = false;
    // After a long stall the output has played the preview past what was made for real: the
    // mix catches up unheard, up to the last second (which it renders and the output skips).
    if (heard - app->soundMade > tb::kSampleRate) {
        skipSound(mixer, heard - tb::kSampleRate - app->soundMade);
        app->soundMade = heard - tb::kSampleRate;
    }
    const int firm = static_cast<int>(std::max<int64_t>(0, heard + kSoundFirmFrames - app->soundMade));
    app->sound.resize(static_cast<size_t>(firm + kSoundAheadFrames));
    mixer.render(app->sound.data(), firm);
    mixer.preview(app->sound.data() + firm, kSoundAheadFrames);
    const int played = static_cast<int>(std::clamp<int64_t>(heard - app->soundMade, 0, firm));
    tbjs_sound_send(static_cast<double>(app->soundMade + played), app->sound.data() + played,
                    firm + kSoundAheadFrames - played);
    app->soundMade += firm;
}

void tick() {
    if (!app->world) return;
    if (app->resting) return pumpSound();  // silence, not the last preview played out
    const double started = emscripten_get_now();
    if (app->sceneToLoad) {
        loadFirstScene();
        pumpSound();
        tbjs_startup_work(emscripten_get_now() - started);
        return;
    }
    if (app->waitForArt) {
        const bool handed = app->device.handArt(app->world->content(), kArtSliceMs);
        if (app->device.artPending() && started - app->artWaitStartMs < kArtWaitMs) {
            app->lastTime = app->device.realTime();  // the wait is no game time
            // While the page decodes, the scene's music is begun and rendered on.
            pumpSound();
            if (!handed) renderSoundsAhead(started);
            if (!app->firstFrameDrawn) tbjs_startup_work(emscripten_get_now() - started);
            return;
        }
        app->waitForArt = false;
    }
    tb::World& w = *app->world;
    app->device.syncScreen();
    const double now = app->device.realTime();
    const float dt = static_cast<float>(now - app->lastTime);
    app->lastTime = now;
    w.frame(dt);
    if (app->advisor) app->advisor->watch();
    // A scene that loaded in this frame shows once its art is in; until then the page keeps
    // the last picture. Nothing is drawn while the page hides the game (a phone held upright
    // shows the picture asking to turn it over the whole canvas): the next frame after is.
    if (!app->waitForArt && !app->pausedByPage) app->device.draw(w.drawList(), w.content());
    pumpSound();
    renderSoundsAhead(started);
    tbjs_frame_drawn(emscripten_get_now() - started);
    app->firstFrameDrawn = true;
    if (app->device.takeQuit()) {
        w.mixer().stopAll();
        app->resting = true;
        tbjs_rest();
    }
    notePlaying();
}

tb::Vec2 cssToWorld(tb::World& w, float x, float y) {
    const float dpr = app->device.devicePixelRatio();
    const tb::Vec3 p = w.screenToWorld({x * dpr, y * dpr});
    return {p.x, p.y};
}

nlohmann::json cssPoint(tb::Vec2 screen) {
    const float dpr = app->device.devicePixelRatio();
    return {{"x", screen.x / dpr}, {"y", screen.y / dpr}};
}

nlohmann::json adviceJson(const tb::Advice& a) {
    return {{"kind", tb::kindName(a.kind)},
            {"from", cssPoint(a.from)},
            {"to", cssPoint(a.to)},
            {"holdSeconds", a.holdSeconds},
            {"object", a.object}};
}

tb::Autoplayer& advisor(tb::World& w) {
    if (!app->advisor) {
        app->advisor = std::make_unique<tb::Autoplayer>(w, 1, app->ads);
        app->advisor->watch();
    }
    return *app->advisor;
}

}  // namespace

extern "C" {

// phase: 0 down, 1 move, 2 up, 3 cancel; x and y in canvas pixels.
EMSCRIPTEN_KEEPALIVE void tb_web_pointer(int phase, int id, float x, float y) {
    if (!app->world || app->resting || phase < 0 || phase > 3) return;
    app->world->input().push({static_cast<tb::PointerPhase>(phase), id, {x, y}});
}

EMSCRIPTEN_KEEPALIVE void tb_web_key() {
    if (app->world && !app->resting) app->world->input().pushKey();
}

EMSCRIPTEN_KEEPALIVE void tb_web_back(int down) {
    if (!app->world || app->resting) return;
    app->world->input().pushBack(down != 0);
    if (down) ++app->backPresses;
}

EMSCRIPTEN_KEEPALIVE void tb_web_visibility(int hidden) {
    if (!app->world) return;
    tb::World& w = *app->world;
    if (hidden) {
        w.input().cancelAll();
        if (!w.paused()) {
            w.setPaused(true);
            app->pausedByPage = true;
        }
    } else if (app->pausedByPage) {
        w.setPaused(false);
        app->pausedByPage = false;
    }
    notePlaying();
}

EMSCRIPTEN_KEEPALIVE void tb_web_restart() { startWorld(true); }

EMSCRIPTEN_KEEPALIVE void tb_web_frame() { tick(); }

// What the page's hooks and the browser tests ask: "state", "screen NAME" (CSS pixels of an
// object), "pick X Y" (the object a press at CSS pixels would reach), "pref KEY",
// "setpref KEY VALUE", "open URL" (behind the gate, as the game leaves) and "quit", each
// through the same calls the game makes;
// and the autoplay player's advice in CSS pixels: "advice" (the next gesture), "follow X Y"
// (where to take the tool pressed at X Y) and "armed" (a tool is still to be taken).
EMSCRIPTEN_KEEPALIVE const char* tb_web_query(const char* query) {
    nlohmann::json out;
    const std::string q = query ? query : "";
    if (app->world) {
        tb::World& w = *app->world;
        if (q == "state") {
            out = {{"scene", w.sceneIndex()},
                   {"frame", w.frameCount()},
                   {"time", w.time()},
                   {"paused", w.paused()},
                   {"resting", app->resting},
                   {"objects", w.objectCount()},
                   {"voices", w.mixer().voiceCount()},
                   {"mouseHeld", w.input().mouseHeld()},
                   {"touches", w.input().touches().size()},
                   {"backPresses", app->backPresses},
                   {"reachable", app->device.reachable()},
                   {"musicGain", w.mixer().busGain(tb::SoundBus::Music)}};
        } else if (q.rfind("screen ", 0) == 0) {
            if (tb::Object* o = w.tryFind(q.substr(7))) {
                const float dpr = app->device.devicePixelRatio();
                const tb::Vec2 s = w.worldToScreen(o->position());
                out = {{"x", s.x / dpr}, {"y", s.y / dpr}};
            }
        } else if (q.rfind("text ", 0) == 0) {
            if (tb::Object* o = w.tryFind(q.substr(5)))
                if (auto* t = o->get<tb::Text>())
                    out = {{"text", t->text},
                           {"fontSize", t->fontSize},
                           {"width", app->device.drawnTextWidth(t->text, t->fontSize)}};
        } else if (q.rfind("pick ", 0) == 0) {
            float x = 0, y = 0;
            if (std::sscanf(q.c_str() + 5, "%f %f", &x, &y) == 2) {
                const float dpr = app->device.devicePixelRatio();
                const tb::World::Hit hit = w.raycast(w.rayFromScreen({x * dpr, y * dpr}));
                if (hit.collider) out = hit.collider->object().name();
                const tb::Vec2 p = cssToWorld(w, x, y);
                out = {{"name", out}, {"world", {p.x, p.y}}};
            }
        } else if (q.rfind("pref ", 0) == 0) {
            const std::string key = q.substr(5);
            tb::Prefs& prefs = app->device.prefs();
            if (prefs.hasKey(key)) out = prefs.getInt(key, 0);
        } else if (q.rfind("setpref ", 0) == 0) {
            const size_t space = q.rfind(' ');
            if (space > 8) app->device.prefs().setInt(q.substr(8, space - 8), std::atoi(q.c_str() + space + 1));
        } else if (q.rfind("open ", 0) == 0) {
            // As the game leaves: behind the gate while it is on. Says whether the gate asks.
            tb::leaveBehindGate(w, q.substr(5));
            out = tb::ParentalGate::isOpen(w);
        } else if (q == "advice") {
            out = adviceJson(advisor(w).advise());
        } else if (q.rfind("follow ", 0) == 0) {
            float x = 0, y = 0;
            if (std::sscanf(q.c_str() + 7, "%f %f", &x, &y) == 2) {
                const float dpr = app->device.devicePixelRatio();
                out = adviceJson(advisor(w).followArrow({x * dpr, y * dpr}));
            }
        } else if (q == "armed") {
            out = advisor(w).toolArmed();
        } else if (q == "quit") {
            w.quit();
            out = true;
        }
    }
    app->reply = out.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);  // names may not be UTF-8
    return app->reply.c_str();
}

}  // extern "C"

int main(int argc, char** argv) {
    static App instance;
    app = &instance;
    tb::registerGame(app->registry);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--scene") == 0) app->startScene = std::atoi(argv[i + 1]);
    std::string error;
    const double started = emscripten_get_now();
    std::string pack(static_cast<size_t>(std::max(0, tbjs_pack_size())), '\0');
    tbjs_pack_take(pack.data());
    app->content = tb::PackedContent::parse(std::move(pack), "tinybuilder.pack", error);
    if (!app->content) {
        tbjs_fail(error.c_str());
        return 1;
    }
    startWorld(false);
    tbjs_startup_work(emscripten_get_now() - started);
    // After the world: the page may tell at once that nobody can play (an upright phone).
    tbjs_init();
    // The browser drives the frames; main returns and the runtime stays.
    tbjs_start_frames();
    return 0;
}
