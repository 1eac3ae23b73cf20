// A sprite collection, read by a fresh library (it keeps what it read), and its frames asked for.
#include "base/log.h"
#include "content/content_files.h"
#include "content/sprites.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static tb::fuzz::ScratchContent content({"collections"});
    content.write("collections/fuzz.json", data, size);
    tb::Log log;
    const tb::FolderContent files(content.path());
    tb::SpriteLibrary library(files, log);
    if (const tb::SpriteCollection* c = library.get("fuzz")) {
        for (const tb::SpriteFrame& f : c->frames) (void)c->idOf(f.name);
        (void)c->idOf("missing");
    }
    return 0;
}
