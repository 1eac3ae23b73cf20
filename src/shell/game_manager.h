#pragma once
// Session state: a few flags that carry between a stage's steps and the draggable component.
// No scene object; it lives for the whole run and nothing of it is stored on the device.
#include <memory>

namespace tb {

class GameManager {
public:
    static GameManager& Instance();

    bool Cutter1 = false, Cutter2 = false, Cutter3 = false, Cutter4 = false, Cutter5 = false;
    bool tree1 = false, tree2 = false;

private:
    GameManager() = default;
    static std::unique_ptr<GameManager> instance_;
};

}  // namespace tb
