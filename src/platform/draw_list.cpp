/*
 * Refills the item list from the active objects and puts it in draw order; without a camera the
 * center and clear color of the last build stay.
 */
#include "platform/draw_list.h"

#include <algorithm>

#include "platform/components.h"

namespace tb {

void DrawListBuilder::build(const std::vector<Object*>& sceneOrder, const Camera* camera) {
    list_.items.clear();
    if (camera) {
        const Vec3 p = camera->object().position();
        list_.cameraCenter = {p.x, p.y};
        list_.clear = camera->background;
    }
    seq_ = 0;
    for (Object* o : sceneOrder) {
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        for (auto& c : o->components())
            if (!c->removed() && c->enabled()) c->draw(*this);
    }
    // Sorting order, then world z (farther first), then scene order.
    std::sort(list_.items.begin(), list_.items.end(), [](const DrawItem& a, const DrawItem& b) {
        if (a.sort != b.sort) return a.sort < b.sort;
        if (a.z != b.z) return a.z > b.z;
        // seq is unique within a build, so ties cannot fall differently from frame to frame under
        // std::sort, which is not stable.
        return a.seq < b.seq;
    });
}

}  // namespace tb
