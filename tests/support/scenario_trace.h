#pragma once
// A stage's scenario played in-process, and its trace read back: steps, log lines, dumps.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/runner/runner.h"

namespace tb::test {

using nlohmann::json;

struct Trace {
    std::vector<json> lines;

    std::vector<std::string> steps(const std::string& host) const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l["type"] == "message" && l["target"] == host) out.push_back(l["name"]);
        return out;
    }
    // The host's steps, with the plays and stops of one sound source among them.
    std::vector<std::string> stepsAndSounds(const std::string& host, const std::string& source) const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if ((l["type"] == "message" && l["target"] == host) || (l["type"] == "sound" && l["name"] == source))
                out.push_back(l["type"] == "sound" ? l["action"] : l["name"]);
        return out;
    }
    std::vector<std::string> logs() const {
        std::vector<std::string> out;
        for (auto& l : lines)
            if (l["type"] == "log") out.push_back(l["text"]);
        return out;
    }
    // Every dump line of an object, in order.
    std::vector<json> dumps(const std::string& name) const {
        std::vector<json> out;
        for (auto& l : lines)
            if (l["type"] == "dump" && l["name"] == name) out.push_back(l);
        return out;
    }
    // The stage's own lines: everything up to the first load after its own, which comes last.
    Trace untilNextScene() const {
        Trace t{lines};
        for (size_t i = 1; i < t.lines.size(); ++i)
            if (t.lines[i]["type"] == "scene") {
                t.lines.resize(i + 1);
                break;
            }
        return t;
    }
    bool loaded(int scene) const { return index("scene", "index", scene) < lines.size(); }
    // The n-th dump line of an object, counting from 0.
    const json& dump(const std::string& name, int n = 0) const {
        for (auto& l : lines)
            if (l["type"] == "dump" && l["name"] == name && n-- == 0) return l;
        static const json none;
        ADD_FAILURE() << "no dump " << n << " of " << name;
        return none;
    }
    // Where the first line of that type with that value is; past the end when there is none.
    size_t index(const std::string& type, const std::string& key, const json& value) const {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i]["type"] == type && lines[i][key] == value) return i;
        return lines.size() + 1;
    }
};

// The text of a scenario script under tests/scenarios.
inline std::string scenarioText(const std::string& name) {
    std::ifstream in(std::string(TB_CONTENT_DIR) + "/../tests/scenarios/" + name);
    std::stringstream script;
    script << in.rdbuf();
    return script.str();
}

// What a trace says of two writers of one transform value in a frame (nothing in a build
// without the check).
inline std::vector<std::string> writerReports(const std::vector<json>& lines) {
    std::vector<std::string> out;
#ifdef TB_WRITER_CHECK
    for (const json& l : lines)
        if (l["type"] == "log" && l["text"].get<std::string>().rfind(WriterCheck::kReport, 0) == 0)
            out.push_back(l["text"]);
#endif
    return out;
}

// Plays a script in-process, with the writer check on; a script error or two writers of one
// value fail the test. One JSON value per trace line.
inline std::vector<json> runLines(const std::string& script, const tb::RunOptions& o) {
    std::ostringstream out, err;
    tb::RunOptions checked = o;
    checked.checkWriters = true;
    EXPECT_EQ(tb::runScenario(checked, script, out, err), 0) << err.str();
    std::vector<json> lines;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
    EXPECT_EQ(writerReports(lines), std::vector<std::string>{});
    return lines;
}

inline Trace play(const std::string& scenario, int scene, const std::string& contentDir = TB_CONTENT_DIR) {
    tb::RunOptions o;
    o.contentDir = contentDir;
    o.scene = scene;
    o.scriptName = scenario;
    o.traceMessages = true;
    o.traceEffects = true;
    return Trace{runLines(scenarioText(scenario), o)};
}

// A dumped world position, to the four decimals the stages' positions are given in.
inline void expectAt(const json& dump, float x, float y, const std::string& what = "") {
    ASSERT_TRUE(dump.is_object()) << what;
    const std::string label = what.empty() ? dump.value("name", "") : what;
    EXPECT_NEAR(dump["pos"][0].get<float>(), x, 1e-4) << label;
    EXPECT_NEAR(dump["pos"][1].get<float>(), y, 1e-4) << label;
}

inline float alpha(const json& dump) { return dump["tint"][3].get<float>(); }

// Whether a dumped object carries a component of that type, enabled or not.
inline bool has(const json& dump, const std::string& type) {
    for (auto& c : dump["components"])
        if (c["type"] == type) return true;
    return false;
}

inline bool live(const json& dump, const std::string& type) {
    for (auto& c : dump["components"])
        if (c["type"] == type) return c["enabled"].get<bool>();
    return false;
}

}  // namespace tb::test
