/*
 * Plays short scripts through the scenario runner and checks the exit code, the error text and the
 * trace, which is one JSON object per line. run() gathers all three into a Played, and first()
 * picks a line out of its parsed trace. Tests that need another content folder or the raw bytes
 * call tb::runScenario themselves, and the last one starts the built program through a shell. In
 * these tests 0 means the script played, 1 that the first scene did not load, and 2 that the
 * script or an option was refused.
 */
#include "app/runner/runner.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "support/probe.h"

using nlohmann::json;

namespace {

struct Played {
    int code;
    std::vector<json> lines;
    std::string errors;
};

// The content folder and the extra registration are overwritten here, so setting them in o has no
// effect; other options, such as traceMessages, pass through.
Played run(const std::string& script, tb::RunOptions o = {}) {
    o.contentDir = TB_FIXTURES_DIR;
    o.registerExtra = tb::test::registerProbes;
    std::ostringstream out, err;
    // A braced list is evaluated left to right, so the scenario has finished writing to err before
    // err.str() is read.
    Played r{tb::runScenario(o, script, out, err), {}, err.str()};
    std::istringstream in(out.str());
    // json::parse throws on a line that is not JSON, blank ones included, so a malformed trace
    // fails the test here.
    for (std::string line; std::getline(in, line);) r.lines.push_back(json::parse(line));
    return r;
}

// Returns a pointer into r.lines, good only as long as r lives, or null when nothing matches. The
// type is tested before the key is looked up, and a const json needs the key to be there, so pass
// one that lines of that type carry.
const json* first(const Played& r, const std::string& type, const std::string& key = "",
                  const std::string& value = "") {
    for (auto& l : r.lines)
        if (l["type"] == type && (key.empty() || l[key] == value)) return &l;
    return nullptr;
}

TEST(Runner, TraceShowsCompletionRoutineLogAndFinalPosition) {
    tb::RunOptions o;
    o.traceMessages = true;
    const Played r = run("wait 1.2  # the mover arrives at 0.5 s and logs 0.5 s later\ndump Mover\n", o);
    ASSERT_EQ(r.code, 0) << r.errors;
    ASSERT_NE(first(r, "scene"), nullptr);
    const json* arrived = first(r, "message", "name", "Arrived");
    ASSERT_NE(arrived, nullptr);
    EXPECT_EQ((*arrived)["target"], "Mover");
    const json* later = first(r, "log", "text", "half a second later");
    ASSERT_NE(later, nullptr);
    // Both times fall on frame boundaries, so the gap may be off by up to one and a half frames:
    // 1.5 / 60 = 0.025 s.
    EXPECT_NEAR((*later)["t"].get<double>() - (*arrived)["t"].get<double>(), 0.5, 1.5 / 60);
    const json* dump = first(r, "dump");
    ASSERT_NE(dump, nullptr);
    EXPECT_NEAR((*dump)["pos"][0].get<float>(), 2.0f, 1e-5);
    EXPECT_NEAR((*dump)["pos"][1].get<float>(), 1.0f, 1e-5);
    EXPECT_EQ((*dump)["sprite"], "block");
    EXPECT_EQ((*dump)["frame"], 72) << "a dump keeps the frame number every line has: 1.2 s at 60 a second";
    EXPECT_EQ((*dump)["components"][0]["type"], "Sprite");
}

TEST(Runner, ScriptErrorsNameTheirLineAndExitTwo) {
    const struct {
        const char* script;
        const char* error;
    } cases[] = {
        {"wait 1\ndump Nobody\n", "script:2: no object named \"Nobody\""},
        {"# fine\n\njump 3\n", "script:3: unknown command \"jump\""},
        {"wait soon\n", "script:1: expected a number, not \"soon\""},
        {"tap 1\n", "script:1: \"tap\" takes 2 arguments"},
    };
    for (auto& c : cases) {
        const Played r = run(c.script);
        EXPECT_EQ(r.code, 2) << c.script;
        // The whole error text is compared, so a second message after the first would fail too.
        EXPECT_EQ(r.errors, std::string(c.error) + "\n");
    }
}

TEST(Runner, SameScriptSameTrace) {
    const std::string script = "tapobj Mover\nwait 0.7\ndrag 0 0 1 1 0.3\ndump Mover Marker\n";
    const Played a = run(script), b = run(script);
    // Equal lengths are asserted first, because the loop indexes b by the size of a.
    ASSERT_EQ(a.lines.size(), b.lines.size());
    for (size_t i = 0; i < a.lines.size(); ++i) EXPECT_EQ(a.lines[i], b.lines[i]);
}

// An ads fill message is whatever the network sends: bytes that are not UTF-8 reach the trace
// as replacement characters instead of ending the run.
TEST(Runner, TextThatIsNotUtf8IsTracedWithReplacementCharacters) {
    tb::RunOptions o;
    o.contentDir = TB_CONTENT_DIR;
    std::ostringstream out, err;
    // Starts at a value no check accepts, so a throw cannot pass for a clean exit.
    int code = -1;
    EXPECT_NO_THROW(code = tb::runScenario(o, "ads fill banner no Net\xff\xfe-error\nwait 3\n", out, err));
    EXPECT_EQ(code, 0) << err.str();
    EXPECT_NE(out.str().find("Net\xef\xbf\xbd\xef\xbf\xbd-error"), std::string::npos) << out.str();
}

}  // namespace

namespace {

// The program itself, as a script author runs it.
// A first scene that cannot load (none under that index, a damaged file) leaves no blank
// sky: a picture says what went wrong, the script still plays, and the run fails.
TEST(Runner, AFirstSceneThatCannotLoadShowsWhyAndTheRunFails) {
    namespace fs = std::filesystem;
    const fs::path broken = fs::temp_directory_path() / ("tb-broken-scene-" + std::to_string(getpid()));
    fs::create_directories(broken / "scenes");
    // The temporary stream closes at the end of this statement, so the cut-off JSON is on disk
    // before the runner looks for it.
    std::ofstream(broken / "scenes" / "5-broken.json") << "{\"objects\": [";
    const struct {
        std::string content;
        int scene;
        std::string error;
    } cases[] = {
        {TB_FIXTURES_DIR, 99, "No scene is registered under index 99"},
        {broken.string(), 5, "5-broken.json: "},
    };
    for (const auto& c : cases) {
        tb::RunOptions o;
        o.contentDir = c.content;
        o.scene = c.scene;
        std::ostringstream out, err;
        EXPECT_EQ(tb::runScenario(o, "wait 0.5\ndump SceneFailureText\n", out, err), 1) << c.error;
        EXPECT_EQ(err.str(), "scene " + std::to_string(c.scene) + " could not be loaded\n");
        const std::string trace = out.str();
        const size_t dump = trace.find("\"name\":\"SceneFailureText\"");
        ASSERT_NE(dump, std::string::npos) << trace;
        // Each search starts where the last one matched, so the words and the reason are found
        // after the dump of the failure text and not in some earlier trace line.
        const size_t text = trace.find("\"text\":\"This part of the game could not be loaded.", dump);
        ASSERT_NE(text, std::string::npos) << trace;
        EXPECT_NE(trace.find(c.error, text), std::string::npos) << trace;
    }
    fs::remove_all(broken);
}

TEST(RunnerProgram, ExitCodesAndTraceOnStdout) {
    const std::string base = std::string(TB_RUNNER) + " --content " + TB_FIXTURES_DIR + " --scene 9 ";
    // Hides the helper of the same name. The script goes through the shell's printf, which turns
    // \n into line ends, so it must hold no single quote or percent sign.
    auto run = [&](const std::string& script, std::string& out) {
        const std::string cmd = "printf '" + script + "' | " + base + "- 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        char buf[4096];
        out.clear();
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        // A pipeline's status is that of its last command, here the runner and not printf.
        return WEXITSTATUS(pclose(p));
    };
    std::string out;
    EXPECT_EQ(run("wait 0.5\\ndump EmptyMarker\\n", out), 0) << out;
    EXPECT_NE(out.find("{\"t\":0.0,\"frame\":0,\"type\":\"scene\",\"index\":9,\"view\":[-6.4,-3.6,6.4,3.6]}"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("\"type\":\"dump\",\"name\":\"EmptyMarker\""), std::string::npos) << out;
    EXPECT_EQ(run("frames 2\\nfly away\\n", out), 2);
    // The leading line end shows that the error starts a line of its own after the trace; the dash
    // before the line number stands for a script read from standard input.
    EXPECT_NE(out.find("\n-:2: unknown command \"fly\"\n"), std::string::npos) << out;
    EXPECT_EQ(system((base + "--fps 0 - </dev/null >/dev/null 2>&1").c_str()) >> 8, 2);
    // A wider screen shows more world on its long axis; a screen too small to play on is refused.
    const std::string wide = "printf 'frames 1\\n' | " + base + "--size 915x340 - 2>&1";
    FILE* p = popen(wide.c_str(), "r");
    char buf[4096];
    out.assign(buf, fread(buf, 1, sizeof buf, p));
    pclose(p);
    // The height stays at 3.6 each way and the width follows the screen: 3.6 * 915 / 340 = 9.6882.
    EXPECT_NE(out.find("\"view\":[-9.6882,-3.6,9.6882,3.6]"), std::string::npos) << out;
    for (const char* bad : {"10x10", "1280", "1280x720x3", "wide"})
        EXPECT_EQ(system((base + "--size " + bad + " - </dev/null >/dev/null 2>&1").c_str()) >> 8, 2) << bad;
}

}  // namespace
