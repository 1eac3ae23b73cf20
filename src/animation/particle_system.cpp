/*
 * Simulates small shapes: play opens a period of emission, update feeds it and ages the particles,
 * and draw turns the living ones into draw items. Particles keep world positions once born, so
 * moving the object affects only where later ones appear and the depth all are drawn at. Stopping
 * ends emission alone, and particles already out live on. emit relies on resolve having run, for
 * the shape, the cap and a colour list that is not empty.
 */
#include "animation/particle_system.h"

#include <algorithm>
#include <cmath>

#include "core/draw_list.h"

namespace tb {

void ParticleSystem::resolve() {
    if (shapeName == "square")
        shape_ = DrawItem::Shape::Square;
    else if (shapeName == "star")
        shape_ = DrawItem::Shape::Star;
    else if (shapeName == "streak")
        shape_ = DrawItem::Shape::Streak;
    else
        shape_ = DrawItem::Shape::Circle;
    maxParticles = std::clamp(maxParticles, 1, 2000);
    particles_.reserve(static_cast<size_t>(maxParticles));
    if (colors.empty()) colors.push_back(Color{});
}

void ParticleSystem::start() {
    resolve();
    if (playOnAwake) play();
}

void ParticleSystem::play() {
    world().reportEffect(EffectEvent::Kind::Particles, object(), "play");
    // Zero capacity means resolve has not reserved yet, as when a script calls play before start.
    if (particles_.capacity() == 0) resolve();
    emitting_ = true;
    emitTime_ = 0;
    emitCarry_ = 0;
    emit(burst);
}

void ParticleSystem::stop() {
    world().reportEffect(EffectEvent::Kind::Particles, object(), "stop");
    emitting_ = false;
}

bool ParticleSystem::isPlaying() const { return emitting_ || !particles_.empty(); }

void ParticleSystem::emit(int count) {
    Random& rng = world().random();
    const Vec3 origin = object().position();
    for (int i = 0; i < count && static_cast<int>(particles_.size()) < maxParticles; ++i) {
        const float dir = (angle + (rng.value() - 0.5f) * spread) * kPi / 180;
        const float sp = rng.range(speed.x, speed.y);
        const float ra = rng.value() * 2 * kPi, rr = rng.value() * emitRadius;
        Particle p;
        p.pos = {origin.x + std::cos(ra) * rr, origin.y + std::sin(ra) * rr};
        p.vel = {std::cos(dir) * sp, std::sin(dir) * sp};
        p.age = 0;
        // The floor keeps life above zero, since colorAt and sizeAt divide by it.
        p.life = std::max(0.05f, rng.range(lifetime.x, lifetime.y));
        p.size = rng.range(startSize.x, startSize.y);
        // The cap on the index covers a random value that lands on the list's size, one past the
        // last colour.
        p.color =
            colors[std::min(colors.size() - 1, static_cast<size_t>(rng.value() * static_cast<float>(colors.size())))];
        p.spin = rng.range(-180, 180);
        p.angle = rng.range(0, 360);
        // A streak starts out pointing along its launch direction instead of at a random angle.
        if (shape_ == DrawItem::Shape::Streak) p.angle = dir * 180 / kPi;
        particles_.push_back(p);
    }
}

void ParticleSystem::update() {
    const float dt = world().deltaTime();
    if (emitting_) {
        emitTime_ += dt;
        if (rate > 0) {
            // The fraction is carried between frames: a rate of 30 at 1/60 s adds 0.5, so a
            // particle comes out every second frame.
            emitCarry_ += rate * dt;
            const int n = static_cast<int>(emitCarry_);
            emitCarry_ -= static_cast<float>(n);
            emit(n);
        }
        if (emitTime_ >= duration) {
            if (looping) {
                emitTime_ = 0;
                emit(burst);
            } else {
                emitting_ = false;
            }
        }
    }
    // Survivors are moved down in place, in order; kept never passes i, so no unread particle is
    // overwritten.
    size_t kept = 0;
    for (size_t i = 0; i < particles_.size(); ++i) {
        Particle p = particles_[i];
        p.age += dt;
        if (p.age >= p.life) continue;
        p.vel.y -= gravity * dt;
        p.pos = p.pos + p.vel * dt;
        p.angle += p.spin * dt;
        particles_[kept++] = p;
    }
    particles_.resize(kept);
}

void ParticleSystem::draw(DrawListBuilder& out) const {
    const float z = object().position().z;
    for (const auto& p : particles_) {
        DrawItem d;
        d.kind = DrawItem::Kind::Particle;
        d.shape = shape_;
        d.pos = p.pos;
        const float size = sizeAt(p);
        d.size = {size, shape_ == DrawItem::Shape::Streak ? size * 0.35f : size};
        d.rotation = p.angle;
        d.tint = colorAt(p);
        d.sort = sortingOrder;
        d.z = z;
        out.add(d);
    }
}

Color ParticleSystem::colorAt(const Particle& p) const {
    const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    Color c = p.color;
    c.a *= 1 - t * (1 - endAlpha);
    return c;
}

float ParticleSystem::sizeAt(const Particle& p) const {
    const float t = std::clamp(p.age / p.life, 0.0f, 1.0f);
    // With endSizeScale 0.2, a particle of size 0.2 measures 0.12 at half its life.
    return p.size * (1 + (endSizeScale - 1) * t);
}

}  // namespace tb
