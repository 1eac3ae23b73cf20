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

uint64_t word(const auto& mode) {
    static_assert(sizeof(mode) == sizeof(uint64_t));
    uint64_t w;
    std::memcpy(&w, &mode, sizeof w);
    return w;
}

// A loop at its end starts again from what it ran past, and a ping-pong goes the other way.
template <class Records>
void turnRound(Records& r, size_t i, float elapsed) {
    const float duration = r.duration[i];
    r.elapsed[i] = elapsed >= duration ? std::fmod(elapsed, duration) : 0.0f;
    if (r.mode[i].loop == Loop::PingPong) r.forward[i] = !r.forward[i];
}

// The loops of a stretch's batch run over arrays that never overlap, so that they compile to
// vector instructions. Most x86-64 desktops have AVX2 and its eight lanes: there each loop gets
// a second copy for it, picked once when the program loads. It does the same operations lane by
// lane, with no fused multiply-add, so every value comes out as in the first. GCC only: clang
// (the sanitizer build's) emits no chooser for a template's copies, and the link fails.
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
#define TB_WIDE_LOOP __attribute__((target_clones("avx2", "default")))
#endif
#ifndef TB_WIDE_LOOP
#define TB_WIDE_LOOP
#endif

// The clocks: one that reaches its end keeps its time for the turn or the full path, and is
// marked. Answers whether any was.
TB_WIDE_LOOP bool stepClocks(float* __restrict elapsed, const float* __restrict duration, uint32_t* __restrict ends,
                             size_t n, float dt) {
    uint32_t any = 0;
    for (size_t k = 0; k < n; ++k) {
        const float before = elapsed[k], after = before + dt;
        const bool goesOn = after + 1e-5f < duration[k];
        elapsed[k] = goesOn ? after : before;
        ends[k] = goesOn ? 0 : 1;
        any |= ends[k];
    }
    return any != 0;
}

// How far along each is, the way it is going.
TB_WIDE_LOOP void progressOf(const float* __restrict elapsed, const float* __restrict duration,
                             const uint32_t* __restrict forward, float* __restrict progress, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        const float p = elapsed[k] / duration[k];
        progress[k] = forward[k] ? p : 1 - p;
    }
}

// The values at the eased progress, on all three axes in one loop (three loops, one an axis,
// are fused into one the compiler does not vectorise).
TB_WIDE_LOOP void mix(const float* __restrict fromX, const float* __restrict fromY, const float* __restrict fromZ,
                      const float* __restrict deltaX, const float* __restrict deltaY, const float* __restrict deltaZ,
                      const float* __restrict eased, float* __restrict x, float* __restrict y, float* __restrict z,
                      size_t n) {
    for (size_t k = 0; k < n; ++k) {
        x[k] = fromX[k] + deltaX[k] * eased[k];
        y[k] = fromY[k] + deltaY[k] * eased[k];
        z[k] = fromZ[k] + deltaZ[k] * eased[k];
    }
}

}  // namespace

void TweenEngine::setOnly(Mode& m, bool on) { setBit(m, kOnlyOnProperty, on); }

void TweenEngine::Records::setFrom(size_t i, Vec3 v) {
    from[0][i] = v.x;
    from[1][i] = v.y;
    from[2][i] = v.z;
}

void TweenEngine::Records::setDelta(size_t i, Vec3 v) {
    delta[0][i] = v.x;
    delta[1][i] = v.y;
    delta[2][i] = v.z;
}

template <class F>
void TweenEngine::Records::eachArray(F&& f) {
    f(mode);
    f(forward);
    f(elapsed);
    f(duration);
    for (auto& axis : from) f(axis);
    for (auto& axis : delta) f(axis);
    f(object);
}

TweenEngine& installTweenEngine(World& world) {
    auto engine = std::make_unique<TweenEngine>(world);
    TweenEngine& installed = *engine;
    world.setTweens(std::move(engine));
    return installed;
}

TweenEngine::TweenEngine(World& world) : world_(world) {
    records_.eachArray([](auto& a) { a.reserve(256); });
    details_.reserve(256);
    completions_.reserve(64);
    completionNames_.reserve(64);
}

void TweenEngine::add(TweenKind kind, Object& target, const Tween& r, ObjectId receiver) {
    // A destroyed object's tweens were stopped with it; a new one would outlive it.
    if (!target.valid() || target.destroyed()) return;
    Mode m;
    m.kind = kind;
    m.ease = r.ease;
    m.loop = r.loop;
    m.local = kind == TweenKind::Scale ? true : r.local;
    m.axes = static_cast<uint8_t>((r.x ? 1 : 0) | (r.y ? 2 : 0) | (r.z ? 4 : 0));
    setBit(m, kFreeOfHierarchy, standsAlone(target, m.local));
    Details d;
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
    const size_t index = records_.size();
    records_.eachArray([](auto& a) { a.emplace_back(); });
    changeMode(index) = m;
    records_.forward[index] = 1;
    records_.duration[index] = std::max(0.0f, r.time);
    records_.object[index] = &target;
    Property& p = propertyOf(index);
    d.nextOnProperty = p.newest;
    p.newest = static_cast<int32_t>(index);
    ++p.waiting;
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

TweenEngine::Property& TweenEngine::propertyOf(size_t i) {
    return propertyOf(records_.object[i]->id(), records_.mode[i].kind);
}

template <class F>
void TweenEngine::forEachOn(ObjectId target, TweenKind kind, F&& f) const {
    const size_t at = static_cast<size_t>(target.index) * 3 + static_cast<size_t>(kind);
    if (at >= properties_.size()) return;
    for (int32_t i = properties_[at].newest; i >= 0; i = details_[static_cast<size_t>(i)].nextOnProperty)
        f(static_cast<size_t>(i));
}

// The chains hold positions in the records; after compacting or regrouping they are built
// again, in the order the tweens were issued.
void TweenEngine::relink() {
    for (Property& p : properties_) p = {};
    std::vector<size_t> issued(records_.size());
    for (size_t i = 0; i < issued.size(); ++i) issued[i] = i;
    std::sort(issued.begin(), issued.end(),
              [this](size_t a, size_t b) { return details_[a].sequence < details_[b].sequence; });
    for (size_t i : issued) {
        const State state = records_.mode[i].state;
        if (state == State::Dead) continue;
        Property& p = propertyOf(i);
        details_[i].nextOnProperty = p.newest;
        p.newest = static_cast<int32_t>(i);
        if (state == State::Running)
            p.running = static_cast<int32_t>(i);
        else
            ++p.waiting;
    }
}

void TweenEngine::stopAll(ObjectId target) {
    for (TweenKind kind : {TweenKind::Move, TweenKind::Scale, TweenKind::Rotate}) {
        forEachOn(target, kind, [&](size_t i) {
            if (records_.mode[i].state != State::Dead && records_.object[i]->id() == target) kill(i);
        });
    }
}

int TweenEngine::countOn(ObjectId target) const {
    int n = 0;
    for (TweenKind kind : {TweenKind::Move, TweenKind::Scale, TweenKind::Rotate}) {
        forEachOn(target, kind,
                  [&](size_t i) { n += records_.mode[i].state != State::Dead && records_.object[i]->id() == target; });
    }
    return n;
}

bool TweenEngine::moving(ObjectId target) const {
    const size_t at = static_cast<size_t>(target.index) * 3 + static_cast<size_t>(TweenKind::Move);
    if (at >= properties_.size() || properties_[at].running < 0) return false;
    return records_.object[static_cast<size_t>(properties_[at].running)]->id() == target;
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
    Mode& m = changeMode(index);
    Object& obj = *records_.object[index];
    Details& d = details_[index];
    --propertyOf(index).waiting;
    m.state = State::Running;
    Vec3 from = currentValue(obj, m.kind, m.local);
    if (m.kind == TweenKind::Move) {
        const Vec3 w = obj.position();
        d.startWorld = {w.x, w.y};
    }
    auto pick = [&](int bit, float& start, float goal) {
        if (!(m.axes & (1 << bit))) return start;
        if (m.kind != TweenKind::Rotate) return goal;
        // Angles are read in [0, 360) and turn the shorter way, wrapped once.
        start = std::fmod(start, 360.0f);
        if (start < 0) start += 360.0f;
        return start + rotationTurn(start, goal);
    };
    const Vec3 to{pick(0, from.x, d.goal.x), pick(1, from.y, d.goal.y), pick(2, from.z, d.goal.z)};
    const Vec3 delta = to - from;
    records_.setFrom(index, from);
    records_.setDelta(index, delta);
    if (d.speed && *d.speed > 0) records_.duration[index] = delta.length() / *d.speed;
    replaceOlder(index);
}

// A newer request for the same property replaces every older one, running or still waiting
// out its delay (one left waiting would start later and fight this one). Everything after this
// tween in its property's chain is older: all of it dies, and the chain ends here, so each
// tween is walked past once in its life however many requests pile up on one object.
void TweenEngine::replaceOlder(size_t index) {
    Details& d = details_[index];
    Property& p = propertyOf(index);
    const Object* target = records_.object[index];
    for (int32_t i = d.nextOnProperty; i >= 0; i = details_[static_cast<size_t>(i)].nextOnProperty) {
        const size_t older = static_cast<size_t>(i);
        if (records_.mode[older].state != State::Dead && records_.object[older] == target) kill(older);
    }
    d.nextOnProperty = -1;
    p.running = static_cast<int32_t>(index);
    markAlone(p);
}

void TweenEngine::kill(size_t index) {
    Mode& m = changeMode(index);
#ifdef TB_WRITER_CHECK
    if (world_.writers().on() && m.state == State::Running)
        world_.writers().release(*records_.object[index], partOf(m.kind), details_[index].owner);
#endif
    Property& p = propertyOf(index);
    if (m.state == State::Running) {
        if (p.running == static_cast<int32_t>(index)) p.running = -1;
    } else if (m.state == State::Waiting) {
        --p.waiting;
    }
    m.state = State::Dead;
    m.alone = 0;
    --live_;
    markAlone(p);
}

// Keeps the alone mark of the property's running tween true to its waiting count.
void TweenEngine::markAlone(const Property& p) {
    if (p.running >= 0) setOnly(changeMode(static_cast<size_t>(p.running)), p.waiting == 0);
}

void TweenEngine::apply(size_t index, float p) { write(index, ease(records_.mode[index].ease, p)); }

void TweenEngine::write(size_t index, float e) {
    const Mode m = records_.mode[index];
    Object& obj = *records_.object[index];
    const Vec3 from = records_.fromOf(index), delta = records_.deltaOf(index);
    // On a root object world and local values are the same: skip the walk up the parents.
    const bool local = m.local || !obj.parent();
    Vec3 v;
    if (m.axes == 7) {
        v = from + delta * e;
    } else {
        v = currentValue(obj, m.kind, local);
        auto mix = [&](int bit, float& out, float start, float distance) {
            if (m.axes & (1 << bit)) out = start + distance * e;
        };
        mix(0, v.x, from.x, delta.x);
        mix(1, v.y, from.y, delta.y);
        mix(2, v.z, from.z, delta.z);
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
    const Mode m = records_.mode[index];
    const bool forward = records_.forward[index] != 0;
    const float duration = records_.duration[index];
    if (m.loop == Loop::None) {
        Object& obj = *records_.object[index];
        apply(index, 1);
        noteWrite(index);
        kill(index);
        const Details& d = details_[index];
        if (m.kind == TweenKind::Move) world_.stageView().moveEnded(obj, d.startWorld, duration);
        if (!d.onComplete.empty()) {
            if (names == completionNames_.size()) completionNames_.emplace_back();
            completionNames_[names] = d.onComplete;
            completions_.push_back({d.receiver, names});
            ++names;
        }
        return false;
    }
    if (duration <= 0) {
        apply(index, forward ? 1.0f : 0.0f);
        return false;
    }
    turnRound(records_, index, records_.elapsed[index]);
    return true;
}

template <Ease E>
TB_WIDE_LOOP void TweenEngine::easeBatch(float* progress, size_t count) {
    for (size_t k = 0; k < count; ++k) progress[k] = ease(E, progress[k]);
}

const std::array<TweenEngine::EaseBatch, kEaseCount> TweenEngine::kEaseBatches =
    []<size_t... E>(std::index_sequence<E...>) {
    return std::array<EaseBatch, kEaseCount>{&TweenEngine::easeBatch<static_cast<Ease>(E)>...};
}
(std::make_index_sequence<kEaseCount>{});

size_t TweenEngine::steadyRun(size_t first, size_t end, float dt) {
    constexpr size_t kBatch = 128;
    const Mode mode = records_.mode[first];
    const bool turns = mode.loop != Loop::None;
    // Moves on all three axes are most of them: their mix and write, without the general choices.
    const bool wholeMove = mode.kind == TweenKind::Move && mode.axes == 7;
    const EaseBatch curve = kEaseBatches[static_cast<size_t>(mode.ease)];
    // Writes to objects cannot move the arrays.
    float* const elapsed = records_.elapsed.data();
    const float* const duration = records_.duration.data();
    const uint32_t* const forward = records_.forward.data();
    Object* const* const objects = records_.object.data();
    size_t setAside = 0;
    for (size_t at = first; at < end; at += kBatch) {
        const size_t n = std::min(kBatch, end - at);
        float progress[kBatch];
        uint32_t ends[kBatch];
        const bool anyEnds = stepClocks(elapsed + at, duration + at, ends, n, dt);
        if (anyEnds) {
            for (size_t k = 0; k < n; ++k) {
                if (!ends[k]) continue;
                const size_t i = at + k;
                // A loop turning round touches nothing but itself, as reachEnd does it; an end
                // that completes, or a loop of no length, is for the full path.
                if (turns && duration[i] > 0) {
                    turnRound(records_, i, elapsed[i] + dt);
                    ends[k] = 0;
                } else {
                    slow_.push_back({details_[i].sequence, i});
                    ++setAside;
                }
            }
        }
        progressOf(elapsed + at, duration + at, forward + at, progress, n);
        curve(progress, n);
        float to[3][kBatch];
        const auto& from = records_.from;
        const auto& delta = records_.delta;
        mix(from[0].data() + at, from[1].data() + at, from[2].data() + at, delta[0].data() + at, delta[1].data() + at,
            delta[2].data() + at, progress, to[0], to[1], to[2], n);
        if (wholeMove && !anyEnds) {
#pragma GCC unroll 4
            for (size_t k = 0; k < n; ++k) objects[at + k]->setLocalPosition({to[0][k], to[1][k], to[2][k]});
            continue;
        }
        // A tween standing alone writes its own local values. An axis it leaves out keeps what
        // is there now (another writer may have set it since the tween began).
        auto writeEach = [&](auto get, auto set) {
            for (size_t k = 0; k < n; ++k) {
                if (ends[k]) continue;
                Object& obj = *objects[at + k];
                Vec3 v = wholeMove ? Vec3{} : get(obj);
                if (mode.axes & 1) v.x = to[0][k];
                if (mode.axes & 2) v.y = to[1][k];
                if (mode.axes & 4) v.z = to[2][k];
                set(obj, v);
            }
        };
        if (mode.kind == TweenKind::Move)
            writeEach([](const Object& o) { return o.localPosition(); },
                      [](Object& o, Vec3 v) { o.setLocalPosition(v); });
        else if (mode.kind == TweenKind::Scale)
            writeEach([](const Object& o) { return o.localScale(); }, [](Object& o, Vec3 v) { o.setLocalScale(v); });
        else
            writeEach([](const Object& o) { return o.localEulerAngles(); },
                      [](Object& o, Vec3 v) { o.setLocalEulerAngles(v); });
    }
    return end - first - setAside;
}

// One tween's frame by the full path: waiting, starting, reaching its end, or in a stretch
// of its own.
void TweenEngine::step(size_t i, float dt, uint64_t frame, size_t& names) {
    float time = dt;
    const State state = records_.mode[i].state;
    if (state != State::Running) {
        // Tweens issued this frame start with the next one.
        if (state == State::Dead || details_[i].issuedFrame >= frame || !startOrWait(i, time)) return;
    }
    records_.elapsed[i] += time;
    // A step of float frames adds up a hair short of the duration: count that as the end.
    // (elapsed is never negative, so a zero duration ends here too.)
    if (records_.elapsed[i] + 1e-5f >= records_.duration[i] && !reachEnd(i, names)) return;
    const float p = records_.elapsed[i] / records_.duration[i];
    write(i, ease(records_.mode[i].ease, records_.forward[i] ? p : 1 - p));
}

void TweenEngine::noteWrite([[maybe_unused]] size_t index) {
#ifdef TB_WRITER_CHECK
    world_.writers().note(*records_.object[index], partOf(records_.mode[index].kind), details_[index].owner);
#endif
}

// Tweens issued from here on (by completions) wait for the next frame, which finds them.
void TweenEngine::findStretches() {
    modesChanged_ = false;
    stretches_.clear();
    others_.clear();
    const std::vector<Mode>& modes = records_.mode;
    counted_ = modes.size();
    for (size_t i = 0; i < counted_;) {
        if (modes[i].alone == kAlone) {
            const uint64_t key = word(modes[i]);
            size_t end = i + 1;
            while (end < counted_ && word(modes[end]) == key) ++end;
            stretches_.push_back({i, end, key});
            i = end;
            continue;
        }
        if (modes[i].state != State::Dead) others_.push_back(i);
        ++i;
    }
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
        for (size_t i = 0; i < records_.size(); ++i)
            if (records_.mode[i].state != State::Dead)
                setBit(changeMode(i), kFreeOfHierarchy, standsAlone(*records_.object[i], records_.mode[i].local));
    }
    if (modesChanged_) findStretches();
    size_t modeChanges = 0, steady = 0;
    uint64_t lastKey = 0;
    for (const Stretch& s : stretches_) {
        if (const size_t stepped = steadyRun(s.first, s.end, dt)) {
            modeChanges += s.key != lastKey;
            lastKey = s.key;
            steady += stepped;
        }
    }
    for (size_t i : others_) slow_.push_back({details_[i].sequence, i});
    if (!std::is_sorted(slow_.begin(), slow_.end())) std::sort(slow_.begin(), slow_.end());
    for (const Slow& s : slow_) step(s.index, dt, frame, names);
    // The setters note no write of the pass (it runs for nobody); every tween still running
    // wrote this frame, and the ones that ended noted theirs as they ended.
    if (world_.writers().on())
        for (size_t i = 0; i < counted_; ++i)
            if (records_.mode[i].state == State::Running) noteWrite(i);
    // Completions go out after the pass, in the order the tweens finished.
    for (size_t i = 0; i < completions_.size(); ++i) {
        Object* receiver = world_.get(completions_[i].receiver);
        if (receiver && !receiver->destroyed()) world_.send(*receiver, completionNames_[completions_[i].name]);
    }
    // Compact now and then, never while completions may still add.
    if (records_.size() > 2 * live_ + 32) {
        size_t kept = 0;
        for (size_t i = 0; i < records_.size(); ++i) {
            if (records_.mode[i].state == State::Dead) continue;
            if (kept != i) {
                records_.eachArray([&](auto& a) { a[kept] = a[i]; });
                details_[kept] = std::move(details_[i]);
            }
            ++kept;
        }
        records_.eachArray([&](auto& a) { a.resize(kept); });
        details_.resize(kept);
        modesChanged_ = true;
        relink();
    }
    // Neighbours that differ make short stretches: put the tweens in order of their mode,
    // once for what came since the last time.
    if (addedSinceGrouping_ && steady > 64 && modeChanges * 4 > steady) groupByMode();
}

void TweenEngine::groupByMode() {
    std::vector<size_t> order(records_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](size_t a, size_t b) { return word(records_.mode[a]) < word(records_.mode[b]); });
    records_.eachArray([&](auto& a) {
        std::remove_reference_t<decltype(a)> sorted;
        sorted.reserve(a.capacity());
        for (size_t i : order) sorted.push_back(a[i]);
        a.swap(sorted);
    });
    std::vector<Details> details;
    details.reserve(details_.capacity());
    for (size_t i : order) details.push_back(std::move(details_[i]));
    details_ = std::move(details);
    modesChanged_ = true;
    relink();
    addedSinceGrouping_ = false;
}

}  // namespace tb
