#include "seams/device.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <string>

namespace tb {

float estimatedTextWidth(std::string_view text, float lineHeight) {
    size_t widest = 0, line = 0;
    for (char ch : text) {
        if (ch == '\n') {
            line = 0;
            continue;
        }
        // Count code points, not bytes: continuation bytes start with the bits 10.
        if ((static_cast<unsigned char>(ch) & 0xC0) != 0x80) widest = std::max(widest, ++line);
    }
    return static_cast<float>(widest) * 0.5f * lineHeight;
}

double Device::wallClock() const {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void DrawList::keepStrings() {
    // Into the other buffer: a view may point into the one in use already.
    std::string& kept = strings[stringsInUse ^= 1];
    size_t total = 0;
    for (const DrawItem& d : items) total += d.art.size() + d.text.size();
    kept.resize(total);  // sized once, so no view into it moves while it fills
    char* next = kept.data();
    auto keep = [&](std::string_view& view) {
        if (view.empty()) {  // a particle has neither, and most items lack one
            view = {};
            return;
        }
        std::memcpy(next, view.data(), view.size());
        view = {next, view.size()};
        next += view.size();
    };
    for (DrawItem& d : items) {
        keep(d.art);
        keep(d.text);
    }
}

float Device::textWidth(std::string_view text, float lineHeight) const { return estimatedTextWidth(text, lineHeight); }

bool isOpenableUrl(std::string_view url) {
    auto startsWith = [&](std::string_view prefix) {
        if (url.size() < prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    if (!startsWith("http://") && !startsWith("https://") && !startsWith("market://")) return false;
    // Nothing that a shell or a terminal could read as more than one word.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace tb
