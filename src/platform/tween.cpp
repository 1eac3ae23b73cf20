#include "platform/tween.h"

#include <algorithm>
#include <cmath>

#include "platform/world.h"

namespace tb {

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
    completions_.reserve(64);
    completionNames_.reserve(64);
}

void TweenEngine::add(TweenKind kind, Object& target, const Tween& r, ObjectId receiver) {
    if (!target.valid()) return;
    Running t;
    t.target = target.id();
    t.receiver = receiver;
    t.kind = kind;
    t.ease = r.ease;
    t.loop = r.loop;
    t.local = kind == TweenKind::Scale ? true : r.local;
    t.axes = static_cast<uint8_t>((r.x ? 1 : 0) | (r.y ? 2 : 0) | (r.z ? 4 : 0));
    t.goal = {r.x.value_or(0), r.y.value_or(0), r.z.value_or(0)};
    t.issuedFrame = world_.frameCount();
    t.sequence = ++sequence_;
    t.delayLeft = std::max(0.0f, r.delay);
    t.duration = std::max(0.0f, r.time);
    t.speed = r.speed;
    if (r.onComplete) t.onComplete = r.onComplete;
    tweens_.push_back(std::move(t));
    ++live_;
}

void TweenEngine::stopAll(ObjectId target) {
    for (auto& t : tweens_)
        if (!t.dead && t.target == target) {
            t.dead = true;
            --live_;
        }
}

int TweenEngine::countOn(ObjectId target) const {
    int n = 0;
    for (auto& t : tweens_) n += !t.dead && t.target == target;
    return n;
}

bool TweenEngine::moving(ObjectId target) const {
    for (auto& t : tweens_)
        if (!t.dead && t.started && t.kind == TweenKind::Move && t.target == target) return true;
    return false;
}

static Vec3 currentValue(const Object& obj, TweenKind kind, bool local) {
    switch (kind) {
        case TweenKind::Move: return local ? obj.localPosition() : obj.position();
        case TweenKind::Scale: return obj.localScale();
        case TweenKind::Rotate: return local ? obj.localEulerAngles() : obj.eulerAngles();
    }
    return {};
}

void TweenEngine::begin(Running& t, Object& obj) {
    t.started = true;
    t.from = currentValue(obj, t.kind, t.local);
    if (t.kind == TweenKind::Move) {
        const Vec3 w = obj.position();
        t.startWorld = {w.x, w.y};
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
        to = from + rotationTurn(from, goal);
    };
    pick(0, t.from.x, t.to.x, t.goal.x);
    pick(1, t.from.y, t.to.y, t.goal.y);
    pick(2, t.from.z, t.to.z, t.goal.z);
    if (t.speed && *t.speed > 0) t.duration = (t.to - t.from).length() / *t.speed;
    // A newer request for the same property replaces the running one.
    for (auto& other : tweens_)
        if (&other != &t && !other.dead && other.started && other.target == t.target && other.kind == t.kind &&
            other.sequence < t.sequence) {
            other.dead = true;
            --live_;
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
        case TweenKind::Move: local ? obj.setLocalPosition(v) : obj.setPosition(v); break;
        case TweenKind::Scale: obj.setLocalScale(v); break;
        case TweenKind::Rotate: local ? obj.setLocalEulerAngles(v) : obj.setEulerAngles(v); break;
    }
}

void TweenEngine::advance(float dt, uint64_t frame) {
    completions_.clear();
    size_t names = 0;
    const size_t count = tweens_.size();  // tweens issued by completions wait for the next frame
    for (size_t i = 0; i < count; ++i) {
        Running& t = tweens_[i];
        if (t.dead || t.issuedFrame >= frame) continue;
        Object* obj = world_.get(t.target);
        if (!obj || obj->destroyed()) {
            t.dead = true;
            --live_;
            continue;
        }
        float step = dt;
        if (!t.started) {
            if (t.delayLeft > step) {
                t.delayLeft -= step;
                continue;
            }
            step -= t.delayLeft;
            t.delayLeft = 0;
            begin(t, *obj);
        }
        t.elapsed += step;
        // A step of float frames adds up a hair short of the duration: count that as the end.
        if (t.duration <= 0 || t.elapsed + 1e-5f >= t.duration) {
            if (t.loop == Loop::None) {
                apply(t, *obj, 1);
                t.dead = true;
                --live_;
                if (t.kind == TweenKind::Move) world_.stageView().moveEnded(*obj, t.startWorld, t.duration);
                if (!t.onComplete.empty()) {
                    if (names == completionNames_.size()) completionNames_.emplace_back();
                    completionNames_[names] = t.onComplete;
                    completions_.push_back({t.receiver, names});
                    ++names;
                }
                continue;
            }
            if (t.duration <= 0) {
                apply(t, *obj, t.forward ? 1.0f : 0.0f);
                continue;
            }
            t.elapsed = t.elapsed >= t.duration ? std::fmod(t.elapsed, t.duration) : 0.0f;
            if (t.loop == Loop::PingPong) t.forward = !t.forward;
        }
        const float p = t.elapsed / t.duration;
        write(t, *obj, ease(t.ease, t.forward ? p : 1 - p));
    }
    // Completions go out after the pass, in the order the tweens finished.
    for (size_t i = 0; i < completions_.size(); ++i) {
        Object* receiver = world_.get(completions_[i].receiver);
        if (receiver && !receiver->destroyed()) world_.send(*receiver, completionNames_[completions_[i].name]);
    }
    // Compact now and then, never while completions may still add.
    if (tweens_.size() > 2 * live_ + 32)
        tweens_.erase(std::remove_if(tweens_.begin(), tweens_.end(), [](const Running& t) { return t.dead; }),
                      tweens_.end());
}

}  // namespace tb
