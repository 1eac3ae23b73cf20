#include "shell/rate.h"

#include "platform/settings.h"

#include <nlohmann/json.hpp>

#include "platform/script.h"
#include "shell/parental_gate.h"

namespace tb {

namespace {

struct RateSettings {
    std::string storeUrl = "https://play.google.com/store/apps/details?id=com.tinybuilder.game";
    bool parentalGate = true;
};

// From content/settings.json: "store": {"url": ...} and "parentalGate": true|false.
RateSettings readRateSettings(World& w) {
    RateSettings s;
    const auto j = readSettings(w.content());
    if (!j.is_object()) return s;  // the ad manager reports a broken file
    if (auto st = j.find("store"); st != j.end() && st->is_object())
        if (auto u = st->find("url"); u != st->end() && u->is_string()) s.storeUrl = u->get<std::string>();
    if (auto g = j.find("parentalGate"); g != j.end() && g->is_boolean()) s.parentalGate = g->get<bool>();
    return s;
}

}  // namespace

void requestRate(Script& from) {
    World& w = from.world();
    const RateSettings s = readRateSettings(w);
    // Only through the device, which opens nothing but web and store links.
    auto openStore = [&w, url = s.storeUrl] {
        if (!w.device().openUrl(url)) w.log().error("The store link was refused: " + url);
    };
    if (!s.parentalGate) {
        openStore();
        return;
    }
    if (ParentalGate::isOpen(w)) return;  // a second tap while the question is up
    ParentalGate::open(w, openStore);
}

}  // namespace tb
