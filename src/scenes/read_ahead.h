#pragma once
// Scenes parsed ahead on a worker thread for the loads to come (SceneReader::readAhead). In a
// file of its own so that a build without threads (the web page) compiles read_ahead_none.cpp
// in its place and carries no worker it would never start.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "scenes/loader.h"

namespace tb {

class Component;

// A scene file parsed and checked without the check of references outside it, which asks the
// world's objects; the scratch components its fields were checked on go to `keep` when given.
std::string parseSceneFileAlone(World& world, const std::string& path, SceneData& out,
                                std::vector<std::unique_ptr<Component>>* keep = nullptr);

class ReadAhead {
public:
    explicit ReadAhead(World& world);
    ~ReadAhead();  // what is not started yet is simply not parsed
    // Starts parsing those of paths that are not in parsed yet; only the first call does.
    void start(std::vector<std::string> paths, const std::map<std::string, SceneData>& parsed);
    // A load of path: a parse the worker has finished, if it succeeded, joins parsed, and the
    // scene's sprite collections join the world's sprite library if the worker has read them
    // all by then. A parse not finished (or not begun, which the worker then skips) or failed
    // is the load's to parse, and a failure the load's to report. It waits for a worker
    // partway through the scene for at most a millisecond and a half.
    void takeUp(const std::string& path, std::map<std::string, SceneData>& parsed);

private:
    struct Worker;
    std::unique_ptr<Worker> worker_;
};

}  // namespace tb
