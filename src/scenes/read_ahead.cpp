#include "scenes/read_ahead.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/world.h"

namespace tb {

namespace {

// A scene parsed on the reader's worker thread for a load to come; whoever needs it first
// parses it, the worker or the load.
struct ParseAhead {
    std::string path;
    std::atomic<bool> taken{false};
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    SceneData data;
    std::string error;
    std::vector<std::unique_ptr<Component>> scratch;  // let go of on the main thread

    void run(World& world) {
        SceneData made;
        std::vector<std::unique_ptr<Component>> checked;
        std::string why = parseSceneFileAlone(world, path, made, &checked);
        std::lock_guard<std::mutex> lock(mutex);
        data = std::move(made);
        scratch = std::move(checked);
        error = std::move(why);
        ready = true;
        done.notify_all();
    }
    void wait(World& world) {
        if (!taken.exchange(true)) return run(world);
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return ready; });
    }
};

}  // namespace

struct ReadAhead::Worker {
    explicit Worker(World& w) : world(w) {}
    World& world;
    std::vector<std::unique_ptr<ParseAhead>> ahead;  // fixed once the thread runs
    std::atomic<bool> stopping{false};
    std::thread thread;
};

ReadAhead::ReadAhead(World& world) : worker_(std::make_unique<Worker>(world)) {}

ReadAhead::~ReadAhead() {
    worker_->stopping = true;
    if (worker_->thread.joinable()) worker_->thread.join();
}

void ReadAhead::start(std::vector<std::string> paths, const std::map<std::string, SceneData>& parsed) {
    Worker& w = *worker_;
    if (w.thread.joinable()) return;
    for (std::string& p : paths) {
        if (parsed.count(p)) continue;
        w.ahead.push_back(std::make_unique<ParseAhead>());
        w.ahead.back()->path = std::move(p);
    }
    if (w.ahead.empty()) return;
    // Reads only the content and the component types, which nothing changes meanwhile.
    w.thread = std::thread([&w] {
        for (auto& a : w.ahead)
            if (!w.stopping && !a->taken.exchange(true)) a->run(w.world);
    });
}

void ReadAhead::takeUp(const std::string& path, std::map<std::string, SceneData>& parsed) {
    for (auto& a : worker_->ahead) {
        if (!a || a->path != path) continue;
        a->wait(worker_->world);
        if (a->error.empty()) parsed[path] = std::move(a->data);
        a->data = {};
        a->scratch.clear();
        a->path.clear();
    }
}

}  // namespace tb
