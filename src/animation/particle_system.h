#pragma once
// Particle systems: bursts and streams of small shapes (dust, sparkle, confetti) that a scene
// plays, drawn into the frame's draw list.
#include <string>
#include <vector>

#include "core/components.h"

namespace tb {

class ParticleSystem final : public Component {
public:
    static constexpr const char* kTypeName = "ParticleSystem";
    // Emission
    float duration = 0.5f;  // seconds of emission per play
    bool looping = false;
    int burst = 20;  // particles at once when played
    float rate = 0;  // particles per second while emitting
    int maxParticles = 64;
    float emitRadius = 0.1f;
    bool playOnAwake = false;
    // Each particle
    Vec2 lifetime{0.4f, 0.8f};
    Vec2 speed{1, 3};
    float angle = 90;    // direction in degrees, 90 is up
    float spread = 360;  // full cone width in degrees
    float gravity = 0;   // world units per second squared, downwards
    Vec2 startSize{0.1f, 0.2f};
    float endSizeScale = 0.2f;
    std::vector<Color> colors{Color{1, 1, 1, 1}};  // one picked per particle
    float endAlpha = 0;
    std::string shapeName = "circle";
    int sortingOrder = 60;

    void resolve() override;
    void start() override;
    void update() override;
    void draw(DrawListBuilder& out) const override;
    void play();
    void stop();
    bool isPlaying() const;
    int aliveCount() const { return static_cast<int>(particles_.size()); }

    struct Particle {
        Vec2 pos, vel;
        float age, life, size;
        Color color;
        float spin, angle;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    DrawItem::Shape shape() const { return shape_; }
    // Colour and size over life: alpha fades towards endAlpha, size towards endSizeScale.
    Color colorAt(const Particle& p) const;
    float sizeAt(const Particle& p) const;

private:
    void emit(int count);
    std::vector<Particle> particles_;
    bool emitting_ = false;
    float emitTime_ = 0;
    float emitCarry_ = 0;
    DrawItem::Shape shape_ = DrawItem::Shape::Circle;
};

}  // namespace tb
