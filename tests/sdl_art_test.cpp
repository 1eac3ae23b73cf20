// Every picture in content/art as the desktop device rasterises it, against librsvg's
// rsvg-convert as the reference, at half and full reference size and as wide as a big phone
// is: close in colour on the whole and in every part of the picture, so a stroke drawn as a
// bar, a block or a gradient gone flat shows up by name.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/painter.h"
#include "base/files.h"
#include "content/sprites.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWideScreen = 1920;   // the smallest phone or tablet width where faults showed
constexpr int kCompareWidth = 480;  // big pictures are box-filtered down to about this first
constexpr int kTile = 16;           // samples per side of a tile at that size

// Colour differences are of premultiplied RGBA, averaged over the four channels (0..255).
// Edges are smoothed a little differently by the two rasterisers; a misdrawn shape is not.
constexpr double kMeanLimit = 4.0;
constexpr double kTileLimit = 10.0;

// Premultiplied RGBA samples, each the mean of a factor x factor box of pixels.
struct Picture {
    int w = 0, h = 0;
    std::vector<float> rgba;
};

Picture boxFiltered(SDL_Surface* raw, int factor, int w, int h) {
    Picture p;
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    if (!s) return p;
    p.w = (w + factor - 1) / factor;
    p.h = (h + factor - 1) / factor;
    p.rgba.assign(static_cast<size_t>(p.w) * p.h * 4, 0.0f);
    std::vector<int> count(static_cast<size_t>(p.w) * p.h, 0);
    for (int y = 0; y < h; ++y) {
        const Uint8* row = static_cast<const Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            const Uint8* px = row + x * 4;
            const size_t i = static_cast<size_t>(y / factor) * p.w + x / factor;
            const float a = px[3] / 255.0f;
            for (int c = 0; c < 3; ++c) p.rgba[i * 4 + c] += px[c] * a;
            p.rgba[i * 4 + 3] += px[3];
            ++count[i];
        }
    }
    for (size_t i = 0; i < count.size(); ++i)
        for (int c = 0; c < 4; ++c) p.rgba[i * 4 + c] /= static_cast<float>(count[i]);
    SDL_FreeSurface(s);
    return p;
}

struct Difference {
    double mean = 0, worstTile = 0;
    int tileX = 0, tileY = 0;  // the worst tile's corner in the pictures' own pixels
};

Difference compare(const Picture& a, const Picture& b, int factor) {
    Difference d;
    const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
    if (w == 0 || h == 0) return d;
    std::vector<double> diff(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t ia = (static_cast<size_t>(y) * a.w + x) * 4, ib = (static_cast<size_t>(y) * b.w + x) * 4;
            double sum = 0;
            for (int c = 0; c < 4; ++c) sum += std::fabs(a.rgba[ia + c] - b.rgba[ib + c]) / 4;
            diff[static_cast<size_t>(y) * w + x] = sum;
            d.mean += sum;
        }
    d.mean /= static_cast<double>(diff.size());
    // The last tile of a row or column overlaps the one before, so no sliver of edge pixels
    // counts as a tile of its own.
    auto tileStart = [](int at, int size) { return std::max(0, std::min(at, size - kTile)); };
    for (int y0 = 0; y0 < h; y0 += kTile)
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int tx = tileStart(x0, w), ty = tileStart(y0, h);
            const int tw = std::min(kTile, w), th = std::min(kTile, h);
            double sum = 0;
            for (int y = ty; y < ty + th; ++y)
                for (int x = tx; x < tx + tw; ++x) sum += diff[static_cast<size_t>(y) * w + x];
            if (sum / (tw * th) > d.worstTile) {
                d.worstTile = sum / (tw * th);
                d.tileX = tx * factor;
                d.tileY = ty * factor;
            }
        }
    return d;
}

struct Case {
    std::string name, svg;
    fs::path file, reference;
    int w, h;
    Picture ours;
    std::string error;
};

template <class F>
void inParallel(size_t n, F&& work) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < std::max(2u, std::thread::hardware_concurrency()); ++t)
        threads.emplace_back([&] {
            for (size_t i = next++; i < n; i = next++) work(i);
        });
    for (auto& t : threads) t.join();
}

TEST(SdlArt, EveryPictureMatchesTheReferenceRasteriser) {
    if (std::system("command -v rsvg-convert >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "rsvg-convert is missing (Debian: librsvg2-bin), so the art is not compared";
    const fs::path dir = fs::temp_directory_path() / ("tb-art-" + std::to_string(getpid()));
    fs::create_directories(dir);

    std::vector<Case> cases;
    for (const auto& entry : fs::directory_iterator(fs::path(TB_CONTENT_DIR) / "art")) {
        if (entry.path().extension() != ".svg") continue;
        const std::string svg = tb::readFile(entry.path());
        tb::Vec2 size;
        ASSERT_TRUE(tb::SpriteLibrary::svgSize(svg, size)) << entry.path() << " declares no size";
        const std::string name = entry.path().stem().string();
        // Full width of a big screen, but never taller than the game ever draws a picture (a
        // cable that runs far above the screen would otherwise ask for a raster 80000 px high).
        const float wide = std::min(kWideScreen / size.x, tb::SpriteLibrary::kMaxArtPixels / size.y);
        for (const float scale : {0.5f, 1.0f, wide}) {
            const int w = std::max(1, static_cast<int>(std::lround(size.x * scale)));
            const int h = std::max(1, static_cast<int>(std::lround(size.y * scale)));
            const fs::path out = dir / (name + "-" + std::to_string(w) + ".png");
            cases.push_back({name, svg, entry.path(), out, w, h, {}, {}});
        }
    }
    std::sort(cases.begin(), cases.end(), [](const Case& a, const Case& b) { return a.w * a.h > b.w * b.h; });

    // The references, several at once, while this process rasterises its own.
    const fs::path jobs = dir / "jobs";
    {
        std::ofstream list(jobs, std::ios::binary);
        for (const Case& c : cases)
            list << c.w << '\0' << c.h << '\0' << c.file.string() << '\0' << c.reference.string() << '\0';
    }
    const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
    const std::string command = "xargs -0 -n 4 -P " + std::to_string(workers) +
                                " sh -c 'rsvg-convert -w \"$0\" -h \"$1\" -o \"$3\" \"$2\"' < '" + jobs.string() + "'";
    auto references = std::async(std::launch::async, [&] { return std::system(command.c_str()); });

    auto factorOf = [](int w) { return std::max(1, w / kCompareWidth); };
    inParallel(cases.size(), [&](size_t i) {
        Case& c = cases[i];
        SDL_Surface* s = tb::rasteriseArt(c.svg, c.w, c.h);
        if (!s) {
            c.error = std::string("could not be rasterised: ") + IMG_GetError();
            return;
        }
        // The rasteriser may round a side up by a pixel; the picture is the asked size.
        c.ours = boxFiltered(s, factorOf(c.w), std::min(s->w, c.w), std::min(s->h, c.h));
        SDL_FreeSurface(s);
    });
    ASSERT_EQ(references.get(), 0) << "rsvg-convert failed: " << command;

    std::mutex m;
    std::vector<std::string> faults;
    double worstMean = 0, worstTile = 0;
    std::string worstTileAt;
    inParallel(cases.size(), [&](size_t i) {
        Case& c = cases[i];
        const std::string where = c.name + " at " + std::to_string(c.w) + "x" + std::to_string(c.h);
        std::string fault = c.error;
        Difference d;
        if (fault.empty()) {
            SDL_Surface* ref = IMG_Load(c.reference.string().c_str());
            if (!ref) {
                fault = std::string("reference unreadable: ") + IMG_GetError();
            } else {
                d = compare(c.ours, boxFiltered(ref, factorOf(c.w), ref->w, ref->h), factorOf(c.w));
                SDL_FreeSurface(ref);
                if (d.mean > kMeanLimit || d.worstTile > kTileLimit) {
                    char buf[160];
                    std::snprintf(buf, sizeof buf, "mean difference %.2f, worst tile %.1f at (%d, %d) px", d.mean,
                                  d.worstTile, d.tileX, d.tileY);
                    fault = buf;
                }
            }
        }
        std::lock_guard<std::mutex> lock(m);
        worstMean = std::max(worstMean, d.mean);
        if (d.worstTile > worstTile) {
            worstTile = d.worstTile;
            worstTileAt = where;
        }
        if (!fault.empty()) faults.push_back(where + ": " + fault);
    });
    fs::remove_all(dir);
    std::sort(faults.begin(), faults.end());
    for (const std::string& f : faults) ADD_FAILURE() << f;
    std::printf("%zu pictures compared; largest mean difference %.2f, largest tile difference %.1f (%s)\n",
                cases.size(), worstMean, worstTile, worstTileAt.c_str());
}

}  // namespace
