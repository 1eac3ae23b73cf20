// The scenario runner, in one file over the usual length on purpose: every script command and
// the trace it writes work on the one Runner's state (the world, the device, the held
// pointers, the ads control), which splitting them would spread over headers nobody else reads.
#include "app/runner/runner.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>
#include <set>
#include <sstream>

#include "app/game.h"
#include "app/options.h"
#include "app/runner/autoplay.h"
#include "app/runner/monkey.h"
#include "app/trace_writer.h"
#include "backends/headless/headless_device.h"
#include "backends/simulated_ads/simulated_ads.h"
#include "base/hash.h"
#include "core/components.h"
#include "core/world.h"
#include "scenes/loader.h"
#include "shell/grown_ups.h"
#ifdef TB_WITH_SDL
#include "backends/sdl/offscreen.h"
#endif

namespace tb {

namespace {

using json = nlohmann::ordered_json;

// What a bad script line throws. The helpers know only what was wrong; run adds the script's name
// and the line number on the way out.
struct ScriptError {
    std::string message;
};

// One headless game with its device, its trace and its simulated ads, driven from outside frame by
// frame. Scripts, the autoplay player and the monkey all go through step, so game time passes only
// when one of them asks for it. Call start before playing, and keep the RunOptions alive as long
// as the Runner, which holds a reference to them.
class Runner {
public:
    Runner(const RunOptions& o, std::ostream& trace, std::shared_ptr<const ContentFiles> content)
        : options_(o), device_(o.fps, {o.width, o.height}) {
        registerGame(registry_);
        if (o.registerExtra) o.registerExtra(registry_);
        WorldOptions wo;
        wo.contentDir = o.contentDir;
        wo.content = std::move(content);
        wo.seed = o.seed;
        wo.checkWriters = o.checkWriters;
        world_ = std::make_unique<World>(registry_, device_, wo);
        trace_ = std::make_unique<TraceWriter>(*world_, trace);
        device_.setReachable(!o.offline);
        // Tapping only finishes a stage when assisted play makes the drags; a --pref still wins.
        if (o.tapsOnly) device_.prefs().setInt(kAssistedPlayKey, 1);
        for (auto& [k, v] : o.prefs) device_.prefs().setInt(k, v);
        registerSceneTable(*world_);
        addContentScenes(*world_);
        world_->log().addSink([this](LogLevel level, std::string_view text) {
            // Only the first error is kept, as later ones may just follow from it. The monkey
            // checks this text after each line it plays, even though its own runs write no log
            // lines to the trace.
            if (level == LogLevel::Error && firstError_.empty()) firstError_ = text;
            emit({{"type", "log"}, {"level", level == LogLevel::Info ? "info" : "error"}, {"text", std::string(text)}});
        });
        world_->onSceneLoaded = [this](int index) { trace_->scene(index); };
        device_.onOpenUrl = [this](std::string_view url) { emit({{"type", "link"}, {"url", std::string(url)}}); };
        if (o.traceMessages)
            world_->onMessage = [this](const Object& target, std::string_view name) {
                emit({{"type", "message"}, {"target", target.name()}, {"name", std::string(name)}});
            };
        ads_ = &installSimulatedAds(*world_);
        ads_->onCall = [this](const AdsTestControl::Call& c) {
            emit({{"type", "ads"}, {"call", c.call}, {"args", c.args}});
        };
        if (o.traceEffects)
            world_->onEffect = [this](const EffectEvent& e) {
                // Indexed by the effect's kind, so the names must stay in the order of that enum.
                static const char* const kTypes[] = {"sound", "particles", "hint"};
                emit({{"type", kTypes[static_cast<int>(e.kind)]},
                      {"name", std::string(e.name)},
                      {"action", std::string(e.action)}});
            };
    }

    bool start() { return world_->loadSceneNow(options_.scene); }

    // Plays until the rounds are done; an error names the scene and the state when stuck.
    bool autoplay(std::ostream& errors) {
        Autoplayer player(*world_, options_.rounds, ads_);
        player.setTapsOnly(options_.tapsOnly);
        player.setSwitchTaps(options_.oneSwitch);
        // Thirty minutes of game time a round, counted in frames and not by the clock: at 60
        // frames a second that is 108,000 frames for one round. A slow machine therefore gets the
        // same chance to finish as a fast one.
        const uint64_t limit = static_cast<uint64_t>(options_.fps) * 60 * 30 * static_cast<uint64_t>(options_.rounds);
        using Clock = std::chrono::steady_clock;
        const Clock::time_point began = Clock::now();
        double worst = 0;
        uint64_t worstFrame = 0, frames = 0;
        int worstScene = 0;
        for (uint64_t i = 0; i < limit && !player.done() && !player.stuck() && !world_->quitRequested(); ++i) {
            const Clock::time_point t0 = Clock::now();
            // The player pushes its events before the frame runs, so that this frame already sees
            // them.
            player.beforeFrame();
            step();
            ++frames;
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
            // The first frame is left out of the worst time, so its cost cannot hide a slow frame
            // later in the game.
            if (i > 0 && ms > worst) worst = ms, worstFrame = i, worstScene = world_->sceneIndex();
        }
        if (options_.timing) {
            const double wall = std::chrono::duration<double>(Clock::now() - began).count();
            // Game time comes from the frame count: 6,000 frames at 60 a second are 100 s, and if
            // they took 2 s of real time the line says 50x.
            const double game = static_cast<double>(frames) / options_.fps;
            char line[200];
            std::snprintf(line, sizeof line,
                          "timing: %llu frames, %.1f s of game time in %.3f s (%.0fx real time); worst frame after "
                          "the first %.3f ms (frame %llu, scene %d)",
                          static_cast<unsigned long long>(frames), game, wall, wall > 0 ? game / wall : 0.0, worst,
                          static_cast<unsigned long long>(worstFrame), worstScene);
            errors << line << "\n";
        }
        if (player.done()) {
            emit({{"type", "autoplay"}, {"rounds", options_.rounds}});
            return true;
        }
        errors << (player.stuck() ? player.error() : "autoplay: the game did not finish in 30 minutes a round") << "\n";
        return false;
    }

    void run(const std::string& script) {
        std::istringstream in(script);
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            try {
                // Counted before the line is played, blank and comment lines included, so the
                // number in an error matches the one an editor shows.
                line(text);
            } catch (const ScriptError& e) {
                throw ScriptError{options_.scriptName + ":" + std::to_string(number) + ": " + e.message};
            }
            // Once the game has asked to quit, the rest of the script is dropped and the run still
            // counts as played, with a quit line in the trace to show where it ended.
            if (world_->quitRequested()) {
                emit({{"type", "quit"}});
                return;
            }
        }
    }

    // One line of a script; throws ScriptError.
    void line(std::string text) {
        // Everything from a # to the end is a comment, wherever it stands, so no argument can
        // contain one. A line left with no words does nothing and takes no frame.
        if (auto hash = text.find('#'); hash != std::string::npos) text.resize(hash);
        std::istringstream words(text);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        if (!w.empty()) command(w);
    }

    // What the monkey sees: the screen, what can be pressed, whether an ad covers the game.
    MonkeyView view() {
        MonkeyView v;
        v.screen = device_.screenSize();
        world_->forEachObject([&](Object& o) {
            if (!o.activeInHierarchy() || !o.get<Collider>()) return;
            // A name with a space, a tab or a # would be split or cut when the line is read back,
            // so such an object is not offered to the monkey.
            if (o.name().empty() || o.name().find_first_of(" \t#") != std::string::npos) return;
            v.pressable.push_back(o.name());
        });
        v.adUp = ads_->fullScreenShowing();
        return v;
    }

    World& world() { return *world_; }
    const std::string& firstError() const { return firstError_; }
    void step() {
        // The device moves on first, so the world's frame gets the step that belongs to the new
        // time. Every frame of the game goes through here, which keeps the count right for the
        // monkey's summary.
        device_.advance();
        world_->frame(device_.step());
        ++frames_;
    }
    uint64_t frames() const { return frames_; }

private:
    void emit(json j) {
        if (!quiet_) trace_->write(std::move(j));
    }

    void steps(int n) {
        for (int i = 0; i < n; ++i) step();
    }
    int framesFor(float seconds) const {
        // Rounds up, so a wait is never shorter than asked: 0.11 s at 60 frames a second is 6.6
        // and gives 7 frames. The small amount taken off keeps a product that lands a hair above a
        // whole number from costing one frame more. Negative times give 0.
        return std::max(0, static_cast<int>(std::ceil(seconds * static_cast<float>(options_.fps) - 1e-4f)));
    }

    static float number(const std::string& s) {
        char* end = nullptr;
        const float v = std::strtof(s.c_str(), &end);
        // The whole word must be a number: "1.5x" and an empty word fail, and so do "inf" and
        // "nan", which strtof would accept and which would spoil every position or time made from
        // them.
        if (end == s.c_str() || *end != '\0' || !std::isfinite(v))
            throw ScriptError{"expected a number, not \"" + s + "\""};
        return v;
    }
    static int integer(const std::string& s) {
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 10);
        if (end == s.c_str() || *end != '\0') throw ScriptError{"expected a whole number, not \"" + s + "\""};
        return static_cast<int>(v);
    }
    // A coordinate pair: world units, or screen pixels when written with "px".
    Vec2 point(const std::string& xs, const std::string& ys) {
        // A bare "px" is too short to count, so it goes on to number and is reported as not a
        // number.
        auto px = [](const std::string& s) { return s.size() > 2 && s.compare(s.size() - 2, 2, "px") == 0; };
        const bool xPx = px(xs), yPx = px(ys);
        const float x = number(xPx ? xs.substr(0, xs.size() - 2) : xs);
        const float y = number(yPx ? ys.substr(0, ys.size() - 2) : ys);
        const Vec2 screen = world_->worldToScreen({x, y, 0});
        // Each axis is chosen by itself, so one pair may mix the two: "640px 1.5" takes 640 as it
        // stands and converts only the 1.5.
        return {xPx ? x : screen.x, yPx ? y : screen.y};
    }
    // The count n includes the command word itself: arity(w, 4) asks for three arguments, and the
    // message says "takes 3 arguments".
    static void arity(const std::vector<std::string>& w, size_t n) {
        if (w.size() != n)
            throw ScriptError{"\"" + w[0] + "\" takes " + std::to_string(n - 1) + " argument" + (n == 2 ? "" : "s")};
    }
    Object& object(const std::string& name) {
        Object* o = world_->tryFind(name);
        if (!o) throw ScriptError{"no object named \"" + name + "\""};
        return *o;
    }
    // Where a tap on the object lands: the middle of its collider, else its position.
    Vec2 pressPoint(Object& o) {
        Vec2 p{o.position().x, o.position().y};
        if (auto* b = o.get<BoxCollider>()) {
            // A box without a size is fitted to its sprite before its center is read. The offsets
            // below are in the object's own space, so they go through its transform to follow its
            // place, turn and scale.
            if (b->size.x == 0 || b->size.y == 0) b->fitToSprite();
            p = o.transformPoint({b->center.x, b->center.y});
        } else if (auto* c = o.get<Collider2D>()) {
            p = o.transformPoint(c->offset);
        }
        return world_->worldToScreen({p.x, p.y, 0});
    }

    void pointer(PointerPhase phase, int id, Vec2 screen) {
        // A finger lives on the screen: a press off it is a script error, a move stops at the edge.
        const Vec2 size = device_.screenSize();
        // The edges themselves count as on the screen, so x = 1280 on a 1280 pixel wide screen is
        // a valid press while 1281 is not.
        const bool off = screen.x < 0 || screen.y < 0 || screen.x > size.x || screen.y > size.y;
        if (off && phase == PointerPhase::Down) {
            char where[64];
            std::snprintf(where, sizeof where, "(%.0fpx, %.0fpx)", screen.x, screen.y);
            throw ScriptError{std::string("a press at ") + where + " is off the screen"};
        }
        // A move to 1300 on that screen becomes 1280, and the clamped place is also what is
        // remembered. A later release, which carries no position in the script, then happens where
        // the finger really was.
        screen = {std::clamp(screen.x, 0.0f, size.x), std::clamp(screen.y, 0.0f, size.y)};
        world_->input().push({phase, id, screen});
        lastPos_[id] = screen;
        // Each pointer event gets a frame of its own, so a press and its release never fall into
        // the same frame. The commands built on this count that frame as part of their time.
        step();
    }
    void dragObject(Object& o, Vec3 target, float seconds) {
        // Both the press point and the object's position are read before the press, because the
        // frame that follows it may already move the object.
        const Vec2 start = pressPoint(o);
        const Vec3 from = o.position();
        pointer(PointerPhase::Down, 0, start);
        // At least one move is sent even for a time of 0, or the pointer would go down and up
        // without travelling. The whole drag takes n + 2 frames, with the press and the release.
        const int n = std::max(1, framesFor(seconds));
        const Vec2 s0 = world_->worldToScreen({0, 0, 0});
        // The pointer travels as far as the object should, not to the target itself. An object at
        // x = 1 with its target at x = 3 moves the pointer by the screen length of two units from
        // wherever it was pressed, so a collider that is off center does not shift the drop.
        const Vec2 s1 = world_->worldToScreen({target.x - from.x, target.y - from.y, 0});
        for (int k = 1; k <= n; ++k) {
            const float f = static_cast<float>(k) / static_cast<float>(n);
            pointer(PointerPhase::Move, 0, {start.x + (s1.x - s0.x) * f, start.y + (s1.y - s0.y) * f});
        }
        // Lets go at the last clamped place, so a drag toward a target beyond the edge ends on the
        // screen.
        pointer(PointerPhase::Up, 0, lastPos_[0]);
    }

    // Runs one command. Each branch checks its argument count before it reads any, since the words
    // are indexed without a further test. Commands that act as a device or a viewer play at least
    // one frame; those that only change a setting, such as net and pref, play none, and the change
    // is seen in whatever frames follow.
    void command(const std::vector<std::string>& w) {
        const std::string& c = w[0];
        if (c == "wait") {
            arity(w, 2);
            steps(framesFor(number(w[1])));
        } else if (c == "frames") {
            arity(w, 2);
            steps(std::max(0, integer(w[1])));
        } else if (c == "press" || c == "move") {
            arity(w, 4);
            pointer(c == "press" ? PointerPhase::Down : PointerPhase::Move, integer(w[1]), point(w[2], w[3]));
        } else if (c == "release" || c == "cancel") {
            arity(w, 2);
            const int id = integer(w[1]);
            // The line names only the pointer, so the event uses the place where that pointer was
            // last seen.
            pointer(c == "release" ? PointerPhase::Up : PointerPhase::Cancel, id, lastPos_[id]);
        } else if (c == "tap") {
            arity(w, 3);
            tap(point(w[1], w[2]));
        } else if (c == "drag") {
            arity(w, 6);
            // Both ends are turned into pixels before the press, so a camera that moves during the
            // drag does not bend its path.
            const Vec2 a = point(w[1], w[2]), b = point(w[3], w[4]);
            const int n = std::max(1, framesFor(number(w[5])));
            pointer(PointerPhase::Down, 0, a);
            for (int k = 1; k <= n; ++k) {
                const float f = static_cast<float>(k) / static_cast<float>(n);
                pointer(PointerPhase::Move, 0, {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f});
            }
            pointer(PointerPhase::Up, 0, b);
        } else if (c == "tapobj") {
            arity(w, 2);
            tap(pressPoint(object(w[1])));
        } else if (c == "dragobj") {
            arity(w, 5);
            const Vec2 t = {number(w[2]), number(w[3])};
            dragObject(object(w[1]), {t.x, t.y, 0}, number(w[4]));
        } else if (c == "dragto") {
            arity(w, 4);
            // The target's position is copied when the drag begins; if the other object moves
            // meanwhile, the drag does not follow it.
            dragObject(object(w[1]), object(w[2]).position(), number(w[3]));
        } else if (c == "key") {
            // The action may be left out: a plain "key back" goes through both the down and the up
            // part below, with a frame after each.
            const bool known = w.size() >= 2 && w.size() <= 3 && w[1] == "back" &&
                               (w.size() == 2 || w[2] == "down" || w[2] == "up" || w[2] == "quick");
            if (!known) throw ScriptError{"expected \"key back [down|up|quick]\""};
            if (w.size() == 3 && w[2] == "quick") {
                // Pressed and let go between two frames, as the browser's back button arrives.
                world_->input().pushBack(true);
                world_->input().pushBack(false);
                step();
            } else if (w.size() == 2 || w[2] == "down") {
                world_->input().pushBack(true);
                step();
            }
            if (w.size() == 2 || w[2] == "up") {
                world_->input().pushBack(false);
                step();
            }
        } else if (c == "pause" || c == "resume") {
            // What every device does when the game goes to the background and comes back.
            arity(w, 1);
            // Touches are cancelled before the world is paused, and the frame after that lets the
            // game take in both. No finger is then still down when it resumes.
            if (c == "pause") world_->input().cancelAll();
            world_->setPaused(c == "pause");
            step();
        } else if (c == "net") {
            arity(w, 2);
            if (w[1] != "online" && w[1] != "offline") throw ScriptError{"expected \"net online\" or \"net offline\""};
            device_.setReachable(w[1] == "online");
        } else if (c == "pref") {
            arity(w, 3);
            device_.prefs().setInt(w[1], integer(w[2]));
#ifdef TB_WITH_SDL
        } else if (c == "shot") {
            arity(w, 2);
            std::string error;
            if (!shot(w[1], error)) throw ScriptError{error};
#endif
        } else if (c == "ads") {
            adsCommand(w);
        } else if (c == "dump") {
            if (w.size() < 2) throw ScriptError{"\"dump\" takes at least one object name"};
            for (size_t i = 1; i < w.size(); ++i) trace_->dump(object(w[i]));
        } else {
            // A build without SDL has no shot command, so a script that uses it stops here.
            throw ScriptError{"unknown command \"" + c + "\""};
        }
    }

    // The simulated ads SDK: how the pretend network answers, and the viewer's hand on the ad.
    void adsCommand(const std::vector<std::string>& w) {
        const std::string what = w.size() > 1 ? w[1] : "";
        auto format = [](const std::string& f) {
            if (f == "banner") return AdsTestControl::Format::Banner;
            if (f == "interstitial") return AdsTestControl::Format::Interstitial;
            if (f == "rewarded") return AdsTestControl::Format::Rewarded;
            // The throw ends the whole command, so a mistyped format never reaches the ads
            // control.
            throw ScriptError{"expected banner, interstitial or rewarded, not \"" + f + "\""};
        };
        if (what == "init-delay") {
            arity(w, 3);
            ads_->setInitDelay(number(w[2]));
        } else if (what == "fill") {
            if (w.size() < 4 || (w[3] != "yes" && w[3] != "no"))
                throw ScriptError{"expected \"ads fill FORMAT yes|no [MESSAGE]\""};
            std::string message;
            // The message was split into words with the rest of the line and is joined again with
            // single spaces, so wider gaps in the script are lost.
            for (size_t i = 4; i < w.size(); ++i) message += (i > 4 ? " " : "") + w[i];
            ads_->setFill(format(w[2]), w[3] == "yes", message);
        } else if (what == "load-delay") {
            arity(w, 4);
            ads_->setLoadDelay(format(w[2]), number(w[3]));
        } else if (what == "close") {
            arity(w, 2);
            // Asking for this with no ad up is an error and not a quiet no-op: a script that
            // expects an ad must fail when none came. The monkey relies on the same error to skip
            // lines that do not fit.
            if (!ads_->closeFullScreen()) throw ScriptError{"no full-screen ad is showing"};
            step();
        } else if (what == "click") {
            arity(w, 2);
            if (!ads_->clickThrough()) throw ScriptError{"no full-screen ad is showing"};
            step();
        } else if (what == "reward") {
            arity(w, 2);
            if (!ads_->finishRewarded()) throw ScriptError{"no rewarded ad is playing"};
            step();
        } else {
            throw ScriptError{"expected \"ads init-delay|fill|load-delay|close|click|reward ...\""};
        }
    }

    void tap(Vec2 at) {
        pointer(PointerPhase::Down, 0, at);
        // The frame played by the press counts toward the 0.1 s. At 60 frames a second that is 6
        // frames, so 5 more are played and the release comes in the next. At very low rates the
        // extra frames drop to 0 and the release follows directly.
        steps(std::max(0, framesFor(0.1f) - 1));
        pointer(PointerPhase::Up, 0, at);
    }

#ifdef TB_WITH_SDL
public:
    // The frame as the player would see it on this device's screen.
    bool shot(const std::string& file, std::string& error) {
        // Drawn from the world as it stands, without playing a frame, so taking a picture does not
        // change the run.
        if (!renderPng(*world_, device_.screenSize(), file, error)) return false;
        emit({{"type", "shot"}, {"file", file}});
        return true;
    }

private:
#endif
    // Declared first because quiet_ further down takes its starting value from it, and members are
    // set up in the order of their declaration.
    const RunOptions& options_;
    Registry registry_;
    HeadlessDevice device_;
    std::unique_ptr<TraceWriter> trace_;  // outlives the world, which may still log as it goes
    std::unique_ptr<World> world_;
    AdsTestControl* ads_ = nullptr;  // the simulated SDK the world was given
    // Where each pointer was last put, by id, after clamping. Releases and cancels read it, and
    // entries stay after a finger has lifted.
    std::map<int, Vec2> lastPos_;
    // The monkey plays millions of lines: it keeps no trace, only the first error.
    bool quiet_ = options_.monkeyEvents > 0;
    std::string firstError_;
    uint64_t frames_ = 0;
};

}  // namespace

namespace {

// Sixteen digits with leading zeros, so hashes line up and compare as text. It goes into the JSON
// as a string because many readers keep numbers as doubles, which are exact only up to 53 bits.
std::string hex(uint64_t v) {
    char buf[19];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

// Random events until one of them breaks something; then, with every finger lifted and every
// fault undone, the autoplay player must still get out of the scene the monkey left it in. A
// game that quits (Yes to the exit question) starts again, as the web page's Play does.
int runMonkey(const RunOptions& o, const std::shared_ptr<const ContentFiles>& content, std::ostream& trace,
              std::ostream& errors) {
    // Seed 7 in scene 2 gives monkey-7-scene2.txt, so runs with other seeds or scenes can share a
    // folder without overwriting each other's events.
    const std::string file = !o.monkeyScript.empty()
                                 ? o.monkeyScript
                                 : "monkey-" + std::to_string(o.seed) + "-scene" + std::to_string(o.scene) + ".txt";
    const std::string source = o.packFile.empty() ? " --content " + o.contentDir : " --pack " + o.packFile;
    const std::string replay = "tinybuilder-run" + source + " --scene " + std::to_string(o.scene) + " --fps " +
                               std::to_string(o.fps) + " --seed " + std::to_string(o.seed) + " " + file;
    // Lives outside the loop, so after a restart the random stream goes on from where it was. A
    // fresh one would repeat the same events and quit at the same place again.
    Monkey monkey(o.seed);
    Fnv1a events;  // every line played, so two builds can tell they played the same
    int played = 0, restarts = 0;
    uint64_t frames = 0;
    std::set<int> scenes;
    auto fail = [&](const std::string& what) {
        errors << "monkey: seed " << o.seed << ", scene " << o.scene << ": " << what << " after " << played
               << " events; the events since the game last started are in " << file << " (replay: " << replay << ")\n";
        // Returns without removing the events file, which is what the replay command in the
        // message needs.
        return 1;
    };
    for (;;) {
        // Each start of the game empties the file, so it holds only the events since then. That is
        // enough, as the new Runner begins from nothing.
        std::ofstream script(file, std::ios::trunc);
        script << "# " << replay << "\n";
        Runner runner(o, trace, content);
        runner.start();
        auto play = [&](const std::string& line) {
            try {
                runner.line(line);
            } catch (const ScriptError&) {
                return true;  // a line that does not fit the moment (no ad to close) is not played
            }
            script << line << '\n' << std::flush;  // kept even if the next line crashes
            // The line end goes into the hash too, so that the same letters divided into different
            // lines give a different value.
            events.add(line).byte('\n');
            scenes.insert(runner.world().sceneIndex());
            return runner.firstError().empty();
        };
        bool quit = false;
        while (played < o.monkeyEvents && !quit) {
            // Counted before playing, so lines that were refused count as well. Without that, a
            // stretch of refused lines would make the run longer than the number asked for.
            ++played;
            if (!play(monkey.next(runner.view()))) return fail("an error line: " + runner.firstError());
            quit = runner.world().quitRequested();
        }
        if (quit) {
            frames += runner.frames();
            ++restarts;
            // The next pass builds a new game with nothing held or paused, so the monkey must drop
            // what it remembers of the old one.
            monkey.forget();
            continue;
        }
        // These lines are written to the file and hashed like the others, but they are not counted
        // as events.
        for (const std::string& line : monkey.letGo())
            if (!play(line)) return fail("an error line: " + runner.firstError());
        script << "# then the autoplay player from here\n" << std::flush;
        const int from = runner.world().sceneIndex();
        // The huge number of rounds keeps the player from being done before it has left the scene;
        // leaving the scene is the only success here.
        Autoplayer player(runner.world(), 1000000);
        // Ten minutes of game time, which is 36,000 frames at 60 a second.
        const uint64_t limit = static_cast<uint64_t>(o.fps) * 60 * 10;
        for (uint64_t i = 0; i < limit && runner.world().sceneIndex() == from; ++i) {
            player.beforeFrame();
            runner.step();
            if (player.stuck()) return fail("stuck: " + player.error());
            if (!runner.firstError().empty())
                return fail("an error line while the player played: " + runner.firstError());
            // Quitting is allowed to the monkey, which may hit the exit question by chance, but
            // the player should go on with the game, so here it fails the run.
            if (runner.world().quitRequested()) return fail("the player quit the game");
        }
        frames += runner.frames();
        const int reached = runner.world().sceneIndex();
        if (reached == from) return fail("the player did not leave scene " + std::to_string(from) + " in 10 minutes");
        script.close();
        // Only a run that went through removes its events file; every failure above returns
        // earlier.
        std::remove(file.c_str());
        // The errors and stuck values are fixed at 0 because any error line or stuck player has
        // already returned. The scenes listed are those seen after played lines, so the scene the
        // player reached at the end may be missing from them.
        json summary = {{"type", "monkey"},
                        {"seed", o.seed},
                        {"scene", o.scene},
                        {"fps", o.fps},
                        {"events", played},
                        {"frames", frames},
                        {"restarts", restarts},
                        {"errors", 0},
                        {"stuck", 0},
                        {"scenesVisited", scenes},
                        {"left", from},
                        {"reached", reached},
                        {"eventsHash", hex(events.value())}};
        trace << summary.dump() << "\n";
        return 0;
    }
}

}  // namespace

// Returns 0 when everything went well, 1 when the game failed (a scene that did not load, a player
// that did not finish, a monkey run that broke something), and 2 when the run itself could not be
// carried out: a pack that does not open or a script line that is wrong.
int runScenario(const RunOptions& options, const std::string& script, std::ostream& trace, std::ostream& errors) {
    std::shared_ptr<const ContentFiles> content;
    if (!options.packFile.empty()) {
        std::string error;
        content = PackedContent::open(options.packFile, error);
        if (!content) {
            errors << error << "\n";
            return 2;
        }
    }
    if (options.monkeyEvents > 0) return runMonkey(options, content, trace, errors);
    Runner runner(options, trace, std::move(content));
    // The script still plays (a shot shows the failure's picture), but the run has failed.
    const bool shown = runner.start();
    if (!shown) errors << "scene " << options.scene << " could not be loaded\n";
    // The player runs first even when the scene did not load, and its result counts only together
    // with the loading, so a failed start still gives 1.
    if (options.autoplay) return runner.autoplay(errors) && shown ? 0 : 1;
    try {
        runner.run(script);
#ifdef TB_WITH_SDL
        std::string error;
        // Taken after the last script line, and a picture that cannot be made is reported like a
        // script error, with 2.
        if (!options.pngFile.empty() && !runner.shot(options.pngFile, error)) throw ScriptError{error};
#endif
    } catch (const ScriptError& e) {
        errors << e.message << "\n";
        return 2;
    }
    return shown ? 0 : 1;
}

Options::Outcome parseRunArgs(int argc, char** argv, RunOptions& o, std::string& scriptPath, std::string& usage,
                              std::string& error) {
    std::vector<std::string> script;
    // The size option fills one pair, so width and height are gathered here and copied back only
    // after the parsing has gone well.
    Vec2 size{o.width, o.height};
    Options args(
        "usage: tinybuilder-run [options] SCRIPT          plays a scenario script (- reads it from stdin)\n"
        "       tinybuilder-run --autoplay [options]      the autoplay player plays the game\n"
        "       tinybuilder-run --monkey N [options]      N random events, then the autoplay player\n"
        "       tinybuilder-run --render-sound NAME FILE.wav [--content DIR]");
    args.text("--content", "DIR", o.contentDir, "the content folder (default: content here, else beside the program)")
        .text("--pack", "FILE", o.packFile, "the whole content from one pack instead")
        .whole("--scene", "N", o.scene, 0, 1000000, "the scene to start in (0, the menu)")
        .whole("--fps", "N", o.fps, 1, 1000000, "frames a second of the headless device (60)")
        .seed("--seed", o.seed, "the world's random source (1)")
        .size("--size", size, "the headless screen in pixels (1280x720)")
        .flag("--offline", o.offline, "start with no network")
        .custom(
            "--pref", "KEY=INT",
            [&o](const std::string& kv) {
                const auto eq = kv.find('=');
                char* end = nullptr;
                const long n = eq == std::string::npos ? 0 : std::strtol(kv.c_str() + eq + 1, &end, 10);
                // Checked from left to right, so end is not looked at when there is no "=". "A=5"
                // passes; "=5" has no key, "A=" leaves end where it began, and "A=5x" leaves text
                // behind, so these three are refused.
                if (eq == std::string::npos || eq == 0 || end == kv.c_str() + eq + 1 || *end)
                    return std::string("KEY=INT");
                o.prefs.emplace_back(kv.substr(0, eq), static_cast<int>(n));
                return std::string();
            },
            "a stored preference before the start (repeatable)")
        .flag("--trace-messages", o.traceMessages, "trace every message sent")
        .flag("--trace-effects", o.traceEffects, "trace sounds, particles and hints")
        .flag("--autoplay", o.autoplay, "the autoplay player plays instead of a script")
        .whole("--rounds", "N", o.rounds, 1, 1000000, "autoplay: rounds of the whole game (1)")
        .flag("--taps-only", o.tapsOnly, "autoplay: never drag, tap and let assisted play drag (turns it on)")
        .flag("--one-switch", o.oneSwitch, "autoplay: one-switch play on, and the player taps anywhere")
        .flag("--timing", o.timing, "autoplay: how fast it ran, on the error stream")
#ifdef TB_WRITER_CHECK
        .flag("--check-writers", o.checkWriters, "log a second writer of one transform value in a frame")
#endif
        .whole("--monkey", "N", o.monkeyEvents, 1, 1000000, "N random events instead of a script")
        .text("--monkey-script", "FILE", o.monkeyScript, "monkey: where the events go (monkey-SEED-sceneK.txt)")
#ifdef TB_WITH_SDL
        .text("--png", "FILE", o.pngFile, "the last frame as a PNG")
#endif
        .operands("SCRIPT", script, 1, "the scenario script, or - for stdin");
    // Taken before the parsing, so the caller has the text to show whatever the outcome.
    usage = args.usage();
    const Options::Outcome outcome = args.parse(argc, argv);
    if (outcome != Options::Outcome::Run) {
        error = args.error();
        return outcome;
    }
    o.width = size.x;
    o.height = size.y;
    // Added after the --pref values, and the Runner stores them in order, so this one wins over a
    // OneSwitch=0 given by hand. With --taps-only it is the other way round: the preference is set
    // first and a --pref replaces it.
    if (o.oneSwitch) o.prefs.emplace_back("OneSwitch", 1);
    scriptPath = script.empty() ? "" : script[0];
    // The options are each valid by now; what is left is whether they fit together. Exactly one
    // source of play is needed, and the monkey shares with no other because it brings its own
    // player at the end.
    if (o.monkeyEvents > 0 && (o.autoplay || !scriptPath.empty()))
        error = "--monkey plays its own events: no script and no --autoplay";
    else if (scriptPath.empty() && !o.autoplay && o.monkeyEvents == 0)
        error = "no script given";
    return error.empty() ? Options::Outcome::Run : Options::Outcome::Error;
}

}  // namespace tb
