#pragma once
// Builds the frame's draw list: every enabled component on an active object adds its items
// through Component::draw, in scene order; then the list is sorted into draw order.
#include <vector>

#include "platform/device.h"

namespace tb {

class Camera;
class Object;

class DrawListBuilder {
public:
    DrawListBuilder() { list_.items.reserve(1024); }

    void build(const std::vector<Object*>& sceneOrder, const Camera* camera);
    // Called from Component::draw; the item's scene order is set here.
    void add(DrawItem item) {
        item.seq = seq_++;
        list_.items.push_back(item);
    }
    DrawList& list() { return list_; }
    const DrawList& list() const { return list_; }

private:
    DrawList list_;
    uint32_t seq_ = 0;
};

}  // namespace tb
