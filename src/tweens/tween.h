#pragma once
// The tween engine: move, scale and rotate requests on objects, advanced once a frame. The
// world runs it through its seam (core/tweens.h) once installTweenEngine has given it one.
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "base/ease.h"
#include "base/types.h"
#include "core/tweens.h"
#include "core/writer_check.h"

namespace tb {

class World;
class Object;

// The wrap rule for rotations: the current angle is read in [0, 360), the turn is
// target - current, brought once into [-180, 180] by adding or subtracting 360.
float rotationTurn(float current, float target);

class TweenEngine final : public Tweens {
public:
    explicit TweenEngine(World& world);

    void add(TweenKind kind, Object& target, const Tween& request, ObjectId receiver) override;
    void stopAll(ObjectId target) override;
    int countOn(ObjectId target) const override;
    bool moving(ObjectId target) const override;
    size_t size() const override { return live_; }
    void hierarchyChanged() override { hierarchyChanged_ = true; }
    void advance(float dt, uint64_t frame) override;

private:
    // Where a tween is in its life.
    enum class State : uint8_t { Waiting, Running, Dead };
    // How a tween goes, in eight bytes that compare as one word: the every-frame path runs
    // through a stretch of neighbouring tweens that share it, with the curve and the write
    // chosen once.
    struct Mode {
        State state = State::Waiting;
        Ease ease = Ease::OutExpo;
        TweenKind kind = TweenKind::Move;
        Loop loop = Loop::None;
        bool local = false;
        uint8_t axes = 0;  // bit 0 x, 1 y, 2 z
        // Bit 0: running and the only request on its property, none waiting. Bit 1: on an
        // object without children, written in its own local values. With both a tween may be
        // stepped apart from the others (see advance).
        uint8_t alone = 0;
        uint8_t unused = 0;  // keeps every byte of the word defined
    };
    static constexpr uint8_t kOnlyOnProperty = 1, kFreeOfHierarchy = 2, kAlone = 3;
    // What the every-frame update reads, one array per field, so that a stretch of tweens of one
    // mode goes through its clocks, its curve and its mix in vector instructions; only the writes
    // to the objects scatter. The target's address: the world stops a target's tweens when it
    // is destroyed, so it (and through it the target's id) is valid while the tween is not
    // dead; a dead one's is never read.
    struct Records {
        std::vector<Mode> mode;
        std::vector<uint32_t> forward;  // 0 while a ping-pong comes back (a word, as the vector loop reads it)
        std::vector<float> elapsed, duration;
        std::array<std::vector<float>, 3> from, delta;  // by axis; the end value is from + delta
        std::vector<Object*> object;

        size_t size() const { return mode.size(); }
        Vec3 fromOf(size_t i) const { return {from[0][i], from[1][i], from[2][i]}; }
        Vec3 deltaOf(size_t i) const { return {delta[0][i], delta[1][i], delta[2][i]}; }
        void setFrom(size_t i, Vec3 v);
        void setDelta(size_t i, Vec3 v);
        // Calls f with every array, to grow, move or reorder them all alike.
        template <class F>
        void eachArray(F&& f);
    };
    // The rest, at the same index in details_: read when a tween starts or ends.
    struct Details {
        ObjectId receiver;
        uint64_t issuedFrame = 0;
        uint64_t sequence = 0;
        float delayLeft = 0;
        std::optional<float> speed;
        Vec3 goal;
        Vec2 startWorld;              // where a move began, for the stage view
        int32_t nextOnProperty = -1;  // the next older tween on the same property, -1 at the end
        std::string onComplete;       // small names fit the string's inline buffer
#ifdef TB_WRITER_CHECK
        Writer owner;  // who asked for it, and so writes through it
#endif
    };
    struct Completion {
        ObjectId receiver;
        size_t name;  // index into completionNames_, whose strings keep their capacity
    };

    // Every change to a mode goes through here: the stretches are found again before the next pass.
    Mode& changeMode(size_t index) {
        modesChanged_ = true;
        return records_.mode[index];
    }
    void begin(size_t index);
    void replaceOlder(size_t index);
    void kill(size_t index);
    // The rare turns of a frame, out of the every-frame path: a tween still waiting, and one
    // that reaches its end. Both answer whether the tween is to be written this frame.
    bool startOrWait(size_t index, float& step);
    bool reachEnd(size_t index, size_t& names);
    // One property of one object slot (its position, scale or rotation): its tweens newest
    // first, chained through Details::nextOnProperty, so that everything after a tween in the
    // chain was issued before it; the one running, and how many still wait. A start replaces
    // every older request, so at most one runs.
    struct Property {
        int32_t newest = -1;
        int32_t running = -1;
        uint32_t waiting = 0;  // requests still in their delay
    };
    Property& propertyOf(ObjectId target, TweenKind kind);
    Property& propertyOf(size_t index);
    // Calls f with the index of every tween in the object's chain for kind, dead ones included.
    template <class F>
    void forEachOn(ObjectId target, TweenKind kind, F&& f) const;
    void markAlone(const Property& p);
    static void setOnly(Mode& mode, bool on);
    // Puts the tweens in order of their mode, so that each curve's stretch is long.
    void groupByMode();
    void relink();
    void apply(size_t index, float progress);
    void write(size_t index, float eased);
    // Steps the stretch [first, end) of tweens that share a mode, all standing alone, a batch at
    // a time; one that reaches its end (not a loop turning round) is left for the full path.
    // Answers how many it stepped.
    size_t steadyRun(size_t first, size_t end, float dt);
    // Cuts the records into stretches of tweens that stand alone and share a mode, and the
    // others; kept until a mode changes, so a pass where none does reads no mode.
    void findStretches();
    // The curve over a batch of progress values, in place. One copy for each curve, so the
    // curve is inlined and, where it has no calls, vectorised.
    template <Ease E>
    static void easeBatch(float* progress, size_t count);
    using EaseBatch = void (*)(float*, size_t);
    static const std::array<EaseBatch, kEaseCount> kEaseBatches;
    void step(size_t index, float dt, uint64_t frame, size_t& names);
    // What the pass wrote, for the writer check: each tween writes for the one that asked for it.
    void noteWrite(size_t index);

    World& world_;
    Records records_;
    std::vector<Details> details_;
    std::vector<Property> properties_;  // three per object slot, by TweenKind
    // This frame's tweens for the full path: the order they were issued in beside each index,
    // so that putting them in that order reads nothing else.
    struct Slow {
        uint64_t sequence;
        size_t index;
        friend bool operator<(const Slow& a, const Slow& b) { return a.sequence < b.sequence; }
    };
    std::vector<Slow> slow_;
    struct Stretch {
        size_t first, end;
        uint64_t key;  // the mode they share, as a word
    };
    std::vector<Stretch> stretches_;
    std::vector<size_t> others_;  // live tweens outside the stretches, in index order
    size_t counted_ = 0;          // how many records the stretches and others were found among
    bool modesChanged_ = true;
    std::vector<Completion> completions_;
    std::vector<std::string> completionNames_;
    size_t live_ = 0;
    bool addedSinceGrouping_ = false;
    bool hierarchyChanged_ = false;
    uint64_t sequence_ = 0;
};

// Gives the world its tween engine (every game world has one: registerSceneTable installs it).
TweenEngine& installTweenEngine(World& world);

}  // namespace tb
