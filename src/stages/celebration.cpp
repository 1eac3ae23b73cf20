#include "stages/celebration.h"

#include <cmath>
#include <string>
#include <vector>

#include "ads/mob_ads_network.h"
#include "effects/cues.h"

namespace tb {

namespace {

// The house is "Bg" and the five window places that stand for the placed windows.
std::vector<Object*> housePieces(World& w) {
    std::vector<Object*> pieces{&w.find("Bg")};
    for (int n = 1; n <= 5; ++n) pieces.push_back(&w.find("Win" + std::to_string(n)));
    return pieces;
}

constexpr Vec2 kWorkerAt{5.4f, -1.75f};
constexpr float kWorkerScale = 0.7f;

}  // namespace

void Celebration::reward() {
    burstAt_ = world().time();
    Cues::of(object()).play("success");
}

void Celebration::begin() { startRoutine(Celebrate()); }

bool Celebration::bursting() const { return burstAt_ >= 0 && world().time() - burstAt_ < kBurstSeconds; }

// Confetti thrown up from the house in a fan, falling back as it fades: the same throw every
// time, so it takes nothing from the world's random draws.
void Celebration::drawBurst(DrawListBuilder& out) const {
    if (!bursting()) return;
    const float t = static_cast<float>(world().time() - burstAt_);
    const float k = t / kBurstSeconds;
    const Vec3 house = world().find("Bg").position();
    constexpr Color kColors[] = {{0.9f, 0.38f, 0.31f, 1},
                                 {1, 0.77f, 0.19f, 1},
                                 {0.48f, 0.75f, 0.26f, 1},
                                 {0.56f, 0.83f, 1, 1},
                                 {1, 0.98f, 0.94f, 1}};
    for (int i = 0; i < kBurstPieces; ++i) {
        const float angle = 3.14159265f * (0.15f + 0.7f * static_cast<float>(i) / (kBurstPieces - 1));
        const float speed = 3.2f + 0.9f * static_cast<float>(i % 3);
        DrawItem d;
        d.kind = DrawItem::Kind::Particle;
        d.shape = i % 2 ? DrawItem::Shape::Square : DrawItem::Shape::Star;
        d.pos = {house.x + std::cos(angle) * speed * t, house.y + 0.8f + std::sin(angle) * speed * t - 4.0f * t * t};
        d.size = {0.22f, 0.22f};
        d.rotation = 360 * t * (i % 2 ? 1.0f : -1.0f);
        d.tint = kColors[i % 5];
        d.tint.a = 1 - k * k;
        d.sort = 95;
        out.add(d);
    }
}

Routine Celebration::Celebrate() {
    // The ad opens a frame or two after the request; one that never opens is given up on.
    const double askedAt = world().realTime();
    auto ads = [] { return MobAdsNetwork::instance; };
    while (ads() && ads()->interstitialAsked && !ads()->interstitialOpen && world().realTime() - askedAt < 3)
        co_await nextFrame();
    while (ads() && ads()->interstitialOpen) co_await nextFrame();
    // A beat for the last window's own burst first.
    co_await seconds(0.4f);
    startedAt_ = world().time();
    Cues& cues = Cues::of(object());
    cues.play("fanfare");
    if (auto* confetti = object().get<ParticleSystem>()) confetti->play();
    startRoutine(HopHouse());
    co_await seconds(0.5f);
    cues.play("cheer");
    co_await seconds(0.9f);
    cues.play("cheer");
}

// Three hops, each lower than the last; every piece comes back exactly where it stood.
Routine Celebration::HopHouse() {
    std::vector<ObjectId> ids;
    std::vector<Vec3> rest;
    for (Object* o : housePieces(world())) {
        ids.push_back(o->id());
        rest.push_back(o->position());
    }
    const double t0 = world().time();
    for (;;) {
        const float t = static_cast<float>(world().time() - t0);
        const bool done = t >= kHopSeconds;
        const float hop =
            done ? 0 : 0.3f * std::fabs(std::sin(t / kHopSeconds * 3 * 3.14159265f)) * (1 - t / kHopSeconds);
        for (size_t i = 0; i < ids.size(); ++i)
            if (Object* o = world().get(ids[i])) o->setPosition({rest[i].x, rest[i].y + hop, rest[i].z});
        if (done) break;
        co_await nextFrame();
    }
}

// The worker hops in place with his axe up and down, twice a second, for as long as the
// ending shows.
void Celebration::draw(DrawListBuilder& out) const {
    drawBurst(out);
    if (!celebrating()) return;
    const SpriteCollection* worker = world().sprites().get("worker");
    if (!worker || worker->frames.size() < 2) return;
    const float t = static_cast<float>(world().time() - startedAt_);
    const bool up = std::fmod(t, 0.5f) < 0.25f && t < 4;
    const SpriteFrame& f = worker->frames[up ? 1 : 0];
    const float jump = up ? 0.15f : 0;
    DrawItem d;
    d.art = f.art;
    d.pos = {kWorkerAt.x, kWorkerAt.y + jump};
    d.size = {f.size.x * kWorkerScale, f.size.y * kWorkerScale};
    d.pivot = f.pivot;
    d.sort = 30;
    out.add(d);
}

void registerCelebration(Registry& r) { r.add<Celebration>(); }

}  // namespace tb
