// The sound bank: every recipe rendered once per process on worker threads (slices between
// frames where there are none), and kept on disk between runs when a cache folder is set.
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <unordered_map>

#include "audio/recipe.h"
#include "audio/sound.h"
#include "base/disk_cache.h"
#include "base/files.h"
#include "base/hash.h"
#include "base/log.h"

namespace tb {

using namespace synth;

namespace {

// Bump when the renderer changes what it makes: clips on disk from an older one are ignored.
constexpr std::string_view kRendererVersion = "voice-2";

uint64_t recipeKey(std::string_view name, std::string_view text) {
    return Fnv1a().add(kRendererVersion).byte(0xff).add(name).byte(0xff).add(text).byte(0xff).value();
}

std::mutex gCacheMutex;
std::unordered_map<uint64_t, std::shared_ptr<SoundBank::Slot>> gCache;
std::string gDiskDir;

std::string diskPath(uint64_t key) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(key));
    std::lock_guard<std::mutex> lock(gCacheMutex);
    return gDiskDir.empty() ? std::string() : gDiskDir + "/sound-" + hex + ".f32";
}

constexpr uint32_t kDiskMagic = 0x31534254;  // "TBS1"

bool loadFromDisk(const std::string& path, std::vector<float>& out) {
    CacheIn in;
    uint32_t frames = 0;
    if (!in.open(path, kDiskMagic, &frames, 1) || frames == 0 || frames > kMaxSeconds * kSampleRate) return false;
    out.resize(frames);
    if (in.read(out.data(), out.size() * sizeof(float))) return true;
    out.clear();
    return false;
}

void saveToDisk(const std::string& path, const std::vector<float>& samples) {
    writeCacheFile(path, kDiskMagic, {static_cast<uint32_t>(samples.size())},
                   [&](const CacheOut& out) { return out.write(samples.data(), samples.size() * sizeof(float)); });
}

// Web pages built without threads render a slice at a time between frames instead.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool kRenderAhead = false;
#else
constexpr bool kRenderAhead = true;
#endif
// A one-shot this cheap is rendered when it is first played rather than sounding late.
constexpr double kShortVoiceSeconds = 1.0;

}  // namespace

struct SoundBank::Slot {
    uint64_t key = 0;
    std::string name, text, readError;
    bool lengthOnly = false;  // for a device that plays nothing: the clip's length, no samples
    std::atomic<bool> taken{false};
    std::mutex mutex;
    std::condition_variable done;
    bool ready = false;
    std::unique_ptr<SoundClip> clip;
    std::string error;
    std::vector<float> samplesToLand;  // for a clip handed out before its samples were in

    // Renders (or loads) the clip once; whoever takes the slot first does the work.
    void run() {
        auto made = std::make_unique<SoundClip>();
        std::string why = readError;
        if (why.empty() && lengthOnly) {
            Synthesis job;
            if (job.start(text, why)) {
                made->name = name;
                made->pendingFrames = job.clipFrames();
            }
        } else if (why.empty()) {
            const std::string path = diskPath(key);
            if (!path.empty() && loadFromDisk(path, made->samples)) {
                made->name = name;
            } else if (synthesize(name, text, *made, why) && !path.empty()) {
                saveToDisk(path, made->samples);
            }
        }
        std::lock_guard<std::mutex> lock(mutex);
        if (why.empty() && clip)  // handed out at its length already: landRendered gives it these
            samplesToLand = std::move(made->samples);
        else if (why.empty())
            clip = std::move(made);
        error = std::move(why);
        ready = true;
        done.notify_all();
    }

    // Without threads: parses the recipe and makes the clip, silent and at its full length
    // (no samples yet), so a voice can sound it from the start while the samples are rendered.
    std::unique_ptr<synth::Synthesis> job;
    bool isShortOneShot() const { return job && !job->loops() && job->voiceSeconds() <= kShortVoiceSeconds; }
    void begin() {
        if (ready || job) return;
        job = std::make_unique<synth::Synthesis>();
        error = readError;
        if (error.empty() && job->start(text, error)) {
            clip = std::make_unique<SoundClip>();
            clip->name = name;
            clip->pendingFrames = job->clipFrames();
            return;
        }
        job.reset();
        ready = true;
    }
    // Renders until the deadline has passed; true once the clip is ready (or failed).
    bool advance(std::chrono::steady_clock::time_point deadline) {
        begin();
        if (ready) return true;
        if (!job->step(deadline)) return false;
        SoundClip made;
        if (job->finish(name, made, error)) clip->samples = std::move(made.samples);  // same length
        job.reset();
        ready = true;
        return true;
    }

    // With threads: a clip of the right length and no samples, for voices to wait on while the
    // samples are made; none when they are in, the recipe is broken, or it is a one-shot short
    // enough to wait for.
    const SoundClip* pendingClip() {
        if (!readError.empty()) return nullptr;
        Synthesis probe;
        std::string why;
        if (!probe.start(text, why) || (!probe.loops() && probe.voiceSeconds() <= kShortVoiceSeconds)) return nullptr;
        std::lock_guard<std::mutex> lock(mutex);
        if (ready) return nullptr;
        if (!clip) {
            clip = std::make_unique<SoundClip>();
            clip->name = name;
            clip->pendingFrames = probe.clipFrames();
        }
        return clip.get();
    }

    void wait() {
        if (!kRenderAhead) {
            advance(std::chrono::steady_clock::time_point::max());
            return;
        }
        if (!taken.exchange(true)) return run();
        std::unique_lock<std::mutex> lock(mutex);
        done.wait(lock, [&] { return ready; });
    }
};

namespace {

// The process's slot for this recipe; fresh tells the caller it still has to be made.
std::shared_ptr<SoundBank::Slot> slotFor(std::string_view name, std::string text, std::string readError,
                                         bool lengthOnly, bool& fresh) {
    uint64_t key = recipeKey(name, readError.empty() ? std::string_view(text) : std::string_view(readError));
    if (lengthOnly) key = ~key;  // never handed to a bank that plays the samples

    std::lock_guard<std::mutex> lock(gCacheMutex);
    auto& slot = gCache[key];
    fresh = !slot;
    if (fresh) {
        slot = std::make_shared<SoundBank::Slot>();
        slot->key = key;
        slot->name = std::string(name);
        slot->text = std::move(text);
        slot->readError = std::move(readError);
        slot->lengthOnly = lengthOnly;
    }
    return slot;
}

}  // namespace

void SoundBank::setDiskCache(std::string dir) {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    gDiskDir = std::move(dir);
}

SoundBank::SoundBank(const ContentFiles& content, Log& log, Samples samples)
    : content_(content), log_(log), lengthOnly_(samples == Samples::LengthOnly) {
    for (const std::string& file : content_.list("sounds")) {
        const size_t dot = file.rfind('.');
        if (dot == std::string::npos || file.compare(dot, std::string::npos, ".json") != 0) continue;
        const std::string stem = file.substr(0, dot);
        if (!plainStem(stem)) continue;
        std::optional<std::string> text = content_.read("sounds/" + file);
        if (!text) continue;
        bool fresh = false;
        auto slot = slotFor(stem, std::move(*text), {}, lengthOnly_, fresh);
        if (fresh || !kRenderAhead) jobs_.push_back(slot);
        clips_[stem].slot = std::move(slot);
    }
    // The longest first: the music is what the first scene waits for.
    std::sort(jobs_.begin(), jobs_.end(), [](const auto& a, const auto& b) { return a->text.size() > b->text.size(); });
    // Lengths cost little: the first scene load works them out on this thread.
    if (jobs_.empty() || !kRenderAhead || lengthOnly_) return;
    const size_t cores = std::max(2u, std::thread::hardware_concurrency());
    const size_t count = std::min({jobs_.size(), cores - 1, size_t{3}});
    for (size_t w = 0; w < count; ++w) {
        workers_.emplace_back([this] {
            for (size_t i; !stopping_ && (i = nextJob_++) < jobs_.size();)
                if (!jobs_[i]->taken.exchange(true)) jobs_[i]->run();
        });
    }
}

SoundBank::~SoundBank() {
    stopping_ = true;  // what is not started yet is left for whoever needs it next
    for (std::thread& t : workers_) t.join();
}

void SoundBank::finishRendering() {
    if (!kRenderAhead) return;  // the page renders ahead between frames and plays what is missing late
    for (auto& job : jobs_) job->wait();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    jobs_.clear();
}

void SoundBank::renderAhead(double seconds) {
    if (kRenderAhead || !(seconds > 0)) return;
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
    for (; nextJob_ < jobs_.size(); ++nextJob_)
        if (!jobs_[nextJob_]->advance(deadline) || std::chrono::steady_clock::now() >= deadline) return;
}

void SoundBank::playLongSoundsAsTheyLand(Mixer& mixer) {
    landingMixer_ = &mixer;
    mixer.holdVoicesUntilLanded();
}

void SoundBank::landRendered() {
    for (size_t i = 0; i < landing_.size();) {
        Slot& slot = *landing_[i];
        // One nobody has started on (its bank gone before a worker got to it) is made now.
        if (!slot.taken.exchange(true)) slot.run();
        std::lock_guard<std::mutex> lock(slot.mutex);
        if (!slot.ready) {
            ++i;
            continue;
        }
        if (!slot.error.empty())
            log_.error("Sound \"" + slot.name + "\": " + slot.error);
        else if (!slot.samplesToLand.empty())
            landingMixer_->land(*slot.clip, std::move(slot.samplesToLand));
        landing_.erase(landing_.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

const SoundClip* SoundBank::resolve(std::string_view name, Entry& e) {
    if (!kRenderAhead && !e.slot->ready && !lengthOnly_) {
        // A clip still rendering plays on silently from its start, as if it had been
        // sounding all along, until its samples are in; nothing the game sees changes.
        e.slot->begin();
        if (!e.slot->ready && !e.slot->isShortOneShot()) return e.slot->clip.get();
    }
    if (kRenderAhead && landingMixer_ && !lengthOnly_) {
        if (const SoundClip* pending = e.slot->pendingClip()) {
            landing_.push_back(e.slot);
            e.resolved = true;
            return e.clip = pending;
        }
    }
    e.slot->wait();
    e.resolved = true;
    if (!e.slot->error.empty()) {
        // Remember the failure, so a sound that fires every frame logs once, not every frame.
        log_.error("Sound \"" + std::string(name) + "\": " + e.slot->error);
        return e.clip = nullptr;
    }
    return e.clip = e.slot->clip.get();
}

const SoundClip* SoundBank::get(std::string_view name) {
    if (auto it = clips_.find(name); it != clips_.end())
        return it->second.resolved ? it->second.clip : resolve(name, it->second);

    // Not among the recipes found at the start: looked up now, once.
    std::string text, readError;
    if (!plainStem(name)) {
        readError = "not a plain sound name (letters, digits, '-' and '_' only)";
    } else {
        const std::string path = "sounds/" + std::string(name) + ".json";
        if (std::optional<std::string> found = content_.read(path))
            text = std::move(*found);
        else
            readError = "cannot read " + content_.where(path);
    }
    bool fresh = false;
    auto slot = slotFor(name, std::move(text), std::move(readError), lengthOnly_, fresh);
    Entry& e = clips_[std::string(name)];
    e.slot = std::move(slot);
    return resolve(name, e);
}

}  // namespace tb
