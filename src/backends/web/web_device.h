#pragma once
// The web device: draws the draw list on the page's canvas, plays the mixer through
// WebAudio, keeps preferences in localStorage and asks the browser for links and
// reachability. The browser side lives in library_web.js; this class only translates.
#include <string>
#include <unordered_map>
#include <vector>

#include "content/content_files.h"
#include "seams/device.h"

namespace tb {

class World;

// What the game sets is kept in memory for the run as well, so a browser that refuses the
// storage (private browsing, storage off or full) still has working switches; kept() then
// says that they will be forgotten on reload.
class LocalStoragePrefs : public Prefs {
public:
    bool hasKey(std::string_view key) const override;
    int getInt(std::string_view key, int fallback = 0) const override;
    void setInt(std::string_view key, int value) override;
    bool kept() const override;

private:
    std::unordered_map<std::string, int> thisRun_;
    mutable int usable_ = -1;  // whether the storage takes a write, asked once
    bool refused_ = false;     // a write was refused
};

class WebDevice : public Device {
public:
    WebDevice();

    double realTime() const override;
    Vec2 screenSize() const override { return screen_; }
    Prefs& prefs() override { return prefs_; }
    bool openUrl(std::string_view url) override;
    bool reachable() const override;
    // A page cannot close itself: the page shows its resting screen instead (see web_main).
    void quit() override { quitPending_ = true; }
    void setCursorVisible(bool visible) override;
    bool has(Capability c) const override;
    float textWidth(std::string_view text, float lineHeight) const override;  // the canvas's own measure
    // The same, for a look from outside (the page's hook): it leaves the fonts a text is drawn
    // in as they are, where the game's own measure of a text fits it to the face of the moment.
    float drawnTextWidth(std::string_view text, float lineHeight) const;
    std::vector<std::string> preferredLocales() const override;  // navigator.languages

    // Called once per animation frame before the world's frame: follows the canvas size.
    void syncScreen();
    // Art is handed to the page from `content` the first time it is drawn.
    void draw(const DrawList& list, const ContentFiles& content);
    // Lists every picture the world's sprites can show, to be handed to the page before they
    // are drawn: the page decodes and rasterises each in a task of its own, not in a frame.
    void prepareArt(World& world);
    // Hands listed pictures over for about `ms` of this thread's time; false when none was left.
    bool handArt(const ContentFiles& content, double ms);
    // Whether listed pictures are still to be handed over or decoded.
    bool artPending() const;

    bool takeQuit() {
        const bool q = quitPending_;
        quitPending_ = false;
        return q;
    }
    float devicePixelRatio() const;

private:
    int artId(std::string_view art, const ContentFiles& content);

    LocalStoragePrefs prefs_;
    Vec2 screen_{1280, 720};
    double startMs_ = 0;
    bool quitPending_ = false;
    // Art names cross into the page once; every frame after that passes a small number.
    std::unordered_map<std::string, int> artIds_;
    std::vector<std::string> artToHand_;
};

}  // namespace tb
