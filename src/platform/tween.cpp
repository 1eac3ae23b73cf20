/*
 * Moves, scales and turns world objects over time. A request is recorded by add in two parallel
 * arrays, tweens_ for what the frame loop reads most and details_ for the rest. World::frame then
 * calls advance, which waits out the delay, has begin read the start value and writes eased values
 * until the duration is over. Tweens on one object slot are chained by position through
 * nextOnObject. Ended tweens are only marked dead, so positions hold until advance compacts the
 * arrays and relinks the chains.
 */
#include "platform/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace tb {

// Gives the signed turn from current to target. Only current is brought into [0, 360), and the
// difference is wrapped at most once: 350 to 10 gives -340, then +20, while 0 to 720 gives 360.
float rotationTurn(float current, float target) {
    float c = std::fmod(current, 360.0f);
    if (c < 0) c += 360.0f;
    float turn = target - c;
    if (turn > 180.0f)
        turn -= 360.0f;
    else if (turn < -180.0f)
        turn += 360.0f;
    return turn;
}

TweenEngine::TweenEngine(World& world) : world_(world) {
    tweens_.reserve(256);
    details_.reserve(256);
    completions_.reserve(64);
    completionNames_.reserve(64);
}

void TweenEngine::add(TweenKind kind, Object& target, const Tween& r, ObjectId receiver) {
    if (!target.valid()) return;
    Running t;
    Details d;
    t.target = target.id();
    // The pointer saves a lookup in each frame; advance checks the id with alive before it writes
    // through it.
    t.object = &target;
    t.kind = kind;
    t.ease = r.ease;
    t.loop = r.loop;
    t.local = kind == TweenKind::Scale ? true : r.local;
    // One bit per axis that the request names: x and z give 1 | 4 = 5, and 7 means all three,
    // which write handles without reading the object.
    t.axes = static_cast<uint8_t>((r.x ? 1 : 0) | (r.y ? 2 : 0) | (r.z ? 4 : 0));
    t.duration = std::max(0.0f, r.time);
    d.receiver = receiver;
    d.goal = {r.x.value_or(0), r.y.value_or(0), r.z.value_or(0)};
    // A tween waits for a later frame than this one: issued in frame 10, it can first run in frame
    // 11.
    d.issuedFrame = world_.frameCount();
    d.sequence = ++sequence_;
    d.delayLeft = std::max(0.0f, r.delay);
    d.speed = r.speed;
    if (r.onComplete) d.onComplete = r.onComplete;
    // The new tween becomes the head of its object's chain. Its position is the size before the
    // push, so both arrays must grow together.
    int32_t& first = firstOn(t.target.index);
    d.nextOnObject = first;
    first = static_cast<int32_t>(tweens_.size());
    tweens_.push_back(t);
    details_.push_back(std::move(d));
    ++live_;
}

// -1 marks an empty chain. The returned reference lasts only until a later call makes the vector
// grow.
int32_t& TweenEngine::firstOn(uint32_t objectIndex) {
    if (objectIndex >= firstOnObject_.size()) firstOnObject_.resize(objectIndex + 1, -1);
    return firstOnObject_[objectIndex];
}

// The chains hold positions in tweens_; after compacting they are built again.
void TweenEngine::relink() {
    std::fill(firstOnObject_.begin(), firstOnObject_.end(), -1);
    for (size_t i = 0; i < tweens_.size(); ++i) {
        int32_t& first = firstOn(tweens_[i].target.index);
        details_[i].nextOnObject = first;
        first = static_cast<int32_t>(i);
    }
}

void TweenEngine::stopAll(ObjectId target) {
    if (target.index >= firstOnObject_.size()) return;
    for (int32_t i = firstOnObject_[target.index]; i >= 0; i = details_[static_cast<size_t>(i)].nextOnObject) {
        Running& t = tweens_[static_cast<size_t>(i)];
        // Slots are reused, so a chain can still hold tweens of an earlier object; comparing the
        // whole id leaves those out. The entry stays linked, and no completion is sent for it.
        if (!t.dead && t.target == target) {
            t.dead = true;
            --live_;
        }
    }
}

int TweenEngine::countOn(ObjectId target) const {
    if (target.index >= firstOnObject_.size()) return 0;
    int n = 0;
    for (int32_t i = firstOnObject_[target.index]; i >= 0; i = details_[static_cast<size_t>(i)].nextOnObject) {
        const Running& t = tweens_[static_cast<size_t>(i)];
        n += !t.dead && t.target == target;
    }
    return n;
}

bool TweenEngine::moving(ObjectId target) const {
    if (target.index >= firstOnObject_.size()) return false;
    for (int32_t i = firstOnObject_[target.index]; i >= 0; i = details_[static_cast<size_t>(i)].nextOnObject) {
        const Running& t = tweens_[static_cast<size_t>(i)];
        // A tween still waiting out its delay does not count as moving, though countOn does count
        // it.
        if (!t.dead && t.started && t.kind == TweenKind::Move && t.target == target) return true;
    }
    return false;
}

static Vec3 currentValue(const Object& obj, TweenKind kind, bool local) {
    switch (kind) {
        case TweenKind::Move:
            return local ? obj.localPosition() : obj.position();
        case TweenKind::Scale:
            return obj.localScale();
        case TweenKind::Rotate:
            return local ? obj.localEulerAngles() : obj.eulerAngles();
    }
    return {};
}

void TweenEngine::begin(size_t index) {
    Running& t = tweens_[index];
    Details& d = details_[index];
    t.started = true;
    // Read when the delay is over, not when the tween was issued, so changes made in between are
    // respected.
    t.from = currentValue(*t.object, t.kind, t.local);
    if (t.kind == TweenKind::Move) {
        const Vec3 w = t.object->position();
        d.startWorld = {w.x, w.y};
    }
    auto pick = [&](int bit, float& from, float& to, float goal) {
        if (!(t.axes & (1 << bit))) {
            to = from;
            return;
        }
        if (t.kind != TweenKind::Rotate) {
            to = goal;
            return;
        }
        // Angles are read in [0, 360) and turn the shorter way, wrapped once.
        from = std::fmod(from, 360.0f);
        if (from < 0) from += 360.0f;
        // The end may lie outside [0, 360): from 330 to a goal of 10 the turn is +40 and the end
        // is 370, so the mix runs straight through.
        to = from + rotationTurn(from, goal);
    };
    pick(0, t.from.x, t.to.x, d.goal.x);
    pick(1, t.from.y, t.to.y, d.goal.y);
    pick(2, t.from.z, t.to.z, d.goal.z);
    // Speed overrides the given time: a move by (3, 4, 0) at speed 10 covers 5 units in 0.5
    // seconds. Axes not named add nothing to the length.
    if (d.speed && *d.speed > 0) t.duration = (t.to - t.from).length() / *d.speed;
    // A newer request for the same property replaces the running one.
    for (int32_t i = firstOnObject_[t.target.index]; i >= 0; i = details_[static_cast<size_t>(i)].nextOnObject) {
        Running& other = tweens_[static_cast<size_t>(i)];
        // Age goes by sequence, the order of issue, so a tween that begins late because of its
        // delay does not end one issued after it.
        if (&other != &t && !other.dead && other.started && other.target == t.target && other.kind == t.kind &&
            details_[static_cast<size_t>(i)].sequence < d.sequence) {
            other.dead = true;
            --live_;
        }
    }
}

void TweenEngine::apply(const Running& t, Object& obj, float p) { write(t, obj, ease(t.ease, p)); }

// Inlined into the every-frame path of advance, so it is kept to loads, a mix and a store.
inline void TweenEngine::write(const Running& t, Object& obj, float e) {
    // On a root object world and local values are the same: skip the walk up the parents.
    const bool local = t.local || !obj.parent();
    Vec3 v;
    if (t.axes == 7) {
        v = t.from + (t.to - t.from) * e;
    } else {
        // Starting from the present value lets axes without a tween keep whatever other code has
        // set.
        v = currentValue(obj, t.kind, local);
        auto mix = [&](int bit, float& out, float a, float b) {
            if (!(t.axes & (1 << bit))) return;
            out = a + (b - a) * e;
        };
        mix(0, v.x, t.from.x, t.to.x);
        mix(1, v.y, t.from.y, t.to.y);
        mix(2, v.z, t.from.z, t.to.z);
    }
    switch (t.kind) {
        case TweenKind::Move:
            local ? obj.setLocalPosition(v) : obj.setPosition(v);
            break;
        case TweenKind::Scale:
            obj.setLocalScale(v);
            break;
        case TweenKind::Rotate:
            local ? obj.setLocalEulerAngles(v) : obj.setEulerAngles(v);
            break;
    }
}

namespace {

constexpr size_t kPrefetchAhead = 8;

inline void prefetchTransform(const Object* obj) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(obj->transformAddress(), 1);
#else
    (void)obj;
#endif
}

}  // namespace

void TweenEngine::advance(float dt, uint64_t frame) {
    completions_.clear();
    size_t names = 0;
    const size_t count = tweens_.size();  // tweens issued by completions wait for the next frame
    for (size_t i = 0; i < count; ++i) {
        Running& t = tweens_[i];
        // Each object lives in its own allocation: ask for the one a few tweens on while this
        // one is worked on, so its transform is in the cache when its turn comes.
        if (i + kPrefetchAhead < count) prefetchTransform(tweens_[i + kPrefetchAhead].object);
        // Started tweens were all issued in an earlier frame.
        if (t.dead || (!t.started && details_[i].issuedFrame >= frame)) continue;
        if (!world_.alive(t.target)) {
            t.dead = true;
            --live_;
            continue;
        }
        Object* obj = t.object;
        float step = dt;
        if (!t.started) {
            Details& d = details_[i];
            if (d.delayLeft > step) {
                d.delayLeft -= step;
                continue;
            }
            step -= d.delayLeft;
            d.delayLeft = 0;
            begin(i);
        }
        t.elapsed += step;
        // A step of float frames adds up a hair short of the duration: count that as the end.
        if (t.duration <= 0 || t.elapsed + 1e-5f >= t.duration) {
            if (t.loop == Loop::None) {
                apply(t, *obj, 1);
                // Marked before moveEnded is told, so moving no longer counts this tween.
                t.dead = true;
                --live_;
                if (t.kind == TweenKind::Move) world_.stageView().moveEnded(*obj, details_[i].startWorld, t.duration);
                if (const Details& d = details_[i]; !d.onComplete.empty()) {
                    if (names == completionNames_.size()) completionNames_.emplace_back();
                    // The name is copied because a completion may add tweens, and growing details_
                    // would invalidate a reference into it.
                    completionNames_[names] = d.onComplete;
                    completions_.push_back({d.receiver, names});
                    ++names;
                }
                continue;
            }
            // A looping tween without duration holds its end value; going on would divide by zero
            // below.
            if (t.duration <= 0) {
                apply(t, *obj, t.forward ? 1.0f : 0.0f);
                continue;
            }
            // Overshoot carries into the next round: 1.3 of 1.0 leaves 0.3. A sum just short of
            // the end restarts at 0, or the next frame would count the same end again.
            t.elapsed = t.elapsed >= t.duration ? std::fmod(t.elapsed, t.duration) : 0.0f;
            if (t.loop == Loop::PingPong) t.forward = !t.forward;
        }
        const float p = t.elapsed / t.duration;
        // Running back feeds 1 - p to the same curve, so the object retraces its way out.
        write(t, *obj, ease(t.ease, t.forward ? p : 1 - p));
    }
    // Completions go out after the pass, in the order the tweens finished.
    for (size_t i = 0; i < completions_.size(); ++i) {
        // Looked up by id now, since an earlier completion may have destroyed the receiver.
        Object* receiver = world_.get(completions_[i].receiver);
        if (receiver && !receiver->destroyed()) world_.send(*receiver, completionNames_[completions_[i].name]);
    }
    // Compact now and then, never while completions may still add.
    if (tweens_.size() > 2 * live_ + 32) {
        size_t kept = 0;
        for (size_t i = 0; i < tweens_.size(); ++i) {
            if (tweens_[i].dead) continue;
            // Skipping entries already in place avoids moving a Details onto itself, which could
            // empty its strings.
            if (kept != i) {
                tweens_[kept] = tweens_[i];
                details_[kept] = std::move(details_[i]);
            }
            ++kept;
        }
        tweens_.resize(kept);
        details_.resize(kept);
        relink();
    }
}

}  // namespace tb
