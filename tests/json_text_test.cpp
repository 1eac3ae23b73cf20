#include "content/json_text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/random.h"

namespace tb {
namespace {

using nlohmann::json;

// Equal in kind as well as in value: 5 read as unsigned and 5 read as signed are not the same.
bool same(const json& a, const json& b) {
    if (a.type() != b.type()) return false;
    if (a.is_array()) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!same(a[i], b[i])) return false;
        return true;
    }
    if (a.is_object()) {
        if (a.size() != b.size()) return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (x.key() != y.key() || !same(x.value(), y.value())) return false;
        return true;
    }
    if (a.is_number_float()) return std::signbit(a.get<double>()) == std::signbit(b.get<double>()) && a == b;
    return a.is_discarded() || a == b;
}

json general(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

std::string readWhole(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> everyContentJson() {
    std::vector<std::string> texts;
    for (const char* root : {TB_CONTENT_DIR, TB_FIXTURES_DIR})
        for (const auto& e : std::filesystem::recursive_directory_iterator(root))
            if (e.path().extension() == ".json") texts.push_back(readWhole(e.path()));
    return texts;
}

// Every JSON file of the game and the tests, and texts at the edges of what the quick reader
// takes, read as the general parser reads them: the same values of the same kinds, and the
// same texts refused.
TEST(JsonText, ReadsWhatTheGeneralParserReads) {
    const std::vector<std::string> files = everyContentJson();
    ASSERT_GT(files.size(), 20u);
    for (const std::string& text : files) EXPECT_TRUE(same(parseJson(text), general(text))) << text.substr(0, 200);

    const std::string deep = std::string(100, '[') + std::string(100, ']');
    // clang-format off
    const char* edges[] = {
        "0", "-0", "-0.0", "0.5", "-12.75e-3", "1E+2", "1e22", "1e23", "123456789012345678", "1234567890123456789",
        "18446744073709551615", "18446744073709551616", "-9223372036854775808", "-9223372036854775809",
        "0.1000000000000000055511151231257827", "9007199254740993.0", "123456789012345.6", "1234567890123456.7",
        "4.35679e-10", "1e400", "-1e-400", "01", "1.", ".5", "-", "1e", "1e+", "+1", "0x10",
        "\"a\\nb\\t\\\"c\\\\d\\/e\"", "\"\\u00e9\"", "\"\\ud83d\\ude00\"", "\"\\ud83d\"", "\"\\x\"", "\"caf\xc3\xa9\"",
        "\"\xff\"", "\"a\tb\"", "\"open", "true", "false", "null", "nul", "tru", "[1, 2,]", "[,]", "{\"a\": 1,}",
        "{\"a\" 1}", "{\"a\": 1, \"a\": 2}", "{\"b\": [], \"a\": {}}", "{1: 2}", "  {\"a\" : [ 1 , 2 ] }  ", "[1] x",
        "", "   ", "[1]\n", "[\"\"]", "{}", "[]", "[[[]]]", "// no\n[1]",
    };
    // clang-format on
    for (const char* text : edges) EXPECT_TRUE(same(parseJson(text), general(text))) << text;
    EXPECT_TRUE(same(parseJson(deep), general(deep)));
}

// Broken copies of the game's own files: every cut, doubled or changed character is read as
// the general parser reads it.
TEST(JsonText, BrokenFilesAreReadAsTheGeneralParserReadsThem) {
    const std::vector<std::string> files = everyContentJson();
    Random random(2718);
    const char kTyped[] = "{}[],:\"\\.-+0123456789eE \n\tabnrtfu";
    for (int i = 0; i < 6000; ++i) {
        std::string text = files[static_cast<size_t>(random.range(0, static_cast<float>(files.size()))) % files.size()];
        if (text.empty()) continue;
        for (int edits = 1 + i % 3; edits > 0; --edits) {
            const size_t at = static_cast<size_t>(random.range(0, static_cast<float>(text.size()))) % text.size();
            switch (i % 4) {
                case 0:
                    text.erase(at, 1);
                    break;
                case 1:
                    text.insert(at, 1, text[at]);
                    break;
                default:
                    text[at] = kTyped[static_cast<size_t>(random.range(0, sizeof kTyped - 1)) % (sizeof kTyped - 1)];
            }
            if (text.empty()) break;
        }
        ASSERT_TRUE(same(parseJson(text), general(text))) << text;
    }
}

}  // namespace
}  // namespace tb
