#pragma once
// Preferences in a small key=value file. Every change is written whole to a temporary file
// beside it, flushed to disk and renamed over the old one, so a crash or a pulled plug leaves
// either the old file or the new one, never half of either. A damaged line costs that line
// alone (CRLF line ends read as LF); a file that cannot be read, or a save that fails, keeps
// the values in memory for the run.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "seams/device.h"

namespace tb {

class FilePrefs : public Prefs {
public:
    using ErrorSink = std::function<void(std::string_view)>;
    // An empty path keeps the values in memory only (no data folder on this machine).
    explicit FilePrefs(std::string path, ErrorSink onError = {});

    bool hasKey(std::string_view key) const override;
    int getInt(std::string_view key, int fallback = 0) const override;
    void setInt(std::string_view key, int value) override;
    bool kept() const override;

    const std::string& path() const { return path_; }
    // A preferences file is a few hundred bytes; anything far larger is not ours to read.
    static constexpr std::uintmax_t kMaxBytes = 1u << 20;
    void setErrorSink(ErrorSink s) { onError_ = std::move(s); }
    // Keys become lines of the file, so a newline or '=' in one would corrupt it.
    static bool validKey(std::string_view key);

private:
    void load() const;
    bool save();
    bool saveFailedBecause(const std::string& what);
    void error(const std::string& text) const;
    void removeStaleTempFiles();

    std::string path_;
    ErrorSink onError_;
    // Read on first use, so that a broken file is reported once the log is listening.
    mutable bool loaded_ = false;
    // There but unreadable (no permission, not a file): what it holds is unknown, so it is never
    // saved over; values then live in memory only.
    mutable bool keepFile_ = false;
    bool cleaned_ = false;
    bool saveFailed_ = false;  // the last save did not reach the disk (said once, until one does)
    mutable std::map<std::string, int, std::less<>> values_;
};

}  // namespace tb
