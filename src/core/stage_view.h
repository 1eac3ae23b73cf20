#pragma once
// What of a scene a child sees and may touch, on every screen shape.
//
// The stage is the area the scenes are laid out for: x within 6.4 and y within 3.6 of the
// camera (the whole 1280 x 720 screen). Wider or taller screens show more around it, and what
// is on stage, arriving, working, held or leaving is drawn whole out to the screen's edge and
// answers a touch wherever it shows: a picture is never cut at the stage's border. An object
// is off stage altogether (not drawn, not touched) only while
// - it waits: a root object whose pivot lies beyond the stage edge and that no move has
//   brought there (the Next button at x 10, the trucks before they are called), or
// - it has left: a move carried it outward and ended with its pivot in the stage's outer
//   band or beyond. Our art is wider than such end points allow, so the draw list lets it
//   slide on the way it went, at the move's pace, until it has cleared the stage.
// Objects inherit this from their parents. What a finger holds is on stage wherever it is.
// Moving an object any other way (a drag, a script putting it somewhere, a new move) puts it
// back under the plain rule. No transform changes,
// so positions in traces and in the game stay exactly as the scenes and stages set them.
#include <optional>
#include <vector>

#include "base/types.h"

namespace tb {

class Object;
class World;

struct Rect {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool overlaps(const Rect& o) const { return minX < o.maxX && o.minX < maxX && minY < o.maxY && o.minY < maxY; }
    bool contains(Vec2 p) const { return p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY; }
    void add(Vec2 p);
};

class StageView {
public:
    static constexpr Vec2 kHalfExtent{6.4f, 3.6f};
    // Past this share of the half extent a move that heads outward has taken the object away.
    static constexpr float kEdgeBand = 0.85f;

    explicit StageView(World& world) : world_(world) {}

    struct Placement {
        bool shown = true;  // false while it waits, and once it has slid clear of the stage
        bool touchable = true;
        Vec2 offset;  // how far the draw list has slid it on since it left
    };
    Placement placement(const Object& obj) const { return placement(obj, stage()); }
    // The same with the stage already at hand, for a pass over many objects.
    Placement placement(const Object& obj, const Rect& stage) const;

    Rect stage() const;  // in world units, around the camera

    // The tween engine reports every finished move that does not loop.
    void moveEnded(const Object& obj, Vec2 from, float seconds);
    void clear() { moves_.clear(); }

private:
    struct Move {
        ObjectId object;
        Vec2 at;  // where the move left it; moved elsewhere since, the entry is void
        bool left = false;
        Vec2 velocity;  // world units a second, for the slide of one that has left
        double endedAt = 0;
    };
    const Move* lastMove(const Object& obj) const;
    Placement own(const Object& obj, const Rect& stage) const;
    float edgeShare(Vec2 world) const;

    World& world_;
    // By object slot, replaced by its next move; an entry of an object that has gone is
    // another generation's and never matches.
    std::vector<Move> moves_;
};

}  // namespace tb
