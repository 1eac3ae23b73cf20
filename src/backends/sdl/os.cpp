/*
 * Wraps the system calls behind starting programs, making per-user folders, probing for network
 * and GPU, and timing the process. The functions keep no state between calls: the caller holds the
 * pids that spawnDetached() returns and passes them to reapChildren(). Both folder lookups go
 * through userFolder() and makeFolder(), and report failure as an empty string. LeanVideoStart
 * alone changes the process environment, from its construction until its destruction.
 */
#include "backends/sdl/os.h"

#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

// POSIX has the program declare this itself; no header is sure to.
extern char** environ;

namespace tb::os {

namespace {

#ifndef __ANDROID__
// The pointers borrow the strings of argv, which must outlive the result and stay unchanged. The
// closing null marks the end of the list for posix_spawnp.
std::vector<char*> cArgv(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}
#endif

}  // namespace

bool makeFolder(const std::string& path) {
    if (path.empty()) return false;
    std::string partial;
    std::istringstream parts(path);
    for (std::string part; std::getline(parts, part, '/');) {
        partial += part;
        partial += '/';
        // A leading or doubled slash gives an empty part with nothing to make. "/a//b" calls mkdir
        // for "/a/" and "/a//b/" only.
        if (part.empty()) continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

pid_t spawnDetached(const std::vector<std::string>& argv) {
#ifdef __ANDROID__
    // Android has posix_spawn only from API 28, and nothing to start: links go to SDL_OpenURL.
    (void)argv;
    return -1;
#else
    if (argv.empty()) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The opener's chatter is not ours to show, and it must not read the game's stdin.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    auto args = cArgv(argv);
    // The error comes back as the return value, not through errno, and pid counts only when that
    // is 0.
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
#endif
}

void reapChildren(std::vector<pid_t>& pids) {
    for (size_t i = 0; i < pids.size();) {
        int status = 0;
        const pid_t r = waitpid(pids[i], &status, WNOHANG);
        // ECHILD means there is no such child left to wait for, so the pid is dropped too. A
        // result of 0 means it still runs.
        if (r == pids[i] || (r < 0 && errno == ECHILD)) {
            // The last pid fills the gap and i stays put so that it is checked next: with 7 ended,
            // {7, 8, 9} becomes {9, 8}. The order of the list is not kept.
            pids[i] = pids.back();
            pids.pop_back();
        } else {
            ++i;
        }
    }
}

bool hasNetworkInterface() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        // An interface without an address can be listed with a null ifa_addr, so that is tested
        // before the family is read.
        if (!a->ifa_addr || !(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK)) continue;
        const int family = a->ifa_addr->sa_family;
        found = family == AF_INET || family == AF_INET6;
    }
    freeifaddrs(list);
    return found;
}

namespace {
// A relative path in the variable is ignored and HOME is used: XDG_CACHE_HOME=cache with
// HOME=/home/u gives /home/u/.cache/tinybuilder.
std::string userFolder(const char* variable, const char* underHome) {
    std::string base;
    if (const char* x = std::getenv(variable); x && x[0] == '/') {
        base = x;
    } else if (const char* home = std::getenv("HOME"); home && home[0]) {
        base = std::string(home) + underHome;
    } else {
        return {};
    }
    const std::string folder = base + "/tinybuilder";
    return makeFolder(folder) ? folder : std::string();
}
}  // namespace

std::string dataFolder() { return userFolder("XDG_DATA_HOME", "/.local/share"); }

std::string cacheFolder(const std::string& sub) {
    const std::string base = userFolder("XDG_CACHE_HOME", "/.cache");
    if (base.empty()) return {};
    const std::string folder = base + "/" + sub;
    return makeFolder(folder) ? folder : std::string();
}

bool hasGpuRenderNode() {
    DIR* dir = opendir("/dev/dri");
    if (!dir) return false;
    bool found = false;
    for (dirent* e; !found && (e = readdir(dir));) {
        const std::string path = std::string("/dev/dri/") + e->d_name;
        // The prefix is seven characters long, so renderD128 passes and card0 does not. A node
        // that cannot be opened for both reading and writing does not count.
        found = std::strncmp(e->d_name, "renderD", 7) == 0 && access(path.c_str(), R_OK | W_OK) == 0;
    }
    closedir(dir);
    return found;
}

LeanVideoStart::LeanVideoStart() {
#if defined(__linux__) && !defined(__ANDROID__)
    set("XCOMPOSEFILE", "/dev/null");
    // libdbus looks for the bus in the variable, then at $XDG_RUNTIME_DIR/bus, and only then
    // starts a process; an address of an unknown kind fails at once.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    const bool userBus = runtime && runtime[0] && stat((std::string(runtime) + "/bus").c_str(), &st) == 0;
    if (!std::getenv("DBUS_SESSION_BUS_ADDRESS") && !userBus) set("DBUS_SESSION_BUS_ADDRESS", "disabled:");
#endif
}

LeanVideoStart::~LeanVideoStart() {
    for (const Saved& s : saved_) {
        // A variable that was not set is removed again, since an empty value is not the same as
        // none. Where the constructor set nothing, the list is empty.
        if (s.was)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
}

void LeanVideoStart::set(const char* name, const char* value) {
    const char* was = std::getenv(name);
    // The old value is copied before setenv, which may invalidate the pointer from getenv. The
    // name is kept as a bare pointer, so it must outlive this object, as a literal does.
    saved_.push_back({name, was != nullptr, was ? was : ""});
    setenv(name, value, 1);
}

double secondsSinceProcessStart() {
    // Field 22 of /proc/self/stat is the start time in clock ticks since boot.
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The second field is the program's name in parentheses and may itself hold spaces or ')', so
    // counting starts after the last one.
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(text.substr(close + 2));
    std::string field;
    // Skipping ") " leaves field 3 first, and the loop ends with field 22 in the string.
    for (int i = 3; i <= 22 && (rest >> field); ++i) {
    }
    const double ticks = std::strtod(field.c_str(), nullptr);
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double hz = static_cast<double>(sysconf(_SC_CLK_TCK));
    // At 100 ticks a second, a start at tick 500000 and a clock at 5001.25 s give 1.25.
    return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - ticks / hz;
}

}  // namespace tb::os
