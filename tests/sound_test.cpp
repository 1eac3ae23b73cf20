#include "audio/sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "support/reference_voice.h"

namespace fs = std::filesystem;
using tb::kSampleRate;
using tb::SoundClip;

namespace {

float peakOf(const std::vector<float>& s) {
    float p = 0;
    for (float v : s) p = std::max(p, std::abs(v));
    return p;
}

double dB(float amplitude) { return 20 * std::log10(amplitude); }

// Upward zero crossings per second: good enough to tell 440 Hz from 466 Hz.
double measuredHz(const std::vector<float>& s) {
    int crossings = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i - 1] < 0 && s[i] >= 0) ++crossings;
    return crossings * static_cast<double>(kSampleRate) / static_cast<double>(s.size());
}

// A loop is seamless when the jump from the last sample back to the first is no bigger
// than the jumps the sound makes anyway.
bool seamless(const std::vector<float>& s) {
    float biggestStep = 0;
    for (size_t i = 1; i < s.size(); ++i) biggestStep = std::max(biggestStep, std::abs(s[i] - s[i - 1]));
    return std::abs(s.front() - s.back()) <= biggestStep * 1.05f;
}

SoundClip render(const std::string& json) {
    SoundClip clip;
    std::string error;
    EXPECT_TRUE(tb::synthesize("test", json, clip, error)) << error << "\n" << json;
    return clip;
}

}  // namespace

TEST(Synthesize, NormalisesPeakToPeakDb) {
    struct Case {
        const char* peak;
        double expectDb;
    } cases[] = {{"", -12}, {"\"peak_db\": -6,", -6}, {"\"peak_db\": -24,", -24}};
    for (const Case& c : cases) {
        // Two loud layers stacked, so the raw sum is well above full scale before normalising.
        SoundClip clip = render(std::string("{") + c.peak +
                                R"("layers": [{"wave": "square", "freq": 200, "duration": 0.3, "gain": 4},
                                              {"wave": "noise", "duration": 0.2, "gain": 3}]})");
        EXPECT_NEAR(dB(peakOf(clip.samples)), c.expectDb, 0.5) << c.peak;
    }
}

TEST(Synthesize, SameRecipeGivesSameSamples) {
    const char* recipe = R"({"layers": [
        {"wave": "noise", "lowpass": [4000, 300], "duration": 0.4},
        {"wave": "noise", "freq": 3000, "duration": 0.05, "repeat": 5, "every": 0.07},
        {"wave": "saw", "freq": [200, 90], "vibrato": {"rate": 6, "depth": 1}, "duration": 0.3}]})";
    SoundClip a = render(recipe), b = render(recipe);
    ASSERT_FALSE(a.samples.empty());
    EXPECT_EQ(a.samples, b.samples);
}

// The web renders a clip a voice at a time between frames: the samples must not depend on
// where the slices fall (each layer's noise carries on from voice to voice).
TEST(Synthesize, RenderedVoiceByVoiceGivesTheSameSamples) {
    const char* recipes[] = {
        R"({"layers": [{"wave": "noise", "freq": 3000, "duration": 0.05, "repeat": 5, "every": 0.07},
            {"wave": "triangle", "notes": [[["C4", "E4"], 1], ["rest", 0.5], ["G4", 0.5]], "tempo": 240}]})",
        R"({"duration": 0.8, "loop": true, "crossfade": 0.2, "layers": [{"wave": "noise", "lowpass": 900},
            {"wave": "sine", "freq": "A3", "start": 0.1}]})",
    };
    for (const char* recipe : recipes) {
        tb::synth::Synthesis job;
        std::string error;
        ASSERT_TRUE(job.start(recipe, error)) << error;
        while (!job.step(std::chrono::steady_clock::time_point::min())) {
        }
        SoundClip sliced;
        ASSERT_TRUE(job.finish("sliced", sliced, error)) << error;
        EXPECT_EQ(sliced.samples.size(), job.clipFrames());
        EXPECT_EQ(sliced.samples, render(recipe).samples) << recipe;
    }
}

TEST(Synthesize, PitchNamesMidiNumbersAndHzAgree) {
    SoundClip hz = render(R"({"layers": [{"freq": 440, "duration": 1}]})");
    SoundClip name = render(R"({"layers": [{"freq": "A4", "duration": 1}]})");
    SoundClip sharp = render(R"({"layers": [{"freq": "A#4", "duration": 1}]})");
    // One beat at 60 bpm with full legato and no release: exactly one second of A5.
    SoundClip note = render(R"({"layers": [{"tempo": 60, "legato": 1, "release": 0, "notes": [[81, 1]]}]})");
    EXPECT_NEAR(measuredHz(hz.samples), 440, 2);
    EXPECT_NEAR(measuredHz(name.samples), 440, 2);
    EXPECT_NEAR(measuredHz(sharp.samples), 466.16, 2);
    EXPECT_NEAR(measuredHz(note.samples), 880, 3);
    EXPECT_NEAR(note.seconds(), 1.0, 0.001);
}

TEST(Synthesize, LengthFollowsLayersTempoAndClamps) {
    EXPECT_NEAR(render(R"({"layers": [{"freq": 300, "start": 0.25, "duration": 0.5},
                                       {"freq": 300, "duration": 0.1, "repeat": 3, "every": 0.4}]})")
                    .seconds(),
                0.9, 0.001);
    // Two beats at 120 bpm plus the last note's release ringing out.
    EXPECT_NEAR(render(R"({"layers": [{"tempo": 120, "legato": 1, "release": 0.2,
                                       "notes": [["C5", 1], ["rest", 0.5], ["E5", 0.5]]}]})")
                    .seconds(),
                1.2, 0.001);
    EXPECT_NEAR(render(R"({"duration": 0.2, "layers": [{"freq": 300, "duration": 5}]})").seconds(), 0.2, 0.001);
    EXPECT_NEAR(render(R"({"layers": [{"freq": 300, "duration": 1e6}]})").seconds(), 60, 0.001);
}

TEST(Synthesize, LoopBlendsItsEndIntoItsStart) {
    // 100.5 Hz does not fit a whole number of cycles in a second: without the blend the
    // seam would jump by up to the full amplitude.
    SoundClip clip = render(R"({"loop": true, "duration": 1, "layers": [{"freq": 100.5, "attack": 0, "release": 0}]})");
    EXPECT_NEAR(clip.seconds(), 1.0, 0.001);
    EXPECT_TRUE(seamless(clip.samples));
}

TEST(Synthesize, BrokenRecipesFailNamingWhatWasWrong) {
    struct Case {
        const char* json;
        const char* mustMention;
    } cases[] = {
        {"{\"layers\": [", "not valid JSON"},
        {"", "not valid JSON"},
        {"[1, 2]", "recipe: expected a JSON object"},
        {"{}", "layers"},
        {R"({"layers": {}})", "layers"},
        {R"({"peak_db": "loud", "layers": [{"freq": 1, "duration": 1}]})", "recipe.peak_db: expected a number"},
        {R"({"layers": [{"freq": 440, "duration": 1}, {"wave": "sqare", "freq": 440, "duration": 1}]})",
         "layers[1].wave: expected one of sine, square, triangle, saw, noise"},
        {R"({"layers": [{"wave": 3, "freq": 440, "duration": 1}]})", "layers[0].wave"},
        {R"({"layers": [{"freq": "H9", "duration": 1}]})", "layers[0].freq: expected a pitch name"},
        {R"({"layers": [{"freq": true, "duration": 1}]})", "layers[0].freq"},
        {R"({"layers": [{"freq": [440], "duration": 1}]})", "layers[0].freq"},
        {R"({"layers": [{"freq": [440, "x"], "duration": 1}]})", "layers[0].freq[1]"},
        {R"({"layers": [{"freq": 440}]})", "layers[0].duration"},
        {R"({"layers": [{"freq": 440, "duration": "long"}]})", "layers[0].duration: expected a number"},
        {R"({"layers": [{"wave": "square", "duration": 1}]})", "layers[0].freq"},
        {R"({"layers": [{"freq": 440, "duration": 1, "atack": 0.1}]})", "layers[0].atack: unknown key"},
        {R"({"layers": [{"freq": 440, "duration": 1, "vibrato": 5}]})", "layers[0].vibrato"},
        {R"({"layers": [{"freq": 440, "duration": 1, "tremolo": {"rate": "fast"}}]})", "layers[0].tremolo.rate"},
        {R"({"layers": [{"freq": 440, "duration": 1, "repeat": 3}]})", "layers[0].every"},
        {R"({"layers": [{"notes": [["C5"]]}]})", "layers[0].notes[0]: expected [pitch, beats]"},
        {R"({"layers": [{"notes": [["C5", 1], ["X5", 1]]}]})", "layers[0].notes[1][0]"},
        {R"({"layers": [{"notes": [[["C5", {}], 1]]}]})", "layers[0].notes[0][0][1]"},
        {R"({"layers": [{"notes": [["C5", "one"]]}]})", "layers[0].notes[0][1]"},
        {R"({"layers": [{"notes": []}]})", "layers[0].notes"},
        {R"({"layers": [{"freq": 440, "notes": [["C5", 1]]}]})", "layers[0].freq"},
        {R"({"layers": [{"notes": [["rest", 1]]}]})", "silence"},
        {R"({"loop": true, "layers": [{"freq": 440, "duration": 1}]})", "duration"},
        {R"({"layers": [{"wave": "saw", "freq": 440, "duration": 1, "harmonics": [1, 0.5]}]})", "layers[0].harmonics"},
        {R"({"layers": [{"wave": "noise", "duration": 60, "repeat": 512, "every": 0.1}]})", "too much"},
        // Out-of-range numbers never reach the clamps as infinities: the parser refuses them.
        {R"({"layers": [{"freq": 440, "duration": 1e999}]})", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SoundClip clip;
        std::string error;
        EXPECT_FALSE(tb::synthesize("bad", c.json, clip, error)) << c.json;
        EXPECT_NE(error.find(c.mustMention), std::string::npos)
            << "recipe: " << c.json << "\nerror: " << error << "\nshould mention: " << c.mustMention;
    }
}

TEST(ContentSounds, EveryRecipeRendersAtItsLevel) {
    const fs::path dir = fs::path(TB_CONTENT_DIR) / "sounds";
    const char* expected[] = {"button-down", "button-up",    "button-pressed", "success",     "arrow-pop",
                              "cracker",     "hammer",       "blast",          "fuse",        "truck",
                              "tip",         "roller",       "mud-splat",      "cement-pour", "saw",
                              "tree-fall",   "chop",         "wood-pop",       "cutter",      "place",
                              "brush",       "window-place", "next",           "music"};
    for (const char* name : expected) EXPECT_TRUE(fs::exists(dir / (std::string(name) + ".json"))) << name;

    int rendered = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream file(entry.path());
        std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        SoundClip clip;
        std::string error;
        const std::string stem = entry.path().stem().string();
        ASSERT_TRUE(tb::synthesize(stem, text, clip, error)) << stem << ": " << error;
        ++rendered;
        EXPECT_EQ(clip.name, stem);
        // Nothing louder than -12 dBFS, so several at once stay clear of the limiter.
        EXPECT_LE(dB(peakOf(clip.samples)), -11.9) << stem;
        // Loops (engines, the saw) sit lower by design, under the rewards; see bench/loudness.sh.
        const bool loop = text.find("\"loop\": true") != std::string::npos;
        EXPECT_GE(dB(peakOf(clip.samples)), loop ? -30 : -24) << stem;
        EXPECT_LE(clip.seconds(), 3.0 + (stem == "music" ? 21 : 0)) << stem;
    }
    EXPECT_GE(rendered, 24);
}

// The game's renderer cuts corners (a sine table, amplitudes and filter corners worked out per
// block); every recipe must still come out as the plain per-sample renderer makes it.
TEST(ContentSounds, EveryRecipeSoundsAsThePlainRendererMakesIt) {
    struct Case {
        std::string name, json;
    };
    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(fs::path(TB_CONTENT_DIR) / "sounds")) {
        if (entry.path().extension() != ".json") continue;
        std::ifstream file(entry.path());
        cases.push_back({entry.path().stem().string(),
                         std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())});
    }
    // Corners the content does not reach today: fast lfos, clicks of an envelope, held noise
    // that glides, glides of every curve through both filters.
    cases.push_back(
        {"fast-lfos", R"({"layers": [{"wave": "saw", "freq": 220, "duration": 0.6, "vibrato": {"rate": 50, "depth": 2},
        "tremolo": {"rate": 50, "depth": 1}, "attack": 0.0005, "release": 0.001}]})"});
    cases.push_back(
        {"short-envelope", R"({"layers": [{"wave": "square", "freq": ["C3", "C6"], "curve": "slow", "duration": 0.05,
        "attack": 0.001, "decay": 0.003, "sustain": 0.3, "release": 0.002, "repeat": 5, "every": 0.06}]})"});
    cases.push_back(
        {"held-noise", R"({"layers": [{"wave": "noise", "freq": [3000, 200], "curve": "fast", "duration": 0.8,
        "lowpass": [8000, 300], "highpass": [50, 2000], "decay": 0.4, "sustain": 0.2}]})"});
    cases.push_back(
        {"chord", R"({"layers": [{"wave": "triangle", "notes": [[["C4", "E4", "G4"], 1], ["rest", 0.5], [72, 0.25]],
        "tempo": 200, "slide_time": 0.01, "vibrato": {"rate": 6, "depth": 0.3}},
        {"wave": "sine", "notes": [["A5", 2]], "harmonics": [1, 0.3, 0.2, 0.1], "lowpass": 2000}]})"});
    cases.push_back(
        {"loop", R"({"duration": 1.5, "loop": true, "crossfade": 0.2, "layers": [{"wave": "sine", "freq": ["A2", "A4"],
        "curve": "linear", "slide_time": 0.7, "tremolo": {"rate": 3, "depth": 0.5}}]})"});
    ASSERT_GE(cases.size(), 24u);
    for (const Case& c : cases) {
        SoundClip ours, plain;
        std::string error;
        ASSERT_TRUE(tb::synthesize(c.name, c.json, ours, error)) << c.name << ": " << error;
        ASSERT_TRUE(tb::synth::synthesizeWith(tb::test::referenceVoice, c.name, c.json, plain, error)) << error;
        ASSERT_EQ(ours.samples.size(), plain.samples.size()) << c.name;
        float worst = 0;
        size_t at = 0;
        for (size_t i = 0; i < ours.samples.size(); ++i) {
            const float d = std::abs(ours.samples[i] - plain.samples[i]);
            if (d > worst) worst = d, at = i;
        }
        EXPECT_LE(worst, 1e-3f) << c.name << " at sample " << at;
    }
}

TEST(ContentSounds, LoopingSoundsAreSeamlessAndMusicIsLongEnough) {
    tb::Log log;
    std::vector<std::string> errors;
    log.addSink([&](tb::LogLevel, std::string_view text) { errors.emplace_back(text); });
    const tb::FolderContent content(TB_CONTENT_DIR);
    tb::SoundBank bank(content, log);
    for (const char* name : {"cracker", "fuse", "truck", "roller", "saw", "cutter", "music"}) {
        const SoundClip* clip = bank.get(name);
        ASSERT_NE(clip, nullptr) << name;
        EXPECT_TRUE(seamless(clip->samples)) << name;
    }
    EXPECT_GE(bank.get("music")->seconds(), 16);
    EXPECT_LE(bank.get("music")->seconds(), 24);
    EXPECT_TRUE(errors.empty());
}

class SoundBankTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() /
                ("tb_sound_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "sounds");
        write("sounds/pop.json", R"({"layers": [{"freq": 600, "duration": 0.1}]})");
        write("sounds/broken.json", R"({"layers": [{"wave": "kazoo", "freq": 600, "duration": 0.1}]})");
        // A valid recipe just outside the sounds folder, which no name may reach.
        write("escape.json", R"({"layers": [{"freq": 600, "duration": 0.1}]})");
        log_.addSink([this](tb::LogLevel level, std::string_view text) {
            if (level == tb::LogLevel::Error) errors_.emplace_back(text);
        });
    }
    void TearDown() override { fs::remove_all(root_); }
    void write(const std::string& rel, const std::string& text) { std::ofstream(root_ / rel) << text; }

    fs::path root_;
    tb::Log log_;
    std::vector<std::string> errors_;
};

TEST_F(SoundBankTest, LoadsOnceAndCaches) {
    const tb::FolderContent content(root_.string());
    tb::SoundBank bank(content, log_);
    const SoundClip* first = bank.get("pop");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->name, "pop");
    fs::remove(root_ / "sounds/pop.json");
    EXPECT_EQ(bank.get("pop"), first);
    EXPECT_TRUE(errors_.empty());
}

TEST_F(SoundBankTest, MissingOrBrokenLogsOneErrorAndStaysSilent) {
    const tb::FolderContent content(root_.string());
    tb::SoundBank bank(content, log_);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(bank.get("nothing-here"), nullptr);
        EXPECT_EQ(bank.get("broken"), nullptr);
    }
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_EQ(errors_[0].rfind("Sound \"nothing-here\": ", 0), 0u) << errors_[0];
    EXPECT_EQ(errors_[1].rfind("Sound \"broken\": layers[0].wave: expected one of", 0), 0u) << errors_[1];
}

// A device that plays nothing gets clips of the right length (a source plays for as long as
// its clip lasts) without samples, and the same error lines for what is broken.
TEST_F(SoundBankTest, ABankForADeviceThatPlaysNothingKeepsLengthsAndErrorsButNoSamples) {
    const tb::FolderContent content(root_.string());
    tb::SoundBank rendered(content, log_);
    tb::SoundBank lengthOnly(content, log_, tb::SoundBank::Samples::LengthOnly);
    lengthOnly.finishRendering();
    const SoundClip* full = rendered.get("pop");
    const SoundClip* bare = lengthOnly.get("pop");
    ASSERT_TRUE(full && bare);
    EXPECT_GT(full->frames(), 0u);
    EXPECT_EQ(bare->frames(), full->frames());
    EXPECT_TRUE(bare->samples.empty());
    EXPECT_EQ(rendered.get("broken"), nullptr);
    EXPECT_EQ(lengthOnly.get("broken"), nullptr);
    ASSERT_EQ(errors_.size(), 2u);
    EXPECT_EQ(errors_[0], errors_[1]);
}

// Each clip rendered goes to the disk cache as its samples after two header words, with no
// temporary file left beside it; a cache folder that cannot be written costs nothing but the file.
TEST_F(SoundBankTest, ARenderedClipIsKeptOnDiskWhole) {
    const fs::path cache = root_ / "cache";
    fs::create_directories(cache);
    const tb::FolderContent content(root_.string());
    tb::SoundBank bank(content, log_);
    bank.finishRendering();  // what it found at the start, before the cache is set
    // Recipes of this test's own, so that no clip of them is in the process's memory yet, even
    // when the test is repeated in one process.
    static int runs = 0;
    const std::string pitch = std::to_string(613 + 10 * runs++);
    write("sounds/kept.json", R"({"layers": [{"freq": )" + pitch + R"(.25, "duration": 0.05}]})");
    write("sounds/lost.json", R"({"layers": [{"freq": )" + pitch + R"(.75, "duration": 0.05}]})");
    tb::SoundBank::setDiskCache(cache.string());
    const SoundClip* kept = bank.get("kept");
    tb::SoundBank::setDiskCache((root_ / "no-such-folder").string());
    const SoundClip* lost = bank.get("lost");
    tb::SoundBank::setDiskCache("");
    ASSERT_TRUE(kept && lost);
    EXPECT_FALSE(lost->samples.empty());
    std::vector<std::vector<float>> onDisk;
    for (const auto& file : fs::directory_iterator(cache)) {
        EXPECT_EQ(file.path().extension(), ".f32") << file.path();
        std::ifstream in(file.path(), std::ios::binary);
        uint32_t header[2] = {};
        in.read(reinterpret_cast<char*>(header), sizeof header);
        std::vector<float> samples(header[1]);
        in.read(reinterpret_cast<char*>(samples.data()), static_cast<std::streamsize>(samples.size() * sizeof(float)));
        EXPECT_TRUE(in) << file.path() << " holds fewer samples than its header says";
        EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << file.path() << " holds more";
        onDisk.push_back(samples);
    }
    EXPECT_EQ(onDisk, std::vector<std::vector<float>>{kept->samples}) << "one file, of the clip made while it was set";
    EXPECT_TRUE(errors_.empty());
}

// Where the sound starts after the game (the desktop), a long sound asked for while a worker
// still makes it comes at once at its length, its voice waits at its start, and it lands with
// exactly the samples the bank would have waited for; a short one-shot is still waited for.
TEST_F(SoundBankTest, ALongSoundAskedForWhileItIsMadeLandsWholeAndItsVoiceWaitsForIt) {
    static int runs = 0;  // a recipe of this run's own, not in the process's memory yet
    const std::string tune =
        R"({"loop": true, "duration": 20, "layers": [)"
        R"({"freq": )" +
        std::to_string(220 + runs++) +
        R"(, "harmonics": [1, 0.5, 0.3, 0.2, 0.1]},)"
        R"({"wave": "saw", "freq": 330, "lowpass": [800, 2000], "vibrato": {"rate": 5, "depth": 0.3}}]})";
    write("sounds/tune.json", tune);
    SoundClip whole;
    std::string error;
    ASSERT_TRUE(tb::synthesize("tune", tune, whole, error)) << error;

    const tb::FolderContent content(root_.string());
    tb::Mixer mixer;
    tb::SoundBank bank(content, log_);
    bank.playLongSoundsAsTheyLand(mixer);
    const SoundClip* clip = bank.get("tune");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->frames(), whole.samples.size());
    EXPECT_TRUE(clip->samples.empty()) << "handed out before the worker is done";
    const SoundClip* pop = bank.get("pop");
    ASSERT_NE(pop, nullptr);
    EXPECT_FALSE(pop->samples.empty());

    mixer.play(1, clip, true, 1.0f);
    std::vector<float> out(512, 1.0f);
    mixer.render(out.data(), 512);
    EXPECT_EQ(out, std::vector<float>(512, 0.0f));
    for (int i = 0; i < 60000 && clip->samples.empty(); ++i) {
        bank.landRendered();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(clip->samples, whole.samples);
    mixer.render(out.data(), 512);
    EXPECT_EQ(out, std::vector<float>(whole.samples.begin(), whole.samples.begin() + 512)) << "from its start";
    EXPECT_TRUE(errors_.empty());
}

TEST_F(SoundBankTest, RejectsNamesThatAreNotPlainStems) {
    const tb::FolderContent content(root_.string());
    tb::SoundBank bank(content, log_);
    for (const char* name : {"../escape", "..", "sub/pop", "pop.json", "", "pop ", "/tmp/pop", "po\\p"}) {
        EXPECT_EQ(bank.get(name), nullptr) << name;
        EXPECT_EQ(bank.get(name), nullptr) << name;
    }
    EXPECT_EQ(errors_.size(), 8u);
    EXPECT_NE(bank.get("pop"), nullptr);
}

class MixerTest : public ::testing::Test {
protected:
    // A quiet ramp, so the limiter stays out of the way and each sample says where it came from.
    static SoundClip ramp(int frames, float level) {
        SoundClip c;
        for (int i = 0; i < frames; ++i) c.samples.push_back(level * static_cast<float>(i + 1) / frames);
        return c;
    }
    std::vector<float> pull(int frames) {
        std::vector<float> out(frames, 123.0f);  // garbage the mixer must overwrite
        mixer_.render(out.data(), frames);
        return out;
    }
    tb::Mixer mixer_;
};

TEST_F(MixerTest, SilentWithoutVoices) {
    for (float v : pull(256)) EXPECT_EQ(v, 0.0f);
}

TEST_F(MixerTest, OneShotPlaysOnceThenIsDropped) {
    SoundClip clip = ramp(100, 0.5f);
    mixer_.playOneShot(7, &clip, 0.5f);
    std::vector<float> a = pull(64);
    EXPECT_FLOAT_EQ(a[0], clip.samples[0] * 0.5f);
    EXPECT_FLOAT_EQ(a[63], clip.samples[63] * 0.5f);
    EXPECT_EQ(mixer_.voiceCount(), 1);
    std::vector<float> b = pull(64);
    EXPECT_FLOAT_EQ(b[35], clip.samples[99] * 0.5f);
    for (int i = 36; i < 64; ++i) EXPECT_EQ(b[i], 0.0f) << i;
    EXPECT_EQ(mixer_.voiceCount(), 0);
}

TEST_F(MixerTest, LoopWrapsAcrossRenderCalls) {
    SoundClip clip = ramp(100, 0.5f);
    mixer_.play(1, &clip, true, 1.0f);
    std::vector<float> out;
    for (int call = 0; call < 5; ++call) {
        std::vector<float> part = pull(57);  // not a divisor of 100, so wraps land mid-buffer
        out.insert(out.end(), part.begin(), part.end());
    }
    for (size_t i = 0; i < out.size(); ++i) ASSERT_FLOAT_EQ(out[i], clip.samples[i % 100]) << i;
    EXPECT_EQ(mixer_.voiceCount(), 1);
}

TEST_F(MixerTest, PlayReplacesAndStopSilencesEveryVoiceOfTheKey) {
    SoundClip clip = ramp(1000, 0.2f);
    mixer_.play(1, &clip, true, 1.0f);
    mixer_.play(1, &clip, true, 1.0f);
    EXPECT_EQ(mixer_.voiceCount(), 1);
    mixer_.playOneShot(1, &clip, 1.0f);
    mixer_.playOneShot(2, &clip, 1.0f);
    EXPECT_EQ(mixer_.voiceCount(), 3);

    mixer_.stop(1);
    EXPECT_EQ(mixer_.voiceCount(), 1);
    std::vector<float> out = pull(tb::Mixer::kStopFadeFrames + 10);
    for (int i = tb::Mixer::kStopFadeFrames; i < tb::Mixer::kStopFadeFrames + 10; ++i)
        EXPECT_FLOAT_EQ(out[i], clip.samples[i]) << "only key 2's voice, once the others have faded";

    mixer_.stopAll();
    for (float v : pull(10)) EXPECT_EQ(v, 0.0f);
}

// A loop that stops (a truck's reverse beeper going quiet) fades out over a few milliseconds:
// no sample step as it stops is larger than the steps of the loop playing before it.
TEST_F(MixerTest, AStoppedLoopFadesWithoutAStepLargerThanItsOwn) {
    SoundClip tone;
    for (int i = 0; i < 400; ++i) tone.samples.push_back(0.3f * std::sin(2 * 3.14159265f * 3 * i / 400.0f));
    auto largestStep = [](const std::vector<float>& s, float last) {
        float largest = 0;
        for (float v : s) largest = std::max(largest, std::fabs(v - last)), last = v;
        return largest;
    };
    for (int stopAt : {1000, 1033, 1066}) {  // at the wave's steepest, at its crest, between
        SCOPED_TRACE(stopAt);
        mixer_.play(1, &tone, true, 1.0f);
        const std::vector<float> before = pull(stopAt);
        mixer_.stop(1);
        EXPECT_EQ(mixer_.voiceCount(), 0) << "stopped at once, heard fading";
        const std::vector<float> stopping = pull(tb::Mixer::kStopFadeFrames + 50);
        EXPECT_LE(largestStep(stopping, before.back()), largestStep(before, 0));
        EXPECT_NE(stopping[0], 0.0f);
        for (size_t i = tb::Mixer::kStopFadeFrames; i < stopping.size(); ++i) ASSERT_EQ(stopping[i], 0.0f) << i;
    }
}

// A page without threads plays a clip it is still rendering: silence that keeps its place,
// so when the samples arrive the loop sounds from where it would be, and a one-shot whose
// time ran out while silent is gone.
TEST_F(MixerTest, AClipStillBeingMadeKeepsItsPlaceInSilence) {
    SoundClip loop, shot;
    loop.pendingFrames = 100;
    shot.pendingFrames = 50;
    mixer_.play(1, &loop, true, 1.0f);
    mixer_.playOneShot(2, &shot, 1.0f);
    EXPECT_EQ(mixer_.voiceCount(), 2);
    for (float v : pull(130)) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(mixer_.voiceCount(), 1) << "the one-shot's time is up";
    loop.samples = ramp(100, 0.5f).samples;
    std::vector<float> out = pull(80);
    for (int i = 0; i < 80; ++i) ASSERT_FLOAT_EQ(out[i], loop.samples[(130 + i) % 100]) << i;
}

// Where the sound device starts late anyway, nothing of a clip is skipped while it is made; a
// landing of the wrong length is refused.
TEST_F(MixerTest, AHeldClipStillBeingMadeWaitsAtItsStartUntilItLands) {
    mixer_.holdVoicesUntilLanded();
    SoundClip loop, shot;
    loop.pendingFrames = 100;
    shot.pendingFrames = 50;
    mixer_.play(1, &loop, true, 1.0f);
    mixer_.playOneShot(2, &shot, 1.0f);
    for (float v : pull(130)) EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(mixer_.voiceCount(), 2) << "the one-shot waits too";
    mixer_.land(shot, ramp(49, 0.5f).samples);
    EXPECT_TRUE(shot.samples.empty());
    mixer_.land(loop, ramp(100, 0.5f).samples);
    std::vector<float> out = pull(80);
    for (int i = 0; i < 80; ++i) ASSERT_FLOAT_EQ(out[i], loop.samples[i]) << i;
}

// The web page sends a preview of what comes next and renders it for real later: the preview
// must be exactly that later render, and leave no trace (a one-shot that ends inside it, a
// bus half-way through a fade and a limiter riding a loud sum all carry on as before).
TEST_F(MixerTest, PreviewIsTheNextRenderAndMovesNothingOn) {
    SoundClip loud = ramp(300, 1.5f), shot = ramp(80, 0.4f);
    mixer_.play(1, &loud, true, 1.0f);
    mixer_.playOneShot(2, &shot, 1.0f);
    mixer_.setBusGain(tb::SoundBus::Effects, 0.2f, 0.01f);
    pull(40);
    const float gain = mixer_.busGain(tb::SoundBus::Effects);

    std::vector<float> ahead(200, 123.0f);
    mixer_.preview(ahead.data(), 200);
    mixer_.preview(ahead.data(), 200);
    EXPECT_EQ(mixer_.voiceCount(), 2) << "the one-shot ends inside the preview, not before it";
    EXPECT_EQ(mixer_.busGain(tb::SoundBus::Effects), gain);
    const std::vector<float> real = pull(200);
    for (int i = 0; i < 200; ++i) ASSERT_EQ(ahead[i], real[i]) << i;
    EXPECT_EQ(mixer_.voiceCount(), 1);
}

TEST_F(MixerTest, NullOrEmptyClipPlaysNothing) {
    SoundClip empty;
    mixer_.play(1, nullptr, true, 1.0f);
    mixer_.play(2, &empty, true, 1.0f);
    mixer_.playOneShot(3, &empty, 1.0f);
    EXPECT_EQ(mixer_.voiceCount(), 0);
    for (float v : pull(16)) EXPECT_EQ(v, 0.0f);
}

TEST_F(MixerTest, LimiterKeepsManyLoudVoicesInRangeWithoutHardClipping) {
    // A full-scale square: every sample sits on the rails, the worst case for a sum.
    SoundClip square;
    for (int i = 0; i < kSampleRate; ++i) square.samples.push_back((i / 50) % 2 ? 1.0f : -1.0f);
    for (uint64_t k = 0; k < 20; ++k) mixer_.play(k, &square, true, 1.0f);

    std::vector<float> out = pull(kSampleRate / 2);
    for (float v : out) ASSERT_TRUE(v >= -1.0f && v <= 1.0f) << v;
    // Once the gain has come down the limiter, not the clamp, is doing the work.
    float lateMax = 0;
    for (size_t i = kSampleRate / 100; i < out.size(); ++i) lateMax = std::max(lateMax, std::abs(out[i]));
    EXPECT_LT(lateMax, 0.99f);
    EXPECT_GT(lateMax, 0.5f);

    // And the gain comes back up once the crowd is gone.
    mixer_.stopAll();
    SoundClip quiet = ramp(kSampleRate, 0.5f);
    mixer_.play(99, &quiet, true, 1.0f);
    pull(kSampleRate * 3);
    std::vector<float> after = pull(100);
    EXPECT_NEAR(after[0], quiet.samples[(kSampleRate * 3) % kSampleRate], 0.01f);
}

TEST_F(MixerTest, EachBusIsTurnedDownOnItsOwnAndFadesWithoutAJump) {
    SoundClip clip = ramp(100, 0.5f);
    mixer_.play(1, &clip, true, 1.0f, tb::SoundBus::Music);
    mixer_.setBusGain(tb::SoundBus::Music, 0);
    for (float v : pull(100)) ASSERT_EQ(v, 0.0f);
    mixer_.playOneShot(2, &clip, 1.0f);  // the effects bus stays at full
    std::vector<float> pops = pull(100);
    for (int i = 0; i < 100; ++i) ASSERT_FLOAT_EQ(pops[i], clip.samples[i]) << i;

    mixer_.setBusGain(tb::SoundBus::Music, 0.5f, 100.0f / tb::kSampleRate);
    std::vector<float> fade = pull(200);
    for (int i = 1; i < 100; ++i) ASSERT_GT(fade[i] / clip.samples[i], fade[i - 1] / clip.samples[i - 1]) << i;
    EXPECT_FLOAT_EQ(fade[150], clip.samples[50] * 0.5f) << "the fade ends at its target";
    EXPECT_FLOAT_EQ(mixer_.busGain(tb::SoundBus::Music), 0.5f);
}
