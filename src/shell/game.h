#pragma once
// The composition of the game's rooms: every component type the scene files may name.
namespace tb {
class Registry;
void registerGame(Registry& registry);
}  // namespace tb
