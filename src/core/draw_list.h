#pragma once
// Builds the frame's draw list: every enabled component on an active object adds its items
// through Component::draw, in scene order; then the list is put into draw order.
//
// Items come in runs that share a sorting order and a z (an object's sprite, a particle
// system's whole swarm), already in scene order among themselves, and scene order is the
// last key. So only the runs are sorted, each a few bytes, and the items are copied out run
// by run: the same list a sort of every item would give, at a fraction of its moves.
#include <optional>
#include <vector>

#include "core/stage_view.h"
#include "seams/device.h"

namespace tb {

class Camera;
class Object;

// Where a picture falls in the draw order: sorting order, then world z (farther first), then
// scene order. Hit tests use it too: at equal depth a press goes to the one drawn on top.
struct DrawOrder {
    int sort = 0;
    float z = 0;
    uint64_t seq = 0;
};
inline bool drawnUnder(const DrawOrder& a, const DrawOrder& b) {
    if (a.sort != b.sort) return a.sort < b.sort;
    if (a.z != b.z) return a.z > b.z;
    return a.seq < b.seq;
}
// An object's own picture: its sprite's sorting order (else its text's), its world z, its
// creation order.
DrawOrder drawOrderOf(const Object& obj);

class DrawListBuilder {
public:
    // With a stage view, what is off stage is left out and what has left slides on.
    void build(const std::vector<Object*>& sceneOrder, const Camera* camera, const StageView* stage = nullptr);
    // One object's items, its pictures moved by the offset (what a stage view slid it by).
    void drawObject(const Object& obj, Vec2 offset);
    // Called from Component::draw; the item's scene order is set here.
    void add(DrawItem item) {
        if (item.kind != DrawItem::Kind::Particle) item.pos = item.pos + offset_;
        item.seq = static_cast<uint32_t>(drawn_.size());
        if (runs_.empty() || runs_.back().sort != item.sort || runs_.back().z != item.z)
            runs_.push_back({item.sort, item.z, item.seq, item.seq});
        ++runs_.back().end;
        drawn_.push_back(item);
    }
    // The world rectangle the items drawn so far cover, if there are any.
    std::optional<Rect> bounds() const;
    // The last build's items in draw order (and whatever the frame's overlays added).
    DrawList& list() { return list_; }
    const DrawList& list() const { return list_; }

private:
    // Items [first, end) of drawn_, in scene order, all at one sorting order and z.
    struct Run {
        int sort;
        float z;
        uint32_t first, end;
    };
    void putInDrawOrder();

    std::vector<DrawItem> drawn_;  // this build's items in scene order
    std::vector<Run> runs_;
    std::vector<DrawItem> checked_;  // checked builds: the full sort to compare with, kept for its room
    DrawList list_;
    Vec2 offset_;
};

}  // namespace tb
