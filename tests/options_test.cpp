// The programs' one option reader: what it takes, what it refuses and why, and --help.
#include "app/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/runner/runner.h"

namespace {

using tb::Options;

struct Parsed {
    Options::Outcome outcome;
    std::string error;
    tb::RunOptions run;
    std::string script;
};

Parsed parse(std::vector<std::string> words) {
    // The program name must go in before the pointers are taken, since inserting moves the
    // strings. After that the words stay untouched, so argv remains valid through the parse.
    words.insert(words.begin(), "tinybuilder-run");
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    Parsed p;
    std::string usage;
    p.outcome = tb::parseRunArgs(static_cast<int>(argv.size()), argv.data(), p.run, p.script, usage, p.error);
    return p;
}

TEST(Options, TakeWhatTheUsageSays) {
    // The seed is the largest 32-bit unsigned value, which a signed int could not hold.
    const Parsed p = parse(
        {"--seed", "4294967295", "--size", "800x600", "--pref", "Music=0", "--scene", "3", "--trace-messages", "-"});
    // Stops on a refused line and prints its reason, as the fields below mean nothing then.
    ASSERT_EQ(p.outcome, Options::Outcome::Run) << p.error;
    EXPECT_EQ(p.run.seed, 4294967295u);
    EXPECT_EQ(p.run.width, 800);
    EXPECT_EQ(p.run.height, 600);
    EXPECT_EQ(p.run.prefs, (std::vector<std::pair<std::string, int>>{{"Music", 0}}));
    EXPECT_EQ(p.run.scene, 3);
    EXPECT_TRUE(p.run.traceMessages);
    EXPECT_EQ(p.script, "-") << "a lone dash is stdin, not an option";
}

TEST(Options, RefuseWithTheReason) {
    // Each message is compared whole. The cases sit on the edges: 4294967296 is one past the top
    // seed, 2x must not be read as 2, 0 is a number but below the lowest fps, and 10x10 has the
    // right form yet is refused with the same words as a malformed size. The last case joins
    // options that are valid apart but not together.
    const struct {
        std::vector<std::string> words;
        const char* error;
    } cases[] = {
        {{"--seed", "4294967296", "s.txt"}, "--seed expects a whole number from 0 to 4294967295"},
        {{"--seed", "-1", "s.txt"}, "--seed expects a whole number from 0 to 4294967295"},
        {{"--scene", "2x", "s.txt"}, "--scene expects a whole number from 0 to 1000000"},
        {{"--fps", "0", "s.txt"}, "--fps expects a whole number from 1 to 1000000"},
        {{"--size", "10x10", "s.txt"}, "--size expects WIDTHxHEIGHT, such as 1280x720"},
        {{"--pref", "Music", "s.txt"}, "--pref expects KEY=INT"},
        {{"s.txt", "--scene"}, "--scene needs N"},
        {{"--jump", "s.txt"}, "unknown option --jump"},
        {{"a.txt", "b.txt"}, "only one SCRIPT may be given"},
        {{}, "no script given"},
        {{"--monkey", "5", "s.txt"}, "--monkey plays its own events: no script and no --autoplay"},
    };
    for (const auto& c : cases) {
        const Parsed p = parse(c.words);
        // Prints the expected message, which tells the failing case from the others in the table.
        EXPECT_EQ(p.outcome, Options::Outcome::Error) << c.error;
        EXPECT_EQ(p.error, c.error);
    }
}

TEST(Options, HelpAnywhereListsEveryOptionAndIsNoError) {
    // A scene of x would be an error by itself and stands before --help, so the parser must not
    // give up at the first bad value.
    const Parsed p = parse({"--scene", "x", "--help"});
    EXPECT_EQ(p.outcome, Options::Outcome::Help) << "--help wins over what else is on the line";
    std::string out;
    // Runs the built program itself, because the exit code cannot be seen through parse.
    FILE* f = popen((std::string(TB_RUNNER) + " --help").c_str(), "r");
    ASSERT_NE(f, nullptr);
    for (char buf[256]; fgets(buf, sizeof buf, f);) out += buf;
    // pclose waits for the program and returns its status, which is 0 only after a normal exit
    // with code 0. The output has been read to its end by then.
    EXPECT_EQ(pclose(f), 0) << "--help exits 0";
    for (const char* option : {"--content", "--pack", "--scene", "--fps", "--seed", "--size", "--offline", "--pref",
                               "--trace-messages", "--trace-effects", "--autoplay", "--rounds", "--taps-only",
                               "--timing", "--monkey", "--monkey-script", "--render-sound"})
        EXPECT_NE(out.find(option), std::string::npos) << option << " missing from:\n" << out;
}

}  // namespace
