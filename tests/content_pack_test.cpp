// The content seam: a pack holds what the folder holds, a broken pack is refused with a
// reason, and the whole game plays from the game's pack with no content folder anywhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner/runner.h"
#include "content/content_files.h"

namespace fs = std::filesystem;

namespace {

TEST(ContentPack, ReadsAndListsWhatTheFolderHolds) {
    const tb::FolderContent folder(TB_FIXTURES_DIR);
    std::string error;
    auto pack =
        tb::PackedContent::parse(tb::writePack(tb::contentFolderFiles(TB_FIXTURES_DIR)), "fixtures.pack", error);
    ASSERT_TRUE(pack) << error;
    for (const char* dir : {"scenes", "art", "sounds", "collections", "prefabs"}) {
        const auto names = folder.list(dir);
        std::vector<std::string> packable;
        for (const std::string& n : names)
            if (n.ends_with(".json") || n.ends_with(".svg")) packable.push_back(n);
        ASSERT_FALSE(packable.empty()) << dir;
        EXPECT_EQ(pack->list(dir), packable) << dir;
        for (const std::string& n : packable)
            EXPECT_EQ(pack->read(std::string(dir) + "/" + n), folder.read(std::string(dir) + "/" + n)) << n;
    }
    EXPECT_EQ(pack->read("scenes/no-such.json"), std::nullopt);
    EXPECT_EQ(pack->read("scenes"), std::nullopt) << "a folder is not a file";
    EXPECT_EQ(pack->where("scenes/1-x.json"), "fixtures.pack/scenes/1-x.json");
}

TEST(ContentPack, ABrokenPackIsRefusedWithItsReason) {
    const std::string good = tb::writePack({{"a.json", "{}"}, {"art/b.svg", "<svg/>"}});
    struct Case {
        std::string bytes, error;
    } cases[] = {
        {"", "not a tinybuilder pack"},
        {"tinybuilder-pack 2\n\n", "not a tinybuilder pack"},
        {"tinybuilder-pack 1\n2 a.json\n", "the file list has no end"},
        {"tinybuilder-pack 1\nx a.json\n\n{}", "expected \"SIZE PATH\", got \"x a.json\""},
        {"tinybuilder-pack 1\n2\n\n{}", "expected \"SIZE PATH\", got \"2\""},
        {good.substr(0, good.size() - 1), "cut short in art/b.svg"},
        {good + "!", "bytes after the last file"},
        {"tinybuilder-pack 1\n1 a\n1 a\n\nxy", "a is in it twice"},
        {"tinybuilder-pack 1\n99999999999999999999 a\n\n", "cut short in a"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(tb::PackedContent::parse(c.bytes, "p.pack", error), nullptr) << c.error;
        EXPECT_EQ(error, "p.pack: " + c.error);
    }
    std::string error;
    auto pack = tb::PackedContent::parse(good, "p.pack", error);
    ASSERT_TRUE(pack) << error;
    EXPECT_EQ(pack->read("art/b.svg"), "<svg/>");
    EXPECT_EQ(tb::PackedContent::open("/no/such.pack", error), nullptr);
    EXPECT_EQ(error, "/no/such.pack: cannot be read");
}

std::string autoplayTrace(tb::RunOptions o, int& code) {
    o.autoplay = true;
    o.rounds = 1;
    o.traceMessages = o.traceEffects = true;
    std::ostringstream out, err;
    code = tb::runScenario(o, "", out, err);
    return out.str() + err.str();
}

TEST(ContentPack, AWholeRoundPlaysFromThePackWithNoContentFolder) {
    const fs::path dir = fs::temp_directory_path() / ("tb-pack-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(TB_PACK, dir / "game.pack");

    tb::RunOptions fromPack;
    fromPack.packFile = (dir / "game.pack").string();
    fromPack.contentDir = (dir / "no-content-here").string();
    int packCode = -1, folderCode = -1;
    const std::string packed = autoplayTrace(fromPack, packCode);
    tb::RunOptions fromFolder;
    fromFolder.contentDir = TB_CONTENT_DIR;
    const std::string folder = autoplayTrace(fromFolder, folderCode);
    fs::remove_all(dir);

    ASSERT_EQ(packCode, 0) << packed.substr(packed.size() > 2000 ? packed.size() - 2000 : 0);
    EXPECT_EQ(folderCode, 0);
    EXPECT_NE(packed.find("\"type\":\"autoplay\",\"rounds\":1}"), std::string::npos);
    EXPECT_EQ(packed.find("\"level\":\"error\""), std::string::npos);
    EXPECT_TRUE(packed == folder) << "the round from the pack is the round from the folder, line for line";
}

TEST(ContentPack, TheRunnerSaysWhenThePackCannotBeRead) {
    tb::RunOptions o;
    o.packFile = "/no/such.pack";
    std::ostringstream out, err;
    EXPECT_EQ(tb::runScenario(o, "wait 1\n", out, err), 2);
    EXPECT_EQ(err.str(), "/no/such.pack: cannot be read\n");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
