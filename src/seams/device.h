#pragma once
// The one seam between the game and a device (headless, desktop, web). A device opens the
// window or canvas, draws the frame's draw list, plays the mixed sound, turns OS events into
// input events, stores preferences, opens links, reports reachability and keeps the clock.
#include <string>
#include <string_view>
#include <vector>

#include "base/types.h"

namespace tb {

struct DrawItem {
    enum class Kind : uint8_t { Sprite, Particle, Text } kind = Kind::Sprite;
    enum class Shape : uint8_t { Circle, Square, Star, Streak } shape = Shape::Circle;  // particles
    std::string_view art;    // sprite: art file stem under content/art
    std::string_view text;   // text: UTF-8, '\n' breaks lines
    Vec2 pos;                // world position of the pivot
    Vec2 size;               // world units, scale included (may be negative to mirror)
    Vec2 pivot{0.5f, 0.5f};  // 0..1 from the left and from the bottom of the image
    float rotation = 0;      // degrees, counter-clockwise
    Color tint;
    Vec2 uvOffset;          // scrolling texture offset in texture units
    float fontSize = 0.3f;  // text: line height in world units
    float wrapWidth = 0;    // text: 0 means no wrapping
    int sort = 0;
    float z = 0;
    uint32_t seq = 0;  // scene order, the last key of the draw order
};

struct DrawList {
    std::vector<DrawItem> items;  // already in draw order
    Vec2 cameraCenter;
    Vec2 safeHalfExtent{6.4f, 3.6f};  // the stage: always visible; more scenery shows on the longer axis
    Color clear{0.56f, 0.83f, 1, 1};

    // Copies every item's art name and text into the list and points the items there, so the
    // list stays whole after the objects that drew it are gone (a scene load asked for during
    // a frame runs after its list is built, and the device draws that list next).
    void keepStrings();
    // What the items' views point into: this frame's buffer and the last one's, kept for their
    // room. Never swapped, as a short string's bytes would move with it.
    std::string strings[2];
    int stringsInUse = 0;
};

// How a device maps the safe area onto its pixels: the same for every device.
struct Viewport {
    float pixelsPerUnit;
    Vec2 center;      // world point at the middle of the screen
    Vec2 screenSize;  // pixels
};
inline Viewport viewportFor(Vec2 screenSize, Vec2 center, Vec2 safeHalfExtent = {6.4f, 3.6f}) {
    const float ppuX = screenSize.x / (2 * safeHalfExtent.x);
    const float ppuY = screenSize.y / (2 * safeHalfExtent.y);
    return {ppuX < ppuY ? ppuX : ppuY, center, screenSize};
}
// Screen pixels have their origin at the top left, y down.
inline Vec2 screenToWorld2(const Viewport& v, Vec2 s) {
    return {v.center.x + (s.x - v.screenSize.x / 2) / v.pixelsPerUnit,
            v.center.y - (s.y - v.screenSize.y / 2) / v.pixelsPerUnit};
}
inline Vec2 worldToScreen2(const Viewport& v, Vec2 w) {
    return {v.screenSize.x / 2 + (w.x - v.center.x) * v.pixelsPerUnit,
            v.screenSize.y / 2 - (w.y - v.center.y) * v.pixelsPerUnit};
}

class Prefs {
public:
    virtual ~Prefs() = default;
    virtual bool hasKey(std::string_view key) const = 0;
    virtual int getInt(std::string_view key, int fallback = 0) const = 0;
    virtual void setInt(std::string_view key, int value) = 0;
    // Whether what is set now will still be there at the next start. Storage that fails (no
    // data folder, a full disk, a browser that refuses it) keeps values for this run only,
    // and the grown-ups' corner says so.
    virtual bool kept() const { return true; }
};

enum class Capability { Draws, Sound, Touch, Quit };

class Device {
public:
    virtual ~Device() = default;
    virtual double realTime() const = 0;  // seconds since start, unaffected by pauses
    // Seconds since 1970 by the machine's clock: what must hold across runs (the gate's rest)
    // is stored by it. It may jump; whoever reads it copes with that.
    virtual double wallClock() const;
    virtual Vec2 screenSize() const = 0;  // pixels
    virtual Prefs& prefs() = 0;
    // Only http, https and the store's own scheme are opened; anything else is refused.
    virtual bool openUrl(std::string_view url) = 0;
    virtual bool reachable() const = 0;
    virtual void quit() = 0;
    virtual void setCursorVisible(bool) {}
    virtual bool has(Capability) const { return false; }
    // True for a device that never plays sound, whatever happens later (has(Sound) can turn
    // on once the world exists, when the audio device opens): its world renders no samples.
    virtual bool neverPlaysSound() const { return false; }
    // How wide `text` comes out at line height `lineHeight` (its widest line, in the same
    // units) in this device's font, so the game can fit words to a panel. The default is a
    // fixed estimate per character, the same on every machine.
    virtual float textWidth(std::string_view text, float lineHeight) const;
    // The languages the device's owner prefers, most wanted first, as the OS gives them
    // ("fr-CA", "pt_BR"); empty when it does not say.
    virtual std::vector<std::string> preferredLocales() const { return {}; }
};

// The default measure: half the line height per character, a little wider than most fonts.
float estimatedTextWidth(std::string_view text, float lineHeight);

// The link rule every device applies before it hands a link to the OS or the browser.
bool isOpenableUrl(std::string_view url);

}  // namespace tb
