// tinybuilder-pack: packs a content folder into the one file a phone or a browser reads.
//   tinybuilder-pack CONTENT_DIR OUT.pack
#include <cstdio>
#include <fstream>
#include <string>

#include "content/content_files.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: tinybuilder-pack CONTENT_DIR OUT.pack\n", stderr);
        return 2;
    }
    const auto files = tb::contentFolderFiles(argv[1]);
    if (files.empty()) {
        std::fprintf(stderr, "tinybuilder-pack: no content files under %s\n", argv[1]);
        return 1;
    }
    // Written beside and renamed, so a build that stops halfway never leaves half a pack.
    const std::string out = argv[2], partial = out + ".partial";
    {
        std::ofstream f(partial, std::ios::binary | std::ios::trunc);
        const std::string bytes = tb::writePack(files);
        if (!f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) || !f.flush()) {
            std::fprintf(stderr, "tinybuilder-pack: cannot write %s\n", partial.c_str());
            return 1;
        }
    }
    if (std::rename(partial.c_str(), out.c_str()) != 0) {
        std::fprintf(stderr, "tinybuilder-pack: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
