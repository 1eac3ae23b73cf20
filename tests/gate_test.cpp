// The grown-ups' gate in front of every way out: questions a child cannot learn, progress a
// child cannot read, a pad that rests longer after each wrong answer, and a question that
// fits its panel in any font.
#include <gtest/gtest.h>

#include <set>

#include "collision/collision.h"
#include "interaction/pico_button.h"
#include "shell/parental_gate.h"
#include "support/ads_world.h"
#include "support/scenario_trace.h"

using namespace tb;
using nlohmann::json;
using tb::test::AdsWorld;

namespace {

constexpr const char* kUrl = "https://example.com/";

ParentalGate& openGate(AdsWorld& w) {
    leaveBehindGate(*w.world, kUrl);
    w.frame();
    return *w.world->find("ParentalGate").get<ParentalGate>();
}

void tap(AdsWorld& w, int digit) {
    w.world->send(w.world->find("ParentalGate"), "Digit", digit);
    w.frame();
}

float alpha(AdsWorld& w, const std::string& name) { return w.world->find(name).get<Sprite>()->color.a; }
bool keysLive(AdsWorld& w) { return w.world->find("GateKey3").get<PicoButton>()->enabled(); }

TEST(Gate, TenSeedsAskAtLeastEightQuestions) {
    // Through the runner, as a script would see it: --seed picks the question, a dump shows it.
    std::set<std::string> questions;
    for (unsigned seed = 1; seed <= 10; ++seed) {
        RunOptions o;
        o.contentDir = TB_CONTENT_DIR;
        o.seed = seed;
        const auto lines = test::runLines("wait 3\ntapobj RateBtn\nwait 0.2\ndump GatePrompt\n", o);
        for (auto& l : lines)
            if (l["type"] == "dump") questions.insert(l["text"].get<std::string>());
        // The same seed asks the same again.
        EXPECT_EQ(test::runLines("wait 3\ntapobj RateBtn\nwait 0.2\ndump GatePrompt\n", o).back()["text"],
                  lines.back()["text"]);
    }
    EXPECT_GE(questions.size(), 8u);
}

TEST(Gate, ASeededScriptCanAnswerItAndTheRunnerTracesTheLink) {
    // The same seed asks the same question, so a script can read it once and answer it.
    RunOptions o;
    o.contentDir = TB_CONTENT_DIR;
    o.seed = 5;
    const std::string open = "wait 3\ntapobj RateBtn\nwait 0.2\ndump GatePrompt\n";
    const std::string question = test::runLines(open, o).back()["text"];
    std::string answer = open;
    const char* words[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};
    for (size_t at = question.find('\n') + 1; at < question.size();) {
        const size_t end = std::min(question.find(", ", at), question.size());
        const std::string word = question.substr(at, end - at);
        for (int d = 0; d < 10; ++d)
            if (word == words[d]) answer += "tapobj GateKey" + std::to_string(d) + "\nwait 0.4\n";
        at = end + 2;
    }
    std::vector<json> links;
    for (auto& l : test::runLines(answer, o))
        if (l["type"] == "link") links.push_back(l);
    ASSERT_EQ(links.size(), 1u) << question;
    EXPECT_EQ(links[0]["url"], "https://play.google.com/store/apps/details?id=com.tinybuilder.game");
}

TEST(Gate, WrongKeyAsksAgainAndRestsThePadLongerEachTime) {
    AdsWorld w;
    w.seconds(2.5f);
    ParentalGate& gate = openGate(w);
    std::set<std::string> asked{gate.question()};
    tap(w, gate.answer[0]);
    EXPECT_EQ(gate.entered, 1);
    double rest = ParentalGate::kFirstPause;
    for (int wrong = 1; wrong <= 3; ++wrong, rest *= 2) {
        tap(w, (gate.answer[gate.entered] + 1) % 10);
        asked.insert(gate.question());
        EXPECT_EQ(gate.entered, 0) << wrong;
        EXPECT_TRUE(gate.resting()) << wrong;
        EXPECT_FALSE(keysLive(w)) << wrong;
        const int right = gate.answer[0];
        tap(w, right);  // ignored while the pad rests
        EXPECT_EQ(gate.entered, 0) << wrong;
        w.seconds(static_cast<float>(rest) - 0.1f);
        EXPECT_TRUE(gate.resting()) << wrong;
        w.seconds(0.15f);
        EXPECT_FALSE(gate.resting()) << wrong;
        EXPECT_TRUE(keysLive(w)) << wrong;
    }
    EXPECT_GE(asked.size(), 3u);  // each wrong answer drew a new question
    // Closing and reopening is no way round the rest.
    tap(w, (gate.answer[0] + 1) % 10);
    w.world->send(gate.object(), "Close");
    w.frame();
    ParentalGate& again = openGate(w);
    EXPECT_TRUE(again.resting());
    w.seconds(static_cast<float>(rest) + 0.1f);
    for (int digit : again.answer) tap(w, digit);
    EXPECT_EQ(w.device.openedUrls(), std::vector<std::string>{kUrl});
}

// A grown-up types at an even pace, on questions with a digit twice in a row: every tap
// counts, the same key's included, even when the next press lands while the key is still
// shrinking back from the last.
TEST(Gate, KeysTypedAtAnEvenPacePassWithRepeatedDigits) {
    const std::vector<std::vector<int>> answers = {{3, 3, 7, 7}, {0, 0, 0, 0}, {5, 1, 1, 2}};
    struct Pace {
        int held, afterLift;  // frames
    };
    for (const Pace pace : {Pace{5, 8}, Pace{1, 2}, Pace{0, 1}})
        for (const auto& answer : answers) {
            SCOPED_TRACE(testing::PrintToString(answer) + " held " + std::to_string(pace.held) + ", then " +
                         std::to_string(pace.afterLift));
            AdsWorld w;
            w.seconds(2.5f);
            ParentalGate& gate = openGate(w);
            std::copy(answer.begin(), answer.end(), gate.answer);
            for (int digit : answer) {
                const Vec3 key = w.world->find("GateKey" + std::to_string(digit)).position();
                w.press(1, {key.x, key.y});
                w.frame(pace.held);
                w.release(1);
                w.frame(pace.afterLift);
            }
            w.frame(30);
            EXPECT_EQ(w.device.openedUrls(), std::vector<std::string>{kUrl});
            EXPECT_FALSE(ParentalGate::isOpen(*w.world));
        }
}

TEST(Gate, QuittingAndStartingAgainKeepsTheRestAndTheCountUntilTheQuietTimeHasPassed) {
    AdsWorld w;
    w.seconds(2.5f);
    auto wrongAnswer = [&w](ParentalGate& gate) { tap(w, (gate.answer[gate.entered] + 1) % 10); };
    double rest = ParentalGate::kFirstPause;
    for (int wrong = 1; wrong <= 3; ++wrong, rest *= 2) {
        wrongAnswer(openGate(w));
        w.world->send(w.world->find("ParentalGate"), "Close");
        w.seconds(static_cast<float>(rest) + 0.1f);
    }
    wrongAnswer(openGate(w));  // the fourth: eight seconds
    w.restart();
    ParentalGate& again = openGate(w);
    EXPECT_TRUE(again.resting());
    w.seconds(static_cast<float>(rest) - 0.5f);
    EXPECT_TRUE(again.resting());
    w.seconds(0.6f);
    EXPECT_FALSE(again.resting());
    wrongAnswer(again);  // the count went on: sixteen seconds now
    w.restart();
    w.seconds(static_cast<float>(2 * rest) - 0.5f);
    EXPECT_TRUE(openGate(w).resting());
    // Five quiet minutes forgive it, across runs too: the next wrong answer rests a second.
    w.seconds(static_cast<float>(ParentalGate::kForgiveAfter));
    w.restart();
    ParentalGate& forgiven = openGate(w);
    EXPECT_FALSE(forgiven.resting());
    wrongAnswer(forgiven);
    w.seconds(static_cast<float>(ParentalGate::kFirstPause) + 0.1f);
    EXPECT_FALSE(forgiven.resting());
}

// However often a child gets it wrong, the pad never rests longer than four minutes, and
// each rest up to then is the full doubled pause.
TEST(Gate, TheRestDoublesUpToFourMinutesAndNoFurther) {
    AdsWorld w;
    w.seconds(2.5f);
    ParentalGate& gate = openGate(w);
    constexpr double kFourMinutes = 240;
    double rest = 1;
    for (int wrong = 1; wrong <= 10; ++wrong, rest = std::min(2 * rest, kFourMinutes)) {
        tap(w, (gate.answer[0] + 1) % 10);
        w.seconds(static_cast<float>(rest) - 0.5f);
        EXPECT_TRUE(gate.resting()) << wrong;
        w.seconds(0.6f);
        EXPECT_FALSE(gate.resting()) << wrong;
    }
    EXPECT_EQ(rest, kFourMinutes) << "the last rests were the longest";
}

// What the last run stored is read as it was meant: a pass forgives the count, and a wrong
// answer stored later than the clock now says (the clock was set back) rests no longer than
// its own pause from now.
TEST(Gate, APassForgivesAndAClockSetBackNeverLengthensTheRest) {
    AdsWorld w;
    w.seconds(2.5f);
    for (int wrong = 1; wrong <= 3; ++wrong) {  // rests of one, two and four seconds
        tap(w, (openGate(w).answer[0] + 1) % 10);
        w.world->send(w.world->find("ParentalGate"), "Close");
        w.seconds(5);
    }
    ParentalGate& passed = openGate(w);
    for (int digit : std::vector<int>(std::begin(passed.answer), std::end(passed.answer))) tap(w, digit);
    ASSERT_EQ(w.device.openedUrls().size(), 1u);
    ParentalGate& after = openGate(w);
    tap(w, (after.answer[0] + 1) % 10);
    w.seconds(1.1f);
    EXPECT_FALSE(after.resting()) << "after a pass the next wrong answer rests a second";
    w.world->send(after.object(), "Close");

    const int now = static_cast<int>(w.device.wallClock() - 1.7e9);
    w.device.prefs().setInt("GateWrongInARow", 3);
    w.device.prefs().setInt("GateLastWrong", now + 3600);  // an hour ahead of the clock
    w.restart();
    ParentalGate& restored = openGate(w);
    EXPECT_TRUE(restored.resting());
    w.seconds(4.1f);
    EXPECT_FALSE(restored.resting()) << "the third wrong answer's four seconds, counted from now";
}

TEST(Gate, ProgressShowsAsDotsAndNoDigitIsEverWritten) {
    AdsWorld w;
    w.seconds(2.5f);
    ParentalGate& gate = openGate(w);
    tap(w, gate.answer[0]);
    tap(w, gate.answer[1]);
    for (int i = 0; i < ParentalGate::kLength; ++i)
        EXPECT_EQ(alpha(w, "GateDot" + std::to_string(i)), i < 2 ? 1.0f : 0.25f) << i;
    // The only digits on the gate are the keys' own labels.
    w.world->forEachObject([&](Object& o) {
        auto* t = o.get<Text>();
        if (!t || o.name().rfind("GateDigit", 0) == 0) return;
        EXPECT_EQ(t->text.find_first_of("0123456789"), std::string::npos) << o.name() << ": " << t->text;
    });
}

// A device whose face is twice as wide as the headless estimate.
struct WideFontDevice : HeadlessDevice {
    float textWidth(std::string_view text, float lineHeight) const override {
        return 2 * HeadlessDevice::textWidth(text, lineHeight);
    }
};

TEST(Gate, QuestionFitsThePanelInTheDevicesOwnFont) {
    for (bool wide : {false, true}) {
        Registry registry;
        registerGame(registry);
        WideFontDevice wideDevice;
        HeadlessDevice plainDevice;
        Device& device = wide ? static_cast<Device&>(wideDevice) : plainDevice;
        WorldOptions o;
        o.contentDir = TB_CONTENT_DIR;
        World world(registry, device, o);
        installCollision(world);
        world.create("Main Camera").add<Camera>();
        leaveBehindGate(world, kUrl);
        const Text& prompt = *world.find("GatePrompt").get<Text>();
        EXPECT_LE(device.textWidth(prompt.text, prompt.fontSize), ParentalGate::kPromptWidth + 1e-4f) << wide;
        EXPECT_GT(prompt.fontSize, 0.1f) << wide;
    }
}

}  // namespace
