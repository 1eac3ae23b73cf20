// The desktop painter, in one file over the usual length on purpose: the art cache, the
// parallel rasteriser that fills it and the draw pass share the painter's private state (the
// size steps, the cropped parts, the textures), which splitting them would spread over headers
// that nothing else reads.
#include "backends/sdl/painter.h"

#include <SDL_image.h>
#ifndef __ANDROID__  // a phone names its font, an asset, and has no font library
#include <fontconfig/fontconfig.h>
#endif

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "backends/sdl/embedded_font.h"
#include "backends/sdl/os.h"
#include "base/disk_cache.h"
#include "base/hash.h"
#include "base/log.h"
#include "content/sprites.h"

namespace tb {

namespace {

constexpr int kAtlasCell = 64;
constexpr int kMaxTexture = 4096;
constexpr uint64_t kTextKeepFrames = 120;  // a label unseen for two seconds is dropped
// An art's texture at a size it no longer draws goes after a few frames: a resize storm or a
// scale tween must not keep one per size step.
constexpr uint64_t kArtKeepFrames = 3;

bool fileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Uint8 byte(float v) { return static_cast<Uint8>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }
SDL_Color color(const Color& c) { return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)}; }

// World rotation is counter-clockwise with y up; screen pixels run y down.
struct Rotation {
    float c, s;
    explicit Rotation(float degrees) : c(std::cos(degrees * kPi / 180)), s(std::sin(degrees * kPi / 180)) {}
    SDL_FPoint apply(Vec2 at, float x, float y) const { return {at.x + x * c + y * s, at.y - x * s + y * c}; }
};

// Five points up, inner radius as on the web canvas, so both devices throw the same stars.
struct Star {
    float px[10], py[10];
    Star() {
        for (int i = 0; i < 10; ++i) {
            const float r = (i % 2) ? 0.22f : 0.5f;
            const float t = static_cast<float>(i) * kPi / 5 - kPi / 2;
            px[i] = std::cos(t) * r;
            py[i] = std::sin(t) * r;
        }
    }
    bool inside(float x, float y) const {
        bool in = false;
        for (int i = 0, j = 9; i < 10; j = i++)
            if ((py[i] > y) != (py[j] > y) && x < (px[j] - px[i]) * (y - py[i]) / (py[j] - py[i]) + px[i]) in = !in;
        return in;
    }
};

// The star's corners are worked out once: the atlas asks about a quarter of a million points.
bool insideShape(const Star& star, int shape, float x, float y) {  // x, y in -0.5..0.5 of the cell
    switch (shape) {
        case 0:
            return x * x + y * y <= 0.25f;
        case 1:
            return std::fabs(x) <= 0.5f && std::fabs(y) <= 0.5f;
        case 2:
            return star.inside(x, y);
        default: {  // a capsule 1 wide and 0.35 high
            const float r = 0.175f;
            if (std::fabs(y) > r) return false;
            const float cx = std::clamp(x, -0.5f + r, 0.5f - r);
            return (x - cx) * (x - cx) + y * y <= r * r;
        }
    }
}

constexpr float kStreakV0 = 0.5f - 0.175f, kStreakV1 = 0.5f + 0.175f;

}  // namespace

std::string findFont(const std::string& preferred) {
    if (!preferred.empty()) return preferred;
    // Asked of the font library in this process: no helper program is started.
    std::string found;
#ifndef __ANDROID__
    if (FcConfig* config = FcInitLoadConfigAndFonts()) {
        if (FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("DejaVu Sans"))) {
            FcConfigSubstitute(config, pattern, FcMatchPattern);
            FcDefaultSubstitute(pattern);
            FcResult result = FcResultNoMatch;
            if (FcPattern* match = FcFontMatch(config, pattern, &result)) {
                FcChar8* file = nullptr;
                if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
                    found = reinterpret_cast<const char*>(file);
                FcPatternDestroy(match);
            }
            FcPatternDestroy(pattern);
        }
        FcConfigDestroy(config);
    }
#endif
    if (fileExists(found)) return found;
    return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

std::string findFallbackFont(const std::string& contentDir) {
#ifdef __ANDROID__
    (void)contentDir;
    return "japanese-round.ttf";
#else
    return contentDir + "/fonts/japanese-round.ttf";
#endif
}

Painter::Painter(SDL_Renderer* renderer, const ContentFiles& content, Log& log, std::string fontPath)
    : renderer_(renderer), content_(content), log_(log), fontPath_(std::move(fontPath)) {
    // One with no renderer only rasterises art, laid out on a thread of its own beside the
    // window's painter: it leaves SDL_ttf, whose start and end count without a lock, alone.
    ttfStarted_ = renderer_ && TTF_Init() == 0;
    if (renderer_) makeParticleAtlas();
}

void Painter::releaseTextures() {
    takeUpAhead();
    for (auto& [name, a] : arts_) {
        a.byBucket.clear();
        a.part = {};
    }
    texts_.clear();
    particleAtlas_.reset();
}

void Painter::useRenderer(SDL_Renderer* renderer) {
    releaseTextures();
    renderer_ = renderer;
    makeParticleAtlas();
}

size_t Painter::artTextures() const {
    size_t n = 0;
    for (const auto& [name, a] : arts_) n += a.byBucket.size();
    return n;
}

float Painter::bucketScale(float wanted, int* bucket) {
    const float w = std::max(wanted, 1.0f / 64);
    const int k = static_cast<int>(std::ceil(std::log2(w) * 4 - 1e-4f));
    if (bucket) *bucket = k;
    return std::exp2(static_cast<float>(k) / 4);
}

void Painter::makeParticleAtlas() {
    const int w = kAtlasCell * 4, h = kAtlasCell;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!s) return;
    // White shapes with soft edges (4x4 samples a pixel); the vertex colour tints them.
    constexpr int kSub = 4;
    const Star star;
    auto* px = static_cast<Uint8*>(s->pixels);
    for (int shape = 0; shape < 4; ++shape)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < kAtlasCell; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx) {
                        // One pixel of margin all round keeps filtering from bleeding into the next cell.
                        const float u = ((x + (sx + 0.5f) / kSub) - 1) / (kAtlasCell - 2) - 0.5f;
                        const float v = ((y + (sy + 0.5f) / kSub) - 1) / (kAtlasCell - 2) - 0.5f;
                        hits += insideShape(star, shape, u, v) ? 1 : 0;
                    }
                Uint8* p = px + y * s->pitch + (shape * kAtlasCell + x) * 4;
                p[0] = p[1] = p[2] = 255;
                p[3] = static_cast<Uint8>(hits * 255 / (kSub * kSub));
            }
    particleAtlas_.reset(SDL_CreateTextureFromSurface(renderer_, s));
    SDL_FreeSurface(s);
    if (particleAtlas_) {
        SDL_SetTextureBlendMode(particleAtlas_.get(), SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(particleAtlas_.get(), SDL_ScaleModeLinear);
    }
}

namespace {

SDL_Surface* rasteriseOnce(std::string_view svg, int w, int h) {
    SDL_RWops* rw = SDL_RWFromConstMem(svg.data(), static_cast<int>(svg.size()));
    if (!rw) return nullptr;
    SDL_Surface* s = IMG_LoadSizedSVG_RW(rw, w, h);
    SDL_RWclose(rw);
    return s;
}

// The least a band holds, in pixels, when a picture is cut into bands (at most four).
constexpr long kBandPixels = 256 * 1024;

}  // namespace

// A large picture is cut into bands of rows, which are rasterised side by side, each on a
// thread, and copied into place: the menu's background alone took 45 ms, the longest piece of
// a start with nothing cached. A band is the picture's SVG cut to its rows, as a part of a
// picture is (cropSvg). Art that cannot be cut is rasterised whole.
SDL_Surface* rasteriseArt(std::string_view svg, int w, int h, int bands) {
    if (bands <= 0) {
        const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        bands = static_cast<int>(std::clamp<long>(static_cast<long>(w) * h / kBandPixels, 1, std::min(4, cores)));
    }
    if (bands < 2 || w <= 0 || h < bands) return rasteriseOnce(svg, w, h);
    const std::string text(svg);
    std::vector<SDL_Rect> rows(static_cast<size_t>(bands));
    std::vector<std::string> cuts(rows.size());
    for (int i = 0; i < bands; ++i) {
        const int top = h * i / bands, bottom = h * (i + 1) / bands;
        rows[i] = {0, top, w, bottom - top};
        cuts[i] = Painter::cropSvg(text, w, h, rows[i]);
        if (cuts[i].empty()) return rasteriseOnce(svg, w, h);
    }
    SDL_Surface* whole = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (!whole) return nullptr;
    // Each band goes into place as soon as it is made, so that the bands and the whole are
    // held together no longer than they must be.
    std::atomic<bool> failed{false};
    auto band = [&](size_t i) {
        SDL_Surface* part = rasteriseOnce(cuts[i], w, rows[i].h);
        if (!part || part->w != w || part->h != rows[i].h || part->format->format != SDL_PIXELFORMAT_RGBA32)
            failed = true;
        else
            for (int y = 0; y < part->h; ++y)
                std::memcpy(static_cast<Uint8*>(whole->pixels) + static_cast<size_t>(rows[i].y + y) * whole->pitch,
                            static_cast<const Uint8*>(part->pixels) + static_cast<size_t>(y) * part->pitch,
                            static_cast<size_t>(w) * 4);
        SDL_FreeSurface(part);
    };
    std::vector<std::thread> helpers;
    for (size_t i = 1; i < rows.size(); ++i)
        helpers.emplace_back([&band, i] {
            band(i);
            // SDL keeps its error text per thread, and only its own threads give it back.
            SDL_TLSCleanup();
        });
    band(0);
    for (std::thread& t : helpers) t.join();
    if (!failed) return whole;
    SDL_FreeSurface(whole);
    return rasteriseOnce(svg, w, h);
}

Painter::Art& Painter::art(std::string_view name) {
    auto it = arts_.find(std::string(name));
    if (it != arts_.end()) return it->second;
    Art& a = arts_[std::string(name)];
    const std::string n(name);
    const bool plain = !n.empty() && n.find('/') == std::string::npos && n.find("..") == std::string::npos;
    std::optional<std::string> svg;
    if (plain) svg = content_.read("art/" + n + ".svg");
    if (!svg) {
        // The sprite library said so when it made the frame; a second line would only repeat it.
        a.missing = true;
        return a;
    }
    a.svg = std::move(*svg);
    if (!SpriteLibrary::svgSize(a.svg, a.svgPixels) || a.svgPixels.x <= 0 || a.svgPixels.y <= 0) {
        // No width and height on the root: let the rasteriser say how big it is.
        SDL_Surface* s = IMG_Load_RW(SDL_RWFromConstMem(a.svg.data(), static_cast<int>(a.svg.size())), 1);
        if (!s) {
            a.missing = true;
            log_.error("Art \"" + n + "\" could not be loaded: " + IMG_GetError());
            return a;
        }
        a.svgPixels = {static_cast<float>(s->w), static_cast<float>(s->h)};
        SDL_FreeSurface(s);
    }
    return a;
}

namespace {

// Exact sizes share the map with the quarter-octave buckets, above any bucket number.
constexpr int kExactKey = 1 << 20;

std::string cachePath(const std::string& folder, const std::string& svg, int w, int h) {
    char name[64];
    std::snprintf(name, sizeof name, "/art-%016llx-%dx%d.rgba", static_cast<unsigned long long>(fnv1a64(svg)), w, h);
    return folder + name;
}

constexpr uint32_t kCacheMagic = 0x31414254;  // "TBA1"

SDL_Surface* readCached(const std::string& path, int w, int h) {
    CacheIn in;
    uint32_t size[2] = {};
    if (!in.open(path, kCacheMagic, size, 2)) return nullptr;
    if (size[0] != static_cast<uint32_t>(w) || size[1] != static_cast<uint32_t>(h)) return nullptr;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    if (s && s->pitch == w * 4 && in.read(s->pixels, static_cast<size_t>(w) * 4 * static_cast<size_t>(h))) return s;
    if (s) SDL_FreeSurface(s);
    return nullptr;
}

// Whether the cache holds the whole picture, found without reading its pixels.
bool isCached(const std::string& path, int w, int h) {
    CacheIn in;
    uint32_t size[2] = {};
    std::error_code ec;
    return in.open(path, kCacheMagic, size, 2) && size[0] == static_cast<uint32_t>(w) &&
           size[1] == static_cast<uint32_t>(h) &&
           std::filesystem::file_size(path, ec) == sizeof(uint32_t) * 3 + static_cast<uintmax_t>(w) * 4 * h;
}

bool writeCached(const std::string& path, SDL_Surface* s) {
    return writeCacheFile(
        path, kCacheMagic, {static_cast<uint32_t>(s->w), static_cast<uint32_t>(s->h)}, [s](const CacheOut& out) {
            for (int y = 0; y < s->h; ++y)
                if (!out.write(static_cast<const char*>(s->pixels) + y * s->pitch, static_cast<size_t>(s->w) * 4))
                    return false;
            return true;
        });
}

// The cache files some raster of this process is making now. A second raster of the same
// picture waits for the first to write it and reads it back, instead of making it again:
// the first frame's pictures are started before the window's painter exists.
class FilesBeingMade {
public:
    // True when the caller is the one to make the file.
    bool claim(const std::string& path) {
        std::lock_guard<std::mutex> lock(mutex_);
        return paths_.insert(path).second;
    }
    // The picture itself, made and about to be written: a raster that waits for the file
    // takes it from here instead of from the disk (the write and the read back are the
    // longest part of the handing over). Both only read its pixels.
    void handOver(const std::string& path, std::shared_ptr<SDL_Surface> made) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (paths_.count(path)) handed_[path] = std::move(made);
        }
        changed_.notify_all();
    }
    void done(const std::string& path) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            paths_.erase(path);
            handed_.erase(path);
        }
        changed_.notify_all();
    }
    // True when it was being made, once it is written (or failed). With `made`, also once
    // the picture is handed over, which `made` then shares.
    bool waitFor(const std::string& path, std::shared_ptr<SDL_Surface>* made = nullptr) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (paths_.count(path) == 0) return false;
        changed_.wait(lock, [&] { return paths_.count(path) == 0 || (made && handed_.count(path)); });
        if (auto it = handed_.find(path); made && it != handed_.end()) *made = it->second;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string> paths_;
    std::map<std::string, std::shared_ptr<SDL_Surface>> handed_;
};

std::shared_ptr<SDL_Surface> owned(SDL_Surface* s) { return {s, SDL_FreeSurface}; }

FilesBeingMade& filesBeingMade() {
    static FilesBeingMade files;
    return files;
}

// One texture's pixels, from the disk cache or the SVG. Runs on worker threads: it touches
// nothing of the painter's.
struct Raster {
    const std::string* file;  // the SVG's bytes, held by the painter's art
    int w = 0, h = 0;
    std::string cacheFolder;
    std::string cropped;                   // the SVG narrowed to the part wanted, when only a part is
    std::shared_ptr<SDL_Surface> surface;  // shared only with the raster that made it, while it writes it
    bool fromSvg = false;
    bool wroteCache = false;
    // For another painter: written to the cache, not kept. Holding it for that painter would
    // hold it beside the sounds still being made, the start's largest buffers.
    bool diskOnly = false;
    std::string error;
    std::string claimed;  // the cache file this raster makes, which others wait for

    // Called before the raster is handed to a worker, so that a later raster of the same
    // picture finds it claimed.
    void claim() {
        if (!error.empty() || cacheFolder.empty()) return;
        const std::string path = cachePath(cacheFolder, cropped.empty() ? *file : cropped, w, h);
        if (filesBeingMade().claim(path)) claimed = path;
    }

    void run() {
        if (!error.empty()) return;  // refused before it started
        const std::string& svg = cropped.empty() ? *file : cropped;
        const std::string cached = cacheFolder.empty() ? std::string() : cachePath(cacheFolder, svg, w, h);
        struct Release {  // whatever way this returns, those waiting for the file go on
            Raster& job;
            ~Release() {
                if (job.diskOnly) job.surface.reset();
                if (!job.claimed.empty()) filesBeingMade().done(job.claimed);
            }
        } release{*this};
        // Whoever made it wrote the cache; the trim that follows a write is this painter's.
        if (!cached.empty() && claimed.empty() && filesBeingMade().waitFor(cached, diskOnly ? nullptr : &surface))
            wroteCache = true;
        if (surface) return;                                                // handed over as it was made
        if (diskOnly && !cached.empty() && isCached(cached, w, h)) return;  // there for the other painter
        if (!diskOnly && !cached.empty() && (surface = owned(readCached(cached, w, h)))) {
            // Used again: the cache lets the least recently used go first.
            std::error_code ec;
            std::filesystem::last_write_time(cached, std::filesystem::file_time_type::clock::now(), ec);
            return;
        }
        SDL_Surface* raw = rasteriseArt(svg, w, h);
        if (!raw) {
            error = IMG_GetError();
            return;
        }
        fromSvg = true;
        surface = owned(raw->format->format == SDL_PIXELFORMAT_RGBA32
                            ? raw
                            : SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0));
        if (surface.get() != raw) SDL_FreeSurface(raw);
        if (!surface || cached.empty()) return;
        if (!claimed.empty()) filesBeingMade().handOver(claimed, surface);
        wroteCache = writeCached(cached, surface.get());
    }
};

void runAll(std::vector<Raster>& jobs) {
    if (jobs.size() == 1) return jobs[0].run();
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next++) < jobs.size();) jobs[i].run();
    };
    const size_t threads = std::min<size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t)
        pool.emplace_back([&work] {
            work();
            // SDL keeps its error text per thread, and only its own threads give it back.
            SDL_TLSCleanup();
        });
    work();
    for (std::thread& t : pool) t.join();
}

}  // namespace

// Rasters started by prepareAhead, on a thread of their own so that the caller goes on.
struct Painter::Ahead {
    std::vector<Want> wants;
    std::vector<Raster> jobs;
    std::thread thread;
    ~Ahead() {
        if (thread.joinable()) thread.join();
    }
};

Painter::~Painter() {
    ahead_.reset();
    texts_.clear();
    for (auto& [px, f] : fonts_) TTF_CloseFont(f);
    fonts_.clear();
    if (ttfStarted_) TTF_Quit();
}

namespace {

// Attributes of an SVG's root tag, as written: name and the quoted value with its quotes.
struct RootTag {
    size_t open = 0, close = 0;  // "<svg" and its '>'
    std::vector<std::pair<std::string, std::string>> attributes;
    bool read(const std::string& svg) {
        open = svg.find("<svg");
        if (open == std::string::npos) return false;
        size_t at = open + 4;
        while (true) {
            while (at < svg.size() && std::isspace(static_cast<unsigned char>(svg[at]))) ++at;
            if (at >= svg.size()) return false;
            if (svg[at] == '>' || svg[at] == '/') break;
            const size_t eq = svg.find('=', at);
            if (eq == std::string::npos || eq + 1 >= svg.size()) return false;
            const char quote = svg[eq + 1];
            const size_t end = (quote == '"' || quote == '\'') ? svg.find(quote, eq + 2) : std::string::npos;
            if (end == std::string::npos) return false;
            std::string name = svg.substr(at, eq - at);
            while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
            attributes.emplace_back(std::move(name), svg.substr(eq + 1, end - eq));
            at = end + 1;
        }
        close = svg.find('>', at);
        return close != std::string::npos;
    }
    const std::string* find(const char* name) const {
        for (const auto& [n, v] : attributes)
            if (n == name) return &v;
        return nullptr;
    }
};

bool numbers(const std::string& quoted, float* out, int count) {
    const char* p = quoted.c_str() + 1;
    for (int i = 0; i < count; ++i) {
        while (*p == ' ' || *p == ',') ++p;
        char* end = nullptr;
        out[i] = std::strtof(p, &end);
        if (end == p) return false;
        p = end;
    }
    return true;
}

}  // namespace

std::string Painter::cropSvg(const std::string& svg, int w, int h, const SDL_Rect& part) {
    RootTag root;
    float width = 0, height = 0, box[4];
    if (!root.read(svg) || !root.find("width") || !root.find("height") || !numbers(*root.find("width"), &width, 1) ||
        !numbers(*root.find("height"), &height, 1) || width <= 0 || height <= 0 || w <= 0 || h <= 0)
        return {};
    if (const std::string* vb = root.find("viewBox")) {
        if (!numbers(*vb, box, 4) || box[2] <= 0 || box[3] <= 0) return {};
    } else {
        box[0] = box[1] = 0, box[2] = width, box[3] = height;
    }
    // The rasteriser stretches the root's box over the pixels asked for, each axis on its own;
    // a viewBox of another shape than the root would be fitted inside it, which no art does.
    if (std::fabs(box[2] / box[3] - width / height) > 1e-3f * width / height) return {};
    const double ux = box[2] / w, uy = box[3] / h;  // user units per pixel of the whole picture
    char tag[256];
    std::snprintf(tag, sizeof tag,
                  " width=\"%d\" height=\"%d\" viewBox=\"%.9g %.9g %.9g %.9g\" preserveAspectRatio=\"none\"", part.w,
                  part.h, box[0] + part.x * ux, box[1] + part.y * uy, part.w * ux, part.h * uy);
    std::string out = svg.substr(0, root.open) + "<svg" + tag;
    for (const auto& [name, value] : root.attributes)
        if (name != "width" && name != "height" && name != "viewBox" && name != "preserveAspectRatio")
            out += " " + name + "=" + value;
    out.append(svg, root.close, std::string::npos);
    return out;
}

namespace {

// Parts are cut on this grid of the whole picture's pixels, and reach a little past the
// screen, so a background that shifts by a few pixels keeps its part.
constexpr int kPartGrid = 64;

}  // namespace

Painter::Size Painter::textureSize(const Art& a, float wanted) const {
    int bucket = 0;
    float scale = bucketScale(wanted, &bucket);
    const float largest = std::max(a.svgPixels.x, a.svgPixels.y);
    if (largest * scale > kMaxTexture) {  // round down here, or the cap is overshot again
        bucket = static_cast<int>(std::floor(std::log2(kMaxTexture / largest) * 4));
        scale = std::exp2(static_cast<float>(bucket) / 4);
    }
    auto pixels = [&](float f) {
        return Size{bucket, std::clamp(static_cast<int>(std::ceil(a.svgPixels.x * f)), 1, kMaxTexture),
                    std::clamp(static_cast<int>(std::ceil(a.svgPixels.y * f)), 1, kMaxTexture)};
    };
    Size size = pixels(scale);
    // A bucket's rounding up must not take the picture past the screen: a background would
    // cost twice the pixels for nothing. Such pictures get the size they are drawn at, or the
    // screen's where the rounding would cross it.
    if (screen_.x > 0 && (size.w > screen_.x || size.h > screen_.y) &&
        std::min(scale, wanted) < kMaxTexture / largest) {
        const float fits = std::min(screen_.x / a.svgPixels.x, screen_.y / a.svgPixels.y);
        const float exact = wanted >= fits ? wanted : std::min(scale, fits);
        size = pixels(exact);
        size.key = kExactKey + size.w;
    }
    return size;
}

Painter::Placed Painter::place(const DrawItem& d, const Viewport& vp) {
    const float W = std::fabs(d.size.x) * vp.pixelsPerUnit, H = std::fabs(d.size.y) * vp.pixelsPerUnit;
    // The pivot stays put when mirrored: the image turns over about it.
    const float cx = (d.size.x < 0 ? 1 - d.pivot.x : d.pivot.x) * W;
    const float cy = (d.size.y < 0 ? d.pivot.y : 1 - d.pivot.y) * H;
    const Vec2 at = worldToScreen2(vp, d.pos);
    return {{at.x - cx, at.y - cy, W, H}, {cx, cy}};
}

bool Painter::sizeFor(const Art& a, const DrawItem& d, const Viewport& vp, Size& size) const {
    const Placed p = place(d, vp);
    size = textureSize(a, std::max(p.dst.w / a.svgPixels.x, p.dst.h / a.svgPixels.y));
    // Only a picture larger than the screen, drawn upright, unmirrored and unscrolled, is cut
    // to what shows: every other picture keeps the pixels it always had.
    const bool upright = d.rotation == 0 && d.size.x > 0 && d.size.y > 0 && d.uvOffset.x == std::floor(d.uvOffset.x) &&
                         d.uvOffset.y == std::floor(d.uvOffset.y);
    if (size.key < kExactKey || !upright) return true;
    const float kx = size.w / p.dst.w, ky = size.h / p.dst.h;  // texture pixels per screen pixel
    const float x0 = std::max(0.0f, -p.dst.x) * kx, x1 = std::min(screen_.x, p.dst.x + p.dst.w) * kx - p.dst.x * kx;
    const float y0 = std::max(0.0f, -p.dst.y) * ky, y1 = std::min(screen_.y, p.dst.y + p.dst.h) * ky - p.dst.y * ky;
    if (x1 <= x0 || y1 <= y0) return false;  // wholly off the screen
    auto down = [](float v) { return std::max(0, static_cast<int>(std::floor((v - 1) / kPartGrid)) * kPartGrid); };
    auto up = [](float v, int limit) {
        return std::min(limit, static_cast<int>(std::ceil((v + 1) / kPartGrid)) * kPartGrid);
    };
    const SDL_Rect part{down(x0), down(y0), up(x1, size.w) - down(x0), up(y1, size.h) - down(y0)};
    if (part.w == size.w && part.h == size.h) return true;
    // A part already held that covers this one serves: a small move rasterises nothing.
    const Art::Part& held = a.part;
    if (held.texture && held.key == size.key && held.rect.x <= part.x && held.rect.y <= part.y &&
        held.rect.x + held.rect.w >= part.x + part.w && held.rect.y + held.rect.h >= part.y + part.h)
        size.part = held.rect;
    else
        size.part = part;
    return true;
}

SDL_Texture* Painter::cachedTexture(Art& a, const Size& size) {
    if (size.cropped()) {
        const SDL_Rect& r = a.part.rect;
        const bool same = a.part.key == size.key && r.x == size.part.x && r.y == size.part.y && r.w == size.part.w &&
                          r.h == size.part.h;
        return same ? a.part.texture.get() : nullptr;
    }
    auto it = a.byBucket.find(size.key);
    if (it == a.byBucket.end()) return nullptr;
    it->second.lastUsed = frame_;
    return it->second.texture.get();
}

namespace {

Raster rasterFor(const std::string& svg, int w, int h, const SDL_Rect& part, const std::string& cacheFolder) {
    if (part.w <= 0) return {&svg, w, h, cacheFolder};
    Raster job{&svg, part.w, part.h, cacheFolder, Painter::cropSvg(svg, w, h, part)};
    if (job.cropped.empty()) job.error = "its root has no width, height and matching viewBox to cut a part by";
    return job;
}

}  // namespace

SDL_Texture* Painter::artTexture(Art& a, std::string_view name, const Size& size) {
    if (SDL_Texture* t = cachedTexture(a, size)) return t;
    Raster job = rasterFor(a.svg, size.w, size.h, size.part, diskCache_);
    job.run();
    rasterised_ += job.fromSvg;
    if (job.wroteCache) trimDiskCache();
    return adopt(a, name, size, job.surface.get(), job.error);
}

SDL_Texture* Painter::adopt(Art& a, std::string_view name, const Size& size, SDL_Surface* s, const std::string& error) {
    if (!s) {
        a.missing = true;
        a.byBucket.clear();
        a.part = {};
        log_.error("Art \"" + std::string(name) + "\" could not be rasterised: " + error);
        return nullptr;
    }
    largestRaster_ = std::max(largestRaster_, static_cast<size_t>(s->w) * s->h);
    Texture t(SDL_CreateTextureFromSurface(renderer_, s));
    if (!t) {
        a.missing = true;
        log_.error("Art \"" + std::string(name) + "\" could not become a texture: " + SDL_GetError());
        return nullptr;
    }
    SDL_SetTextureBlendMode(t.get(), SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(t.get(), SDL_ScaleModeLinear);
    if (size.cropped()) {
        a.part = {size.key, size.part, std::move(t)};
        return a.part.texture.get();
    }
    return a.byBucket.insert_or_assign(size.key, Art::Bucket{std::move(t), frame_}).first->second.texture.get();
}

std::vector<Painter::Want> Painter::wanted(const DrawList& list, const Viewport& vp) {
    std::vector<Want> wants;
    for (const DrawItem& d : list.items) {
        if (d.kind != DrawItem::Kind::Sprite || d.tint.a <= 0) continue;
        const float W = std::fabs(d.size.x) * vp.pixelsPerUnit, H = std::fabs(d.size.y) * vp.pixelsPerUnit;
        if (W < 0.5f && H < 0.5f) continue;
        Art& a = art(d.art);
        if (a.missing) continue;
        Size size;
        if (!sizeFor(a, d, vp, size) || cachedTexture(a, size)) continue;
        bool dup = false;
        for (const Want& w : wants)
            dup = dup || (w.art == &a && w.size.key == size.key && w.size.cropped() == size.cropped());
        if (!dup) wants.push_back({&a, d.art, size});
    }
    return wants;
}

void Painter::prepare(const DrawList& list, const Viewport& vp) {
    takeUpAhead();
    std::vector<Want> wants = wanted(list, vp);
    if (wants.size() < 2) return;  // one is drawn as it comes
    Ahead batch{std::move(wants), {}, {}};
    for (const Want& w : batch.wants)
        batch.jobs.push_back(rasterFor(w.art->svg, w.size.w, w.size.h, w.size.part, diskCache_));
    runAll(batch.jobs);
    adoptAll(batch);
}

void Painter::prepareAhead(const DrawList& list, Vec2 screen) {
    takeUpAhead();
    ahead_ = startAhead(list, screen, false);
}

void Painter::prepareOnDisk(const DrawList& list, Vec2 screen) {
    if (diskCache_.empty()) return;  // nothing another painter could read back
    takeUpAhead();
    ahead_ = startAhead(list, screen, true);
}

std::unique_ptr<Painter::Ahead> Painter::startAhead(const DrawList& list, Vec2 screen, bool diskOnly) {
    screen_ = screen;
    auto batch = std::make_unique<Ahead>();
    batch->wants = wanted(list, viewportFor(screen, list.cameraCenter, list.safeHalfExtent));
    if (batch->wants.empty()) return nullptr;
    for (const Want& w : batch->wants) {
        batch->jobs.push_back(rasterFor(w.art->svg, w.size.w, w.size.h, w.size.part, diskCache_));
        batch->jobs.back().diskOnly = diskOnly;
        batch->jobs.back().claim();
    }
    batch->thread = std::thread([jobs = &batch->jobs] {
        runAll(*jobs);
        SDL_TLSCleanup();
    });
    return batch;
}

void Painter::takeUpAhead() {
    if (!ahead_) return;
    ahead_->thread.join();
    if (renderer_)
        adoptAll(*ahead_);
    else  // rasters for the disk cache keep nothing
        for (const Raster& job : ahead_->jobs) rasterised_ += job.fromSvg;
    ahead_.reset();
}

// Every texture of a finished batch into the cache; each surface goes once it is a texture.
void Painter::adoptAll(Ahead& batch) {
    bool wrote = false;
    for (size_t i = 0; i < batch.wants.size(); ++i) {
        Raster& job = batch.jobs[i];
        rasterised_ += job.fromSvg;
        wrote = wrote || job.wroteCache;
        adopt(*batch.wants[i].art, batch.wants[i].name, batch.wants[i].size, job.surface.get(), job.error);
        job.surface.reset();
    }
    if (wrote) trimDiskCache();
}

void Painter::dropUnusedTextures() {
    for (auto& [name, a] : arts_) {
        if (a.byBucket.size() < 2) continue;
        auto last = a.byBucket.begin();
        for (auto it = a.byBucket.begin(); it != a.byBucket.end(); ++it)
            if (it->second.lastUsed > last->second.lastUsed) last = it;
        for (auto it = a.byBucket.begin(); it != a.byBucket.end();)
            it = it != last && it->second.lastUsed + kArtKeepFrames < frame_ ? a.byBucket.erase(it) : std::next(it);
    }
}

// Runs on the main thread after the frame's writes, so no two trims race.
void Painter::trimDiskCache() {
    namespace fs = std::filesystem;
    struct Entry {
        fs::file_time_type used;
        std::uintmax_t bytes;
        fs::path path;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code ec;
    for (auto it = fs::directory_iterator(diskCache_, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("art-", 0) != 0 || !name.ends_with(".rgba") || !it->is_regular_file(ec)) continue;
        const std::uintmax_t bytes = it->file_size(ec);
        if (ec) continue;
        entries.push_back({it->last_write_time(ec), bytes, it->path()});
        total += bytes;
    }
    if (total <= diskCacheLimit_) return;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& e : entries) {
        if (total <= diskCacheLimit_ / 4 * 3) break;
        if (fs::remove(e.path, ec)) total -= e.bytes;
    }
}

void Painter::draw(const DrawList& list, Vec2 screen) {
    ++frame_;
    screen_ = screen;
    const Viewport vp = viewportFor(screen, list.cameraCenter, list.safeHalfExtent);
    prepare(list, vp);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, byte(list.clear.r), byte(list.clear.g), byte(list.clear.b), 255);
    SDL_RenderClear(renderer_);
    const auto& items = list.items;
    for (size_t i = 0; i < items.size();) {
        const DrawItem& d = items[i];
        if (d.kind == DrawItem::Kind::Particle) {
            size_t end = i + 1;
            while (end < items.size() && items[end].kind == DrawItem::Kind::Particle) ++end;
            drawParticles(&items[i], end - i, vp);
            i = end;
            continue;
        }
        if (d.kind == DrawItem::Kind::Sprite)
            drawSprite(d, vp);
        else
            drawText(d, vp);
        ++i;
    }
    for (auto it = texts_.begin(); it != texts_.end();)
        it = it->second.lastUsed + kTextKeepFrames < frame_ ? texts_.erase(it) : std::next(it);
    dropUnusedTextures();
}

void Painter::drawSprite(const DrawItem& d, const Viewport& vp) {
    if (d.tint.a <= 0) return;
    const float W = std::fabs(d.size.x) * vp.pixelsPerUnit, H = std::fabs(d.size.y) * vp.pixelsPerUnit;
    if (W < 0.5f && H < 0.5f) return;
    Art& a = art(d.art);
    if (a.missing) return;
    Size size;
    if (!sizeFor(a, d, vp, size)) return;
    SDL_Texture* tex = artTexture(a, d.art, size);
    if (!tex) return;
    const SDL_Color c = color(d.tint);
    const float u = d.uvOffset.x - std::floor(d.uvOffset.x), v = d.uvOffset.y - std::floor(d.uvOffset.y);
    if (u != 0 || v != 0) {
        drawScrolling(tex, d, vp);
        return;
    }
    SDL_SetTextureColorMod(tex, c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(tex, c.a);
    const Placed p = place(d, vp);
    if (size.cropped()) {  // upright and unmirrored: the part goes where it sits in the whole
        const float sx = p.dst.w / size.w, sy = p.dst.h / size.h;
        const SDL_FRect dst{p.dst.x + size.part.x * sx, p.dst.y + size.part.y * sy, size.part.w * sx, size.part.h * sy};
        SDL_RenderCopyExF(renderer_, tex, nullptr, &dst, 0, nullptr, SDL_FLIP_NONE);
        return;
    }
    const int flip = (d.size.x < 0 ? SDL_FLIP_HORIZONTAL : 0) | (d.size.y < 0 ? SDL_FLIP_VERTICAL : 0);
    SDL_RenderCopyExF(renderer_, tex, nullptr, &p.dst, -d.rotation, &p.pivot, static_cast<SDL_RendererFlip>(flip));
}

void Painter::drawScrolling(SDL_Texture* tex, const DrawItem& d, const Viewport& vp) {
    // The offset picks where in the image the left and bottom edges sample; the image wraps,
    // so the rectangle is up to four pieces of it, cut where the image's edge comes round.
    const float W = std::fabs(d.size.x) * vp.pixelsPerUnit, H = std::fabs(d.size.y) * vp.pixelsPerUnit;
    const float u = d.uvOffset.x - std::floor(d.uvOffset.x), v = d.uvOffset.y - std::floor(d.uvOffset.y);
    const float sx = d.size.x < 0 ? -1.0f : 1.0f, sy = d.size.y < 0 ? -1.0f : 1.0f;
    const Vec2 at = worldToScreen2(vp, d.pos);
    const Rotation rot(d.rotation);
    const float left = -d.pivot.x * W, top = -(1 - d.pivot.y) * H;
    struct Span {
        float from, to, t0, t1;
    };
    Span xs[2], ys[2];
    int nx = 0, ny = 0;
    if (u > 0) {
        xs[nx++] = {0, (1 - u) * W, u, 1};
        xs[nx++] = {(1 - u) * W, W, 0, u};
    } else {
        xs[nx++] = {0, W, 0, 1};
    }
    if (v > 0) {  // texture rows run down from the top; v counts up from the bottom
        ys[ny++] = {0, v * H, 1 - v, 1};
        ys[ny++] = {v * H, H, 0, 1 - v};
    } else {
        ys[ny++] = {0, H, 0, 1};
    }
    SDL_SetTextureColorMod(tex, 255, 255, 255);
    SDL_SetTextureAlphaMod(tex, 255);
    const SDL_Color c = color(d.tint);
    vertices_.clear();
    indices_.clear();
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) {
            const int base = static_cast<int>(vertices_.size());
            const float x0 = left + xs[i].from, x1 = left + xs[i].to, y0 = top + ys[j].from, y1 = top + ys[j].to;
            auto vert = [&](float x, float y, float tu, float tv) {
                vertices_.push_back({rot.apply(at, x * sx, y * sy), c, {tu, tv}});
            };
            vert(x0, y0, xs[i].t0, ys[j].t0);
            vert(x1, y0, xs[i].t1, ys[j].t0);
            vert(x1, y1, xs[i].t1, ys[j].t1);
            vert(x0, y1, xs[i].t0, ys[j].t1);
            for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
        }
    SDL_RenderGeometry(renderer_, tex, vertices_.data(), static_cast<int>(vertices_.size()), indices_.data(),
                       static_cast<int>(indices_.size()));
}

void Painter::drawParticles(const DrawItem* items, size_t count, const Viewport& vp) {
    if (!particleAtlas_) return;
    vertices_.clear();
    indices_.clear();
    const float cell = 1.0f / 4;
    for (size_t i = 0; i < count; ++i) {
        const DrawItem& d = items[i];
        if (d.tint.a <= 0 || d.size.x <= 0) continue;
        const int shape = static_cast<int>(d.shape);
        const float u0 = shape * cell, u1 = u0 + cell;
        const bool streak = d.shape == DrawItem::Shape::Streak;
        const float v0 = streak ? kStreakV0 : 0, v1 = streak ? kStreakV1 : 1;
        // The atlas cell has a pixel of margin; the quad grows by the same share.
        const float grow = static_cast<float>(kAtlasCell) / (kAtlasCell - 2);
        const float hw = d.size.x * vp.pixelsPerUnit * 0.5f * grow, hh = d.size.y * vp.pixelsPerUnit * 0.5f * grow;
        const Vec2 at = worldToScreen2(vp, d.pos);
        const Rotation rot(d.rotation);
        const SDL_Color c = color(d.tint);
        const int base = static_cast<int>(vertices_.size());
        vertices_.push_back({rot.apply(at, -hw, -hh), c, {u0, v0}});
        vertices_.push_back({rot.apply(at, hw, -hh), c, {u1, v0}});
        vertices_.push_back({rot.apply(at, hw, hh), c, {u1, v1}});
        vertices_.push_back({rot.apply(at, -hw, hh), c, {u0, v1}});
        for (int k : {0, 1, 2, 0, 2, 3}) indices_.push_back(base + k);
    }
    if (indices_.empty()) return;
    SDL_RenderGeometry(renderer_, particleAtlas_.get(), vertices_.data(), static_cast<int>(vertices_.size()),
                       indices_.data(), static_cast<int>(indices_.size()));
}

// Words are wrapped here rather than by SDL_ttf so that lines break and space out as on the
// web canvas: greedy by measured width, one line height apart, each line centred.
SDL_Surface* Painter::renderLines(TTF_Font* f, const std::string& text, int wrap, int lineStep) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t nl = std::min(text.find('\n', start), text.size());
        const std::string para = text.substr(start, nl - start);
        std::string line;
        size_t pos = 0;
        while (pos < para.size()) {
            const size_t sp = std::min(para.find(' ', pos), para.size());
            const std::string word = para.substr(pos, sp - pos);
            pos = sp + 1;
            if (word.empty()) continue;
            const std::string next = line.empty() ? word : line + " " + word;
            int w = 0, h = 0;
            if (wrap > 0 && !line.empty() && TTF_SizeUTF8(f, next.c_str(), &w, &h) == 0 && w > wrap) {
                lines.push_back(line);
                line = word;
            } else {
                line = next;
            }
        }
        lines.push_back(line);
        start = nl + 1;
    }
    std::vector<SDL_Surface*> rendered;
    int width = 1;
    for (const std::string& l : lines) {
        SDL_Surface* s = l.empty() ? nullptr : TTF_RenderUTF8_Blended(f, l.c_str(), SDL_Color{255, 255, 255, 255});
        rendered.push_back(s);
        if (s) width = std::max(width, s->w);
    }
    const int fontHeight = TTF_FontHeight(f);
    const int height = std::max(1, lineStep * static_cast<int>(lines.size() - 1) + fontHeight);
    SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    for (size_t i = 0; i < rendered.size(); ++i) {
        SDL_Surface* s = rendered[i];
        if (!s) continue;
        if (out) {
            SDL_SetSurfaceBlendMode(s, SDL_BLENDMODE_NONE);
            SDL_Rect dst{(width - s->w) / 2, static_cast<int>(i) * lineStep + (fontHeight - s->h) / 2, s->w, s->h};
            SDL_BlitSurface(s, nullptr, out, &dst);
        }
        SDL_FreeSurface(s);
    }
    return out;
}

namespace {

TTF_Font* openFont(const std::string& path, int px) {
    if (!path.empty()) return TTF_OpenFont(path.c_str(), px);
    return TTF_OpenFontRW(SDL_RWFromConstMem(kEmbeddedFont, static_cast<int>(kEmbeddedFontBytes)), 1, px);
}

// Whether the font has a glyph for every letter of the UTF-8 text (line breaks aside).
bool covers(TTF_Font* f, std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int n = c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : c >> 3 == 30 ? 4 : 1;
        Uint32 cp = n == 1 ? c : c & (0x7f >> n);
        for (int k = 1; k < n && i + k < text.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3f);
        i += static_cast<size_t>(n);
        if (cp >= 0x20 && !TTF_GlyphIsProvided32(f, cp)) return false;
    }
    return true;
}

std::string fontName(const std::string& path) { return path.empty() ? std::string("built into the game") : path; }

}  // namespace

// The first font that opens: --font, the game's own, the machine's. Text is never lost to a
// missing or broken font file while another can be had. Then the fallbacks for letters it
// lacks: the shipped Japanese face, and the machine's font when that is not the chosen one.
void Painter::chooseFonts() {
    fontsChosen_ = true;
    std::vector<std::string> candidates;
    if (!fontPath_.empty()) candidates.push_back(fontPath_);
    if (kEmbeddedFontBytes > 0) candidates.emplace_back();
    const std::string machine = findFont("");
    candidates.push_back(machine);
    for (const std::string& path : candidates) {
        if (TTF_Font* f = openFont(path, 16)) {
            TTF_CloseFont(f);
            fontSources_.push_back(path);
            break;
        }
        log_.error("Font " + fontName(path) + " could not be opened (" + TTF_GetError() + ")");
    }
    if (fontSources_.empty()) {
        log_.error("No font could be opened; text is not drawn");
        return;
    }
    // The fallbacks open when a text first needs them: a content without the Japanese face
    // costs nothing until Japanese is shown.
    if (!fallbackPath_.empty()) fontSources_.push_back(fallbackPath_);
    if (fontSources_.front() != machine) fontSources_.push_back(machine);
}

TTF_Font* Painter::sizedFont(size_t source, int px) {
    const auto key = std::make_pair(source, px);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (failedSources_.count(source)) return nullptr;
    TTF_Font* f = openFont(fontSources_[source], px);
    if (f) {
        fonts_.emplace(key, f);
    } else if (source > 0) {
        failedSources_.insert(source);  // one line, not one a frame
        log_.error("Font " + fontName(fontSources_[source]) + " could not be opened (" + TTF_GetError() +
                   "); text it alone has glyphs for shows in the main font");
    }
    return f;
}

TTF_Font* Painter::font(int px, std::string_view text) {
    if (!ttfStarted_) return nullptr;
    if (!fontsChosen_) chooseFonts();
    if (fontSources_.empty()) return nullptr;
    TTF_Font* chosen = sizedFont(0, px);
    if (!chosen || covers(chosen, text)) return chosen;
    // A letter the game's font lacks (Japanese, say): the first fallback that has them all.
    for (size_t source = 1; source < fontSources_.size(); ++source)
        if (TTF_Font* f = sizedFont(source, px); f && covers(f, text)) return f;
    return chosen;
}

void Painter::drawText(const DrawItem& d, const Viewport& vp) {
    if (d.text.empty() || d.tint.a <= 0 || d.fontSize <= 0) return;
    // The glyphs are four fifths of the line height, as on the web canvas.
    const int px = std::clamp(static_cast<int>(std::lround(d.fontSize * vp.pixelsPerUnit * 0.8f)), 1, 512);
    const int wrap = d.wrapWidth > 0 ? std::max(1, static_cast<int>(std::lround(d.wrapWidth * vp.pixelsPerUnit))) : 0;
    const int lineStep = std::max(1, static_cast<int>(std::lround(d.fontSize * vp.pixelsPerUnit)));
    TextKey key{std::string(d.text), px, wrap};
    auto it = texts_.find(key);
    if (it == texts_.end()) {
        TTF_Font* f = font(px, key.text);
        if (!f) return;
        TextEntry e;
        SDL_Surface* s = renderLines(f, key.text, wrap, lineStep);
        if (!s) return;
        e.texture.reset(SDL_CreateTextureFromSurface(renderer_, s));
        e.w = s->w;
        e.h = s->h;
        SDL_FreeSurface(s);
        if (!e.texture) return;
        SDL_SetTextureBlendMode(e.texture.get(), SDL_BLENDMODE_BLEND);
        it = texts_.emplace(std::move(key), std::move(e)).first;
    }
    TextEntry& e = it->second;
    e.lastUsed = frame_;
    const SDL_Color c = color(d.tint);
    SDL_SetTextureColorMod(e.texture.get(), c.r, c.g, c.b);
    SDL_SetTextureAlphaMod(e.texture.get(), c.a);
    // The block of lines is centred on the object, as on every device.
    const Vec2 at = worldToScreen2(vp, d.pos);
    const SDL_FRect dst{std::round(at.x - e.w / 2.0f), std::round(at.y - e.h / 2.0f), static_cast<float>(e.w),
                        static_cast<float>(e.h)};
    SDL_RenderCopyF(renderer_, e.texture.get(), nullptr, &dst);
}

float Painter::textWidth(std::string_view text, float lineHeight) {
    // Measured at a large size and scaled: glyphs are four fifths of the line height.
    constexpr int kLinePx = 100;
    TTF_Font* f = font(kLinePx * 4 / 5, text);
    if (!f) return estimatedTextWidth(text, lineHeight);
    int widest = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t nl = std::min(text.find('\n', start), text.size());
        const std::string line(text.substr(start, nl - start));
        int w = 0, h = 0;
        if (!line.empty() && TTF_SizeUTF8(f, line.c_str(), &w, &h) == 0) widest = std::max(widest, w);
        start = nl + 1;
    }
    return static_cast<float>(widest) / kLinePx * lineHeight;
}

}  // namespace tb
