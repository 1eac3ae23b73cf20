#pragma once
// The headless device: a fixed frame step, a virtual clock, in-memory preferences and a
// reachability switch. It is a real device built from the same core, so a scripted run
// behaves exactly as a played one, and repeats exactly.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "seams/device.h"

namespace tb {

class MemoryPrefs : public Prefs {
public:
    bool hasKey(std::string_view key) const override { return values_.count(std::string(key)) > 0; }
    int getInt(std::string_view key, int fallback) const override {
        auto it = values_.find(std::string(key));
        return it == values_.end() ? fallback : it->second;
    }
    void setInt(std::string_view key, int value) override { values_[std::string(key)] = value; }
    void clear() { values_.clear(); }
    size_t size() const { return values_.size(); }

private:
    std::map<std::string, int> values_;
};

class HeadlessDevice : public Device {
public:
    explicit HeadlessDevice(int fps = 60, Vec2 screen = {1280, 720}) : fps_(fps), screen_(screen) {}

    double realTime() const override { return realTime_; }
    Vec2 screenSize() const override { return screen_; }
    Prefs& prefs() override { return prefs_; }
    bool openUrl(std::string_view url) override {
        if (onOpenUrl) onOpenUrl(url);
        if (!isOpenableUrl(url)) return false;
        opened_.emplace_back(url);
        return true;
    }
    bool reachable() const override { return reachable_; }
    void quit() override { quit_ = true; }
    void setCursorVisible(bool visible) override { cursorVisible_ = visible; }
    bool has(Capability c) const override {
        return c == Capability::Touch || c == Capability::Quit || (c == Capability::Sound && sound_);
    }
    std::vector<std::string> preferredLocales() const override { return locales; }
    // Nothing listens to a headless run, so its world renders no samples, only each clip's
    // length; a test that reads the mixer's output turns sound on before making the world.
    bool neverPlaysSound() const override { return !sound_; }
    void setPlaysSound(bool on) { sound_ = on; }

    float step() const { return 1.0f / static_cast<float>(fps_); }
    // The virtual clock moves only when the runner steps a frame.
    void advance() { realTime_ += 1.0 / fps_; }
    void setReachable(bool on) { reachable_ = on; }
    void setScreen(Vec2 s) { screen_ = s; }
    bool quitRequested() const { return quit_; }
    bool cursorVisible() const { return cursorVisible_; }
    const std::vector<std::string>& openedUrls() const { return opened_; }
    // Told of every link the game asks to open, refused or not (the runner traces them).
    std::function<void(std::string_view)> onOpenUrl;
    MemoryPrefs& memoryPrefs() { return prefs_; }
    std::vector<std::string> locales;  // what preferredLocales answers

private:
    int fps_;
    Vec2 screen_;
    double realTime_ = 0;
    bool reachable_ = true;
    bool quit_ = false;
    bool cursorVisible_ = true;
    bool sound_ = false;
    MemoryPrefs prefs_;
    std::vector<std::string> opened_;
};

}  // namespace tb
