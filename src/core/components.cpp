/*
 * Works out what the built-in components draw and what they hit. resolve() relies on the scene's
 * fields being set and turns names into ids, shapes and sizes; draw() then combines the object's
 * transform with the component's own fields into a DrawItem for the builder. Colliders answer two
 * kinds of question: raycast() tests a point in the object's local space, while worldBounds() and
 * overlap() compare extents in world space for the trigger contacts. The registry at the end ties
 * members to the keys of scene files.
 */
#include "core/components.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "audio/sound.h"
#include "core/draw_list.h"

namespace tb {

// ---------------------------------------------------------------- Sprite

const SpriteCollection* Sprite::spriteCollection() const {
    if (collection.empty()) return nullptr;
    // The last collection found is kept until the name changes, so a repeated call costs one
    // string compare. A null result is not kept, and the next call asks the library again.
    if (!seen_ || seen_->name != collection) seen_ = world().sprites().get(collection);
    return seen_;
}

int Sprite::getSpriteIdByName(std::string_view name) const {
    const SpriteCollection* c = spriteCollection();
    return c ? c->idOf(name) : -1;
}

void Sprite::setSprite(int id) {
    const SpriteCollection* c = spriteCollection();
    if (c && id >= 0 && id < static_cast<int>(c->frames.size())) {
        frameId = id;
        frameName = c->frames[static_cast<size_t>(id)].name;
    }
}

void Sprite::setSprite(std::string_view name) {
    const int id = getSpriteIdByName(name);
    if (id < 0) {
        world().log().error("Sprite frame \"" + std::string(name) + "\" is not in collection \"" + collection + "\"");
        return;
    }
    setSprite(id);
}

const SpriteFrame* Sprite::currentFrame() const {
    const SpriteCollection* c = spriteCollection();
    if (!c || frameId < 0 || frameId >= static_cast<int>(c->frames.size())) return nullptr;
    return &c->frames[static_cast<size_t>(frameId)];
}

Material* Sprite::material() const {
    return materialName.empty() ? nullptr : &world().sprites().material(materialName);
}

Vec2 Sprite::size() const {
    const SpriteFrame* f = currentFrame();
    return f ? f->size : Vec2{};
}

void Sprite::resolve() {
    // A sprite with only a frame name takes it as the collection too: "star" alone means frame
    // "star" of collection "star", which the library can make from a single SVG. This has to
    // precede the lookup, which finds nothing without a collection.
    if (collection.empty()) collection = frameName;
    if (!frameName.empty()) {
        const int id = getSpriteIdByName(frameName);
        if (id >= 0) frameId = id;
    }
}

void Sprite::draw(DrawListBuilder& out) const {
    const SpriteFrame* f = currentFrame();
    if (!f || color.a <= 0) return;
    const Object& o = object();
    const Vec3 pos = o.position();
    const Vec3 sc = o.lossyScale();
    DrawItem d;
    d.kind = DrawItem::Kind::Sprite;
    d.art = f->art;
    d.pos = {pos.x, pos.y};
    d.size = {f->size.x * sc.x * flip.x, f->size.y * sc.y * flip.y};
    // Squash comes first, so grow scales a position that squash has already moved. With about.x 1
    // and factor.x 2, a position of 3 goes to 1 + 2 * 2 = 5 and the width doubles.
    for (const DrawScale* k : {&squash, &grow}) {
        if (k->none()) continue;
        d.pos = k->apply(d.pos);
        d.size = {d.size.x * k->factor.x, d.size.y * k->factor.y};
    }
    d.pivot = f->pivot;
    d.rotation = o.eulerAngles().z;
    const Color look{shade.r * pressShade.r, shade.g * pressShade.g, shade.b * pressShade.b, shade.a * pressShade.a};
    d.tint = {color.r * look.r, color.g * look.g, color.b * look.b, color.a * look.a};
    if (Material* m = material()) d.uvOffset = m->mainTextureOffset;
    d.sort = sortingOrder;
    d.z = pos.z;
    out.add(d);
}

// ---------------------------------------------------------------- Text

void Text::draw(DrawListBuilder& out) const {
    const Object& o = object();
    const Vec3 pos = o.position();
    DrawItem d;
    d.kind = DrawItem::Kind::Text;
    d.text = text;
    d.pos = grow.apply({pos.x, pos.y});
    d.fontSize = fontSize * o.lossyScale().y * grow.factor.y;
    d.wrapWidth = wrapWidth;
    d.tint = color;
    d.sort = sortingOrder;
    d.z = pos.z;
    out.add(d);
}

// ---------------------------------------------------------------- colliders

Collider::~Collider() {
    // Collision keeps plain pointers, so an attached collider must leave before its memory goes.
    if (attached()) object().world().unregisterCollider(*this);
}

// Only zeros are filled in, so a size or centre given by the scene stands. With a pivot of {0,
// 0.5} and a frame 2 wide, the centre moves to x = (0.5 - 0) * 2 = 1 and the box covers 0 to 2, as
// the picture does.
void BoxCollider::fitToSprite() {
    if (const Sprite* s = object().get<Sprite>()) {
        const SpriteFrame* f = s->currentFrame();
        if (f) {
            if (size.x == 0) size.x = f->size.x;
            if (size.y == 0) size.y = f->size.y;
            // A pivot off the centre moves the box with the drawing.
            if (center.x == 0 && center.y == 0)
                center = {(0.5f - f->pivot.x) * f->size.x, (0.5f - f->pivot.y) * f->size.y, center.z};
        }
    }
    if (size.x == 0) size.x = 1;
    if (size.y == 0) size.y = 1;
}

void BoxCollider::resolve() { fitToSprite(); }

std::optional<float> BoxCollider::raycast(const Ray& ray, float maxDistance) const {
    if (size.x == 0 || size.y == 0) const_cast<BoxCollider*>(this)->fitToSprite();
    const Object& o = object();
    const Vec2 local = o.inverseTransformPoint({ray.origin.x, ray.origin.y});
    if (std::fabs(local.x - center.x) > size.x / 2 || std::fabs(local.y - center.y) > size.y / 2) return std::nullopt;
    // The ray is taken to run along +z, and its direction is not read. With the object at z 5,
    // depth 2 and scale 1 the front is at 4, so an origin at z -10 gives 14; an origin past the
    // front gives 0.
    const float front = o.position().z + (center.z - size.z / 2) * o.lossyScale().z;
    const float d = std::max(0.0f, front - ray.origin.z);
    if (d > maxDistance) return std::nullopt;
    return d;
}

// Names other than "circle" mean a box. Code that changes shapeName later must call this again,
// since the tests read only shape.
void Collider2D::resolve() { shape = shapeName == "circle" ? Shape::Circle : Shape::Box; }

bool Collider2D::containsWorld(Vec2 p) const {
    const Vec2 local = object().inverseTransformPoint(p);
    if (shape == Shape::Circle) {
        const float dx = local.x - offset.x, dy = local.y - offset.y;
        return dx * dx + dy * dy <= radius * radius;
    }
    return std::fabs(local.x - offset.x) <= size.x / 2 && std::fabs(local.y - offset.y) <= size.y / 2;
}

std::optional<float> Collider2D::raycast(const Ray& ray, float maxDistance) const {
    if (!containsWorld({ray.origin.x, ray.origin.y})) return std::nullopt;
    const float d = std::max(0.0f, object().position().z - ray.origin.z);
    if (d > maxDistance) return std::nullopt;
    return d;
}

// Rotation is folded into an enclosing shape, which is plenty for the contacts of this game
// (markers, tools, trucks).
Collider2D::Bounds Collider2D::worldBounds() const {
    // Every frame for every collider: the parents are walked once for each of scale, angle and
    // place, and an unturned shape or one without offset needs no sine.
    const Object& o = object();
    const bool root = !o.parent();  // most colliders: its own transform is the world's
    const Vec3 s = root ? o.localScale() : o.lossyScale();
    const float angle = root ? o.localEulerAngles().z : o.eulerAngles().z;
    const Vec3 p = root ? o.localPosition() : o.position();
    Vec2 center{p.x, p.y};
    // The offset is scaled before it is turned: {1, 0} at scale 2 and 90 degrees becomes {2, 0},
    // then {0, 2}.
    if (offset.x != 0 || offset.y != 0) {
        const Vec2 scaled{offset.x * s.x, offset.y * s.y};
        const float r = angle * kPi / 180, c = std::cos(r), sn = std::sin(r);
        center = {p.x + (scaled.x * c - scaled.y * sn), p.y + (scaled.x * sn + scaled.y * c)};
    }
    if (shape == Shape::Circle) {
        // The larger scale is used, so the circle still encloses a shape stretched unevenly.
        const float r = radius * std::max(std::fabs(s.x), std::fabs(s.y));
        return {center, {r, r}, r, true};
    }
    const float hx = std::fabs(size.x * s.x) / 2, hy = std::fabs(size.y * s.y) / 2;
    if (angle == 0) return {center, {hx, hy}, 0, false};
    const float a = angle * kPi / 180;
    const float ca = std::fabs(std::cos(a)), sa = std::fabs(std::sin(a));
    // Half extents of the upright box around the turned one: 2 by 1 turned 90 degrees gives 1 by
    // 2.
    return {center, {hx * ca + hy * sa, hx * sa + hy * ca}, 0, false};
}

bool Collider2D::overlap(const Bounds& a, const Bounds& b) {
    if (a.circle && b.circle) {
        const float dx = a.center.x - b.center.x, dy = a.center.y - b.center.y, r = a.radius + b.radius;
        return dx * dx + dy * dy <= r * r;
    }
    if (a.circle != b.circle) {
        const Bounds& circle = a.circle ? a : b;
        const Bounds& box = a.circle ? b : a;
        // The point of the box nearest the circle's centre decides. For a box of half width 1 at 0
        // and a circle of radius 2 at x = 3, cx is 1 and dx 2, so 4 <= 4 counts as touching. Half
        // extents must not be negative, or clamp is undefined; worldBounds() builds them from
        // absolute values.
        const float cx = std::clamp(circle.center.x, box.center.x - box.half.x, box.center.x + box.half.x);
        const float cy = std::clamp(circle.center.y, box.center.y - box.half.y, box.center.y + box.half.y);
        const float dx = circle.center.x - cx, dy = circle.center.y - cy;
        return dx * dx + dy * dy <= circle.radius * circle.radius;
    }
    return std::fabs(a.center.x - b.center.x) <= a.half.x + b.half.x &&
           std::fabs(a.center.y - b.center.y) <= a.half.y + b.half.y;
}

bool Collider2D::overlaps(const Collider2D& other) const { return overlap(worldBounds(), other.worldBounds()); }

// ---------------------------------------------------------------- registration

void registerBuiltinComponents(Registry& r) {
    r.add<Sprite>()
        .field("collection", &Sprite::collection)
        .field("frame", &Sprite::frameName)
        .field("sort", &Sprite::sortingOrder)
        .field("tint", &Sprite::color)
        .field("flip", &Sprite::flip)
        .field("material", &Sprite::materialName)
        .field("scenery", &Sprite::scenery);
    r.add<Text>()
        .field("text", &Text::text)
        .field("size", &Text::fontSize)
        .field("wrap", &Text::wrapWidth)
        .field("sort", &Text::sortingOrder)
        .field("color", &Text::color);
    r.add<BoxCollider>().field("center", &BoxCollider::center).field("size", &BoxCollider::size);
    // The "shape" key fills shapeName, not shape, so resolve() must run before the collider is
    // tested.
    r.add<Collider2D>()
        .field("shape", &Collider2D::shapeName)
        .field("offset", &Collider2D::offset)
        .field("size", &Collider2D::size)
        .field("radius", &Collider2D::radius)
        .field("trigger", &Collider2D::isTrigger);
    r.add<Camera>().field("main", &Camera::isMain).field("background", &Camera::background);
}

Registry::Registry() { registerBuiltinComponents(*this); }

}  // namespace tb
