/*
 * Turns seeded random draws into script lines, one for each call of next, and remembers the input
 * state those lines leave behind: held pointers, the back key, the pause and the network. That
 * state shapes later choices, and letGo reads it to build the lines that undo it. It changes when
 * a line is made, not when it is played, so lines must be played in the order they are given, and
 * forget must follow a restart of the game.
 */
#include "app/runner/monkey.h"

#include <algorithm>
#include <cstdio>

namespace tb {

namespace {

constexpr int kPointers = 6;  // the mouse and five fingers
constexpr const char* kFormats[] = {"banner", "interstitial", "rewarded"};
// What a failing network says, bytes that are not text included.
constexpr const char* kMessages[] = {"", "No fill", "Network error", "Timeout \xff\xfe", "Internal error 3"};

std::string fixed(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

}  // namespace

// Each draw is its own statement: the operands of one expression are evaluated in an order
// the compiler chooses, and a seed must play the same events under every compiler.
std::string Monkey::pixel(const MonkeyView& v) {
    // Both ends can be drawn: a 1280 pixel wide screen gives 0 to 1280, and the runner accepts a
    // press exactly on the edge.
    const int x = uniform(0, static_cast<int>(v.screen.x));
    const int y = uniform(0, static_cast<int>(v.screen.y));
    return std::to_string(x) + "px " + std::to_string(y) + "px";
}

std::string Monkey::worldPoint() {
    const float x = real(-6.3f, 6.3f);
    const float y = real(-3.5f, 3.5f);
    return fixed(x) + " " + fixed(y);
}

int Monkey::heldPointer() {
    // With nothing held this returns -1 without using a draw, so the callers must test for it
    // before using the id.
    return held_.empty() ? -1 : held_[static_cast<size_t>(uniform(0, static_cast<int>(held_.size()) - 1))];
}

void Monkey::forget() {
    held_.clear();
    backHeld_ = paused_ = offline_ = false;
}

std::string Monkey::next(const MonkeyView& v) {
    const bool mouseFree = std::find(held_.begin(), held_.end(), 0) == held_.end();
    int roll = uniform(0, 999);
    // Walks down a table of weights out of 1000 by lowering the one roll. A roll of 400 becomes
    // 260 after the 140, then 60 after the 200, then -50 at the 110, so a finger is lifted.
    // Changing or reordering a weight changes what every seed plays.
    auto take = [&](int weight) {
        roll -= weight;
        return roll < 0;
    };
    if (take(140)) {
        const int id = uniform(0, kPointers - 1);
        // A pointer already down cannot be pressed again, so the same draw becomes a move.
        if (std::find(held_.begin(), held_.end(), id) == held_.end()) {
            held_.push_back(id);
            return "press " + std::to_string(id) + " " + pixel(v);
        }
        return "move " + std::to_string(id) + " " + pixel(v);
    }
    if (take(200)) {
        const int id = heldPointer();
        if (id >= 0) return "move " + std::to_string(id) + " " + pixel(v);
        return "frames 1";
    }
    if (take(110)) {
        const int id = heldPointer();
        if (id < 0) return "frames 1";
        held_.erase(std::find(held_.begin(), held_.end(), id));
        return (uniform(0, 99) < 80 ? "release " : "cancel ") + std::to_string(id);
    }
    // The runner's taps and drags use pointer 0, the mouse, so they are offered only while it is
    // up.
    if (take(80)) return mouseFree ? "tap " + pixel(v) : "release 0";
    if (take(130)) {
        if (!mouseFree || v.pressable.empty()) return "frames 2";
        const std::string& name =
            v.pressable[static_cast<size_t>(uniform(0, static_cast<int>(v.pressable.size()) - 1))];
        if (uniform(0, 2) > 0) return "tapobj " + name;
        const std::string to = worldPoint();
        return "dragobj " + name + " " + to + " " + fixed(real(0.05f, 0.8f));
    }
    if (take(40)) {
        if (!mouseFree) return "release 0";
        const std::string from = pixel(v);
        const std::string to = pixel(v);
        return "drag " + from + " " + to + " " + fixed(real(0.02f, 0.6f));
    }
    if (take(100)) return "frames " + std::to_string(uniform(1, 20));
    if (take(20)) return "wait " + fixed(real(0.1f, 2.5f));
    if (take(40)) {
        switch (uniform(0, 2)) {
            case 0:
                return backHeld_ ? "key back up" : "key back";
            case 1:
                return backHeld_ ? "key back up" : "key back quick";
            default:
                backHeld_ = !backHeld_;
                return backHeld_ ? "key back down" : "key back up";
        }
    }
    if (take(15)) {
        offline_ = !offline_;
        return offline_ ? "net offline" : "net online";
    }
    if (take(35)) {
        const std::string format = kFormats[uniform(0, 2)];
        switch (uniform(0, 3)) {
            // Cases 2 and 3 both fall to the default, so half of these rolls change whether ads
            // fill.
            case 0:
                return "ads load-delay " + format + " " + fixed(real(0, 4));
            case 1:
                return "ads init-delay " + fixed(real(0, 3));
            default: {
                if (uniform(0, 1)) return "ads fill " + format + " yes";
                std::string message = kMessages[uniform(0, 4)];
                return "ads fill " + format + " no" + (message.empty() ? "" : " " + message);
            }
        }
    }
    if (take(30)) {
        // Closing is twice as likely as rewarding. A reward asked of an ad that is not a rewarded
        // one is refused by the runner as a script error.
        if (!v.adUp) return "frames 3";
        return uniform(0, 2) ? "ads close" : "ads reward";
    }
    if (take(15)) {
        paused_ = !paused_;
        if (paused_) held_.clear();  // going to the background cancels every touch
        return paused_ ? "pause" : "resume";
    }
    // The weights add up to 955, so the last 45 rolls land here and give a paused game an extra
    // chance to come back.
    return paused_ ? "resume" : "frames 1";
}

std::vector<std::string> Monkey::letGo() {
    std::vector<std::string> lines;
    for (int id : held_) lines.push_back("release " + std::to_string(id));
    held_.clear();
    if (backHeld_) lines.push_back("key back up");
    if (paused_) lines.push_back("resume");
    lines.push_back("net online");
    // Every format is reset, whether or not it was changed, because the ad settings are not
    // remembered.
    for (const char* f : kFormats) {
        lines.push_back(std::string("ads fill ") + f + " yes");
        lines.push_back(std::string("ads load-delay ") + f + " 1");
    }
    lines.push_back("ads init-delay 1");
    forget();
    return lines;
}

}  // namespace tb
