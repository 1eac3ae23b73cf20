#pragma once
// Scenery that answers a tap: the house before it comes down, the trees, the sun and the
// clouds, the flowers, the worker between logs. A tap sets off a squash-and-stretch wiggle and
// a soft sound of its own, and nothing more: no step advances. Scenery takes only the presses
// that nothing live takes, so a finger on a button or a part behind it reaches the button or
// the part; every finger answers on its own, so several can wiggle at once.
//
// `items` are objects of the scene (their sprites and their children's are what a finger
// hits); `pieces` are drawings the component draws itself in its object's space, for what the
// backdrop paints (sun, clouds), so the scene gains no objects. An item with `"look": "sparkle"`
// (the grass and its flowers, the house being built, which the stages move and hop) answers
// with a burst of stars where the finger lands instead of a wiggle, and its object is never
// touched.
#include <string>
#include <vector>

#include "animation/script.h"

namespace tb {

class Scenery : public Script {
public:
    static constexpr const char* kTypeName = "Scenery";
    struct Item {
        std::string name, sound;
        ObjectId id;
        double wiggleStart = -1;
        bool sparkle = false;
        Vec2 sparkleAt;  // in the world
    };
    struct Piece {
        std::string art, sound;
        Vec2 at;  // in the host object's space
        int sort = -95;
        // The art's frame in the sprite library, which outlives the scene: a draw list built
        // in the frame that unloads the scene is drawn after this component has gone.
        const SpriteFrame* frame = nullptr;
        double wiggleStart = -1;
    };
    std::vector<Item> items;
    std::vector<Piece> pieces;
    static constexpr float kWiggleSeconds = 0.5f;
    static constexpr int kSparkleStars = 6;

    void start() override;
    void update() override;
    void draw(DrawListBuilder& out) const override;
    // The squash (x grows, y shrinks when positive) of a wiggle `t` seconds in.
    static float squash(double t);

private:
    void press(const PointerRouter::Press& press);
    bool hitsItem(Item& item, Vec2 p) const;
    bool hitsPiece(const Piece& piece, Vec2 p) const;
    void answer(double& wiggleStart, const std::string& sound);
    static void squashTree(Object& o, const DrawScale& squash);
    void drawSparkle(DrawListBuilder& out, const Item& item) const;
};

void registerScenery(Registry& r);

}  // namespace tb
