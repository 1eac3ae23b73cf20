/*
 * Turns presses into wiggles, sounds and bursts of stars. start() looks up the objects and art
 * that the scene data names; update() then passes each press of the frame to press(), which picks
 * one item or piece and has answer() stamp its wiggleStart. The rest works from that time:
 * update() writes the squash of wiggling items into their sprites, while draw() works out the
 * pieces' squash and the stars afresh.
 */
#include "guidance/scenery.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "effects/cues.h"
#include "interaction/drag.h"
#include "interaction/pico_button.h"

namespace tb {

namespace {

// Something a finger could use here: a button that would take the press, or a part or tool.
bool live(Object& o) {
    // The walk goes up through the parents, so a press on a picture hanging from a button counts
    // as one on the button. A button disabled in the middle of its press stays live through
    // buttonDown.
    for (Object* p = &o; p; p = p->parent()) {
        if (auto* b = p->get<PicoButton>(); b && (b->enabled() || b->buttonDown)) return true;
        if (auto* d = p->get<Drag>(); d && d->enabled()) return true;
    }
    return false;
}

// The frame's rectangle is laid out from its pivot in the object's own space: size 2 by 4 with
// pivot (0.5, 0) covers x from -1 to 1 and y from 0 to 4. A nearly transparent sprite does not
// count, but its active children are still tried.
bool within(Object& o, Vec2 p) {
    const Sprite* s = o.get<Sprite>();
    if (s && s->color.a > 0.05f && s->currentFrame()) {
        const SpriteFrame* f = s->currentFrame();
        const Vec2 local = o.inverseTransformPoint(p);
        const float x0 = -f->pivot.x * f->size.x, y0 = -f->pivot.y * f->size.y;
        if (local.x >= x0 && local.x <= x0 + f->size.x && local.y >= y0 && local.y <= y0 + f->size.y) return true;
    }
    for (Object* c : o.children())
        if (c->activeSelf() && within(*c, p)) return true;
    return false;
}

bool isOrUnder(const Object* o, const Object& item) {
    for (; o; o = o->parent())
        if (o == &item) return true;
    return false;
}

}  // namespace

// Three half-waves of a sine, fading out towards the end. At t = 0.25, k is 0.5, the sine is -1
// and the result -0.07: drawn 0.93 as wide and 1.07 as high. A time outside the wiggle gives 0.
float Scenery::squash(double t) {
    if (t < 0 || t >= kWiggleSeconds) return 0;
    const double k = t / kWiggleSeconds;
    return static_cast<float>(0.14 * std::sin(k * 3 * 3.14159265) * (1 - k));
}

// A piece whose art is not found keeps a null frame, and is then neither hit nor drawn.
void Scenery::start() {
    for (Item& item : items)
        if (Object* o = world().tryFind(item.name)) item.id = o->id();
    for (Piece& piece : pieces)
        if (const SpriteCollection* c = world().sprites().get(piece.art); c && !c->frames.empty())
            piece.frame = &c->frames[0];
}

bool Scenery::hitsItem(Item& item, Vec2 p) const {
    Object* o = world().get(item.id);
    return o && o->activeInHierarchy() && within(*o, p);
}

// `at` is the middle of the drawing: a piece 2 wide at x = 3 takes 2 to 4, edges included.
bool Scenery::hitsPiece(const Piece& piece, Vec2 p) const {
    if (!piece.frame) return false;
    const Vec2 local = object().inverseTransformPoint(p);
    return std::fabs(local.x - piece.at.x) <= piece.frame->size.x / 2 &&
           std::fabs(local.y - piece.at.y) <= piece.frame->size.y / 2;
}

// A press during a wiggle is dropped together with its sound, so fast tapping neither restarts the
// motion nor piles up sounds.
void Scenery::answer(double& wiggleStart, const std::string& sound) {
    const double now = world().time();
    if (wiggleStart >= 0 && now - wiggleStart < kWiggleSeconds) return;  // one wiggle at a time
    wiggleStart = now;
    if (!sound.empty()) Cues::of(object()).play(sound);
}

void Scenery::press(const PointerRouter::Press& press) {
    World& w = world();
    const Vec3 at = w.screenToWorld(press.screen);
    const Vec2 p{at.x, at.y};
    // Whatever the press reached decides: a live thing keeps its press, and only an item's
    // own collider (the worker's, while he waits) lets the item answer.
    auto answerItem = [&](Item& item) {
        // The same test as in answer(), made before it because answer() stamps wiggleStart.
        // Without it, a second tap during a burst would move the flying stars.
        if (item.sparkle && (item.wiggleStart < 0 || w.time() - item.wiggleStart >= kWiggleSeconds)) item.sparkleAt = p;
        answer(item.wiggleStart, item.sound);
    };
    if (press.object) {
        Object* reached = w.get(press.object);
        if (!reached) return;
        Object& hitObject = *reached;
        if (live(hitObject)) return;
        for (Item& item : items)
            if (Object* o = w.get(item.id); o && isOrUnder(&hitObject, *o)) return answerItem(item);
        // A collider that belongs to no item ends the press here, so scenery behind it stays
        // still.
        return;
    }
    // The front-most drawing under the finger: items over the backdrop's pieces.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (hitsItem(*it, p)) return answerItem(*it);
    // The later in the list, the sooner tried: list order, not `sort`, settles which of two
    // overlapping pieces answers.
    for (auto it = pieces.rbegin(); it != pieces.rend(); ++it)
        if (hitsPiece(*it, p)) return answer(it->wiggleStart, it->sound);
}

void Scenery::update() {
    for (const PointerRouter::Press& p : world().pointers().presses()) press(p);
    const double now = world().time();
    for (Item& item : items) {
        if (item.wiggleStart < 0) continue;
        if (item.sparkle) {  // drawn only: the object stays as the stage has it
            if (now - item.wiggleStart >= kWiggleSeconds) item.wiggleStart = -1;
            continue;
        }
        Object* o = world().get(item.id);
        if (!o) continue;
        const double t = now - item.wiggleStart;
        // The frame that ends the wiggle still goes on to squashTree with s = 0, which writes a
        // scale of 1 over the last squash.
        if (t >= kWiggleSeconds) item.wiggleStart = -1;
        // Squashed about its foot, so a tree or a house stays on the ground. Drawn so, never
        // written to the transform: a button, a stage or a tween may own that.
        const float s = item.wiggleStart < 0 ? 0 : squash(t);
        const Vec3 pivot = o->position();
        float foot = 0;  // from the pivot down to the bottom of the drawing, in world units
        // With pivot.y 0.5, height 4 and world scale 2, the foot lies 4 units below the pivot.
        if (const Sprite* sp = o->get<Sprite>(); sp && sp->currentFrame())
            foot = sp->currentFrame()->pivot.y * sp->currentFrame()->size.y * o->lossyScale().y;
        squashTree(*o, {{pivot.x, pivot.y - foot}, {1 + s, 1 - s}});
    }
}

// Children get the root's anchor point and scale unchanged, so the tree squashes as one drawing
// and its parts do not come apart.
void Scenery::squashTree(Object& o, const DrawScale& squash) {
    if (auto* sp = o.get<Sprite>()) sp->squash = squash;
    for (Object* c : o.children()) squashTree(*c, squash);
}

void Scenery::drawSparkle(DrawListBuilder& out, const Item& item) const {
    const float t = static_cast<float>(world().time() - item.wiggleStart);
    if (item.wiggleStart < 0 || t < 0 || t >= kWiggleSeconds) return;
    const float k = t / kWiggleSeconds;
    // Stars fly out from under the finger, turning, and shrink away as they go.
    constexpr Color kColors[] = {{1, 0.77f, 0.19f, 1}, {1, 0.98f, 0.94f, 1}, {0.9f, 0.38f, 0.31f, 1}};
    for (int i = 0; i < kSparkleStars; ++i) {
        // Six stars 60 degrees apart, the first at 15.
        const float angle = 6.2831853f * (static_cast<float>(i) + 0.25f) / kSparkleStars;
        // Quick at first, then slowing: 0.3 at the start, 0.825 halfway, close to 1 at the end.
        const float reach = 0.3f + 0.7f * (1 - (1 - k) * (1 - k));
        DrawItem star;
        star.kind = DrawItem::Kind::Particle;
        star.shape = DrawItem::Shape::Star;
        star.pos = {item.sparkleAt.x + std::cos(angle) * reach, item.sparkleAt.y + std::sin(angle) * reach};
        const float size = 0.42f * (1 - k * k);
        star.size = {size, size};
        star.rotation = 180 * k + 30.0f * static_cast<float>(i);
        star.tint = kColors[i % 3];
        star.tint.a = 1 - k * k;
        star.sort = 98;  // over the scene, under the hint ring
        out.add(star);
    }
}

void Scenery::draw(DrawListBuilder& out) const {
    for (const Item& item : items)
        if (item.sparkle) drawSparkle(out, item);
    const double now = world().time();
    const Vec3 sc = object().lossyScale();
    for (const Piece& piece : pieces) {
        if (!piece.frame) continue;
        // A piece's wiggleStart is not cleared when its wiggle ends; squash() gives 0 from then
        // on.
        const float s = piece.wiggleStart >= 0 ? squash(now - piece.wiggleStart) : 0;
        DrawItem d;
        d.art = piece.frame->art;
        d.pos = object().transformPoint(piece.at);
        d.size = {piece.frame->size.x * sc.x * (1 + s), piece.frame->size.y * sc.y * (1 - s)};
        d.sort = piece.sort;
        d.z = object().position().z;
        out.add(d);
    }
}

// Each reader returns an empty string on success, or else the form it expected. It stops at the
// first bad entry, with the earlier ones already added.
void registerScenery(Registry& r) {
    r.add<Scenery>()
        .custom("items",
                [](Scenery& c, const nlohmann::json& j) -> std::string {
                    if (!j.is_array()) return "a list of {\"name\", \"sound\", \"look\"}";
                    for (const auto& e : j) {
                        if (!e.is_object() || !e.contains("name") || !e["name"].is_string())
                            return "a list of {\"name\", \"sound\", \"look\"}";
                        Scenery::Item item;
                        item.name = e["name"].get<std::string>();
                        if (e.contains("sound") && !readField(e["sound"], item.sound).empty())
                            return "sound: a recipe name";
                        if (e.contains("look")) {
                            if (e["look"] != "wiggle" && e["look"] != "sparkle")
                                return "look: \"wiggle\" or \"sparkle\"";
                            item.sparkle = e["look"] == "sparkle";
                        }
                        c.items.push_back(item);
                    }
                    return {};
                })
        .custom("pieces", [](Scenery& c, const nlohmann::json& j) -> std::string {
            if (!j.is_array()) return "a list of {\"art\", \"at\", \"sound\", \"sort\"}";
            for (const auto& e : j) {
                if (!e.is_object() || !e.contains("art") || !e["art"].is_string() || !e.contains("at"))
                    return "a list of {\"art\", \"at\", \"sound\", \"sort\"}";
                Scenery::Piece piece;
                piece.art = e["art"].get<std::string>();
                if (!readField(e["at"], piece.at).empty()) return "at: [x, y]";
                if (e.contains("sound") && !readField(e["sound"], piece.sound).empty()) return "sound: a recipe name";
                if (e.contains("sort") && !readField(e["sort"], piece.sort).empty()) return "sort: an integer";
                c.pieces.push_back(piece);
            }
            return {};
        });
}

}  // namespace tb
