// A pack file as a phone reads it: through the capped file read, then the file list. A pack
// that opens must hand back every file it lists, and written again it must open to the same
// files.
#include <cstdlib>

#include "base/files.h"
#include "content/content_files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        const auto d = tb::fuzz::fs::temp_directory_path() / ("tb-fuzz-pack-" + std::to_string(getpid()));
        tb::fuzz::fs::create_directories(d);
        return (d / "game.pack").string();
    }();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    std::string error;
    const auto pack = tb::PackedContent::open(path, error);
    if (!pack) {
        if (error.empty()) std::abort();  // a refused pack must say why
        return 0;
    }
    std::map<std::string, std::string> files;
    // The paths as the file list names them, one "SIZE PATH" line each after the header.
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    size_t line = bytes.find('\n') + 1;
    for (size_t end; (end = bytes.find('\n', line)) != std::string::npos && end != line; line = end + 1) {
        const std::string entry = bytes.substr(line, end - line);
        const std::string name = entry.substr(entry.find(' ') + 1);
        const auto text = pack->read(name);
        if (!text) std::abort();  // listed but not handed back
        files[name] = *text;
        pack->list(name.substr(0, name.rfind('/') + 1));
    }
    const auto again = tb::PackedContent::parse(tb::writePack(files), "again", error);
    if (!again) std::abort();
    for (const auto& [name, text] : files)
        if (again->read(name) != text) std::abort();
    return 0;
}
