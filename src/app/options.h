#pragma once
// The programs' options, read one way: each option is declared once, with its value, its words
// in the usage and what it does, so that --help lists exactly the options there are and every
// program answers a bad one the same way.
//
//   Options o("usage: tinybuilder-run [options] SCRIPT");
//   o.whole("--scene", "N", run.scene, 0, 1000000, "the scene to start in");
//   switch (o.parse(argc, argv)) { ... }
#include <functional>
#include <string>
#include <vector>

#include "base/types.h"

namespace tb {

class Options {
public:
    explicit Options(std::string synopsis) : synopsis_(std::move(synopsis)) {}

    Options& flag(const char* name, bool& out, const char* help);
    Options& text(const char* name, const char* value, std::string& out, const char* help);
    Options& whole(const char* name, const char* value, int& out, int lo, int hi, const char* help);
    Options& seed(const char* name, unsigned& out, const char* help);  // 0 to 4294967295
    Options& number(const char* name, const char* value, double& out, double lo, double hi, const char* help);
    Options& size(const char* name, Vec2& out, const char* help);  // WIDTHxHEIGHT, 16 to 8192 pixels a side
    // A value read by the caller: the reader returns what it expected, or "" when it took it.
    Options& custom(const char* name, const char* value, std::function<std::string(const std::string&)> read,
                    const char* help);
    // The words that are not options (a script's path), at most `most` of them.
    Options& operands(const char* name, std::vector<std::string>& out, size_t most, const char* help);

    enum class Outcome { Run, Help, Error };
    // --help or -h anywhere asks for the usage; anything it cannot read is an Error with a reason.
    Outcome parse(int argc, char** argv);
    const std::string& error() const { return error_; }
    std::string usage() const;  // the synopsis, then one line per option

private:
    struct Option {
        std::string name, value, help;
        std::function<std::string(const std::string&)> read;  // null for a flag
        bool* flag = nullptr;
    };
    Options& add(Option o);

    std::string synopsis_;
    std::vector<Option> options_;
    std::vector<std::string>* operands_ = nullptr;
    size_t mostOperands_ = 0;
    std::string operandName_, operandHelp_, error_;
};

// "1280x720" as a size in pixels, each side 16 to 8192.
bool parseScreenSize(const std::string& text, Vec2& out);

}  // namespace tb
