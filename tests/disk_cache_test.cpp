// The one disk cache the sound bank and the painter keep their work in.
#include "base/disk_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// The destructor clears the directory even when an ASSERT leaves the test early. Tests in one
// process share the same path, so each relies on that cleanup to start empty, and two of these
// must not be alive at once.
struct Folder {
    fs::path dir = fs::temp_directory_path() / ("tb-cache-" + std::to_string(getpid()));
    Folder() { fs::create_directories(dir); }
    ~Folder() { fs::remove_all(dir); }
};

// The single header word holds the text's length, which tells a reader how many bytes to ask for.
bool writeText(const std::string& path, uint32_t magic, const std::string& text) {
    return tb::writeCacheFile(path, magic, {static_cast<uint32_t>(text.size())},
                              [&](const tb::CacheOut& out) { return out.write(text.data(), text.size()); });
}

TEST(DiskCache, ARecordReadsBackOnlyAsItsOwnKindAndNothingIsLeftBeside) {
    Folder f;
    const std::string path = (f.dir / "clip").string();
    ASSERT_TRUE(writeText(path, 7, "samples"));
    tb::CacheIn in;
    uint32_t size = 0;
    // The header word comes back as 7, the length of "samples", and sizes the buffer below.
    ASSERT_TRUE(in.open(path, 7, &size, 1));
    std::string text(size, '\0');
    EXPECT_TRUE(in.read(text.data(), size));
    EXPECT_EQ(text, "samples");
    EXPECT_FALSE(in.read(text.data(), 1)) << "nothing past the payload";
    tb::CacheIn other;
    EXPECT_FALSE(other.open(path, 8, &size, 1)) << "another kind of record";
    tb::CacheIn missing;
    EXPECT_FALSE(missing.open((f.dir / "none").string(), 7, &size, 1));
    EXPECT_FALSE(missing.read(text.data(), 1));
    EXPECT_EQ(std::distance(fs::directory_iterator(f.dir), fs::directory_iterator()), 1) << "no temp file stays";
}

TEST(DiskCache, ACutShortRecordDoesNotReadBack) {
    Folder f;
    const std::string path = (f.dir / "clip").string();
    ASSERT_TRUE(writeText(path, 7, "samples"));
    // Six of the seven payload bytes remain. The header is whole, so open() still succeeds and
    // only read() can notice the loss.
    fs::resize_file(path, fs::file_size(path) - 1);
    tb::CacheIn in;
    uint32_t size = 0;
    ASSERT_TRUE(in.open(path, 7, &size, 1));
    std::string text(size, '\0');
    EXPECT_FALSE(in.read(text.data(), size)) << "the payload lacks its last byte";
    fs::resize_file(path, 6);
    tb::CacheIn header;
    EXPECT_FALSE(header.open(path, 7, &size, 1)) << "the header lacks its last bytes";
}

TEST(DiskCache, AFailedWriteLeavesNoFileAndReportsIt) {
    Folder f;
    const std::string path = (f.dir / "art").string();
    // Here the payload callback reports the failure. In the next call the callback would succeed,
    // but the parent folder does not exist.
    EXPECT_FALSE(tb::writeCacheFile(path, 7, {1}, [](const tb::CacheOut&) { return false; }));
    EXPECT_FALSE(tb::writeCacheFile((f.dir / "no-such-folder" / "art").string(), 7, {1},
                                    [](const tb::CacheOut&) { return true; }));
    // An empty directory also shows that the missing parent folder was not created.
    EXPECT_TRUE(fs::is_empty(f.dir));
}

}  // namespace
