// The one disk cache the sound bank and the painter keep their work in.
#include "base/disk_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Folder {
    fs::path dir = fs::temp_directory_path() / ("tb-cache-" + std::to_string(getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
};

bool writeText(const std::string& path, uint32_t magic, const std::string& text) {
    return tb::writeCacheFile(path, magic, {static_cast<uint32_t>(text.size())},
                              [&](std::ostream& out) { return static_cast<bool>(out << text); });
}

TEST(DiskCache, ARecordReadsBackOnlyAsItsOwnKindAndNothingIsLeftBeside) {
    Folder f;
    const std::string path = (f.dir / "clip").string();
    ASSERT_TRUE(writeText(path, 7, "samples"));
    std::ifstream in;
    uint32_t size = 0;
    ASSERT_TRUE(tb::openCacheFile(path, 7, in, &size, 1));
    std::string text(size, '\0');
    EXPECT_TRUE(in.read(text.data(), size));
    EXPECT_EQ(text, "samples");
    std::ifstream other;
    EXPECT_FALSE(tb::openCacheFile(path, 8, other, &size, 1)) << "another kind of record";
    std::ifstream missing;
    EXPECT_FALSE(tb::openCacheFile((f.dir / "none").string(), 7, missing, &size, 1));
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir), fs::directory_iterator()), 1) << "no temp file stays";
}

TEST(DiskCache, AFailedWriteLeavesNoFileAndReportsIt) {
    Folder f;
    const std::string path = (f.dir / "art").string();
    EXPECT_FALSE(tb::writeCacheFile(path, 7, {1}, [](std::ostream&) { return false; }));
    EXPECT_FALSE(
        tb::writeCacheFile((f.dir / "no-such-folder" / "art").string(), 7, {1}, [](std::ostream&) { return true; }));
    EXPECT_TRUE(fs::is_empty(f.dir));
}

}  // namespace
