// A scene file as the loader reads it, then a few frames of whatever it made.
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tb::fuzz::ScratchContent content({"scenes"});
    static tb::fuzz::GameWorld game(content.path());
    content.write("scenes/0-fuzz.json", data, size);
    game.world->setSceneFile(0, "0-fuzz.json");
    game.world->loadSceneNow(0);
    game.frames(3);
    return 0;
}
