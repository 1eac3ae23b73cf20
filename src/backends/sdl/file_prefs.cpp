/*
 * Holds integer preferences in a map that mirrors a text file. Reads and changes first go through
 * load(), which parses the file once; a changed value then sends the whole map through save(). Two
 * flags govern the disk: keepFile_, once set, bars saving for good, while saveFailed_ lasts until
 * a save succeeds. In both cases the map goes on answering reads.
 */
#include "backends/sdl/file_prefs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace tb {

namespace {
// Starts with '#', so load() skips it as a comment.
constexpr const char* kHeader = "# tinybuilder preferences";
}

FilePrefs::FilePrefs(std::string path, ErrorSink onError) : path_(std::move(path)), onError_(std::move(onError)) {}

// Applied both to keys being set and to keys being read, so a key that setInt accepts is not
// refused at the next start. A leading '#' would turn the line into a comment.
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
    // Set before the work, so a failed read is not tried again, and an error sink that asks for a
    // preference returns at once instead of recursing.
    loaded_ = true;
    if (path_.empty()) return;
    struct stat st {};
    const bool there = ::stat(path_.c_str(), &st) == 0;
    if (there && !S_ISREG(st.st_mode)) {
        error("Preferences " + path_ + " are not a file; starting empty and leaving it as it is");
        keepFile_ = true;
        return;
    }
    // A file of exactly 1048576 bytes is still read; the message gives the limit as 1024 KiB.
    if (there && static_cast<std::uintmax_t>(st.st_size) > kMaxBytes) {
        error("Preferences " + path_ + " are larger than " + std::to_string(kMaxBytes >> 10) +
              " KiB; starting empty and leaving the file as it is");
        keepFile_ = true;
        return;
    }
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        // A missing file is an ordinary first run: the map starts empty and saving stays allowed.
        if (errno != ENOENT) {
            error("Preferences " + path_ + " could not be read (" + std::strerror(errno) +
                  "); starting empty and leaving the file as it is");
            keepFile_ = true;
        }
        return;
    }
    std::string line;
    std::vector<int> damaged;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // written on another system
        if (line.empty() || line[0] == '#') continue;
        // The split is at the first '='. A line without one gets an empty key, which validKey
        // refuses, so it counts as damaged.
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
        const std::string value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
        char* end = nullptr;
        // strtol sets errno on overflow but does not clear it on success, so an older ERANGE would
        // condemn a good value.
        errno = 0;
        const long v = value.empty() ? 0 : std::strtol(value.c_str(), &end, 10);
        // The empty test must come before *end, which is null when strtol was not called. "12x"
        // stops at the x and is damaged; 3000000000 can fit a long, so the int range is checked
        // too.
        if (!validKey(key) || value.empty() || *end != '\0' || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) {
            damaged.push_back(number);
            continue;
        }
        // When a key appears twice, the later line wins.
        values_[key] = static_cast<int>(v);
    }
    if (in.bad()) {
        error("Preferences " + path_ + " could not be read to the end; starting with what was read");
        // Saving now would replace the file with only the part that was read.
        keepFile_ = true;
    }
    // Damage does not bar saving; the next save writes the good values and drops the damaged
    // lines.
    if (damaged.empty()) return;
    // A damaged line costs that line alone: the timer and the sound settings beside it stay.
    std::string lines;
    // Names at most five lines: damage at 2 to 8 reads "2, 3, 4, 5, 6 and 2 more".
    for (size_t i = 0; i < damaged.size() && i < 5; ++i) lines += (i ? ", " : "") + std::to_string(damaged[i]);
    if (damaged.size() > 5) lines += " and " + std::to_string(damaged.size() - 5) + " more";
    error("Preferences " + path_ + " are damaged at line" + (damaged.size() > 1 ? "s " : " ") + lines +
          "; the other values are kept");
}

// Loads first, because keepFile_ is only decided there.
bool FilePrefs::kept() const {
    load();
    return !path_.empty() && !keepFile_ && !saveFailed_;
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
    // An unchanged value costs no disk write. A new key is stored even if its value equals the
    // caller's fallback.
    if (it != values_.end() && it->second == value) return;
    values_[std::string(key)] = value;
    save();
}

// A save killed between writing its temporary file and the rename leaves that file behind;
// its name ends in the writer's pid, so one whose process is gone can go.
void FilePrefs::removeStaleTempFiles() {
    if (cleaned_) return;
    cleaned_ = true;
    const size_t slash = path_.find_last_of('/');
    // "/data/prefs" gives the folder "/data/" and the prefix "prefs.tmp."; a bare "prefs" is
    // looked for in ".".
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash + 1);
    const std::string prefix = path_.substr(slash == std::string::npos ? 0 : slash + 1) + ".tmp.";
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()) continue;
        const std::string digits = name.substr(prefix.size());
        // Nine digits at most keeps the number within a 32-bit pid.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
        const pid_t pid = static_cast<pid_t>(std::atol(digits.c_str()));
        // Signal 0 sends nothing and only asks whether the process exists. Any error but ESRCH,
        // such as EPERM for another user's process, leaves the file alone.
        if (pid <= 0 || pid == getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        ::unlink((slash == std::string::npos ? name : folder + name).c_str());
    }
    ::closedir(d);
}

// Needs load() to have run, as setInt ensures, because the map replaces the whole file. Returns
// true when there is nothing to write to.
bool FilePrefs::save() {
    if (path_.empty() || keepFile_) return true;
    removeStaleTempFiles();
    std::ostringstream text;
    text << kHeader << '\n';
    for (const auto& [k, v] : values_) text << k << '=' << v << '\n';
    const std::string data = text.str();

    // The temporary file sits beside the real one because rename cannot cross file systems; the
    // pid keeps two running programs from sharing it.
    const std::string tmp = path_ + ".tmp." + std::to_string(getpid());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return saveFailedBecause("could not be written to " + tmp + " (" + std::strerror(errno) + ")");
    size_t done = 0;
    bool ok = true;
    // write may take only part of the data, so each turn goes on from done; an interrupted call is
    // simply repeated.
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
    // close comes first in the expression so that the descriptor is released even after a failed
    // write.
    ok = ::close(fd) == 0 && ok;
    if (ok && std::rename(tmp.c_str(), path_.c_str()) == 0) {
        // The rename itself lives in the folder; flush that too.
        const std::string folder = path_.substr(0, path_.find_last_of('/') + 1);
        // For a bare file name, npos + 1 wraps to 0, the folder is empty and "." is opened. A
        // failure here is not reported, as the new file is already in place.
        const int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        // Lets a later failure be reported again.
        saveFailed_ = false;
        return true;
    }
    // Kept aside because unlink may overwrite errno.
    const int why = errno;
    ::unlink(tmp.c_str());
    errno = why;
    return saveFailedBecause("could not be saved to " + path_ + " (" + std::strerror(why) + ")");
}

// Said once while saves keep failing (a full disk fails every one), not at every change.
bool FilePrefs::saveFailedBecause(const std::string& what) {
    if (!saveFailed_) error("Preferences " + what + "; settings are kept until the game closes");
    saveFailed_ = true;
    // The result is fixed so that save() can report and return in one statement.
    return false;
}

}  // namespace tb
