// tinybuilder: the game in a desktop window, or one frame of it as a PNG with no display.
#include <SDL.h>
#include <SDL_image.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "app/game.h"
#include "app/options.h"
#include "app/runner/autoplay.h"
#include "app/trace_writer.h"
#include "audio/sound.h"
#ifndef __ANDROID__
#include "backends/headless/headless_device.h"  // lays out the first frame ahead; a phone plays from its pack
#endif
#include "backends/sdl/event_pump.h"
#include "backends/sdl/os.h"
#include "backends/sdl/painter.h"
#include "backends/sdl/sdl_content.h"
#include "backends/sdl/sdl_device.h"
#include "backends/simulated_ads/simulated_ads.h"
#include "core/world.h"
#include "scenes/loader.h"

#ifndef TB_CONTENT_DIR
#define TB_CONTENT_DIR "content"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// A phone starts the game with no command line. The pack and the font lie in the app's
// assets, which SDL_RWFromFile opens by these names, and the game fills the screen.
#ifdef __ANDROID__
constexpr const char* kDefaultPack = "tinybuilder.pack";
constexpr const char* kDefaultFont = "DejaVuSans.ttf";
constexpr bool kDefaultFullscreen = true;
#else
constexpr const char* kDefaultPack = "";
constexpr const char* kDefaultFont = "";
constexpr bool kDefaultFullscreen = false;
#endif

struct Args {
    std::string content = TB_CONTENT_DIR;
    std::string pack = kDefaultPack;  // read the whole game from this pack instead of the folder
    int scene = 0;
    bool fullscreen = kDefaultFullscreen;
    tb::Vec2 size{1280, 720};
    bool demo = false;
    bool exitAfterFirstFrame = false;  // for the start-up benchmark
    std::string screenshot;
    double at = 0;
    std::string font = kDefaultFont;
    std::string trace;
    std::string prefs;
    unsigned seed = 0;
    tb::RendererChoice renderer = tb::RendererChoice::Auto;
};

// The options, and with --help their list; Help and Error leave `text` to print.
tb::Options::Outcome parseArgs(int argc, char** argv, Args& a, std::string& text) {
    bool haveAt = false;
    tb::Options o("usage: tinybuilder [options]");
    o.text("--content", "DIR", a.content, "the content folder (default: the source tree's)")
        .text("--pack", "FILE", a.pack, "the whole game from one pack, as a phone reads it")
        .whole("--scene", "N", a.scene, 0, 1000000, "the scene to start in (0, the menu)")
        .flag("--fullscreen", a.fullscreen, "start full screen (F11 toggles)")
        .size("--size", a.size, "the window in pixels (1280x720)")
        .flag("--demo", a.demo, "the autoplay player plays round after round")
        .text("--screenshot", "FILE", a.screenshot, "no window: draw the frame --at seconds in into a PNG")
        .custom(
            "--at", "SECONDS",
            [&](const std::string& v) {
                char* end = nullptr;
                a.at = std::strtod(v.c_str(), &end);
                if (v.empty() || *end || !std::isfinite(a.at) || a.at < 0 || a.at > 3600)
                    return std::string("seconds between 0 and 3600");
                haveAt = true;
                return std::string();
            },
            "with --screenshot: game seconds, at 60 frames a second")
        .text("--font", "FILE", a.font, "the text font (default: the game's own, built in)")
        .text("--trace", "FILE", a.trace, "JSON lines of what the game does, and a dump of every object at exit")
        .text("--prefs", "FILE", a.prefs, "the preferences file (default: the user's data folder)")
        .seed("--seed", a.seed, "the world's random source (default: the system's)")
        .custom(
            "--renderer", "auto|software|gl",
            [&](const std::string& v) {
                if (v == "auto")
                    a.renderer = tb::RendererChoice::Auto;
                else if (v == "software")
                    a.renderer = tb::RendererChoice::Software;
                else if (v == "gl")
                    a.renderer = tb::RendererChoice::Gl;
                else
                    return std::string("auto, software or gl");
                return std::string();
            },
            "how the window draws (auto: software without a GPU)")
        .flag("--exit-after-first-frame", a.exitAfterFirstFrame,
              "quit once the first frame shows (start-up benchmark)");
    const tb::Options::Outcome outcome = o.parse(argc, argv);
    if (outcome == tb::Options::Outcome::Help) text = o.usage();
    if (outcome != tb::Options::Outcome::Run) {
        if (outcome == tb::Options::Outcome::Error) text = o.error();
        return outcome;
    }
    if (haveAt && a.screenshot.empty()) return text = "--at goes with --screenshot", tb::Options::Outcome::Error;
    return outcome;
}

// A line for whoever watches: the terminal, and on Android, where nothing reads stderr, the
// system log under SDL's application tag (adb logcat -s SDL/APP).
void say(const std::string& line, bool error = true) {
    std::fprintf(stderr, "tinybuilder: %s\n", line.c_str());
#ifdef __ANDROID__
    SDL_LogMessage(SDL_LOG_CATEGORY_APPLICATION, error ? SDL_LOG_PRIORITY_ERROR : SDL_LOG_PRIORITY_INFO, "%s",
                   line.c_str());
#else
    (void)error;
#endif
}

const char* phaseName(tb::PointerPhase p) {
    switch (p) {
        case tb::PointerPhase::Down:
            return "down";
        case tb::PointerPhase::Move:
            return "move";
        case tb::PointerPhase::Up:
            return "up";
        case tb::PointerPhase::Cancel:
            return "cancel";
    }
    return "?";
}

// Demo mode: the autoplay player, called once a frame before the world steps, pushes pointer
// events like a finger would, round after round; if it ever finds nothing to do it says why
// and lets go, and the game plays on by hand.
using FrameHook = std::function<void(tb::World&)>;
FrameHook makeDemoPlayer(tb::World& world, tb::AdsTestControl& ads) {
    auto player = std::make_shared<tb::Autoplayer>(world, 1000000, &ads);
    return [player, told = false](tb::World& w) mutable {
        if (player->stuck()) {
            if (!told) w.log().error(player->error());
            told = true;
            return;
        }
        player->beforeFrame();
    };
}

#ifndef __ANDROID__
// Starts rasterising into the disk cache, on worker threads, the pictures the first frame
// shows, as a world on the headless device lays the first scene out at the size the window
// is asked for; that world goes before this returns. Null when the scene does not load.
// It runs while the window opens, when the video start changes the process's environment
// for a moment (os::LeanVideoStart), so it is handed the cache folder and reads no variable.
std::unique_ptr<tb::Painter> startFirstFrameArt(const Args& args, const tb::ContentFiles& content,
                                                const std::string& artCache, tb::Log& log) {
    auto painter = std::make_unique<tb::Painter>(nullptr, content, log);
    painter->setDiskCache(artCache);
    tb::Registry registry;
    tb::registerGame(registry);
    tb::HeadlessDevice device(60, args.size);
    tb::WorldOptions options;
    options.contentDir = args.content;
    tb::World world(registry, device, options);
    tb::installSimulatedAds(world);
    tb::registerSceneTable(world);
    tb::addContentScenes(world);
    if (!world.loadSceneNow(args.scene)) return nullptr;
    painter->prepareOnDisk(world.drawListAsItStands(), args.size);
    return painter;
}
#endif

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // Pictures are large and short-lived (a resize rasterises the art again at the new size):
    // served straight from the system and given back when freed, instead of the heap growing
    // to the peak of a resize storm and staying there.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    const Clock::time_point mainStarted = Clock::now();
    Args args;
    std::string text;
    switch (parseArgs(argc, argv, args, text)) {
        case tb::Options::Outcome::Help:
            std::fputs(text.c_str(), stdout);
            return 0;
        case tb::Options::Outcome::Error:
            say(text + " (tinybuilder --help lists the options)");
            return 2;
        case tb::Options::Outcome::Run:
            break;
    }
    const bool offscreen = !args.screenshot.empty();

    // Sounds start rendering now, on worker threads, while the window opens; the world's own
    // bank finds them in the process's cache. Both caches live in the user's cache folder.
    tb::SoundBank::setDiskCache(tb::cacheFolder("sounds"));
    tb::Log aheadLog;
    std::optional<tb::FolderContent> aheadContent;
    std::optional<tb::SoundBank> soundsAhead;
    if (args.pack.empty()) {  // a pack is opened through SDL, once it runs
        aheadContent.emplace(args.content);
        soundsAhead.emplace(*aheadContent, aheadLog);
    }
    // So do the first frame's pictures, the longest wait of a cold start, which the window's
    // painter reads back from the disk cache (waiting for any still being made). A window that
    // opens at another size than asked leaves them unused; a full screen's size is not known
    // until it opens. Laying the scene out to find them runs beside the window's opening.
    tb::Log artAheadLog;
    std::unique_ptr<tb::Painter> artAhead;
    std::future<std::unique_ptr<tb::Painter>> artAheadStarting;
#ifndef __ANDROID__
    if (aheadContent && !offscreen && !args.fullscreen)
        artAheadStarting =
            std::async(std::launch::async, [&args, &aheadContent, &artAheadLog, artCache = tb::cacheFolder("art")] {
                return startFirstFrameArt(args, *aheadContent, artCache, artAheadLog);
            });
#endif

    tb::SdlDeviceOptions deviceOptions;
    deviceOptions.size = args.size;
    deviceOptions.fullscreen = args.fullscreen;
    deviceOptions.offscreen = offscreen;
    deviceOptions.prefsPath = args.prefs;
    deviceOptions.renderer = args.renderer;
    std::string error;
    std::unique_ptr<tb::SdlDevice> device = tb::SdlDevice::create(deviceOptions, error);
    if (!device) {
        say(error);
        SDL_Quit();
        return 1;
    }

    const Clock::time_point windowOpen = Clock::now();
    // The trace: a line per log line, scene load, message and pointer event, flushed as they
    // come so that a test reading the file while the game runs sees everything so far, and at
    // exit a dump line per object.
    std::ofstream traceFile;
    if (!args.trace.empty()) {
        traceFile.open(args.trace, std::ios::trunc);
        if (!traceFile) {
            say("cannot write " + args.trace);
            return 2;
        }
    }

    int exitCode = 0;
    {
        tb::Registry registry;
        tb::registerGame(registry);
        tb::WorldOptions worldOptions;
        worldOptions.contentDir = args.content;
        if (!args.pack.empty()) {
            worldOptions.content = tb::openPackWithSdl(args.pack, error);
            if (!worldOptions.content) {
                say(error);
                return 2;
            }
        }
        // --seed repeats a run; otherwise the system's random source, so the grown-ups'
        // question differs from run to run (a screenshot run stays repeatable).
        worldOptions.seed = args.seed ? args.seed : offscreen ? 1u : static_cast<uint32_t>(std::random_device{}());
        std::optional<tb::TraceWriter> trace;  // outlives the world, which may still log as it goes
        tb::World world(registry, *device, worldOptions);
        if (traceFile.is_open()) trace.emplace(world, traceFile, true);
        tb::SimulatedAds& ads = tb::installSimulatedAds(world);
        world.log().addSink([&](tb::LogLevel level, std::string_view text) {
            const bool isError = level == tb::LogLevel::Error;
            say((isError ? "error: " : "") + std::string(text), isError);
            if (trace)
                trace->write({{"type", "log"},
                              {"level", level == tb::LogLevel::Info ? "info" : "error"},
                              {"text", std::string(text)}});
        });
        if (trace) {
            world.onSceneLoaded = [&](int index) { trace->scene(index); };
            world.onMessage = [&](const tb::Object& target, std::string_view name) {
                trace->write({{"type", "message"}, {"target", target.name()}, {"name", std::string(name)}});
            };
        }
        device->attachLog(&world.log());
        if (!device->rendererNote().empty()) world.log().info(device->rendererNote());
        if (!device->sizeNote().empty()) world.log().info(device->sizeNote());
        tb::registerSceneTable(world);
        tb::addContentScenes(world);

        tb::Painter painter(device->renderer(), world.content(), world.log(), args.font);
        painter.setDiskCache(tb::cacheFolder("art"));
        painter.setFallbackFont(tb::findFallbackFont(args.content));
        device->setTextMeasure(
            [&painter](std::string_view text, float lineHeight) { return painter.textWidth(text, lineHeight); });
        // Declared after the world: the audio thread stops before the mixer it reads goes. The
        // sound device opens once the first frame shows: nothing the game does asks for it
        // before, and opening it can take longer than that frame's pictures.
        std::unique_ptr<tb::SdlAudio> audio;
        FrameHook hook;
        if (args.demo) hook = makeDemoPlayer(world, ads);

        // The sound starts after the first frame: that frame waits for no long sound still
        // being made (the menu's music), whose voice waits for its samples instead.
        if (!offscreen) world.sounds().playLongSoundsAsTheyLand(world.mixer());
        // A scene that cannot load shows a picture that says so; the program still fails.
        if (!world.loadSceneNow(args.scene)) exitCode = 1;
        const Clock::time_point sceneLoaded = Clock::now();
        // Once the pictures started ahead are claimed, the window's painter waits for them
        // instead of making them twice.
        if (artAheadStarting.valid()) artAhead = artAheadStarting.get();
        // The first frame may still wait for the sounds it starts: its pictures get going now.
        if (!offscreen) painter.prepareAhead(world.drawListAsItStands(), device->screenSize());

        if (offscreen) {
            // A fixed 60 frames a second of game time, as fast as the machine goes.
            // At least one frame: the draw list is built by a frame.
            const int frames = std::max(1, static_cast<int>(std::ceil(args.at * 60 - 1e-6)));
            for (int i = 0; i < frames && !world.quitRequested(); ++i) {
                device->advance(1.0 / 60);
                if (hook) hook(world);
                world.frame(1.0f / 60);
            }
            painter.draw(world.drawList(), device->screenSize());
            SDL_RenderPresent(device->renderer());
            if (IMG_SavePNG(device->surface(), args.screenshot.c_str()) != 0) {
                world.log().error("Could not write " + args.screenshot + ": " + IMG_GetError());
                exitCode = 1;
            } else {
                world.log().info("Wrote " + args.screenshot + " at " + std::to_string(args.at) + " s of game time");
            }
        } else {
            tb::EventPump events(*device, world, painter, nullptr);
            bool firstFrame = true;
            Clock::time_point last = Clock::now(), lastReap = last;
            while (events.pump()) {
                if (trace)
                    for (const tb::DeviceAction& a : events.actions())
                        if (a.kind == tb::DeviceAction::Kind::Pointer)
                            trace->write({{"type", "pointer"},
                                          {"phase", phaseName(a.pointer.phase)},
                                          {"id", a.pointer.id},
                                          {"x", a.pointer.screen.x},
                                          {"y", a.pointer.screen.y}});

                const Clock::time_point now = Clock::now();
                const float dt = std::chrono::duration<float>(now - last).count();
                last = now;
                if (hook) hook(world);
                world.frame(dt);
                if (world.quitRequested() || device->quitRequested()) break;

                if (!events.drawing()) {
                    // Nobody sees the window, or the app is in the background where SDL's
                    // renderer must not be used: keep real-time waits going, slowly, and draw nothing.
                    SDL_WaitEventTimeout(nullptr, 100);
                } else {
                    painter.draw(world.drawList(), device->screenSize());
                    SDL_RenderPresent(device->renderer());
                    if (firstFrame) {
                        firstFrame = false;
                        auto ms = [&](Clock::time_point t) {
                            return std::chrono::duration<double, std::milli>(t - mainStarted).count();
                        };
                        char line[240];
                        std::snprintf(line, sizeof line,
                                      "First frame presented %.1f ms after the process started (after main: window "
                                      "%.1f ms, scene loaded %.1f ms, presented %.1f ms)",
                                      tb::os::secondsSinceProcessStart() * 1000, ms(windowOpen), ms(sceneLoaded),
                                      ms(Clock::now()));
                        world.log().info(line);
                        artAhead.reset();
                        audio = std::make_unique<tb::SdlAudio>(world.mixer(), world.log());
                        device->setSoundAvailable(audio->open());
                        events.setAudio(audio.get());
                        if (args.exitAfterFirstFrame) break;
                    }
                    if (!device->vsync()) {
                        // Without vsync the loop would spin a core; hold it near 60 frames a second.
                        const double spent = std::chrono::duration<double>(Clock::now() - now).count();
                        if (spent < 1.0 / 60) SDL_Delay(static_cast<Uint32>((1.0 / 60 - spent) * 1000));
                    }
                }
                world.sounds().landRendered();
                if (now - lastReap > std::chrono::seconds(1)) {
                    device->reapChildren();
                    lastReap = now;
                }
            }
        }
        if (trace) world.forEachObject([&](tb::Object& o) { trace->dump(o); });
        device->attachLog(nullptr);
        device->setTextMeasure(nullptr);
    }
    artAhead.reset();
    device.reset();
    IMG_Quit();
    SDL_Quit();
    return exitCode;
}
