/*
 * Passes the device's calls on to the page: screen size, text measures, preferences, links, art
 * and the drawn frame. A picture crosses once and is a small id after that; prepareArt lists the
 * world's pictures, handArt hands them over a slice of time at a go, and draw hands over whichever
 * it meets before its turn. syncScreen sets the size that prepareArt and draw build their
 * viewports from, so it has to run before them.
 */
#include "backends/web/web_device.h"

#include <emscripten.h>

#include <algorithm>
#include <string>

#include "base/files.h"
#include "core/components.h"
#include "core/world.h"

// Implemented in library_web.js.
extern "C" {
double tbjs_now_ms();
void tbjs_sync_canvas(float* out);  // width, height, devicePixelRatio
void tbjs_begin_frame(float r, float g, float b, float pixelsPerUnit);
// On: what follows shows only inside the rectangle (canvas pixels); off: everywhere again.
void tbjs_art(int id, const char* name, const char* svg, int length);
void tbjs_prepare_art(float pixelsPerUnit);  // the scale art handed from now on is rasterised at
int tbjs_art_pending();
void tbjs_sprite(int art, float x, float y, float w, float h, float px, float py, float rotation, float r, float g,
                 float b, float a, float u, float v);
void tbjs_particle(int shape, float x, float y, float w, float h, float rotation, float r, float g, float b, float a);
void tbjs_text(const char* text, int length, float x, float y, float sizePx, float wrapPx, float r, float g, float b,
               float a);
int tbjs_prefs_has(const char* key);
int tbjs_prefs_get(const char* key, int fallback);
int tbjs_prefs_set(const char* key, int value);
int tbjs_prefs_usable();
int tbjs_open_url(const char* url);
int tbjs_online();
int tbjs_has_touch();
void tbjs_cursor(int visible);
float tbjs_text_width(const char* text, int length, int fitting);  // widest line, per pixel of line height
// navigator.languages joined by commas into `out` (at most `size` bytes with the end); its length.
int tbjs_languages(char* out, int size);
}

namespace tb {

bool LocalStoragePrefs::hasKey(std::string_view key) const {
    const std::string k(key);
    // A key set in this run counts even if the storage refused it.
    return thisRun_.count(k) > 0 || tbjs_prefs_has(k.c_str()) != 0;
}
int LocalStoragePrefs::getInt(std::string_view key, int fallback) const {
    const std::string k(key);
    // This run's value wins, so a switch whose write was refused still reads back as it was set.
    if (auto it = thisRun_.find(k); it != thisRun_.end()) return it->second;
    return tbjs_prefs_get(k.c_str(), fallback);
}
void LocalStoragePrefs::setInt(std::string_view key, int value) {
    const std::string k(key);
    thisRun_[k] = value;
    // One refusal holds for the rest of the run: nothing sets refused_ back, so kept() stays false
    // even if later writes succeed.
    if (!tbjs_prefs_set(k.c_str(), value)) refused_ = true;
}
bool LocalStoragePrefs::kept() const {
    // -1 means not asked yet; the first answer is kept, so the page is asked once per run.
    if (usable_ < 0) usable_ = tbjs_prefs_usable();
    return usable_ && !refused_;
}

// realTime() counts from here. If the canvas has no size yet, syncScreen leaves screen_ at its
// default.
WebDevice::WebDevice() : startMs_(tbjs_now_ms()) { syncScreen(); }

float WebDevice::textWidth(std::string_view text, float lineHeight) const {
    // The page measures per pixel of line height, so the product is in the caller's own unit: a
    // measure of 4 at line height 0.5 gives 2. The length goes along because a string_view need
    // not end in a null.
    return tbjs_text_width(text.data(), static_cast<int>(text.size()), 1) * lineHeight;
}

float WebDevice::drawnTextWidth(std::string_view text, float lineHeight) const {
    return tbjs_text_width(text.data(), static_cast<int>(text.size()), 0) * lineHeight;
}

std::vector<std::string> WebDevice::preferredLocales() const {
    char joined[256] = {};
    const int length = tbjs_languages(joined, sizeof joined);
    std::vector<std::string> out;
    std::string tag;
    // Runs one step past the last character, so the final tag, which no comma follows, is pushed
    // too. Empty entries are dropped: "en-US,,de" gives two tags.
    for (int i = 0; i <= length; ++i) {
        if (i == length || joined[i] == ',') {
            if (!tag.empty()) out.push_back(tag);
            tag.clear();
        } else {
            tag += joined[i];
        }
    }
    return out;
}

double WebDevice::realTime() const { return (tbjs_now_ms() - startMs_) / 1000.0; }

bool WebDevice::openUrl(std::string_view url) {
    if (!isOpenableUrl(url)) return false;
    // The copy supplies the terminating null that the page's side needs and a string_view may
    // lack.
    return tbjs_open_url(std::string(url).c_str()) != 0;
}

bool WebDevice::reachable() const { return tbjs_online() != 0; }

void WebDevice::setCursorVisible(bool visible) { tbjs_cursor(visible ? 1 : 0); }

bool WebDevice::has(Capability c) const {
    switch (c) {
        case Capability::Draws:
        case Capability::Sound:
        case Capability::Quit:  // answered with the resting screen
            return true;
        case Capability::Touch:
            return tbjs_has_touch() != 0;
    }
    return false;
}

void WebDevice::syncScreen() {
    float s[3] = {0, 0, 1};
    tbjs_sync_canvas(s);
    // A canvas under one pixel either way keeps the last size, so viewports aren't built from an
    // empty screen.
    if (s[0] >= 1 && s[1] >= 1) screen_ = {s[0], s[1]};
}

float WebDevice::devicePixelRatio() const {
    // Asks the page afresh and leaves screen_ alone; a ratio that isn't positive counts as 1.
    float s[3] = {0, 0, 1};
    tbjs_sync_canvas(s);
    return s[2] > 0 ? s[2] : 1;
}

int WebDevice::artId(std::string_view art, const ContentFiles& content) {
    auto it = artIds_.find(std::string(art));
    if (it != artIds_.end()) return it->second;
    // Ids run 0, 1, 2 and so on in the order of first use. This relies on artIds_ never losing an
    // entry, or an id would be given twice. Missing art takes an id as well, so its file is looked
    // for once and not in every frame.
    const int id = static_cast<int>(artIds_.size());
    const std::string name(art);
    artIds_.emplace(name, id);
    // Missing art goes as empty text: the page says so once, as a failed image would.
    const std::string svg = plainStem(name) ? content.read("art/" + name + ".svg").value_or("") : "";
    tbjs_art(id, name.c_str(), svg.data(), static_cast<int>(svg.size()));
    return id;
}

void WebDevice::prepareArt(World& world) {
    // Set before the listed pictures are handed over, since it applies only to art handed from
    // then on.
    tbjs_prepare_art(viewportFor(screen_, {}).pixelsPerUnit);
    world.forEachObject([&](Object& obj) {
        for (const auto& c : obj.components())
            if (c->is<Sprite>())
                if (const SpriteCollection* collection = static_cast<const Sprite&>(*c).spriteCollection())
                    for (const SpriteFrame& frame : collection->frames)
                        if (!artIds_.count(frame.art) &&
                            std::find(artToHand_.begin(), artToHand_.end(), frame.art) == artToHand_.end())
                            artToHand_.push_back(frame.art);
    });
}

bool WebDevice::handArt(const ContentFiles& content, double ms) {
    const double until = tbjs_now_ms() + ms;
    // The clock is read before each picture, not during one, so a slow picture can run past the
    // budget. One that draw has handed over meanwhile costs just a lookup in artId.
    size_t handed = 0;
    while (handed < artToHand_.size() && tbjs_now_ms() < until) artId(artToHand_[handed++], content);
    // Removed in one go, as taking each from the front would shift the rest every time.
    artToHand_.erase(artToHand_.begin(), artToHand_.begin() + static_cast<std::ptrdiff_t>(handed));
    return handed > 0;
}

// Covers both stages: pictures still listed here, and those the page has but hasn't finished.
bool WebDevice::artPending() const { return !artToHand_.empty() || tbjs_art_pending() > 0; }

void WebDevice::draw(const DrawList& list, const ContentFiles& content) {
    // Positions go through the viewport, while sizes are only scaled: at 100 pixels per unit, a
    // sprite 0.5 wide is drawn 50 pixels wide. Pivot, rotation and uvOffset pass unchanged.
    const Viewport vp = viewportFor(screen_, list.cameraCenter, list.safeHalfExtent);
    tbjs_begin_frame(list.clear.r, list.clear.g, list.clear.b, vp.pixelsPerUnit);
    for (const DrawItem& d : list.items) {
        const Vec2 at = worldToScreen2(vp, d.pos);
        switch (d.kind) {
            case DrawItem::Kind::Sprite:
                // Art that wasn't handed over beforehand is read from content here, within the
                // frame.
                tbjs_sprite(artId(d.art, content), at.x, at.y, d.size.x * vp.pixelsPerUnit, d.size.y * vp.pixelsPerUnit,
                            d.pivot.x, d.pivot.y, d.rotation, d.tint.r, d.tint.g, d.tint.b, d.tint.a, d.uvOffset.x,
                            d.uvOffset.y);
                break;
            case DrawItem::Kind::Particle:
                tbjs_particle(static_cast<int>(d.shape), at.x, at.y, d.size.x * vp.pixelsPerUnit,
                              d.size.y * vp.pixelsPerUnit, d.rotation, d.tint.r, d.tint.g, d.tint.b, d.tint.a);
                break;
            case DrawItem::Kind::Text:
                tbjs_text(d.text.data(), static_cast<int>(d.text.size()), at.x, at.y, d.fontSize * vp.pixelsPerUnit,
                          d.wrapWidth * vp.pixelsPerUnit, d.tint.r, d.tint.g, d.tint.b, d.tint.a);
                break;
        }
    }
}

}  // namespace tb
