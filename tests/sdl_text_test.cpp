// The grown-ups' words as the desktop draws them: every character has a glyph in the face that
// draws it (the game's own, else the shipped Japanese one), and in every language the gate's
// question and the corner's labels fit their places, measured in those faces.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "backends/headless/headless_device.h"
#include "backends/sdl/painter.h"
#include "collision/collision.h"
#include "core/world.h"
#include "shell/grown_ups_corner.h"
#include "shell/languages.h"
#include "shell/parental_gate.h"

namespace {

using tb::Language;

// Flattens the word table into one list, the single fields first, then the two arrays. A field
// added to GrownUpWords must be added here too, or the glyph test never sees its characters.
std::vector<std::string> textsOf(const tb::GrownUpWords& w) {
    std::vector<std::string> out{w.ownName, w.gatePrompt, w.numberSeparator, w.cornerTitle,   w.on,      w.off,
                                 w.soft,    w.full,       w.minutes,         w.followsDevice, w.privacy, w.ads};
    out.insert(out.end(), w.numbers.begin(), w.numbers.end());
    out.insert(out.end(), w.switches.begin(), w.switches.end());
    return out;
}

// Decodes UTF-8, which must be well formed: the lead byte alone decides how many bytes are read.
std::vector<uint32_t> codePoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The lead byte's top bits give the length: 110 means two bytes, 1110 three, and what is
        // left four. 0xE3 >> 4 is 14, so three.
        const int n = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : 4;
        // The mask drops the length bits of the lead byte, then each following byte adds six bits.
        // E3 81 82 goes 0x3, 0xC1, 0x3042.
        uint32_t c = n == 1 ? b : b & (0x7F >> n);
        for (int k = 1; k < n; ++k) c = c << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(c);
        i += n;
    }
    return out;
}

// Holds SDL_ttf open for as long as its two faces. A face that fails to open stays null, for the
// test to assert on.
struct Fonts {
    TTF_Font *main = nullptr, *fallback = nullptr;
    Fonts() {
        TTF_Init();
        main = TTF_OpenFont(tb::findFont("").c_str(), 40);
        fallback = TTF_OpenFont(tb::findFallbackFont(TB_CONTENT_DIR).c_str(), 40);
    }
    ~Fonts() {
        // The faces close before TTF_Quit, which shuts down the library they were opened from.
        // This runs after a failed assertion too.
        if (main) TTF_CloseFont(main);
        if (fallback) TTF_CloseFont(fallback);
        TTF_Quit();
    }
};

TEST(SdlText, EveryGrownUpsCharacterHasAGlyphInTheFaceThatDrawsIt) {
    Fonts fonts;
    ASSERT_NE(fonts.main, nullptr);
    ASSERT_NE(fonts.fallback, nullptr) << "the shipped Japanese face";
    for (int l = 0; l < static_cast<int>(Language::kCount); ++l)
        for (const std::string& text : textsOf(tb::wordsFor(static_cast<Language>(l))))
            for (uint32_t c : codePoints(text)) {
                // A newline breaks the line and is not drawn, so it needs no glyph.
                if (c == '\n') continue;
                EXPECT_TRUE(TTF_GlyphIsProvided32(fonts.main, c) || TTF_GlyphIsProvided32(fonts.fallback, c))
                    << "U+" << std::hex << c << " in \"" << text << "\": run scripts/subset-japanese-font.sh";
            }
}

// A headless device that measures text as the desktop painter draws it.
struct PainterDevice : tb::HeadlessDevice {
    // Set only once the painter exists: the painter needs the world's content, and the world needs
    // this device first. Measuring before then would throw std::bad_function_call.
    std::function<float(std::string_view, float)> measure;
    float textWidth(std::string_view text, float lineHeight) const override { return measure(text, lineHeight); }
};

// Edges in world units with y upwards, so bottom is the smaller number.
struct Box {
    float left, bottom, right, top;
};

TEST(SdlText, TheGateAndTheCornerFitInEveryLanguage) {
    // A software renderer on a small surface needs no window. The pixels are never looked at, only
    // the text widths.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    ASSERT_NE(renderer, nullptr);
    {
        // This inner scope ends before the renderer is destroyed, so the painter made on it goes
        // first.
        tb::Registry registry;
        tb::registerGame(registry);
        PainterDevice device;
        tb::WorldOptions o;
        o.contentDir = TB_CONTENT_DIR;
        tb::World world(registry, device, o);
        tb::installCollision(world);
        tb::Painter painter(renderer, world.content(), world.log(), tb::findFont(""));
        painter.setFallbackFont(tb::findFallbackFont(TB_CONTENT_DIR));
        device.measure = [&](std::string_view text, float h) { return painter.textWidth(text, h); };
        world.create("Main Camera").add<tb::Camera>();
        // The preference holds the language's number plus one, hence l - 1 wherever the enum
        // itself is wanted.
        for (int l = 1; l <= static_cast<int>(Language::kCount); ++l) {
            SCOPED_TRACE(tb::wordsFor(static_cast<Language>(l - 1)).ownName);
            // Must be set before the gate and the corner open, so that they are worded in this
            // round's language.
            device.prefs().setInt(tb::kLanguageKey, l);
            tb::ParentalGate& gate = tb::ParentalGate::open(world, nullptr);
            const tb::Text& prompt = *world.find("GatePrompt").get<tb::Text>();
            // The prompt is measured at the size the gate chose for it; the small extra allows for
            // float rounding.
            EXPECT_LE(device.textWidth(prompt.text, prompt.fontSize), tb::ParentalGate::kPromptWidth + 1e-3f);
            // The longest question it can ask (the widest number word four times) is shrunk
            // no further than a grown-up reads with ease.
            const tb::GrownUpWords& words = tb::grownUpWords(world);
            std::string widest = words.numbers[0];
            for (const char* n : words.numbers)
                if (device.textWidth(n, 1) > device.textWidth(widest, 1)) widest = n;
            // One word stands before the loop, so kLength words get kLength - 1 separators.
            std::string longest = std::string(words.gatePrompt) + "\n" + widest;
            for (int i = 1; i < tb::ParentalGate::kLength; ++i) longest += words.numberSeparator + widest;
            // Dividing by 0.6 means that even after shrinking to fit, this question keeps at least
            // 0.6 of kPromptSize.
            EXPECT_LE(device.textWidth(longest, tb::ParentalGate::kPromptSize), tb::ParentalGate::kPromptWidth / 0.6f)
                << longest;
            gate.Close();
            // Gives the world a frame to clear the closed gate away before the corner opens.
            world.frame(1 / 60.0f);

            tb::GrownUpsCorner::open(world);
            std::vector<std::pair<std::string, Box>> boxes;
            world.forEachObject([&](tb::Object& obj) {
                const tb::Text* t = obj.get<tb::Text>();
                // rfind from position 0 is a prefix test. Objects already destroyed can still be
                // visited, so they are left out.
                if (!t || obj.destroyed() || obj.name().rfind("Corner", 0) != 0) return;
                const float w = device.textWidth(t->text, t->fontSize);
                const float lines = 1 + static_cast<float>(std::count(t->text.begin(), t->text.end(), '\n'));
                const tb::Vec3 p = obj.position();
                // Text is centred on its object: two lines of size 0.2 at y = 1 reach from 0.8 to
                // 1.2.
                boxes.push_back(
                    {obj.name() + " \"" + t->text + "\"",
                     {p.x - w / 2, p.y - lines * t->fontSize / 2, p.x + w / 2, p.y + lines * t->fontSize / 2}});
                EXPECT_GE(t->fontSize, 0.18f) << obj.name();
            });
            // Without this, renamed labels would leave the list empty and the checks below would
            // pass on nothing.
            ASSERT_GE(boxes.size(), 10u);
            for (size_t i = 0; i < boxes.size(); ++i) {
                const Box& a = boxes[i].second;
                // Inside the panel's pale middle.
                EXPECT_TRUE(a.left >= -4.0f && a.right <= 4.0f && a.bottom >= -2.0f && a.top <= 2.1f) << boxes[i].first;
                // Starting at i + 1 compares each pair once.
                for (size_t j = i + 1; j < boxes.size(); ++j) {
                    const Box& b = boxes[j].second;
                    // The comparisons are strict, so boxes that merely share an edge do not
                    // overlap.
                    EXPECT_FALSE(a.left < b.right && b.left < a.right && a.bottom < b.top && b.bottom < a.top)
                        << boxes[i].first << " runs into " << boxes[j].first;
                }
            }
            world.find("GrownUpsCorner").get<tb::GrownUpsCorner>()->Close();
            world.frame(1 / 60.0f);
        }
    }
    // The renderer draws into the surface, so it goes first.
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
}

}  // namespace
