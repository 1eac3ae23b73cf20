/*
 * Chooses the store link, keeping the built-in one unless the settings hold a string at store.url,
 * and passes it on to be opened.
 */
#include "shell/rate.h"

#include <nlohmann/json.hpp>

#include "animation/script.h"
#include "content/settings.h"
#include "shell/parental_gate.h"

namespace tb {

void requestRate(Script& from) {
    World& w = from.world();
    // From content/settings.json: "store": {"url": ...}.
    std::string url = "https://play.google.com/store/apps/details?id=com.tinybuilder.game";
    const auto j = readSettings(w.content());
    if (j.is_object())
        if (auto st = j.find("store"); st != j.end() && st->is_object())
            if (auto u = st->find("url"); u != st->end() && u->is_string()) url = u->get<std::string>();
    // The gate's callback keeps its own copy of the link, so this local may go.
    leaveBehindGate(w, url);
}

}  // namespace tb
