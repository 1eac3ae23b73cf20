// A prefab merged under a scene entry that overrides some of it, then a few frames.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tb::fuzz::ScratchContent content({"scenes", "prefabs"});
    static tb::fuzz::GameWorld game(content.path());
    static const char kScene[] =
        R"({"objects": [{"prefab": "camera"}, {"prefab": "fuzz", "name": "Fuzzed", "pos": [1, 0, 0]},)"
        R"( {"prefab": "fuzz", "name": "Patched", "components": [{"type": "Sprite", "sort": 3}]}]})";
    content.write("scenes/0-fuzz.json", reinterpret_cast<const uint8_t*>(kScene), sizeof kScene - 1);
    content.write("prefabs/fuzz.json", data, size);
    game.world->setSceneFile(0, "0-fuzz.json");
    game.world->loadSceneNow(0);
    game.frames(2);
    return 0;
}
