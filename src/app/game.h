#pragma once
// The composition of the game's rooms: every component type the scene files may name, and
// the scene table that fixes which file each scene index loads.
namespace tb {
class Registry;
class World;
void registerGame(Registry& registry);
// What every game world needs before its first frame: the tween engine, indices 0..9 to the
// ten scene files under content/scenes and the loader that reads them, the stages' drag rules
// and the helping hand's tap helper, the grown-ups' gate as the ads' way out, the grown-ups'
// settings hooked into the frame, and, unless the program has installed an ads SDK, NoAds.
void registerSceneTable(World& world);
}  // namespace tb
