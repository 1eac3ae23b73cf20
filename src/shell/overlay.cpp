/*
 * Assembles overlay objects from the world's components: a root placed at the camera, a collider
 * over it, and child sprites, texts and buttons positioned relative to their parent.
 */
#include "shell/overlay.h"

#include "interaction/pico_button.h"

namespace tb::overlay {

Object& bareRoot(World& w, const std::string& name, float z) {
    // The camera's position is read once, so the root does not follow later camera moves; without
    // a camera it sits at x 0, y 0.
    Vec2 c{};
    if (Camera* cam = w.mainCamera()) c = {cam->object().position().x, cam->object().position().y};
    Object& r = w.create(name);
    r.setPosition({c.x, c.y, z});
    return r;
}

void addCover(Object& root) {
    auto& cover = root.add<BoxCollider>();
    cover.size = {100, 100, 0.2f};
}

Object& root(World& w, const std::string& name, float z) {
    Object& r = bareRoot(w, name, z);
    addCover(r);
    return r;
}

Object& sprite(World& w, const std::string& name, Object& parent, const char* art, Vec3 at, int sort) {
    Object& o = w.create(name, &parent);
    o.setLocalPosition(at);
    auto& s = o.add<Sprite>();
    s.frameName = art;
    s.sortingOrder = sort;
    s.resolve();
    return o;
}

Text& label(World& w, const std::string& name, Object& parent, std::string text, Vec3 at, float size, int sort) {
    Object& o = w.create(name, &parent);
    o.setLocalPosition(at);
    auto& t = o.add<Text>();
    t.text = std::move(text);
    t.fontSize = size;
    t.sortingOrder = sort;
    return t;
}

// Assumes width grows in proportion to size: text 6 wide at 0.36, with 5 allowed, gets 0.36 * 5 /
// 6 = 0.3. Set the text first, as it is measured here.
void fit(World& w, Text& label, float size, float width) {
    const float wide = w.device().textWidth(label.text, size);
    label.fontSize = wide > width ? size * width / wide : size;
}

void button(Object& o, Object& target, const char* touchUp, int number, Vec2 size) {
    auto& box = o.add<BoxCollider>();
    box.size = {size.x, size.y, 0.2f};
    auto& b = o.add<PicoButton>();
    b.targetObject.set(&target);
    b.TouchUp = touchUp;
    b.ObjectNumber = number;
    b.buttonPressedSound = "button-pressed";
}

}  // namespace tb::overlay
