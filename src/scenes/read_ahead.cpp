#include "scenes/read_ahead.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif
#if defined(__linux__) && !defined(__ANDROID__)
#define TB_IDLE_WORKER 1  // Android has no thread attributes for it before API 28
#include <pthread.h>
#include <sched.h>
#endif

#include "core/components.h"
#include "core/world.h"

namespace tb {

namespace {

// A scene parsed on the reader's worker thread for a load to come, with the sprite collections
// its sprites show, whose sizes are read from the art files. A load that comes while the worker
// is on the scene waits for it a little, asleep, so that a worker sharing its core runs: the
// worker is most of the way there, and parsing again from the start costs more. It waits no
// longer, since the worker may have lost its core on a busy machine; then, as when the worker
// has not begun the scene, the load parses it itself.
struct ParseAhead {
    static constexpr std::chrono::microseconds kPatience{1500};

    std::string path;                // fixed before the worker starts
    std::atomic<bool> taken{false};  // by the worker, or by a load that came first
    std::atomic<bool> ready{false};  // data and error are the worker's, until this is set
    std::atomic<bool> done{false};   // and the rest, until this is
    SceneData data;
    std::string error;
    std::vector<std::unique_ptr<Component>> scratch;  // let go of on the main thread
    std::vector<CollectionRead> sprites;
    bool settled = false;  // main thread: a load has taken this scene up or passed it by

    // The art comes after the scene is ready, so that a load never has to parse a scene
    // itself only because the worker was still reading art.
    void run(World& world) {
        error = parseSceneFileAlone(world, path, data, &scratch);
        {
            std::lock_guard<std::mutex> lock(mutex);
            ready.store(true, std::memory_order_release);
            parsed.notify_all();
        }
        if (error.empty()) readSprites(world);
        done.store(true, std::memory_order_release);
    }
    // The scratch sprites hold their fields as the scene gives them. They are on no object, so
    // they carry no type tag to ask.
    void readSprites(const World& world) {
        std::set<std::string> names;
        for (const auto& c : scratch)
            if (const auto* s = dynamic_cast<const Sprite*>(c.get())) {
                const std::string& name = s->collection.empty() ? s->frameName : s->collection;
                if (!name.empty() && names.insert(name).second)
                    sprites.push_back(SpriteLibrary::read(world.content(), name));
            }
    }
    // Whether the worker has parsed it, by now or within its patience; if it has not begun,
    // it now never will.
    bool parsedByWorker() {
        if (!taken.exchange(true)) return false;
        std::unique_lock<std::mutex> lock(mutex);
        parsed.wait_for(lock, kPatience, [&] { return ready.load(std::memory_order_acquire); });
        return ready.load(std::memory_order_acquire);
    }

private:
    std::mutex mutex;
    std::condition_variable parsed;
};

}  // namespace

struct ReadAhead::Worker {
    explicit Worker(World& w) : world(w) {}
    ~Worker() {
        stopping = true;  // what is not started yet is simply not parsed
        if (thread.joinable()) thread.join();
#ifdef TB_IDLE_WORKER
        if (idleThreadRuns) pthread_join(idleThread, nullptr);
#endif
    }

    void work() {
#ifdef __linux__
        // Behind the frames: where cores are short, the frame loop keeps its share.
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 19);
#endif
        for (auto& a : ahead)
            if (!stopping && !a->taken.exchange(true)) a->run(world);
    }

    // Where it can, the worker is a background thread from its start: one that lowers itself
    // only once it runs has been seen to slow the frames while it waits for its first turn.
    void begin() {
#ifdef TB_IDLE_WORKER
        pthread_attr_t attr;
        sched_param none{};
        if (pthread_attr_init(&attr) == 0) {
            pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
            pthread_attr_setschedpolicy(&attr, SCHED_IDLE);
            pthread_attr_setschedparam(&attr, &none);
            const bool started = pthread_create(
                                     &idleThread, &attr,
                                     [](void* self) -> void* {
                                         static_cast<Worker*>(self)->work();
                                         return nullptr;
                                     },
                                     this) == 0;
            pthread_attr_destroy(&attr);
            if (started) {
                idleThreadRuns = true;
                return;
            }
        }
#endif
        thread = std::thread([this] { work(); });
    }

    World& world;
    std::vector<std::unique_ptr<ParseAhead>> ahead;  // the list is fixed once the worker runs
    std::atomic<bool> stopping{false};
    std::thread thread;
#ifdef TB_IDLE_WORKER
    bool idleThreadRuns = false;
    pthread_t idleThread{};
#endif
};

ReadAhead::ReadAhead(World& world) : worker_(std::make_unique<Worker>(world)) {}

ReadAhead::~ReadAhead() = default;

void ReadAhead::start(std::vector<std::string> paths, const std::map<std::string, SceneData>& parsed) {
    Worker& w = *worker_;
    if (!w.ahead.empty()) return;  // the worker is started once
    for (std::string& p : paths) {
        if (parsed.count(p)) continue;
        w.ahead.push_back(std::make_unique<ParseAhead>());
        w.ahead.back()->path = std::move(p);
    }
    if (w.ahead.empty()) return;
    // Reads only the content and the component types, which nothing changes meanwhile.
    w.begin();
}

// The worker's scratch components are let go of at a later load, so as not to add to this one.
void ReadAhead::takeUp(const std::string& path, std::map<std::string, SceneData>& parsed) {
    for (auto& a : worker_->ahead) {
        if (a->settled && a->done.load(std::memory_order_acquire)) {
            a->data = {};
            a->scratch.clear();
            a->sprites.clear();
        }
        if (a->settled || a->path != path) continue;
        a->settled = true;
        if (!a->parsedByWorker() || !a->error.empty()) continue;
        parsed[path] = std::move(a->data);
        if (a->done.load(std::memory_order_acquire))
            for (CollectionRead& r : a->sprites) worker_->world.sprites().adopt(std::move(r));
    }
}

}  // namespace tb
