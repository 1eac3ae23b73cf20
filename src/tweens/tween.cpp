#include "tweens/tween.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

#include "core/world.h"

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

namespace {

[[maybe_unused]] TransformPart partOf(TweenKind kind) {
    return kind == TweenKind::Move    ? TransformPart::Position
           : kind == TweenKind::Scale ? TransformPart::Scale
                                      : TransformPart::Rotation;
}

// Nothing else in the pass reads what a tween on this object writes, nor writes what its own
// write reads: no children read it as their parent, and it writes its own local values.
bool standsAlone(const Object& obj, bool local) { return obj.children().empty() && (local || !obj.parent()); }

template <class Mode>
void setBit(Mode& m, uint8_t bit, bool on) {
    m.alone = static_cast<uint8_t>(on ? m.alone | bit : m.alone & ~bit);
}

}  // namespace

void TweenEngine::setOnly(Mode& m, bool on) { setBit(m, kOnlyOnProperty, on); }

TweenEngine& installTweenEngine(World& world) {
    auto engine = std::make_unique<TweenEngine>(world);
    TweenEngine& installed = *engine;
    world.setTweens(std::move(engine));
    return installed;
}

TweenEngine::TweenEngine(World& world) : world_(world) {
    tweens_.reserve(256);
    details_.reserve(256);
    completions_.reserve(64);
    completionNames_.reserve(64);
}

void TweenEngine::add(TweenKind kind, Object& target, const Tween& r, ObjectId receiver) {
    // A destroyed object's tweens were stopped with it; a new one would outlive it.
    if (!target.valid() || target.destroyed()) return;
    Running t;
    Details d;
    t.object = &target;
    t.mode.kind = kind;
    t.mode.ease = r.ease;
    t.mode.loop = r.loop;
    t.mode.local = kind == TweenKind::Scale ? true : r.local;
    t.mode.axes = static_cast<uint8_t>((r.x ? 1 : 0) | (r.y ? 2 : 0) | (r.z ? 4 : 0));
    setBit(t.mode, kFreeOfHierarchy, standsAlone(target, t.mode.local));
    t.duration = std::max(0.0f, r.time);
    d.receiver = receiver;
    d.goal = {r.x.value_or(0), r.y.value_or(0), r.z.value_or(0)};
    d.issuedFrame = world_.frameCount();
    d.sequence = ++sequence_;
    d.delayLeft = std::max(0.0f, r.delay);
    d.speed = r.speed;
    if (r.onComplete) d.onComplete = r.onComplete;
#ifdef TB_WRITER_CHECK
    d.owner = world_.writers().tweenFor(world_.writers().current());
#endif
    Property& p = propertyOf(t);
    d.nextOnProperty = p.newest;
    p.newest = static_cast<int32_t>(tweens_.size());
    ++p.waiting;
    tweens_.push_back(t);
    details_.push_back(std::move(d));
    ++live_;
    addedSinceGrouping_ = true;
    markAlone(p);
}

TweenEngine::Property& TweenEngine::propertyOf(ObjectId target, TweenKind kind) {
    const size_t at = static_cast<size_t>(target.index) * 3 + static_cast<size_t>(kind);
    if (at >= properties_.size()) properties_.resize(at + 3);
    return properties_[at];
}

TweenEngine::Property& TweenEngine::propertyOf(const Running& t) { return propertyOf(t.object->id(), t.mode.kind); }

template <class F>
void TweenEngine::forEachOn(ObjectId target, TweenKind kind, F&& f) const {
    const size_t at = static_cast<size_t>(target.index) * 3 + static_cast<size_t>(kind);
    if (at >= properties_.size()) return;
    for (int32_t i = properties_[at].newest; i >= 0; i = details_[static_cast<size_t>(i)].nextOnProperty)
        f(static_cast<size_t>(i));
}

// The chains hold positions in tweens_; after compacting or regrouping they are built again,
// in the order the tweens were issued.
void TweenEngine::relink() {
    for (Property& p : properties_) p = {};
    std::vector<size_t> issued(tweens_.size());
    for (size_t i = 0; i < issued.size(); ++i) issued[i] = i;
    std::sort(issued.begin(), issued.end(),
              [this](size_t a, size_t b) { return details_[a].sequence < details_[b].sequence; });
    for (size_t i : issued) {
        const Running& t = tweens_[i];
        if (t.mode.state == State::Dead) continue;
        Property& p = propertyOf(t);
        details_[i].nextOnProperty = p.newest;
        p.newest = static_cast<int32_t>(i);
        if (t.mode.state == State::Running)
            p.running = static_cast<int32_t>(i);
        else
            ++p.waiting;
    }
}

void TweenEngine::stopAll(ObjectId target) {
    for (TweenKind kind : {TweenKind::Move, TweenKind::Scale, TweenKind::Rotate}) {
        forEachOn(target, kind, [&](size_t i) {
            Running& t = tweens_[i];
            if (t.mode.state != State::Dead && t.object->id() == target) kill(t);
        });
    }
}

int TweenEngine::countOn(ObjectId target) const {
    int n = 0;
    for (TweenKind kind : {TweenKind::Move, TweenKind::Scale, TweenKind::Rotate}) {
        forEachOn(target, kind, [&](size_t i) {
            const Running& t = tweens_[i];
            n += t.mode.state != State::Dead && t.object->id() == target;
        });
    }
    return n;
}

bool TweenEngine::moving(ObjectId target) const {
    const size_t at = static_cast<size_t>(target.index) * 3 + static_cast<size_t>(TweenKind::Move);
    if (at >= properties_.size() || properties_[at].running < 0) return false;
    return tweens_[static_cast<size_t>(properties_[at].running)].object->id() == target;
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
    --propertyOf(t).waiting;
    t.mode.state = State::Running;
    t.from = currentValue(*t.object, t.mode.kind, t.mode.local);
    if (t.mode.kind == TweenKind::Move) {
        const Vec3 w = t.object->position();
        d.startWorld = {w.x, w.y};
    }
    auto pick = [&](int bit, float& from, float goal) {
        if (!(t.mode.axes & (1 << bit))) return from;
        if (t.mode.kind != TweenKind::Rotate) return goal;
        // Angles are read in [0, 360) and turn the shorter way, wrapped once.
        from = std::fmod(from, 360.0f);
        if (from < 0) from += 360.0f;
        return from + rotationTurn(from, goal);
    };
    const Vec3 to{pick(0, t.from.x, d.goal.x), pick(1, t.from.y, d.goal.y), pick(2, t.from.z, d.goal.z)};
    t.delta = to - t.from;
    if (d.speed && *d.speed > 0) t.duration = t.delta.length() / *d.speed;
    replaceOlder(index);
}

// A newer request for the same property replaces every older one, running or still waiting
// out its delay (one left waiting would start later and fight this one). Everything after this
// tween in its property's chain is older: all of it dies, and the chain ends here, so each
// tween is walked past once in its life however many requests pile up on one object.
void TweenEngine::replaceOlder(size_t index) {
    Running& t = tweens_[index];
    Details& d = details_[index];
    Property& p = propertyOf(t);
    for (int32_t i = d.nextOnProperty; i >= 0; i = details_[static_cast<size_t>(i)].nextOnProperty) {
        Running& older = tweens_[static_cast<size_t>(i)];
        if (older.mode.state != State::Dead && older.object == t.object) kill(older);
    }
    d.nextOnProperty = -1;
    p.running = static_cast<int32_t>(index);
    markAlone(p);
}

void TweenEngine::kill(Running& t) {
#ifdef TB_WRITER_CHECK
    if (world_.writers().on() && t.mode.state == State::Running)
        world_.writers().release(*t.object, partOf(t.mode.kind),
                                 details_[static_cast<size_t>(&t - tweens_.data())].owner);
#endif
    Property& p = propertyOf(t);
    if (t.mode.state == State::Running) {
        if (p.running == static_cast<int32_t>(&t - tweens_.data())) p.running = -1;
    } else if (t.mode.state == State::Waiting) {
        --p.waiting;
    }
    t.mode.state = State::Dead;
    t.mode.alone = 0;
    --live_;
    markAlone(p);
}

// Keeps the alone mark of the property's running tween true to its waiting count.
void TweenEngine::markAlone(const Property& p) {
    if (p.running >= 0) setOnly(tweens_[static_cast<size_t>(p.running)].mode, p.waiting == 0);
}

void TweenEngine::apply(const Running& t, Object& obj, float p) { write(t.mode, t, obj, ease(t.mode.ease, p)); }

// Inlined into the every-frame path of advance, so it is kept to loads, a mix and a store.
inline void TweenEngine::write(const Mode& m, const Running& t, Object& obj, float e) {
    // On a root object world and local values are the same: skip the walk up the parents.
    const bool local = m.local || !obj.parent();
    Vec3 v;
    if (m.axes == 7) {
        v = t.from + t.delta * e;
    } else {
        v = currentValue(obj, m.kind, local);
        auto mix = [&](int bit, float& out, float from, float delta) {
            if (m.axes & (1 << bit)) out = from + delta * e;
        };
        mix(0, v.x, t.from.x, t.delta.x);
        mix(1, v.y, t.from.y, t.delta.y);
        mix(2, v.z, t.from.z, t.delta.z);
    }
    // Moves first: they are most of the tweens.
    if (m.kind == TweenKind::Move) [[likely]]
        local ? obj.setLocalPosition(v) : obj.setPosition(v);
    else if (m.kind == TweenKind::Scale)
        obj.setLocalScale(v);
    else
        local ? obj.setLocalEulerAngles(v) : obj.setEulerAngles(v);
}

bool TweenEngine::startOrWait(size_t index, float& step) {
    Details& d = details_[index];
    if (d.delayLeft > step) {
        d.delayLeft -= step;
        return false;
    }
    step -= d.delayLeft;
    d.delayLeft = 0;
    begin(index);
    return true;
}

bool TweenEngine::reachEnd(size_t index, size_t& names) {
    Running& t = tweens_[index];
    Object& obj = *t.object;
    if (t.mode.loop == Loop::None) {
        apply(t, obj, 1);
        noteWrite(index);
        kill(t);
        const Details& d = details_[index];
        if (t.mode.kind == TweenKind::Move) world_.stageView().moveEnded(obj, d.startWorld, t.duration);
        if (!d.onComplete.empty()) {
            if (names == completionNames_.size()) completionNames_.emplace_back();
            completionNames_[names] = d.onComplete;
            completions_.push_back({d.receiver, names});
            ++names;
        }
        return false;
    }
    if (t.duration <= 0) {
        apply(t, obj, t.mode.forward ? 1.0f : 0.0f);
        return false;
    }
    t.elapsed = t.elapsed >= t.duration ? std::fmod(t.elapsed, t.duration) : 0.0f;
    if (t.mode.loop == Loop::PingPong) t.mode.forward = !t.mode.forward;
    return true;
}

namespace {

uint64_t word(const auto& mode) {
    static_assert(sizeof(mode) == sizeof(uint64_t));
    uint64_t w;
    std::memcpy(&w, &mode, sizeof w);
    return w;
}

// What a stretch shares: everything of the mode but the direction, which each tween keeps.
template <class Mode>
uint64_t stretchKey(const Mode& mode) {
    Mode m = mode;
    m.forward = true;
    return word(m);
}

}  // namespace

template <Ease E>
size_t TweenEngine::steadyRun(size_t i, size_t count, float dt) {
    const Mode mode = tweens_[i].mode;
    const uint64_t key = stretchKey(mode);
    Running* const tweens = tweens_.data();  // writes to objects cannot move it
    const bool turns = mode.loop != Loop::None;
    auto run = [&](auto writeOne) {
        for (; i < count; ++i) {
            Running& t = tweens[i];
            if (stretchKey(t.mode) != key) break;
            const float elapsed = t.elapsed + dt;
            if (elapsed + 1e-5f < t.duration) {
                t.elapsed = elapsed;
            } else {
                // A loop turning round touches nothing but itself, as reachEnd does it; an
                // end that completes, or a loop of no length, is for the full path.
                if (!turns || t.duration <= 0) break;
                t.elapsed = elapsed >= t.duration ? std::fmod(elapsed, t.duration) : 0.0f;
                if (mode.loop == Loop::PingPong) t.mode.forward = !t.mode.forward;
            }
            const float p = t.elapsed / t.duration;
            writeOne(t, ease(E, t.mode.forward ? p : 1 - p));
        }
        return i;
    };
    // Moves on all three axes are most of them: their write, without the general choices.
    if (mode.kind == TweenKind::Move && mode.axes == 7) {
        return run([](const Running& t, float e) { t.object->setLocalPosition(t.from + t.delta * e); });
    }
    return run([&mode](const Running& t, float e) { write(mode, t, *t.object, e); });
}

const std::array<TweenEngine::SteadyRun, kEaseCount> TweenEngine::kSteadyRuns =
    []<size_t... E>(std::index_sequence<E...>) {
    return std::array<SteadyRun, kEaseCount>{&TweenEngine::steadyRun<static_cast<Ease>(E)>...};
}
(std::make_index_sequence<kEaseCount>{});

// One tween's frame by the full path: waiting, starting, reaching its end, or in a stretch
// of its own.
void TweenEngine::step(size_t i, float dt, uint64_t frame, size_t& names) {
    Running& t = tweens_[i];
    float time = dt;
    if (t.mode.state != State::Running) {
        // Tweens issued this frame start with the next one.
        if (t.mode.state == State::Dead || details_[i].issuedFrame >= frame || !startOrWait(i, time)) return;
    }
    t.elapsed += time;
    // A step of float frames adds up a hair short of the duration: count that as the end.
    // (elapsed is never negative, so a zero duration ends here too.)
    if (t.elapsed + 1e-5f >= t.duration && !reachEnd(i, names)) return;
    const float p = t.elapsed / t.duration;
    write(t.mode, t, *t.object, ease(t.mode.ease, t.mode.forward ? p : 1 - p));
}

void TweenEngine::noteWrite([[maybe_unused]] size_t index) {
#ifdef TB_WRITER_CHECK
    world_.writers().note(*tweens_[index].object, partOf(tweens_[index].mode.kind), details_[index].owner);
#endif
}

void TweenEngine::advance(float dt, uint64_t frame) {
    completions_.clear();
    slow_.clear();
    size_t names = 0;
    // Tweens that stand alone (see Mode::alone, standsAlone) and go on this frame are stepped
    // first, in stretches of one mode; nothing else in the pass reads what they write. All
    // the others (waiting, starting, ending, or tied to other tweens) then take the full path
    // in the order they were issued, as if the pass had been one.
    if (hierarchyChanged_) {
        hierarchyChanged_ = false;
        for (Running& t : tweens_)
            if (t.mode.state != State::Dead) setBit(t.mode, kFreeOfHierarchy, standsAlone(*t.object, t.mode.local));
    }
    const size_t count = tweens_.size();  // tweens issued by completions wait for the next frame
    size_t modeChanges = 0, steady = 0;
    uint64_t lastKey = 0;
    for (size_t i = 0; i < count;) {
        const Running& t = tweens_[i];
        if (t.mode.alone == kAlone) [[likely]] {
            const size_t next = (this->*kSteadyRuns[static_cast<size_t>(t.mode.ease)])(i, count, dt);
            if (next != i) {
                const uint64_t key = stretchKey(t.mode);
                modeChanges += key != lastKey;
                lastKey = key;
                steady += next - i;
                i = next;
                continue;
            }
        }
        if (t.mode.state != State::Dead) slow_.push_back({details_[i].sequence, i});
        ++i;
    }
    if (!std::is_sorted(slow_.begin(), slow_.end())) std::sort(slow_.begin(), slow_.end());
    for (const Slow& s : slow_) step(s.index, dt, frame, names);
    // The setters note no write of the pass (it runs for nobody); every tween still running
    // wrote this frame, and the ones that ended noted theirs as they ended.
    if (world_.writers().on())
        for (size_t i = 0; i < count; ++i)
            if (tweens_[i].mode.state == State::Running) noteWrite(i);
    // Completions go out after the pass, in the order the tweens finished.
    for (size_t i = 0; i < completions_.size(); ++i) {
        Object* receiver = world_.get(completions_[i].receiver);
        if (receiver && !receiver->destroyed()) world_.send(*receiver, completionNames_[completions_[i].name]);
    }
    // Compact now and then, never while completions may still add.
    if (tweens_.size() > 2 * live_ + 32) {
        size_t kept = 0;
        for (size_t i = 0; i < tweens_.size(); ++i) {
            if (tweens_[i].mode.state == State::Dead) continue;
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
    // Neighbours that differ make short stretches: put the tweens in order of their mode,
    // once for what came since the last time.
    if (addedSinceGrouping_ && steady > 64 && modeChanges * 4 > steady) groupByMode();
}

void TweenEngine::groupByMode() {
    std::vector<size_t> order(tweens_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return stretchKey(tweens_[a].mode) < stretchKey(tweens_[b].mode); });
    std::vector<Running> tweens;
    std::vector<Details> details;
    tweens.reserve(tweens_.capacity());
    details.reserve(details_.capacity());
    for (size_t i : order) {
        tweens.push_back(tweens_[i]);
        details.push_back(std::move(details_[i]));
    }
    tweens_ = std::move(tweens);
    details_ = std::move(details);
    relink();
    addedSinceGrouping_ = false;
}

}  // namespace tb
