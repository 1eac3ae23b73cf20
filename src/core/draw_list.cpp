/*
 * Gathers a frame's draw items and puts them in paint order. build() walks the scene, lets the
 * components of each shown object add their items to drawn_, then sorts whole runs of items and
 * copies them to list_, so drawn_ keeps the order of arrival and list_ the order of painting. The
 * same ordering rule serves drawOrderOf(), which ray casts use to settle ties, and bounds()
 * measures whatever has been drawn so far.
 */
#include "core/draw_list.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/components.h"

namespace tb {

DrawOrder drawOrderOf(const Object& obj) {
    int sort = 0;
    // A sprite's order wins over a text's on the same object; with neither it counts as 0.
    if (const Sprite* s = obj.get<Sprite>())
        sort = s->sortingOrder;
    else if (const Text* t = obj.get<Text>())
        sort = t->sortingOrder;
    return {sort, obj.position().z, obj.order()};
}

void DrawListBuilder::drawObject(const Object& obj, Vec2 offset) {
    offset_ = offset;
    for (auto& c : obj.components())
        if (!c->removed() && c->enabled()) c->draw(*this);
    offset_ = {};
}

std::optional<Rect> DrawListBuilder::bounds() const {
    std::optional<Rect> r;
    auto add = [&](Vec2 p) {
        // The first point starts the rectangle, so the world origin is not taken in unless
        // something is drawn there.
        if (!r) r = Rect{p.x, p.y, p.x, p.y};
        r->add(p);
    };
    for (const DrawItem& d : drawn_) {
        if (d.kind == DrawItem::Kind::Text) {
            // Without the device's font at hand: about half a line height a letter.
            size_t lines = 1, longest = 0, run = 0;
            for (char ch : d.text) {
                if (ch == '\n') {
                    ++lines;
                    run = 0;
                } else {
                    longest = std::max(longest, ++run);
                }
            }
            // At font size 1, "ab" above "cdef" has two lines and a longest run of 4, giving 2.2
            // wide and 2 high.
            const float w = d.wrapWidth > 0 ? d.wrapWidth : 0.55f * d.fontSize * static_cast<float>(longest);
            const float h = d.fontSize * static_cast<float>(lines);
            add({d.pos.x - w / 2, d.pos.y - h / 2});
            add({d.pos.x + w / 2, d.pos.y + h / 2});
            continue;
        }
        // A sprite turns about its pivot (a particle about its centre); a mirrored one turns over
        // about it first.
        const Vec2 pivot = d.kind == DrawItem::Kind::Sprite ? d.pivot : Vec2{0.5f, 0.5f};
        const float a = d.rotation * kPi / 180, ca = std::cos(a), sa = std::sin(a);
        for (float u : {0.0f, 1.0f})
            for (float v : {0.0f, 1.0f}) {
                // A mirrored sprite has a negative size, which puts its corners on the other side
                // of the pivot.
                const float x = (u - pivot.x) * d.size.x, y = (v - pivot.y) * d.size.y;
                add({d.pos.x + x * ca - y * sa, d.pos.y + x * sa + y * ca});
            }
    }
    return r;
}

void DrawListBuilder::build(const std::vector<Object*>& sceneOrder, const Camera* camera, const StageView* stage) {
    if (drawn_.capacity() == 0) {  // room for a busy frame, taken by the first build, not by a scratch builder
        drawn_.reserve(1024);
        runs_.reserve(256);
        list_.items.reserve(1024);
    }
    drawn_.clear();
    runs_.clear();
    // Without a camera the centre and clear colour of the last build stay.
    if (camera) {
        const Vec3 p = camera->object().position();
        list_.cameraCenter = {p.x, p.y};
        list_.clear = camera->background;
    }
    const Rect stageRect = stage ? stage->stage() : Rect{};
    for (Object* o : sceneOrder) {
        if (o->destroyed() || !o->activeInHierarchy()) continue;
        const StageView::Placement place = stage ? stage->placement(*o, stageRect) : StageView::Placement{};
        if (place.shown) drawObject(*o, place.offset);
    }
    putInDrawOrder();
}

void DrawListBuilder::putInDrawOrder() {
    // Runs [0, 3) at sort 5 and [3, 4) at sort 1 give items 3, 0, 1, 2. Items within a run keep
    // their order, so one run must hold a single sort and z.
    auto under = [](const Run& a, const Run& b) { return drawnUnder({a.sort, a.z, a.first}, {b.sort, b.z, b.first}); };
    std::sort(runs_.begin(), runs_.end(), under);
    list_.items.clear();
    for (const Run& r : runs_) list_.items.insert(list_.items.end(), drawn_.begin() + r.first, drawn_.begin() + r.end);
#ifndef NDEBUG
    // Checked builds compare with the plain sort of every item, so a run split wrongly shows.
    checked_.reserve(drawn_.capacity());
    checked_ = drawn_;
    std::sort(checked_.begin(), checked_.end(), [](const DrawItem& a, const DrawItem& b) {
        return drawnUnder({a.sort, a.z, a.seq}, {b.sort, b.z, b.seq});
    });
    for (size_t i = 0; i < checked_.size(); ++i) assert(checked_[i].seq == list_.items[i].seq);
#endif
}

}  // namespace tb
