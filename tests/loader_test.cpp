#include "scenes/loader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "backends/headless/headless_device.h"
#include "base/log.h"
#include "content/content_files.h"
#include "content/sprites.h"
#include "support/probe.h"
#include "support/test_world.h"

using namespace tb;

namespace {

TEST(Loader, PrefabIsMergedUnderTheSceneEntry) {
    test::TestWorld w;
    w.world->setSceneFile(0, "0-test.json");
    w.world->loadSceneNow(0);
    Object* m = w.world->tryFind("Marker");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->position(), (Vec3{4, 2, 0})) << "the scene's position wins";
    EXPECT_EQ(m->get<Sprite>()->sortingOrder, 12) << "a component is patched field by field";
    EXPECT_EQ(m->get<Sprite>()->frameName, "block");
    EXPECT_EQ(m->get<test::Probe>()->label, "from prefab");
    EXPECT_EQ(m->childCount(), 1);
    EXPECT_NEAR(w.world->tryFind("Mover")->get<Sprite>()->size().x, 1.0f, 1e-6) << "size from the SVG";
}

// Each broken file names itself, the JSON path and what was expected; nothing is created.
TEST(Loader, BrokenFilesFailWholeWithPathAndExpectation) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"{\"objects\": [", "bad.json: line 1, column 14: expected valid JSON"},
        {"[]", "bad.json: $: expected an object with an \"objects\" array"},
        {R"({"objects": [{"pos": [0, 0]}]})", "bad.json: objects[0].name: expected a non-empty string"},
        {R"({"objects": [{"name": "A", "pos": [0, "x"]}]})",
         "bad.json: objects[0].pos: expected an array of 2 or 3 numbers"},
        {R"({"objects": [{"name": "A", "colour": 1}]})", "bad.json: objects[0].colour: expected one of name"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Wobbler"}]}]})",
         "bad.json: objects[0].components[0].type: expected a known component type, not \"Wobbler\""},
        {R"({"objects": [{"name": "A", "components": [{"type": "Sprite", "sort": 1.5}]}]})",
         "bad.json: objects[0].components[0].sort: expected an integer"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Sprite", "glow": 1}]}]})",
         "bad.json: objects[0].components[0].glow: expected a field of Sprite"},
        {R"({"objects": [{"name": "A", "children": [{"name": "B", "prefab": "nowhere"}]}]})",
         "bad.json: objects[0].children[0].prefab: expected an existing prefab"},
        {R"({"objects": [{"name": "A", "prefab": "../../etc/passwd"}]})",
         "bad.json: objects[0].prefab: expected a prefab name"},
        {R"({"objects": [{"name": "A", "components": [{"type": "Sprite", "tint": "#12345"}]}]})",
         "bad.json: objects[0].components[0].tint: expected a colour"},
    };
    for (const auto& c : cases) {
        test::TestWorld w;
        SceneData data;
        const std::string error = parseSceneText(*w.world, "bad.json", c.text, data);
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << "got: " << error;
        EXPECT_TRUE(data.objects.empty());
        EXPECT_EQ(w.world->objectCount(), 0u);
    }
}

TEST(Loader, AFailedLoadKeepsTheRunningScene) {
    test::TestWorld w;
    w.world->setSceneFile(0, "0-test.json");
    w.world->setSceneFile(5, "5-missing.json");
    w.world->loadSceneNow(0);
    w.world->loadScene(5);
    w.frame();
    EXPECT_EQ(w.world->sceneIndex(), 0);
    EXPECT_NE(w.world->tryFind("Mover"), nullptr);
    ASSERT_FALSE(w.lines.empty());
    EXPECT_NE(w.lines.back().find("5-missing.json: expected a readable scene file"), std::string::npos);
}

// A content folder of the test's own, written file by file, gone when the test ends.
struct ScratchContent {
    explicit ScratchContent(const std::string& name) : root(std::filesystem::temp_directory_path() / name) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scenes");
        std::filesystem::create_directories(root / "prefabs");
    }
    ~ScratchContent() { std::filesystem::remove_all(root); }
    void write(const std::string& rel, const std::string& text) const { std::ofstream(root / rel) << text; }
    const std::filesystem::path root;
};

// A component that names another object, as buttons name their targets.
class Pointing : public Component {
public:
    static constexpr const char* kTypeName = "Pointing";
    ObjectRef at;
};

// A scene is parsed once, and a later load builds from that: it must still see a prefab that
// changed since, and still refuse a name that no longer stands for an object kept across loads.
TEST(Loader, ALaterLoadOfTheSameSceneSeesChangedFilesAndObjectsGone) {
    const ScratchContent folder("tb-loader-reload");
    folder.write("scenes/0-a.json", R"({"objects": [{"name": "Thing", "prefab": "thing"},
                                            {"name": "Other", "prefab": "thing", "pos": [1, 0, 0]},
                                            {"name": "Host", "components": [{"type": "Pointing", "at": "Keeper"}]}]})");
    folder.write("prefabs/thing.json", R"({"name": "x", "scale": [2, 2, 1]})");
    {
        test::TestWorld w(folder.root.string());
        w.registry.add<Pointing>().field("at", &Pointing::at);
        w.world->dontDestroyOnLoad(w.world->create("Keeper"));
        w.world->setSceneFile(0, "0-a.json");
        w.world->loadSceneNow(0);
        ASSERT_NE(w.world->tryFind("Other"), nullptr);
        EXPECT_EQ(w.world->find("Other").localScale(), (Vec3{2, 2, 1}));
        folder.write("prefabs/thing.json", R"({"name": "x", "scale": [3, 3, 1]})");
        w.world->loadSceneNow(0);
        EXPECT_EQ(w.world->find("Thing").localScale(), (Vec3{3, 3, 1}));
        EXPECT_EQ(w.world->find("Other").localScale(), (Vec3{3, 3, 1}));
        w.world->loadSceneNow(0);  // unchanged: built from what was parsed
        EXPECT_EQ(w.world->find("Other").localPosition(), (Vec3{1, 0, 0}));
        EXPECT_TRUE(w.lines.empty());

        w.world->destroy(w.world->find("Keeper"));
        w.frame();
        w.world->loadSceneNow(0);
        ASSERT_FALSE(w.lines.empty());
        EXPECT_NE(w.lines.back().find("objects[2].components[0].at: expected the name of an object in this scene"),
                  std::string::npos)
            << w.lines.back();
        EXPECT_NE(w.world->tryFind("Thing"), nullptr) << "the running scene stays";
    }
}

// The scenes after the first are read ahead while it plays; their loads still see a file
// that changed since, report a broken one exactly as before, and check references then.
TEST(Loader, ScenesReadAheadStillSeeTheirFilesAsTheyAreAtTheLoad) {
    const ScratchContent folder("tb-loader-ahead");
    folder.write("scenes/0-a.json", R"({"objects": [{"name": "A"}]})");
    folder.write("scenes/1-b.json", R"({"objects": [{"name": "B", "pos": [1, 0, 0]}]})");
    folder.write("scenes/2-c.json",
                 R"({"objects": [{"name": "C", "components": [{"type": "Pointing", "at": "Keeper"}]}]})");
    folder.write("scenes/3-d.json", R"({"objects": [{"name": "D", "pos": 7}]})");
    {
        test::TestWorld w(folder.root.string());
        w.registry.add<Pointing>().field("at", &Pointing::at);
        const char* files[] = {"0-a.json", "1-b.json", "2-c.json", "3-d.json"};
        for (int i = 0; i < 4; ++i) w.world->setSceneFile(i, files[i]);
        ASSERT_TRUE(w.world->loadSceneNow(0));  // the others start being read now
        folder.write("scenes/1-b.json", R"({"objects": [{"name": "B", "pos": [2, 0, 0]}]})");
        ASSERT_TRUE(w.world->loadSceneNow(1));
        EXPECT_EQ(w.world->find("B").localPosition(), (Vec3{2, 0, 0})) << "the file as it is now";
        EXPECT_FALSE(w.world->loadSceneNow(2)) << "no object kept across loads is called Keeper";
        EXPECT_FALSE(w.world->loadSceneNow(3));
        ASSERT_EQ(w.lines.size(), 2u);
        EXPECT_NE(w.lines[0].find("objects[0].components[0].at: expected the name of an object in this scene"),
                  std::string::npos)
            << w.lines[0];
        EXPECT_NE(w.lines[1].find("3-d.json: objects[0].pos: expected"), std::string::npos) << w.lines[1];
        w.world->dontDestroyOnLoad(w.world->create("Keeper"));
        EXPECT_TRUE(w.world->loadSceneNow(2));
    }
}

// A content folder that holds the first read of one file until it is let go (or ten seconds
// have passed), as a worker thread not yet given a core would be held, and notes which files
// the main thread and the others read, in order.
class HeldFirstRead final : public ContentFiles {
public:
    HeldFirstRead(std::string root, std::string held) : files_(std::move(root)), held_(std::move(held)) {}
    std::optional<std::string> read(std::string_view path) const override {
        std::unique_lock<std::mutex> lock(mutex_);
        (std::this_thread::get_id() == main_ ? readByMain_ : readByOthers_).emplace_back(path);
        if (path == held_ && !reached_) {
            reached_ = true;
            changed_.notify_all();
            timedOut_ = !changed_.wait_for(lock, std::chrono::seconds(10), [&] { return released_; });
        }
        lock.unlock();
        return files_.read(path);
    }
    std::vector<std::string> list(std::string_view folder) const override { return files_.list(folder); }
    std::string where(std::string_view path) const override { return files_.where(path); }

    bool waitUntilHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return reached_; });
    }
    void letGo() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    bool timedOut() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return timedOut_;
    }
    std::vector<std::string> readByOthers() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return readByOthers_;
    }
    std::vector<std::string> readByMain() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return readByMain_;
    }
    bool waitUntilReadByOthers(const std::string& path) const {
        std::unique_lock<std::mutex> lock(mutex_);
        for (int i = 0; i < 1000; ++i) {
            if (std::find(readByOthers_.begin(), readByOthers_.end(), path) != readByOthers_.end()) return true;
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            lock.lock();
        }
        return false;
    }

private:
    FolderContent files_;
    std::string held_;
    std::thread::id main_ = std::this_thread::get_id();
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable bool reached_ = false, released_ = false, timedOut_ = false;
    mutable std::vector<std::string> readByOthers_, readByMain_;
};

// A world over such a folder, with the scene loader and its scenes by index.
struct WorldOver {
    Registry registry;
    HeadlessDevice device;
    std::unique_ptr<World> world;
    WorldOver(std::shared_ptr<const ContentFiles> content, std::initializer_list<const char*> scenes) {
        WorldOptions options;
        options.content = std::move(content);
        world = std::make_unique<World>(registry, device, options);
        installSceneLoader(*world);
        int index = 0;
        for (const char* file : scenes) world->setSceneFile(index++, file);
    }
};

// The worker reads the scenes in the order play reaches them, by index, not by name; a load
// that comes while the worker is held on its scene waits for it only briefly, then reads it
// itself, and what the worker makes of it afterwards changes nothing.
TEST(Loader, ALoadWaitsOnlyBrieflyForTheSceneBeingReadAhead) {
    const ScratchContent folder("tb-loader-held");
    folder.write("scenes/menu.json", R"({"objects": [{"name": "Menu"}]})");
    folder.write("scenes/z-first.json", R"({"objects": [{"name": "First", "pos": [1, 0, 0]}]})");
    folder.write("scenes/a-second.json", R"({"objects": [{"name": "Second"}]})");
    auto content = std::make_shared<HeldFirstRead>(folder.root.string(), "scenes/z-first.json");
    {
        WorldOver over(content, {"menu.json", "z-first.json", "a-second.json"});
        World& world = *over.world;
        ASSERT_TRUE(world.loadSceneNow(0));
        ASSERT_TRUE(content->waitUntilHeld()) << "the worker reads the first stage first";
        ASSERT_TRUE(world.loadSceneNow(1));
        EXPECT_FALSE(content->timedOut()) << "the load waited for the worker";
        EXPECT_EQ(world.find("First").localPosition(), (Vec3{1, 0, 0}));
        content->letGo();
        ASSERT_TRUE(world.loadSceneNow(2));
        ASSERT_TRUE(world.loadSceneNow(1));
        EXPECT_EQ(world.find("First").localPosition(), (Vec3{1, 0, 0}));
        EXPECT_EQ(world.tryFind("Second"), nullptr);
    }
    const std::vector<std::string> worker = content->readByOthers();
    ASSERT_FALSE(worker.empty());
    EXPECT_EQ(worker.front(), "scenes/z-first.json");
}

// The worker reads the sizes of the art a scene shows along with the scene, so a load it has
// read ahead opens no art file; art that is missing is still reported, once, by the load.
TEST(Loader, TheArtOfASceneReadAheadIsReadWithIt) {
    const ScratchContent folder("tb-loader-art-ahead");
    folder.write("scenes/0-menu.json", R"({"objects": [{"name": "Menu"}]})");
    folder.write("scenes/1-first.json", R"({"objects": [
        {"name": "Box", "components": [{"type": "Sprite", "frame": "box"}]},
        {"name": "Again", "components": [{"type": "Sprite", "collection": "box", "frame": "box"}]},
        {"name": "Lost", "components": [{"type": "Sprite", "frame": "lost"}]}]})");
    folder.write("scenes/2-second.json", R"({"objects": [{"name": "Second"}]})");
    std::filesystem::create_directories(folder.root / "art");
    folder.write("art/box.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="250" height="130"></svg>)");
    auto content = std::make_shared<HeldFirstRead>(folder.root.string(), "");
    WorldOver over(content, {"0-menu.json", "1-first.json", "2-second.json"});
    World& world = *over.world;
    std::vector<std::string> lines;
    world.log().addSink([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    ASSERT_TRUE(world.loadSceneNow(0));
    // The worker is done with a scene before it reads the next.
    ASSERT_TRUE(content->waitUntilReadByOthers("scenes/2-second.json"));
    const size_t before = content->readByMain().size();
    ASSERT_TRUE(world.loadSceneNow(1));
    const std::vector<std::string> all = content->readByMain();
    const std::vector<std::string> byLoad(all.begin() + static_cast<long>(before), all.end());
    EXPECT_EQ(std::count(byLoad.begin(), byLoad.end(), "art/box.svg"), 0);
    EXPECT_EQ(std::count(byLoad.begin(), byLoad.end(), "art/lost.svg"), 1);
    for (const char* name : {"Box", "Again"}) {
        const SpriteFrame* f = world.find(name).get<Sprite>()->currentFrame();
        ASSERT_NE(f, nullptr) << name;
        EXPECT_EQ(f->size, (Vec2{2.5f, 1.3f})) << name;
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"Sprite art \"lost\" is missing or has no width and height"}));
}

// Art that says it is 9999999 pixels wide is drawn no wider than the cap, so no device asks
// for a raster (or a scaled copy) of that size; one line says so.
TEST(Sprites, AnAbsurdArtSizeIsCappedWithOneLine) {
    Log log;
    std::vector<std::string> lines;
    log.addSink([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    const FolderContent content(TB_FIXTURES_DIR);
    SpriteLibrary library(content, log);
    const SpriteCollection* c = library.get("absurd");
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->frames.size(), 1u);
    EXPECT_FLOAT_EQ(c->frames[0].size.x, SpriteLibrary::kMaxArtPixels / 100.0f);
    EXPECT_FLOAT_EQ(c->frames[0].size.y, 1.2f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Sprite art \"absurd\" is 9999999 x 120 pixels; drawn at most 8192 pixels a side");
}

}  // namespace

namespace {

// Sizes come from the start of each file: for every file of the game that is what reading it
// whole gives, and a file whose root element starts late, or is cut off, is still read right
// (or reported), from a folder and from a pack alike.
TEST(Sprites, ArtSizesFromTheFileStartAreThoseOfTheWholeFile) {
    Log log;
    std::vector<std::string> lines;
    log.addSink([&](LogLevel, std::string_view t) { lines.emplace_back(t); });
    const FolderContent game(TB_CONTENT_DIR);
    SpriteLibrary library(game, log);
    int checked = 0;
    for (const std::string& name : game.list("art")) {
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".svg") != 0) continue;
        const std::string stem = name.substr(0, name.size() - 4);
        Vec2 whole{};
        ASSERT_TRUE(SpriteLibrary::svgSize(*game.read("art/" + name), whole)) << name;
        // A collection of the same name holds it as one of its frames.
        const SpriteCollection* c = library.get(stem);
        ASSERT_NE(c, nullptr) << name;
        for (const SpriteFrame& f : c->frames) {
            if (f.art != stem) continue;
            EXPECT_EQ(f.size.x, whole.x / 100) << name;
            EXPECT_EQ(f.size.y, whole.y / 100) << name;
            ++checked;
            break;
        }
    }
    EXPECT_GT(checked, 100);
    EXPECT_TRUE(lines.empty());

    const ScratchContent folder("tb-loader-art");
    std::filesystem::create_directories(folder.root / "art");
    const std::string late = "<?xml version=\"1.0\"?>\n<!-- " + std::string(5000, '-') +
                             " -->\n<svg xmlns=\"http://www.w3.org/2000/svg\"\nwidth=\"250\" height=\"130\">\n</svg>\n";
    // Never closed, its height past the start: read whole, it still says 70 x 120.
    const std::string cut =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"70\" height=\"" + std::string(4000, ' ') + "120";
    folder.write("art/late.svg", late);
    folder.write("art/cut.svg", cut);
    std::string error;
    const auto pack = PackedContent::parse(writePack({{"art/late.svg", late}, {"art/cut.svg", cut}}), "pack", error);
    ASSERT_TRUE(pack) << error;
    const FolderContent scratch(folder.root.string());
    for (const ContentFiles* content : std::initializer_list<const ContentFiles*>{&scratch, pack.get()}) {
        lines.clear();
        SpriteLibrary art(*content, log);
        const SpriteCollection* c = art.get("late");
        ASSERT_TRUE(c && c->frames.size() == 1);
        EXPECT_EQ(c->frames[0].size.x, 2.5f);
        EXPECT_EQ(c->frames[0].size.y, 1.3f);
        EXPECT_TRUE(lines.empty());
        c = art.get("cut");
        ASSERT_TRUE(c && c->frames.size() == 1);
        EXPECT_EQ(c->frames[0].size.x, 0.7f);
        EXPECT_EQ(c->frames[0].size.y, 1.2f);
        EXPECT_TRUE(lines.empty());
        EXPECT_EQ(art.get("absent")->frames[0].size.x, 1.0f);
        EXPECT_EQ(lines, (std::vector<std::string>{"Sprite art \"absent\" is missing or has no width and height"}));
    }
}

}  // namespace
