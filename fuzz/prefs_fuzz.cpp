// The preferences file as the desktop device reads it. What was read, saved and read again
// must save to the very same bytes, and whatever the file holds, a good line after it is
// kept: a damaged line costs that line alone.
#include <cstdlib>

#include "backends/sdl/file_prefs.h"
#include "base/files.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string dir = [] {
        const auto d = tb::fuzz::fs::temp_directory_path() / ("tb-fuzz-prefs-" + std::to_string(getpid()));
        tb::fuzz::fs::create_directories(d);
        return d.string();
    }();
    const std::string path = dir + "/prefs";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size))
        << "\nfuzz.kept=7\n";
    auto quiet = [](std::string_view) {};
    {
        tb::FilePrefs first(path, quiet);
        if (first.getInt("fuzz.kept") != 7) std::abort();  // a good line lost to a damaged one
        // Two changes: at least one save of everything it read.
        first.setInt("fuzz.check", 2);
        first.setInt("fuzz.check", 1);
    }
    const std::string saved = tb::readFile(path);
    tb::FilePrefs again(path, quiet);
    if (again.getInt("fuzz.check") != 1) std::abort();
    again.setInt("fuzz.check", 2);
    again.setInt("fuzz.check", 1);
    if (tb::readFile(path) != saved) std::abort();  // a value was lost or changed between the two saves
    return 0;
}
