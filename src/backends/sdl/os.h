#pragma once
// The few OS services the desktop device needs, with no shell anywhere: a program started
// from an argv, the user's folders, and whether any network or GPU is there at all.
#include <sys/types.h>

#include <string>
#include <vector>

namespace tb::os {

// Starts the program found on PATH and returns at once; the pid is for reapChildren.
// Returns -1 when it could not be started.
pid_t spawnDetached(const std::vector<std::string>& argv);
// Collects children that have ended, so a link opened an hour ago leaves no zombie.
void reapChildren(std::vector<pid_t>& pids);
// True when an interface other than loopback is up and carries an IPv4 or IPv6 address.
bool hasNetworkInterface();
// Makes the folder and the ones above it (private to the user) unless they are there.
bool makeFolder(const std::string& path);
// $XDG_DATA_HOME/tinybuilder, else ~/.local/share/tinybuilder; created when missing;
// empty without either variable.
std::string dataFolder();
// $XDG_CACHE_HOME/tinybuilder/SUB, else ~/.cache/tinybuilder/SUB; created when missing
// (empty when it cannot be). What is in it can be made again: deleting it loses nothing.
std::string cacheFolder(const std::string& sub);
// Whether this machine has a GPU render node the process may use (/dev/dri/renderD*).
bool hasGpuRenderNode();
// While it lives, SDL's start of the X11 video driver skips two things that only text input
// and the session bus would use, and the game uses neither: the input method's compose table
// (thousands of lines parsed, the longest part of that start) and, where no session bus can
// be found, libdbus starting dbus-launch to make one. Both through the variables those
// libraries read, put back as they were when it goes, so a link opened later sees the user's
// own. The variables change while other threads run, so no thread of ours may read the
// environment meanwhile (the first frame's art is handed its cache folder). Does nothing but
// on desktop Linux.
class LeanVideoStart {
public:
    LeanVideoStart();
    ~LeanVideoStart();
    LeanVideoStart(const LeanVideoStart&) = delete;
    LeanVideoStart& operator=(const LeanVideoStart&) = delete;

private:
    struct Saved {
        const char* name;
        bool was;
        std::string value;
    };
    void set(const char* name, const char* value);
    std::vector<Saved> saved_;
};
// Seconds since the process started, as the kernel counts it (for the first-frame figure).
double secondsSinceProcessStart();

}  // namespace tb::os
