#include "app/trace_writer.h"

#include <cmath>

#include "core/components.h"
#include "core/world.h"

namespace tb {

namespace {

using json = nlohmann::ordered_json;

json vec(Vec3 v) { return json::array({v.x, v.y, v.z}); }

// Four decimals: a tenth of a reference pixel keeps the lines short and stable.
json rect(const Rect& r) {
    auto q = [](float v) { return std::round(static_cast<double>(v) * 1e4) / 1e4; };
    return json::array({q(r.minX), q(r.minY), q(r.maxX), q(r.maxY)});
}

}  // namespace

void TraceWriter::write(json fields) {
    json line = {{"t", std::round(world_.time() * 1e6) / 1e6}, {"frame", world_.frameCount()}};
    line.update(fields);
    // Log text, names and paths come from outside (an ads message, a file name): bytes that are
    // not UTF-8 are written as replacement characters instead of ending the program.
    out_ << line.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
    if (flush_) out_.flush();
}

void TraceWriter::scene(int index) {
    write({{"type", "scene"}, {"index", index}, {"view", rect(world_.visibleRect())}});
}

void TraceWriter::dump(Object& o) {
    json comps = json::array();
    for (auto& c : o.components())
        if (!c->removed()) comps.push_back({{"type", c->type().name}, {"enabled", c->enabled()}});
    json line = {{"type", "dump"},
                 {"name", o.name()},
                 {"active", o.activeInHierarchy()},
                 {"pos", vec(o.position())},
                 {"localPos", vec(o.localPosition())},
                 {"rot", vec(o.eulerAngles())},
                 {"localRot", vec(o.localEulerAngles())},
                 {"scale", vec(o.localScale())},
                 {"components", comps},
                 {"parent", o.parent() ? json(o.parent()->name()) : json(nullptr)},
                 {"children", o.childCount()}};
    if (auto* s = o.get<Sprite>()) {
        line["tint"] = json::array({s->color.r, s->color.g, s->color.b, s->color.a});
        line["sort"] = s->sortingOrder;
        const SpriteFrame* f = s->currentFrame();
        line["sprite"] = f ? json(f->name) : json(nullptr);
    } else {
        line["tint"] = nullptr;
        line["sort"] = nullptr;
        line["sprite"] = nullptr;
    }
    const std::optional<Rect> bounds = world_.drawnBounds(o);
    line["bounds"] = bounds ? rect(*bounds) : json(nullptr);
    line["onScreen"] = world_.onScreen(o);
    line["clipped"] = world_.clipped(o);
    if (auto* t = o.get<Text>()) line["text"] = t->text;
    write(std::move(line));
}

}  // namespace tb
