#pragma once
// Files kept between runs (rendered sounds, rasterised art): a magic word naming the kind, a
// few header words, then the payload. Written under another name and renamed, so a second
// process never reads half of one; read back only when the magic matches and the payload is
// all there, so a stale or cut-short file is simply made again.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tb {

// Writes the record; false (and nothing left behind) when it could not.
inline bool writeCacheFile(const std::string& path, uint32_t magic, std::initializer_list<uint32_t> header,
                           const std::function<bool(std::ostream&)>& payload) {
    const std::string tmp = path + ".tmp" + std::to_string(reinterpret_cast<uintptr_t>(&header));
    bool ok;
    {
        std::ofstream out(tmp, std::ios::binary);
        std::vector<uint32_t> words{magic};
        words.insert(words.end(), header);
        out.write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
        ok = out && payload(out);
        out.close();
        ok = ok && out;
    }
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// Opens a record of this kind and reads its header words; the stream is then at the payload.
inline bool openCacheFile(const std::string& path, uint32_t magic, std::ifstream& in, uint32_t* header, size_t words) {
    in.open(path, std::ios::binary);
    uint32_t found = 0;
    if (!in || !in.read(reinterpret_cast<char*>(&found), 4) || found != magic) return false;
    return static_cast<bool>(in.read(reinterpret_cast<char*>(header), static_cast<std::streamsize>(words * 4)));
}

}  // namespace tb
