// The desktop program reads the whole game from a pack: a picture of a stage taken with
// only the pack at hand is the picture taken from the content folder, pixel for pixel.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "base/files.h"

namespace fs = std::filesystem;

namespace {

// Runs the desktop program through the shell and judges it from outside, by its exit status, its
// error output and the PNG it writes. One scene is drawn twice, from a pack and from the content
// folder, and the two files are compared. Then come packs the program must turn down with status 2
// and a reason. The steps share one scratch folder, and their order matters: the first run's error
// file later serves as the broken pack.
TEST(SdlPack, TheProgramDrawsAStageFromThePackAlone) {
    const fs::path dir = fs::temp_directory_path() / ("tb-sdl-pack-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::copy_file(TB_PACK, dir / "game.pack");
    const std::string shot = " --scene 1 --size 640x360 --screenshot ";
    // The content path names a folder that is never created, so nothing the pack lacks can quietly
    // come from there.
    const std::string fromPack = std::string(TB_DESKTOP) + " --pack '" + (dir / "game.pack").string() +
                                 "' --content '" + (dir / "absent").string() + "'" + shot + "'" +
                                 (dir / "pack.png").string() + "' --at 1 2>'" + (dir / "pack.err").string() + "'";
    const std::string fromFolder = std::string(TB_DESKTOP) + " --content '" + TB_CONTENT_DIR + "'" + shot + "'" +
                                   (dir / "folder.png").string() + "' --at 1 2>/dev/null";
    ASSERT_EQ(std::system(fromPack.c_str()), 0) << tb::readFile(dir / "pack.err");
    ASSERT_EQ(std::system(fromFolder.c_str()), 0);
    EXPECT_EQ(tb::readFile(dir / "pack.err").find("error"), std::string::npos) << tb::readFile(dir / "pack.err");
    const std::string a = tb::readFile(dir / "pack.png"), b = tb::readFile(dir / "folder.png");
    // Two empty files would also be equal, so the size is checked first.
    EXPECT_GT(a.size(), 1000u);
    EXPECT_TRUE(a == b) << "the same picture";

    // The redirect above created pack.err, so this path is a regular file and is refused for what
    // it holds.
    const std::string broken = std::string(TB_DESKTOP) + " --pack '" + (dir / "pack.err").string() +
                               "' --screenshot '" + (dir / "x.png").string() + "' 2>'" + (dir / "broken.err").string() +
                               "'";
    const int rc = std::system(broken.c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    EXPECT_NE(tb::readFile(dir / "broken.err").find("not a tinybuilder pack"), std::string::npos)
        << tb::readFile(dir / "broken.err");

    // What is no regular file is refused with its reason, never read: no crash, no hang.
    ASSERT_EQ(::mkfifo((dir / "pipe.pack").c_str(), 0600), 0);
    // Zeros never end and a pipe with no writer blocks its reader, so trying to read either would
    // stall the test.
    const std::pair<std::string, std::string> refused[] = {
        {dir.string(), "is a folder, not a file"},
        {"/dev/zero", "is not a regular file (a device or a pipe)"},
        {(dir / "pipe.pack").string(), "is not a regular file (a device or a pipe)"},
    };
    for (const auto& [pack, why] : refused) {
        const std::string run = std::string(TB_DESKTOP) + " --pack '" + pack + "' --screenshot '" +
                                (dir / "x.png").string() + "' 2>'" + (dir / "refused.err").string() + "'";
        EXPECT_EQ(WEXITSTATUS(std::system(run.c_str())), 2) << pack;
        // Each run's redirect empties refused.err, so the message found belongs to this pack.
        EXPECT_NE(tb::readFile(dir / "refused.err").find(pack + ": " + why), std::string::npos)
            << tb::readFile(dir / "refused.err");
    }
    fs::remove_all(dir);
}

}  // namespace
