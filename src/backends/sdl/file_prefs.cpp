#include "backends/sdl/file_prefs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace tb {

namespace {
constexpr const char* kHeader = "# tinybuilder preferences";
}

FilePrefs::FilePrefs(std::string path, ErrorSink onError) : path_(std::move(path)), onError_(std::move(onError)) {}

bool FilePrefs::validKey(std::string_view key) {
    if (key.empty() || key.size() > 200) return false;
    for (char c : key)
        if (c == '\n' || c == '\r' || c == '=' || c == '\0') return false;
    return key.front() != '#' && key.front() != ' ' && key.back() != ' ';
}

void FilePrefs::error(const std::string& text) const {
    if (onError_)
        onError_(text);
    else
        std::fprintf(stderr, "tinybuilder: %s\n", text.c_str());
}

void FilePrefs::load() const {
    if (loaded_) return;
    loaded_ = true;
    if (path_.empty()) return;
    struct stat st{};
    if (::stat(path_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        error("Preferences " + path_ + " are not a file; starting empty");
        return;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno != ENOENT) error("Preferences " + path_ + " could not be read (" + std::strerror(errno) + "); starting empty");
        return;
    }
    std::map<std::string, int, std::less<>> read;
    std::string line;
    int number = 0;
    bool broken = false;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        char* end = nullptr;
        errno = 0;
        const long v = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
        if (!validKey(key) || value.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
            broken = true;
            break;
        }
        read[key] = static_cast<int>(v);
    }
    if (broken || in.bad()) {
        // Half a file is worse than none: a child's progress read wrongly is a stage skipped.
        error("Preferences " + path_ + " are damaged at line " + std::to_string(number) + "; starting empty");
        return;
    }
    values_ = std::move(read);
}

bool FilePrefs::hasKey(std::string_view key) const {
    load();
    return values_.find(key) != values_.end();
}

int FilePrefs::getInt(std::string_view key, int fallback) const {
    load();
    auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

void FilePrefs::setInt(std::string_view key, int value) {
    load();
    if (!validKey(key)) {
        error("Preference key \"" + std::string(key.substr(0, 40)) + "\" refused: keys hold no newline or '='");
        return;
    }
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[std::string(key)] = value;
    save();
}

bool FilePrefs::save() {
    if (path_.empty()) return true;
    std::ostringstream text;
    text << kHeader << '\n';
    for (const auto& [k, v] : values_) text << k << '=' << v << '\n';
    const std::string data = text.str();

    const std::string tmp = path_ + ".tmp." + std::to_string(getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        error("Preferences could not be written to " + tmp + " (" + std::strerror(errno) + ")");
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    // The data must be on disk before the name points at it, or a crash can leave an empty file.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path_.c_str()) == 0) {
        // The rename itself lives in the folder; flush that too.
        const std::string folder = path_.substr(0, path_.find_last_of('/') + 1);
        const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return true;
    }
    error("Preferences could not be saved to " + path_ + " (" + std::strerror(errno) + ")");
    ::unlink(tmp.c_str());
    return false;
}

}  // namespace tb
