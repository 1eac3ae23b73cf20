// The content seam: a pack holds what the folder holds, a broken pack is refused with a
// reason, and the whole game plays from the game's pack with no content folder anywhere.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/runner/runner.h"
#include "base/files.h"
#include "content/content_files.h"

namespace fs = std::filesystem;

namespace {

// The folder reader serves as the reference here: the same fixture directory is packed in memory,
// and both readers must then give equal names and equal contents.
TEST(ContentPack, ReadsAndListsWhatTheFolderHolds) {
    const tb::FolderContent folder(TB_FIXTURES_DIR);
    std::string error;
    auto pack =
        tb::PackedContent::parse(tb::writePack(tb::contentFolderFiles(TB_FIXTURES_DIR)), "fixtures.pack", error);
    ASSERT_TRUE(pack) << error;
    for (const char* dir : {"scenes", "art", "sounds", "collections", "prefabs"}) {
        const auto names = folder.list(dir);
        // The folder may list files of other kinds, so only the .json and .svg names are compared.
        // Comparing the vectors checks the order of the names too.
        std::vector<std::string> packable;
        for (const std::string& n : names)
            if (n.ends_with(".json") || n.ends_with(".svg")) packable.push_back(n);
        // An empty list would let the loop below pass without comparing a single file.
        ASSERT_FALSE(packable.empty()) << dir;
        EXPECT_EQ(pack->list(dir), packable) << dir;
        for (const std::string& n : packable)
            EXPECT_EQ(pack->read(std::string(dir) + "/" + n), folder.read(std::string(dir) + "/" + n)) << n;
    }
    EXPECT_EQ(pack->read("scenes/no-such.json"), std::nullopt);
    EXPECT_EQ(pack->read("scenes"), std::nullopt) << "a folder is not a file";
    // The label handed to parse() becomes the front of the path that where() reports.
    EXPECT_EQ(pack->where("scenes/1-x.json"), "fixtures.pack/scenes/1-x.json");
}

TEST(ContentPack, ABrokenPackIsRefusedWithItsReason) {
    // The last file, <svg/>, is six bytes long. Dropping one byte from the pack leaves it five, so
    // it is cut short, while adding one leaves a byte that belongs to no file.
    const std::string good = tb::writePack({{"a.json", "{}"}, {"art/b.svg", "<svg/>"}});
    // The cases show the layout: a header line, one "SIZE PATH" line per file, an empty line, then
    // the contents back to back. Most cases break one rule only. In the repeated "a", both sizes
    // match the payload "xy", so the name alone is at fault. The twenty-digit size is above what
    // 64 bits hold, and must count as too long for the payload, not wrap round to a small number.
    struct Case {
        std::string bytes, error;
    } cases[] = {
        {"", "not a tinybuilder pack"},
        {"tinybuilder-pack 2\n\n", "not a tinybuilder pack"},
        {"tinybuilder-pack 1\n2 a.json\n", "the file list has no end"},
        {"tinybuilder-pack 1\nx a.json\n\n{}", "expected \"SIZE PATH\", got \"x a.json\""},
        {"tinybuilder-pack 1\n2\n\n{}", "expected \"SIZE PATH\", got \"2\""},
        {"tinybuilder-pack 1\n2 \n\n{}", "expected \"SIZE PATH\", got \"2 \""},          // a file with no name
        {"tinybuilder-pack 1\n a.json\n\n", "expected \"SIZE PATH\", got \" a.json\""},  // and no size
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
    // The unaltered pack must parse, which shows that the refusals above come from the byte
    // removed or added.
    auto pack = tb::PackedContent::parse(good, "p.pack", error);
    ASSERT_TRUE(pack) << error;
    EXPECT_EQ(pack->read("art/b.svg"), "<svg/>");
    EXPECT_EQ(tb::PackedContent::open("/no/such.pack", error), nullptr);
    EXPECT_EQ(error, "/no/such.pack: is not there");
}

// Only a regular file under the cap is read: a folder, a device, a named pipe or a huge file
// gets its own reason, from the file reader, the pack and the runner alike, and never a crash,
// a hang or a memory filled up.
TEST(ContentPack, OnlyARegularFileUnderTheCapIsRead) {
    const fs::path dir = fs::temp_directory_path() / ("tb-file-faults-" + std::to_string(::getpid()));
    // mkfifo fails on a name that exists, so leftovers under the same process id have to go first.
    fs::remove_all(dir);
    fs::create_directories(dir / "folder.pack");
    // Nothing ever opens the writing end of this pipe, so a plain blocking open for reading would
    // hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.pack").c_str(), 0600), 0);
    std::ofstream(dir / "huge.pack") << "tinybuilder-pack 1\n";
    // One byte over the cap is the smallest size that must be refused.
    fs::resize_file(dir / "huge.pack", tb::kMaxFileBytes + 1);  // sparse: nothing is written
    const struct {
        std::string path, why;
    } cases[] = {
        {(dir / "folder.pack").string(), "is a folder, not a file"},
        {"/dev/zero", "is not a regular file (a device or a pipe)"},
        {(dir / "pipe.pack").string(), "is not a regular file (a device or a pipe)"},
        {(dir / "huge.pack").string(), "is larger than 64 MiB"},
        {(dir / "absent.pack").string(), "is not there"},
    };
    for (const auto& c : cases) {
        // The buffer starts filled, so finding it empty afterwards proves that a failed read
        // clears it.
        std::string bytes = "left over", why, error;
        EXPECT_FALSE(tb::readFile(c.path, bytes, &why)) << c.path;
        EXPECT_EQ(why, c.why) << c.path;
        EXPECT_EQ(bytes, "") << c.path;
        EXPECT_EQ(tb::PackedContent::open(c.path, error), nullptr) << c.path;
        EXPECT_EQ(error, c.path + ": " + c.why);
        tb::RunOptions o;
        o.packFile = c.path;
        std::ostringstream out, err;
        // The runner returns 2 and prints the same reason as the pack reader, with only a newline
        // added.
        EXPECT_EQ(tb::runScenario(o, "wait 1\n", out, err), 2) << c.path;
        EXPECT_EQ(err.str(), c.path + ": " + c.why + "\n");
    }
    // A content path that is a folder reads as no file, and a scene there fails to load.
    fs::create_directories(dir / "content/scenes/1-folder.json");
    EXPECT_EQ(tb::FolderContent((dir / "content").string()).read("scenes/1-folder.json"), std::nullopt);
    fs::remove_all(dir);
}

// Plays one round with no scenario text and joins the normal output and then the error output into
// one string, so two runs can be compared whole. The exit code comes back through code.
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
    // This folder is never created, so a read that went to the content folder instead of the pack
    // would find nothing there.
    fromPack.contentDir = (dir / "no-content-here").string();
    int packCode = -1, folderCode = -1;
    const std::string packed = autoplayTrace(fromPack, packCode);
    tb::RunOptions fromFolder;
    fromFolder.contentDir = TB_CONTENT_DIR;
    const std::string folder = autoplayTrace(fromFolder, folderCode);
    // Both traces are already in memory, so the folder can go before the checks. A failed ASSERT
    // returns at once and would skip a later cleanup.
    fs::remove_all(dir);

    // A failure prints only the end of the trace: 5000 characters start at 3000. A trace of 500
    // must start at 0, because the unsigned 500 - 2000 would wrap and substr would throw.
    ASSERT_EQ(packCode, 0) << packed.substr(packed.size() > 2000 ? packed.size() - 2000 : 0);
    EXPECT_EQ(folderCode, 0);
    EXPECT_NE(packed.find("\"type\":\"autoplay\",\"rounds\":1}"), std::string::npos);
    EXPECT_EQ(packed.find("\"level\":\"error\""), std::string::npos);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both full traces, as EXPECT_EQ
    // would.
    EXPECT_TRUE(packed == folder) << "the round from the pack is the round from the folder, line for line";
}

TEST(ContentPack, TheRunnerSaysWhenThePackCannotBeRead) {
    tb::RunOptions o;
    o.packFile = "/no/such.pack";
    std::ostringstream out, err;
    EXPECT_EQ(tb::runScenario(o, "wait 1\n", out, err), 2);
    EXPECT_EQ(err.str(), "/no/such.pack: is not there\n");
    EXPECT_EQ(out.str(), "");
}

}  // namespace
