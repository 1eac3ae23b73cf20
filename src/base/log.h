#pragma once
// Log lines at information and error level. Sinks see every line; tests capture them.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tb {

enum class LogLevel { Info, Error };

class Log {
public:
    using Sink = std::function<void(LogLevel, std::string_view)>;
    void info(std::string_view text) { write(LogLevel::Info, text); }
    void error(std::string_view text) { write(LogLevel::Error, text); }
    void write(LogLevel level, std::string_view text) {
        for (auto& s : sinks_) s(level, text);
    }
    void addSink(Sink s) { sinks_.push_back(std::move(s)); }

private:
    std::vector<Sink> sinks_;
};

}  // namespace tb
