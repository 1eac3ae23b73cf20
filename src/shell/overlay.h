#pragma once
// Building blocks of what the game lays over a scene in code (the grown-ups' corner, the
// resting scene): a root at the camera, nearer than the scene, whose cover takes every press
// meant for what lies beneath; sprites, labels and tap buttons under it.
#include <string>

#include "animation/script.h"

namespace tb {

namespace overlay {

// The root, centred on the camera at depth `z` (more negative is nearer), with its cover.
Object& root(World& w, const std::string& name, float z);
// The parts of a root: the object at the camera and the cover that takes every press.
Object& bareRoot(World& w, const std::string& name, float z);
void addCover(Object& root);

// The root run by the script `S`, which comes first among its components, ahead of the cover.
template <class S>
S& root(World& w, const std::string& name, float z) {
    Object& r = bareRoot(w, name, z);
    S& script = r.add<S>();
    addCover(r);
    return script;
}

Object& sprite(World& w, const std::string& name, Object& parent, const char* art, Vec3 at, int sort);
Text& label(World& w, const std::string& name, Object& parent, std::string text, Vec3 at, float size, int sort);
// The label's line height: `size`, or less where its widest line in the device's own font
// would run past `width`.
void fit(World& w, Text& label, float size, float width);
// A tap button on `o` that sends `touchUp` (with `number`) to `target`; `size` is its collider.
void button(Object& o, Object& target, const char* touchUp, int number, Vec2 size);

}  // namespace overlay

}  // namespace tb
