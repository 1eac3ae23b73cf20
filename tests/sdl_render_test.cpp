// Offscreen pictures of the check fixture, judged without golden images: the colour at the
// projected centre of known sprites, and the clear colour where nothing is drawn, on screens
// of several shapes so the camera rule is held on every one.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/game.h"
#include "app/runner/runner.h"
#include "backends/headless/headless_device.h"
#include "backends/sdl/offscreen.h"
#include "backends/sdl/painter.h"
#include "collision/collision.h"
#include "content/sprites.h"
#include "core/world.h"
#include "scenes/loader.h"
#include "tweens/tween.h"

namespace {

struct Rgb {
    int r, g, b;
};
constexpr Rgb kClear{51, 77, 102};  // the fixture camera's background
constexpr Rgb kBrick{0xe5, 0x62, 0x4f}, kGrass{0x7b, 0xc0, 0x43}, kYellow{0xff, 0xc5, 0x31};
constexpr Rgb kHalfBlue{26, 38, 179};  // white tinted blue at half alpha over the clear colour

std::string hex(uint32_t rgba) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%06x", rgba >> 8);
    return buf;
}
::testing::AssertionResult near(uint32_t rgba, Rgb want, int tolerance = 6) {
    const int r = static_cast<int>(rgba >> 24), g = static_cast<int>((rgba >> 16) & 255),
              b = static_cast<int>((rgba >> 8) & 255);
    if (std::abs(r - want.r) <= tolerance && std::abs(g - want.g) <= tolerance && std::abs(b - want.b) <= tolerance)
        return ::testing::AssertionSuccess();
    char buf[16];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", want.r, want.g, want.b);
    return ::testing::AssertionFailure() << "pixel is " << hex(rgba) << ", expected about " << buf;
}

struct SdlRender : ::testing::Test {
    tb::Registry registry;
    tb::HeadlessDevice device;
    std::unique_ptr<tb::World> world;
    std::vector<std::string> errors;

    void SetUp() override {
        tb::registerGame(registry);
        tb::WorldOptions o;
        o.contentDir = TB_FIXTURES_DIR;
        world = std::make_unique<tb::World>(registry, device, o);
        tb::installTweenEngine(*world);
        tb::installCollision(*world);
        tb::installSceneLoader(*world);
        world->log().addSink([this](tb::LogLevel level, std::string_view text) {
            if (level == tb::LogLevel::Error) errors.emplace_back(text);
        });
        world->setSceneFile(70, "70-sdl-check.json");
        world->loadSceneNow(70);
        for (int i = 0; i < 30; ++i) {
            device.advance();
            world->frame(device.step());
        }
    }
    tb::Vec2 at(tb::Vec2 screen, tb::Vec2 w) const {
        return tb::worldToScreen2(tb::viewportFor(screen, world->drawList().cameraCenter), w);
    }
};

TEST_F(SdlRender, KnownSpritesLandWhereTheCameraPutsThem) {
    for (const tb::Vec2 screen : {tb::Vec2{1280, 720}, tb::Vec2{900, 900}, tb::Vec2{2400, 1080}, tb::Vec2{640, 1136}}) {
        SCOPED_TRACE(std::to_string(int(screen.x)) + "x" + std::to_string(int(screen.y)));
        tb::OffscreenCanvas canvas(*world, screen);
        ASSERT_TRUE(canvas.ok()) << canvas.error();
        canvas.draw();
        auto px = [&](tb::Vec2 w) {
            const tb::Vec2 s = at(screen, w);
            return canvas.pixel(static_cast<int>(s.x), static_cast<int>(s.y));
        };
        EXPECT_TRUE(near(px({-4, 1.5f}), kBrick)) << "Solid";
        // Mirrored: the image's right half (yellow) now on the left.
        EXPECT_TRUE(near(px({3.5f - 0.5f, 1.5f}), kYellow)) << "Mirrored, left";
        EXPECT_TRUE(near(px({3.5f + 0.5f, 1.5f}), kGrass)) << "Mirrored, right";
        // Turned a quarter counter-clockwise: the image's left half (green) at the bottom.
        EXPECT_TRUE(near(px({-4, -2 - 0.5f}), kGrass)) << "Turned, below";
        EXPECT_TRUE(near(px({-4, -2 + 0.5f}), kYellow)) << "Turned, above";
        EXPECT_TRUE(near(px({4, -2}), kHalfBlue)) << "Tinted";
        // Mirrored about a pivot at its bottom left corner: it hangs to the left of the pivot.
        EXPECT_TRUE(near(px({6.2f - 1.5f, 2.9f}), kYellow)) << "Hinge, far from the pivot";
        EXPECT_TRUE(near(px({6.2f - 0.5f, 2.9f}), kGrass)) << "Hinge, near the pivot";
        // Across the stage's edge a picture goes on whole, as far as the screen shows.
        EXPECT_TRUE(near(px({6.2f, 0.3f}), kBrick)) << "Edge, on the stage";
        if (screen.x / 2 / tb::viewportFor(screen, {}).pixelsPerUnit > 6.7f) {
            EXPECT_TRUE(near(px({6.6f, 0.3f}), kBrick)) << "Edge, beside the stage";
        }
        // Just outside the safe area's corners nothing is drawn.
        EXPECT_TRUE(near(px({-6.3f, 3.5f}), kClear)) << "corner";
        EXPECT_TRUE(near(px({6.3f, -3.5f}), kClear)) << "corner";
    }
    EXPECT_TRUE(errors.empty()) << errors.front();
}

TEST_F(SdlRender, AScrollingTextureWrapsAround) {
    // The belt is green on its left half and yellow on its right, one unit each.
    struct Case {
        float offset, x;
        Rgb want;
    };
    const Case cases[] = {
        {0.0f, -0.5f, kGrass},    {0.0f, 0.5f, kYellow},   {0.5f, -0.5f, kYellow}, {0.5f, 0.5f, kGrass},
        {0.25f, -0.9f, kGrass},   {0.25f, -0.2f, kYellow}, {0.25f, 0.8f, kGrass},  {1.5f, -0.5f, kYellow},
        {-0.25f, -0.9f, kYellow}, {-0.25f, 0.2f, kGrass},
    };
    const tb::Vec2 screen{1280, 720};
    tb::OffscreenCanvas canvas(*world, screen);
    for (const Case& c : cases) {
        world->sprites().material("belt").mainTextureOffset = {c.offset, 0};
        device.advance();
        world->frame(device.step());
        canvas.draw();
        const tb::Vec2 s = at(screen, {c.x, -2.6f});
        EXPECT_TRUE(near(canvas.pixel(int(s.x), int(s.y)), c.want)) << "offset " << c.offset << " at x " << c.x;
    }
}

TEST_F(SdlRender, TextAndParticlesPutInkWhereTheyAre) {
    const tb::Vec2 screen{1280, 720};
    tb::OffscreenCanvas canvas(*world, screen);
    canvas.draw();
    auto inkIn = [&](tb::Vec2 lo, tb::Vec2 hi) {
        const tb::Vec2 a = at(screen, {lo.x, hi.y}), b = at(screen, {hi.x, lo.y});
        int n = 0;
        for (int y = int(a.y); y < int(b.y); y += 2)
            for (int x = int(a.x); x < int(b.x); x += 2) n += near(canvas.pixel(x, y), kClear, 10) ? 0 : 1;
        return n;
    };
    EXPECT_GT(inkIn({-3, -1.2f}, {3, 0}), 200) << "the label";
    EXPECT_GT(inkIn({-1, 1.5f}, {1, 3}), 20) << "the sparks";
    EXPECT_EQ(inkIn({-2, 0.3f}, {2, 1.0f}), 0) << "between them";
}

// Text never depends on the machine: a font file that is missing or broken costs one error
// line, and the label is drawn in the game's own font all the same.
TEST_F(SdlRender, AMissingOrBrokenFontStillDrawsTheText) {
    const tb::Vec2 screen{1280, 720};
    const std::string fonts[] = {"/no/such/font.ttf", std::string(TB_FIXTURES_DIR) + "/art/block.svg"};
    for (const std::string& font : fonts) {
        errors.clear();
        tb::OffscreenCanvas canvas(*world, screen, font);
        canvas.draw();
        const tb::Vec2 a = at(screen, {-3, 0}), b = at(screen, {3, -1.2f});
        int ink = 0;
        for (int y = int(a.y); y < int(b.y); y += 2)
            for (int x = int(a.x); x < int(b.x); x += 2) ink += near(canvas.pixel(x, y), kClear, 10) ? 0 : 1;
        EXPECT_GT(ink, 200) << font;
        ASSERT_EQ(errors.size(), 1u) << font;
        EXPECT_EQ(errors[0].rfind("Font " + font + " could not be opened", 0), 0u) << errors[0];
    }
}

TEST_F(SdlRender, MissingArtLogsOnceAndDrawsNothing) {
    errors.clear();
    world->setSceneFile(72, "72-sdl-missing.json");
    world->loadSceneNow(72);
    const tb::Vec2 screen{640, 360};
    tb::OffscreenCanvas canvas(*world, screen);
    for (int i = 0; i < 5; ++i) {
        device.advance();
        world->frame(device.step());
        canvas.draw();
    }
    int lines = 0;
    for (const std::string& e : errors) lines += e.find("sdl-no-such-art") != std::string::npos ? 1 : 0;
    EXPECT_EQ(lines, 1) << "one line however often it is drawn";
    const tb::Vec2 ghost = at(screen, {-2, 0}), solid = at(screen, {2, 0});
    EXPECT_TRUE(near(canvas.pixel(int(ghost.x), int(ghost.y)), kClear));
    EXPECT_TRUE(near(canvas.pixel(int(solid.x), int(solid.y)), kBrick)) << "the rest of the scene still draws";
}

TEST(SdlPainter, ArtNamesCannotLeaveTheArtFolder) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 320, 180, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer);
    {
        tb::Log log;
        const tb::FolderContent content(std::string(TB_FIXTURES_DIR) + "/art");
        tb::Painter painter(renderer, content, log, tb::findFont(""));
        tb::DrawList list;
        list.clear = {0.2f, 0.3f, 0.4f, 1};
        tb::DrawItem d;
        d.size = {4, 4};
        for (const char* name : {"../art/sdl-square", "/sdl-square", ""}) {
            d.art = name;
            list.items.push_back(d);
        }
        painter.draw(list, {320, 180});
        SDL_RenderPresent(renderer);
        EXPECT_EQ(painter.artTextures(), 0u);
        const auto* row = static_cast<const uint32_t*>(surface->pixels) + 90 * surface->pitch / 4;
        EXPECT_TRUE(near((row[160] << 8) | 0xff, kClear));
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

// Resizing the window again and again (a corner dragged, a resize storm) rasterises at many
// sizes: the disk cache stays under its limit, losing the least recently used pictures, and
// the textures of sizes no longer drawn are given back.
TEST(SdlPainter, AResizeStormKeepsTheDiskCacheUnderItsLimitAndGivesTexturesBack) {
    namespace fs = std::filesystem;
    const fs::path cache = fs::temp_directory_path() / ("tb-art-cache-" + std::to_string(getpid()));
    fs::remove_all(cache);
    fs::create_directories(cache);
    constexpr std::uintmax_t kLimit = 2u << 20;  // the three pictures at the largest size take half
    auto cacheBytes = [&] {
        std::uintmax_t n = 0;
        for (const auto& e : fs::directory_iterator(cache)) n += e.file_size();
        return n;
    };
    const char* arts[] = {"sdl-square", "sdl-wide", "block"};
    tb::DrawList list;
    for (int i = 0; i < 3; ++i) {
        tb::DrawItem d;
        d.art = arts[i];
        d.pos = {-4.0f + 4.0f * static_cast<float>(i), 0};
        d.size = {2.5f, 2.5f};
        list.items.push_back(d);
    }
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 1280, 720, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_TRUE(renderer);
    const tb::FolderContent content(TB_FIXTURES_DIR);
    tb::Log log;
    const tb::Vec2 last{1280, 720};
    {
        tb::Painter painter(renderer, content, log, tb::findFont(""));
        painter.setDiskCache(cache.string(), kLimit);
        for (int step = 0; step <= 48; ++step) {
            const float w = 320 + 20.0f * static_cast<float>(step);
            painter.draw(list, {w, w * 9 / 16});
            EXPECT_LE(cacheBytes(), kLimit) << "at " << w << " pixels wide";
        }
        EXPECT_GT(painter.rasterised(), 12u) << "the storm went through many sizes";
        EXPECT_GT(cacheBytes(), kLimit / 2) << "and the cache was trimmed, not emptied";
        for (int frame = 0; frame < 200; ++frame) painter.draw(list, last);
        EXPECT_EQ(painter.artTextures(), 3u) << "one texture per picture, at the size it is drawn";
    }
    // What was used last is still there: a new start at that size rasterises nothing.
    tb::Painter again(renderer, content, log, tb::findFont(""));
    again.setDiskCache(cache.string(), kLimit);
    again.draw(list, last);
    EXPECT_EQ(again.rasterised(), 0u);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
    fs::remove_all(cache);
}

// A large picture is rasterised in bands side by side: it comes out at the size asked for,
// with the pixels of one raster of the whole. Beside a seam a rim can differ a little more, by
// the rasteriser's fixed-point stepping of edges that start above a band, as with a part.
TEST(SdlPainter, APictureRasterisedInBandsIsTheWholePicture) {
    constexpr int kW = 800, kH = 400;
    const tb::FolderContent content(TB_FIXTURES_DIR);
    const std::string svg = *content.read("art/sdl-wide.svg");
    SDL_Surface* whole = tb::rasteriseArt(svg, kW, kH, 1);
    ASSERT_TRUE(whole);
    for (int bands : {2, 3, 4}) {
        SCOPED_TRACE(bands);
        SDL_Surface* banded = tb::rasteriseArt(svg, kW, kH, bands);
        ASSERT_TRUE(banded);
        ASSERT_EQ(banded->w, whole->w);
        ASSERT_EQ(banded->h, whole->h);
        ASSERT_EQ(banded->format->format, whole->format->format);
        int worst = 0, worstBesideSeams = 0;
        for (int y = 0; y < kH; ++y) {
            bool besideSeam = false;
            for (int i = 1; i < bands; ++i) besideSeam = besideSeam || std::abs(y - kH * i / bands) <= 2;
            for (int x = 0; x < kW * 4; ++x) {
                const int a = static_cast<const Uint8*>(banded->pixels)[y * banded->pitch + x];
                const int b = static_cast<const Uint8*>(whole->pixels)[y * whole->pitch + x];
                int& into = besideSeam ? worstBesideSeams : worst;
                into = std::max(into, std::abs(a - b));
            }
        }
        EXPECT_LE(worst, 2) << "the cut's viewBox is written to nine digits";
        EXPECT_LE(worstBesideSeams, 8);
        SDL_FreeSurface(banded);
    }
    SDL_FreeSurface(whole);
    // Art that cannot be cut (no width and height on its root) is rasterised whole.
    const std::string uncut =
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 10"><rect width="20" height="5"/></svg>)";
    SDL_Surface* once = tb::rasteriseArt(uncut, kW, kH, 1);
    SDL_Surface* asked = tb::rasteriseArt(uncut, kW, kH, 4);
    ASSERT_TRUE(once && asked);
    EXPECT_EQ(asked->w, once->w);
    EXPECT_EQ(asked->h, once->h);
    SDL_FreeSurface(once);
    SDL_FreeSurface(asked);
}

// A picture far larger than the screen is rasterised only where it shows, and the screen
// gets the pixels the whole picture would have given it.
TEST(SdlPainter, APictureLargerThanTheScreenIsCutToWhatShows) {
    constexpr int kW = 320, kH = 180, kPicW = 800, kPicH = 400;  // the picture drawn at 4x its 200x100
    const tb::FolderContent content(TB_FIXTURES_DIR);
    const std::string svg = *content.read("art/sdl-wide.svg");
    SDL_Surface* whole = tb::rasteriseArt(svg, kPicW, kPicH);
    ASSERT_TRUE(whole);
    struct Case {
        const char* what;
        tb::Vec2 pos;
    } cases[] = {
        {"centred", {0, 0}}, {"its left edge on screen", {15, 1}}, {"its bottom right corner", {-14.3f, 6.9f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto picture = [&](auto drawOn) {
            SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_ARGB8888);
            SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
            SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
            SDL_RenderClear(r);
            drawOn(r);
            SDL_RenderPresent(r);
            SDL_DestroyRenderer(r);
            return s;
        };
        size_t largest = 0;
        SDL_Surface* cut = picture([&](SDL_Renderer* r) {
            tb::Log log;
            tb::Painter painter(r, content, log, tb::findFont(""));
            tb::DrawList list;
            list.clear = {0, 0, 0, 1};
            tb::DrawItem d;
            d.art = "sdl-wide";
            d.pos = c.pos;
            d.size = {kPicW / 25.0f, kPicH / 25.0f};  // 25 pixels a unit on this screen
            list.items.push_back(d);
            painter.draw(list, {kW, kH});
            largest = painter.largestRaster();
        });
        SDL_Surface* full = picture([&](SDL_Renderer* r) {
            SDL_Texture* t = SDL_CreateTextureFromSurface(r, whole);
            SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
            SDL_SetTextureScaleMode(t, SDL_ScaleModeLinear);
            const SDL_FRect dst{kW / 2.0f + c.pos.x * 25 - kPicW / 2.0f, kH / 2.0f - c.pos.y * 25 - kPicH / 2.0f, kPicW,
                                kPicH};
            const SDL_FPoint centre{kPicW / 2.0f, kPicH / 2.0f};
            SDL_RenderCopyExF(r, t, nullptr, &dst, 0, &centre, SDL_FLIP_NONE);
            SDL_DestroyTexture(t);
        });
        EXPECT_GT(largest, 0u);
        EXPECT_LE(largest, size_t(kW + 128) * (kH + 128)) << "no more than the screen and a margin is rasterised";
        int worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const auto a = static_cast<const Uint8*>(cut->pixels) + y * cut->pitch + x * 4;
                const auto b = static_cast<const Uint8*>(full->pixels) + y * full->pitch + x * 4;
                for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(a[k] - b[k]));
            }
        // Only the rasteriser's fixed-point stepping of edges that start above the part can
        // move an anti-aliased rim by a fraction of a pixel; these edges are short.
        EXPECT_LE(worst, 4) << "the part's pixels are the whole picture's";
        SDL_FreeSurface(cut);
        SDL_FreeSurface(full);
    }
    SDL_FreeSurface(whole);
    // A root the part cannot be cut from is refused, not guessed at.
    for (const char* bad :
         {"<svg viewBox=\"0 0 10 10\"></svg>", "<svg width=\"10\" height=\"10\" viewBox=\"0 0 30 10\">",
          "<svg width=\"10\" height=\"10", "no picture"})
        EXPECT_EQ(tb::Painter::cropSvg(bad, 10, 10, {0, 0, 5, 5}), "") << bad;
}

// Three pictures side by side on a black screen, the middle one `wideSize` units wide.
tb::DrawList threePictures(float wideSize) {
    tb::DrawList list;
    list.clear = {0, 0, 0, 1};
    const char* arts[] = {"sdl-square", "sdl-wide", "block"};
    for (int i = 0; i < 3; ++i) {
        tb::DrawItem d;
        d.art = arts[i];
        d.pos = {-4.0f + 4.0f * static_cast<float>(i), 0};
        d.size = i == 1 ? tb::Vec2{wideSize, wideSize / 2} : tb::Vec2{2.5f, 2.5f};
        list.items.push_back(d);
    }
    return list;
}

// Pictures started ahead of a first frame are the ones it draws: the frame rasterises nothing
// more and shows the same pixels; a picture the frame no longer wants (it moved on meanwhile)
// is simply rasterised again at its new size.
TEST(SdlPainter, PicturesStartedAheadAreTheOnesTheFirstFrameDraws) {
    const tb::FolderContent content(TB_FIXTURES_DIR);
    struct Drawn {
        size_t rasterised;
        std::vector<Uint8> pixels;
    };
    auto drawn = [&](const tb::DrawList* ahead, const tb::DrawList& list) {
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 640, 360, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        tb::Log log;
        Drawn out;
        {
            tb::Painter painter(r, content, log, tb::findFont(""));
            if (ahead) painter.prepareAhead(*ahead, {640, 360});
            painter.draw(list, {640, 360});
            out.rasterised = painter.rasterised();
        }
        SDL_RenderPresent(r);
        const auto* p = static_cast<const Uint8*>(s->pixels);
        out.pixels.assign(p, p + static_cast<size_t>(s->pitch) * s->h);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(s);
        return out;
    };
    const tb::DrawList list = threePictures(3), moved = threePictures(5);
    const Drawn plain = drawn(nullptr, list), ahead = drawn(&list, list), stale = drawn(&moved, list);
    EXPECT_EQ(plain.rasterised, 3u);
    EXPECT_EQ(ahead.rasterised, 3u) << "nothing rasterised twice";
    EXPECT_TRUE(ahead.pixels == plain.pixels) << "the same picture";
    EXPECT_EQ(stale.rasterised, 4u) << "the moved picture once more, at the size the frame draws";
    EXPECT_TRUE(stale.pixels == plain.pixels);
}

// The first frame's pictures made before the window's painter exists, by a painter with no
// renderer: the window's painter waits for them and reads them back from the disk cache, the
// same pixels, and so does the next start. Only a picture the maker was not asked for is
// rasterised again; what the cache holds already is not made again; without a disk cache
// nothing is made ahead at all.
TEST(SdlPainter, PicturesMadeForAnotherPainterAreReadBackNotMadeTwice) {
    namespace fs = std::filesystem;
    const fs::path cache = fs::temp_directory_path() / ("tb-art-handed-" + std::to_string(getpid()));
    const tb::FolderContent content(TB_FIXTURES_DIR);
    struct Drawn {
        size_t rasterised, madeAhead = 0;
        std::vector<Uint8> pixels;
    };
    // `ahead`, when given, is made for the painter by one with no renderer, on the cache `folder`.
    auto drawn = [&](const tb::DrawList* ahead, const std::string& folder, const tb::DrawList& list) {
        tb::Log log;
        std::vector<std::string> errors;
        log.addSink([&](tb::LogLevel, std::string_view text) { errors.emplace_back(text); });
        auto maker = std::make_unique<tb::Painter>(nullptr, content, log);
        maker->setDiskCache(folder);
        if (ahead) maker->prepareOnDisk(*ahead, {640, 360});
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 640, 360, 32, SDL_PIXELFORMAT_ARGB8888);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(s);
        Drawn out;
        {
            tb::Painter painter(r, content, log, tb::findFont(""));
            painter.setDiskCache(folder);
            painter.prepareAhead(list, {640, 360});
            painter.draw(list, {640, 360});
            out.rasterised = painter.rasterised();
        }
        maker->prepareOnDisk({}, {640, 360});  // waits for the last batch
        out.madeAhead = maker->rasterised();
        maker.reset();
        SDL_RenderPresent(r);
        const auto* p = static_cast<const Uint8*>(s->pixels);
        out.pixels.assign(p, p + static_cast<size_t>(s->pitch) * s->h);
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(s);
        EXPECT_TRUE(errors.empty()) << errors.front();
        return out;
    };
    const tb::DrawList list = threePictures(3), moved = threePictures(5);
    const Drawn plain = drawn(nullptr, "", list);
    struct Case {
        const char* what;
        const tb::DrawList* ahead;
        bool cached;
        size_t madeAhead, rasterised;
    } cases[] = {
        {"made ahead for it", &list, true, 3, 0},
        {"one made ahead at another size", &moved, true, 3, 1},
        {"no disk cache to make them in", &list, false, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(cache);
        fs::create_directories(cache);
        const Drawn got = drawn(c.ahead, c.cached ? cache.string() : "", list);
        EXPECT_EQ(got.madeAhead, c.madeAhead);
        EXPECT_EQ(got.rasterised, c.rasterised);
        EXPECT_TRUE(got.pixels == plain.pixels) << "the same picture";
        if (c.cached) {
            const Drawn next = drawn(&list, cache.string(), list);
            EXPECT_EQ(next.madeAhead + next.rasterised, 0u) << "a next start makes nothing";
            EXPECT_TRUE(next.pixels == plain.pixels);
        }
    }
    fs::remove_all(cache);
}

TEST(SdlRunner, ShotLinesAndPngWritePicturesOfTheFrame) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("tb-shots-" + std::to_string(getpid()));
    fs::create_directories(dir);
    tb::RunOptions o;
    o.contentDir = TB_FIXTURES_DIR;
    o.scene = 70;
    o.pngFile = (dir / "last.png").string();
    std::ostringstream trace, errors;
    const std::string script = "wait 0.2\nshot " + (dir / "early.png").string() + "\nwait 0.2\n";
    ASSERT_EQ(tb::runScenario(o, script, trace, errors), 0) << errors.str();
    for (const char* name : {"early.png", "last.png"}) {
        SDL_Surface* s = IMG_Load((dir / name).string().c_str());
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->w, 1280);
        EXPECT_EQ(s->h, 720);
        SDL_FreeSurface(s);
    }
    EXPECT_NE(trace.str().find("\"type\":\"shot\""), std::string::npos);
    // A picture that cannot be written is a script error on its line, not a crash.
    o.pngFile.clear();
    std::ostringstream trace2, errors2;
    EXPECT_EQ(tb::runScenario(o, "wait 0.1\nshot " + (dir / "no" / "such.png").string() + "\n", trace2, errors2), 2);
    EXPECT_NE(errors2.str().find(":2:"), std::string::npos) << errors2.str();
    fs::remove_all(dir);
}

TEST(SdlPainter, SizeBucketsCoverTheWantedSizeInFewSteps) {
    EXPECT_FLOAT_EQ(tb::Painter::bucketScale(1), 1);
    EXPECT_FLOAT_EQ(tb::Painter::bucketScale(0.5f), 0.5f);
    EXPECT_FLOAT_EQ(tb::Painter::bucketScale(2), 2);
    int buckets = 0, last = -1000;
    for (float w = 0.5f; w <= 2.0f; w += 0.001f) {
        int b = 0;
        const float s = tb::Painter::bucketScale(w, &b);
        EXPECT_GE(s, w * 0.9999f);
        EXPECT_LT(s, w * 1.19f);
        if (b != last) ++buckets, last = b;
    }
    EXPECT_LE(buckets, 9) << "two octaves of resizing, a handful of rasterisations";
}

}  // namespace
