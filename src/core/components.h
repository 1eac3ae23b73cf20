#pragma once
// The built-in components: sprites, text, colliders and the camera. Scene files create them
// by the type names below.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "audio/sound.h"
#include "content/sprites.h"
#include "core/world.h"

namespace tb {

// A scaling laid over the transform when drawn: the picture scaled by `factor` about the world
// point `about`. The effects that set one never write the transform, which stays the one of its
// owner (a button, a stage or a tween), and no dump shows it.
struct DrawScale {
    Vec2 about;
    Vec2 factor{1, 1};
    bool none() const { return factor == Vec2{1, 1}; }
    Vec2 apply(Vec2 p) const {
        return none() ? p : about + Vec2{(p.x - about.x) * factor.x, (p.y - about.y) * factor.y};
    }
};

class Sprite final : public Component {
public:
    static constexpr const char* kTypeName = "Sprite";
    std::string collection;  // frames by name and id; see SpriteLibrary
    std::string frameName;   // as written in the scene file; resolved to frameId
    int frameId = 0;
    int sortingOrder = 0;
    Color color;
    Vec2 flip{1, 1};
    std::string materialName;  // objects that share a material share its texture offset
    bool scenery = false;      // drawn beyond the stage too, to fill wider and taller screens
    // Looks laid over the tint when drawn, kept apart from the tint that the steps set and read
    // and never written by a scene, each with one writer: `shade` tells a button live, used or
    // asleep (its panel's look, or the menu under a dialog), `pressShade` darkens it while held
    // (its PicoButton). A held panel button shows both.
    Color shade, pressShade;
    DrawScale squash;  // scenery's wiggle
    DrawScale grow;    // a held button's growth, its children's pictures grown with it

    const SpriteCollection* spriteCollection() const;
    int getSpriteIdByName(std::string_view name) const;  // -1 when the frame is unknown
    void setSprite(int id);
    void setSprite(std::string_view name);
    const SpriteFrame* currentFrame() const;
    Material* material() const;
    Vec2 size() const;  // world units, before the object's scale
    void resolve() override;
    void draw(DrawListBuilder& out) const override;
};

class Text final : public Component {
public:
    static constexpr const char* kTypeName = "Text";
    std::string text;
    float fontSize = 0.3f;
    float wrapWidth = 0;
    int sortingOrder = 0;
    Color color{0.23f, 0.16f, 0.13f, 1};
    DrawScale grow;  // a held button's growth, the words on it grown with it (uniform)
    void draw(DrawListBuilder& out) const override;
};

struct Ray {
    Vec3 origin;
    Vec3 direction{0, 0, 1};
};

class Collider : public Component {
public:
    // Distance along the ray to the first hit, if any.
    virtual std::optional<float> raycast(const Ray& ray, float maxDistance) const = 0;
    void start() override {}
    ~Collider() override;

private:
    friend class Collision;
    size_t collisionSlot_ = SIZE_MAX;  // where Collision keeps it
};

// A box with a depth, in the object's local space.
class BoxCollider final : public Collider {
public:
    static constexpr const char* kTypeName = "BoxCollider";
    Vec3 center{};
    Vec3 size{};  // zero x or y means: take the sprite's size when attached
    void resolve() override;
    std::optional<float> raycast(const Ray& ray, float maxDistance) const override;
    void fitToSprite();
};

class Collider2D final : public Collider {
public:
    static constexpr const char* kTypeName = "Collider2D";
    enum class Shape { Box, Circle };
    Shape shape = Shape::Box;
    std::string shapeName = "box";
    Vec2 offset{};
    Vec2 size{1, 1};
    float radius = 0.5f;
    bool isTrigger = false;
    void resolve() override;
    std::optional<float> raycast(const Ray& ray, float maxDistance) const override;
    bool overlaps(const Collider2D& other) const;
    bool containsWorld(Vec2 p) const;

    using Bounds = Bounds2D;
    Bounds worldBounds() const;
    static bool overlap(const Bounds& a, const Bounds& b);
};

class Camera final : public Component {
public:
    static constexpr const char* kTypeName = "Camera";
    bool isMain = true;
    Color background{0.56f, 0.83f, 1, 1};
};

void registerBuiltinComponents(Registry& r);

}  // namespace tb
