// The preferences file: values survive a restart, a damaged file costs the values but never
// the game, and a save never leaves the old file half-overwritten.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "audio/sound.h"
#include "backends/headless/headless_device.h"
#include "backends/sdl/file_prefs.h"
#include "core/world.h"
#include "shell/grown_ups.h"

namespace fs = std::filesystem;

namespace {

struct PrefsTest : ::testing::Test {
    fs::path dir;
    std::vector<std::string> errors;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tb-prefs-" + std::to_string(getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string path() const { return (dir / "prefs").string(); }
    tb::FilePrefs open() {
        return tb::FilePrefs(path(), [this](std::string_view e) { errors.emplace_back(e); });
    }
    void write(const std::string& text) { std::ofstream(path(), std::ios::binary) << text; }
    std::string read() const {
        std::ifstream in(path(), std::ios::binary);
        std::ostringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(PrefsTest, ValuesSurviveARestart) {
    {
        auto p = open();
        EXPECT_FALSE(p.hasKey("stage"));
        EXPECT_EQ(p.getInt("stage", 7), 7);
        p.setInt("stage", 4);
        p.setInt("music off", 1);
        p.setInt("balance", -2147483647 - 1);
        p.setInt("stage", 5);
    }
    auto p = open();
    EXPECT_EQ(p.getInt("stage", 0), 5);
    EXPECT_EQ(p.getInt("music off", 0), 1);
    EXPECT_EQ(p.getInt("balance", 0), -2147483647 - 1);
    EXPECT_FALSE(p.hasKey("Stage"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(PrefsTest, KeysThatWouldBreakTheFileAreRefused) {
    auto p = open();
    p.setInt("ok", 1);
    const std::string before = read();
    for (const char* key : {"a=b", "a\nb", "", "#comment", "x\r"}) {
        errors.clear();
        p.setInt(key, 9);
        EXPECT_EQ(errors.size(), 1u) << "key \"" << key << "\"";
        EXPECT_FALSE(p.hasKey(key));
    }
    EXPECT_EQ(read(), before);
    EXPECT_EQ(open().getInt("ok", 0), 1);
}

TEST_F(PrefsTest, ADamagedFileIsEmptyWithOneErrorAndIsRepairedByTheNextSave) {
    const std::vector<std::string> damaged = {
        "stage=3\ngarbage\n",         "stage=three\n",    "stage=99999999999\n", "=4\n",
        std::string("st\0ge=1\n", 8), "stage=3\nstage\n", "\x89PNG\r\n\x1a\n",
    };
    for (const std::string& text : damaged) {
        write(text);
        errors.clear();
        auto p = open();
        EXPECT_FALSE(p.hasKey("stage")) << text;
        EXPECT_EQ(p.getInt("stage", -1), -1);
        EXPECT_EQ(errors.size(), 1u) << text;
        p.setInt("stage", 2);
        EXPECT_EQ(errors.size(), 1u) << "the save itself must not complain";
        EXPECT_EQ(open().getInt("stage", 0), 2) << text;
    }
}

TEST_F(PrefsTest, AnUnreadableFileIsEmptyWithOneError) {
    fs::create_directories(path());  // a folder where the file should be
    auto p = open();
    EXPECT_FALSE(p.hasKey("stage"));
    EXPECT_EQ(p.getInt("stage", 3), 3);
    p.setInt("stage", 1);  // cannot replace a folder: reported, kept in memory, no crash
    EXPECT_EQ(p.getInt("stage", 0), 1);
    EXPECT_GE(errors.size(), 1u);
    EXPECT_LE(errors.size(), 2u);
}

TEST_F(PrefsTest, ASaveReplacesTheFileAndNeverRewritesItInPlace) {
    auto p = open();
    p.setInt("stage", 1);
    // A reader holding the old file (as a crash mid-save would leave it) still sees all of it.
    std::ifstream old(path(), std::ios::binary);
    ASSERT_TRUE(old);
    p.setInt("stage", 2);
    p.setInt("another", 3);
    std::ostringstream ss;
    ss << old.rdbuf();
    EXPECT_NE(ss.str().find("stage=1\n"), std::string::npos);
    EXPECT_EQ(ss.str().find("another"), std::string::npos);
    // And nothing is left beside it.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"prefs"});
}

TEST_F(PrefsTest, AMissingFolderKeepsValuesInMemory) {
    tb::FilePrefs p((dir / "gone" / "prefs").string(), [this](std::string_view e) { errors.emplace_back(e); });
    EXPECT_TRUE(errors.empty()) << "no file yet is the first run, not an error";
    p.setInt("stage", 4);
    EXPECT_EQ(p.getInt("stage", 0), 4);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

// A damaged file in a folder whose name is Latin-1, not UTF-8 (read once the ads ask for the
// stored consent): its error line goes into the --trace file readable, and the program
// carries on.
TEST_F(PrefsTest, ADamagedFileAtALatin1PathIsTracedAndTheGameRuns) {
    const fs::path latin = dir / "caf\xe9";
    fs::create_directories(latin);
    std::ofstream(latin / "prefs", std::ios::binary) << "# tinybuilder preferences\nstage=\n";
    const fs::path trace = dir / "trace.jsonl";
    const std::string command = std::string("ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:detect_leaks=0\" ") + TB_DESKTOP +
                                " --content " + TB_CONTENT_DIR + " --scene 0 --screenshot " +
                                (dir / "shot.png").string() + " --at 3 --prefs '" + (latin / "prefs").string() +
                                "' --trace " + trace.string() + " >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(trace);
    bool damaged = false;
    for (std::string line; std::getline(in, line);)
        damaged |= line.find("caf\xef\xbf\xbd/prefs are damaged") != std::string::npos;
    EXPECT_TRUE(damaged);
}

// A file that is there but cannot be read holds values we do not know (a stored consent):
// the game starts empty and says so once, and never saves over it.
TEST_F(PrefsTest, AFileThatCannotBeReadIsNeverSavedOver) {
    fs::create_symlink("prefs", path());  // a loop: even root cannot open it
    if (geteuid() != 0) {
        fs::remove(path());
        write("ConsentSet=1\n");
        fs::permissions(path(), fs::perms::none);
    }
    auto p = open();
    EXPECT_FALSE(p.hasKey("ConsentSet"));
    p.setInt("stage", 2);
    EXPECT_EQ(p.getInt("stage", 0), 2);
    EXPECT_EQ(errors.size(), 1u);
    if (geteuid() == 0) {
        EXPECT_TRUE(fs::is_symlink(path()));
    } else {
        fs::permissions(path(), fs::perms::owner_read);
        EXPECT_EQ(read(), "ConsentSet=1\n");
    }
}

// A save killed halfway leaves its temporary file; the next writer clears those of processes
// that are gone and leaves a live writer's alone.
TEST_F(PrefsTest, TempFilesOfDeadWritersAreCleanedUp) {
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    for (const std::string& pid : {std::to_string(dead), std::to_string(getppid()), std::string("junk")})
        std::ofstream(path() + ".tmp." + pid) << "stage=";
    auto p = open();
    p.setInt("stage", 1);
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"prefs", "prefs.tmp." + std::to_string(getppid()), "prefs.tmp.junk"}));
}

}  // namespace

// The music a grown-up turned off stays off at the next start: the mixer's output is silent.
TEST_F(PrefsTest, MusicOffSurvivesARestartAndSilencesTheTune) {
    struct Device : tb::HeadlessDevice {
        tb::FilePrefs* file = nullptr;
        tb::Prefs& prefs() override { return *file; }
    };
    auto loudestAfterStart = [this](bool turnOff) {
        tb::FilePrefs prefs = open();
        Device device;
        device.file = &prefs;
        device.setPlaysSound(true);
        tb::Registry registry;
        tb::registerGame(registry);
        tb::WorldOptions o;
        o.contentDir = TB_CONTENT_DIR;
        tb::World world(registry, device, o);
        tb::registerSceneTable(world);
        world.loadSceneNow(0);
        for (int i = 0; i < 30; ++i) world.frame(1.0f / 60);
        if (turnOff) prefs.setInt(tb::kMusicKey, 0);  // as the corner stores it
        std::vector<float> out(tb::kSampleRate / 10);
        world.mixer().render(out.data(), static_cast<int>(out.size()));
        float peak = 0;
        for (float v : out) peak = std::max(peak, std::fabs(v));
        return peak;
    };
    EXPECT_GT(loudestAfterStart(true), 0.01f) << "the tune played until it was turned off";
    EXPECT_EQ(loudestAfterStart(false), 0.0f);
    EXPECT_TRUE(errors.empty());
}
