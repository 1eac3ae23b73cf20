#pragma once
// Builds the frame's draw list: every enabled component on an active object adds its items
// through Component::draw, in scene order; then the list is sorted into draw order.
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
    DrawListBuilder() { list_.items.reserve(1024); }

    // With a stage view, what is off stage is left out and what has left slides on.
    void build(const std::vector<Object*>& sceneOrder, const Camera* camera, const StageView* stage = nullptr);
    // One object's items, its pictures moved by the offset (what a stage view slid it by).
    void drawObject(const Object& obj, Vec2 offset);
    // Called from Component::draw; the item's scene order is set here.
    void add(DrawItem item) {
        if (item.kind != DrawItem::Kind::Particle) item.pos = item.pos + offset_;
        item.seq = seq_++;
        list_.items.push_back(item);
    }
    // The world rectangle the items cover, if there are any.
    std::optional<Rect> bounds() const;
    DrawList& list() { return list_; }
    const DrawList& list() const { return list_; }

private:
    DrawList list_;
    uint32_t seq_ = 0;
    Vec2 offset_;
};

}  // namespace tb
