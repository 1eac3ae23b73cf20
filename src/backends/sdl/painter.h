#pragma once
// Draws a frame's draw list with an SDL_Renderer: sprites from SVG art rasterised at the size
// they have on this screen, particles in one geometry batch per run, text through SDL_ttf.
// The same painter serves the window, the offscreen screenshot and the runner's PNGs.
#include <SDL.h>
#include <SDL_ttf.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "content/content_files.h"
#include "seams/device.h"

namespace tb {

class Log;

// A font file of the machine's: --font if given, else what fontconfig calls DejaVu Sans, else
// Debian's path.
std::string findFont(const std::string& preferred);
// The face for what the game's own has no glyphs for (the grown-ups' words in Japanese): the
// one shipped in the content folder's fonts/, or on a phone the app's asset of that name.
std::string findFallbackFont(const std::string& contentDir);

// SVG text rasterised to fit w x h pixels, keeping its shape (the rasteriser may round a side
// up by a pixel); null with SDL_image's error set when it cannot be. The caller frees it. A
// large picture is rasterised in bands at once (bands 0: as many as its size calls for).
SDL_Surface* rasteriseArt(std::string_view svg, int w, int h, int bands = 0);

class Painter {
public:
    // The art comes from `content`, which must outlive the painter. Text is drawn in
    // `fontPath` when one is given (--font), else in the game's own font, built into the
    // program; a text with a letter that font lacks (Japanese) is drawn in the fallback face
    // (setFallbackFont), else in the machine's font (findFont).
    Painter(SDL_Renderer* renderer, const ContentFiles& content, Log& log, std::string fontPath = {});
    ~Painter();
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    void draw(const DrawList& list, Vec2 screenSize);
    // Starts rasterising, on worker threads, the pictures `list` needs and the cache lacks,
    // and returns at once; the next draw takes them up. A first frame that still has work
    // to do before it draws (its sounds) spends that time rasterising.
    void prepareAhead(const DrawList& list, Vec2 screenSize);
    // The same for another painter in this process, one whose renderer is not there yet (the
    // window's, while the window opens): the pictures go to the disk cache only, and that
    // painter's rasters of them wait for these and read them back. Needs a disk cache; a
    // painter made with no renderer does nothing else.
    void prepareOnDisk(const DrawList& list, Vec2 screenSize);
    // After a render reset: every texture goes (the art's pixels come back from the disk cache
    // or the SVG as they are drawn again), and the painter draws with `renderer` from now on,
    // the same one or a new one made in place of a lost device. Call it while the renderer the
    // textures came from is still there.
    void releaseTextures();
    void useRenderer(SDL_Renderer* renderer);
    // The widest line of `text` at line height `lineHeight`, in the same units, in this font;
    // the fixed estimate when the font cannot be opened.
    float textWidth(std::string_view text, float lineHeight);
    // Texts with a character the main face lacks are drawn and measured in this one.
    void setFallbackFont(std::string path) { fallbackPath_ = std::move(path); }

    // Rasterised art is also kept in this folder, keyed by the SVG's content and the pixel
    // size, so a second start rasterises nothing; empty keeps it in memory only. The folder
    // holds at most `limit` bytes of pictures: when a write takes it over, the least recently
    // used go until it holds three quarters of that.
    static constexpr std::uintmax_t kDiskCacheLimit = 64u << 20;
    void setDiskCache(std::string folder, std::uintmax_t limit = kDiskCacheLimit) {
        diskCache_ = std::move(folder);
        diskCacheLimit_ = limit;
    }
    size_t rasterised() const { return rasterised_; }  // SVGs rasterised, not read from the cache

    // What the cache holds, for the log and the tests.
    size_t artTextures() const;
    size_t textTextures() const { return texts_.size(); }
    // The factor the art is rasterised at for a wanted factor: steps of a quarter octave, so
    // resizing the window or a scale tween rasterises a handful of times, not every frame.
    static float bucketScale(float wanted, int* bucket = nullptr);
    // The SVG rewritten to show only `part` of it as rasterised at `w` x `h` pixels: the root's
    // viewBox narrowed to the part and its size set to the part's, so the part's pixels come
    // out as they would in the whole picture. Empty when the root cannot be read.
    static std::string cropSvg(const std::string& svg, int w, int h, const SDL_Rect& part);
    size_t largestRaster() const { return largestRaster_; }  // pixels of the biggest one made

private:
    struct TextureDeleter {
        void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
    };
    using Texture = std::unique_ptr<SDL_Texture, TextureDeleter>;
    struct Art {
        bool missing = false;
        Vec2 svgPixels;   // the size the SVG declares, at the reference layout
        std::string svg;  // the file, kept for rasterising at other sizes
        struct Bucket {
            Texture texture;
            uint64_t lastUsed = 0;  // the frame that last drew it
        };
        // A texture per size step; those unused for a while go, but each art keeps the one it
        // drew last, so a resize storm gives its memory back and a scene never waits for art.
        std::map<int, Bucket> byBucket;
        // The visible part of a picture larger than the screen, the last one drawn: a picture
        // that stays put is rasterised once, one that moves again when it leaves the part.
        struct Part {
            int key = 0;
            SDL_Rect rect{};
            Texture texture;
        } part;
    };
    struct TextKey {
        std::string text;
        int px, wrap;
        bool operator<(const TextKey& o) const {
            if (px != o.px) return px < o.px;
            if (wrap != o.wrap) return wrap < o.wrap;
            return text < o.text;
        }
    };
    struct TextEntry {
        Texture texture;
        int w = 0, h = 0;
        uint64_t lastUsed = 0;
    };

    // The texture an art needs when drawn at the wanted factor: its key in byBucket and size,
    // and for a picture larger than the screen the part of it that is rasterised.
    struct Size {
        int key, w, h;
        SDL_Rect part{0, 0, 0, 0};  // empty: the whole picture
        bool cropped() const { return part.w > 0; }
    };
    // Where a sprite goes on the screen, before rotation: its rectangle and its pivot in it.
    struct Placed {
        SDL_FRect dst;
        SDL_FPoint pivot;
    };
    Art& art(std::string_view name);
    Size textureSize(const Art& a, float wanted) const;
    static Placed place(const DrawItem& d, const Viewport& vp);
    // The texture size for drawing `d`, cropped to what can be seen; false when nothing shows.
    bool sizeFor(const Art& a, const DrawItem& d, const Viewport& vp, Size& size) const;
    SDL_Texture* cachedTexture(Art& a, const Size& size);
    SDL_Texture* artTexture(Art& a, std::string_view name, const Size& size);
    // Every texture the list needs and the cache lacks, once each.
    struct Want {
        Art* art;
        std::string_view name;
        Size size;
    };
    std::vector<Want> wanted(const DrawList& list, const Viewport& vp);
    // Rasterises every texture the list needs and the cache lacks, in parallel.
    void prepare(const DrawList& list, const Viewport& vp);
    struct Ahead;
    std::unique_ptr<Ahead> startAhead(const DrawList& list, Vec2 screen, bool diskOnly);
    void takeUpAhead();  // the textures prepareAhead started on, once they are done
    void adoptAll(Ahead& batch);
    SDL_Texture* adopt(Art& a, std::string_view name, const Size& size, SDL_Surface* s, const std::string& error);
    void drawSprite(const DrawItem& d, const Viewport& vp);
    void drawScrolling(SDL_Texture* tex, const DrawItem& d, const Viewport& vp);
    void drawParticles(const DrawItem* items, size_t count, const Viewport& vp);
    void drawText(const DrawItem& d, const Viewport& vp);
    // The font for `text` at `px`: the chosen one, or the first fallback that has every letter
    // of it (the shipped Japanese face, then the machine's).
    TTF_Font* font(int px, std::string_view text);
    void chooseFonts();
    TTF_Font* sizedFont(size_t source, int px);  // 0 the chosen font, then the fallbacks
    SDL_Surface* renderLines(TTF_Font* f, const std::string& text, int wrap, int lineStep);
    void makeParticleAtlas();
    void dropUnusedTextures();
    void trimDiskCache();

    SDL_Renderer* renderer_;
    const ContentFiles& content_;
    Log& log_;
    std::string fontPath_, fallbackPath_;
    bool fontsChosen_ = false;
    // Font files, "" for the one built into the game: the chosen one first, then the fallbacks.
    std::vector<std::string> fontSources_;
    std::set<size_t> failedSources_;
    bool ttfStarted_ = false;
    std::unordered_map<std::string, Art> arts_;
    std::map<std::pair<size_t, int>, TTF_Font*> fonts_;  // by (source, size)
    std::map<TextKey, TextEntry> texts_;
    Texture particleAtlas_;
    std::vector<SDL_Vertex> vertices_;
    std::vector<int> indices_;
    uint64_t frame_ = 0;
    Vec2 screen_{};
    std::string diskCache_;
    std::uintmax_t diskCacheLimit_ = kDiskCacheLimit;
    size_t rasterised_ = 0;
    size_t largestRaster_ = 0;
    std::unique_ptr<Ahead> ahead_;
};

}  // namespace tb
