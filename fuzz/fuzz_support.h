#pragma once
// What the fuzz targets share: a scratch content folder that is the game's own content with
// one file standing for the fuzzer's input, and a world on the headless device over it.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>

#include "app/game.h"
#include "backends/headless/headless_device.h"
#include "core/world.h"

namespace tb::fuzz {

namespace fs = std::filesystem;

// The game's content by links, except the folders (or settings.json) named in `own`, which
// are real folders of links so that a file can be added beside the game's files.
class ScratchContent {
public:
    explicit ScratchContent(std::set<std::string> own) {
        dir_ = fs::temp_directory_path() / ("tb-fuzz-" + std::to_string(getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        for (const auto& e : fs::directory_iterator(TB_CONTENT_DIR)) {
            const std::string name = e.path().filename().string();
            if (!own.count(name)) {
                fs::create_symlink(e.path(), dir_ / name);
            } else if (e.is_directory()) {
                fs::create_directory(dir_ / name);
                for (const auto& f : fs::directory_iterator(e.path()))
                    fs::create_symlink(f.path(), dir_ / name / f.path().filename());
            }
        }
    }
    ~ScratchContent() { fs::remove_all(dir_); }
    std::string path() const { return dir_.string(); }
    void write(const std::string& relative, const uint8_t* data, size_t size) const {
        std::ofstream(dir_ / relative, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

private:
    fs::path dir_;
};

struct GameWorld {
    explicit GameWorld(const std::string& contentDir, int fps = 60) : device(fps) {
        registerGame(registry);
        WorldOptions o;
        o.contentDir = contentDir;
        world = std::make_unique<World>(registry, device, o);
        registerSceneTable(*world);
    }
    GameWorld(const GameWorld&) = delete;  // the world holds the registry and device by reference
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            device.advance();
            world->frame(device.step());
        }
    }
    Registry registry;
    HeadlessDevice device;
    std::unique_ptr<World> world;
};

}  // namespace tb::fuzz
