#pragma once
// Files kept between runs (rendered sounds, rasterised art): a magic word naming the kind, a
// few header words, then the payload. Written under another name and renamed, so a second
// process never reads half of one; read back only when the magic matches and the payload is
// all there, so a stale or cut-short file is simply made again. Plain C files, not streams,
// so that the web build, whose sound bank keeps its clips here too, carries no iostreams.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace tb {

// Where a record's payload goes, a piece at a time.
struct CacheOut {
    std::FILE* file;
    bool write(const void* data, size_t bytes) const { return std::fwrite(data, 1, bytes, file) == bytes; }
};

// Writes the record; payload(CacheOut&) writes the rest and answers whether it could. False
// (and nothing left behind) when any of it could not be written.
template <class Payload>
bool writeCacheFile(const std::string& path, uint32_t magic, std::initializer_list<uint32_t> header,
                    Payload&& payload) {
    const std::string tmp = path + ".tmp" + std::to_string(reinterpret_cast<uintptr_t>(&header));
    CacheOut out{std::fopen(tmp.c_str(), "wb")};
    if (!out.file) return false;
    std::vector<uint32_t> words{magic};
    words.insert(words.end(), header);
    bool ok = out.write(words.data(), words.size() * sizeof(uint32_t)) && payload(out);
    ok = std::fclose(out.file) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

// A record read back: open() checks its kind and reads its header words, read() the payload.
class CacheIn {
public:
    CacheIn() = default;
    CacheIn(const CacheIn&) = delete;
    CacheIn& operator=(const CacheIn&) = delete;
    ~CacheIn() {
        if (file_) std::fclose(file_);
    }

    // False when the file is missing, of another kind or shorter than its header.
    bool open(const std::string& path, uint32_t magic, uint32_t* header, size_t words) {
        file_ = std::fopen(path.c_str(), "rb");
        uint32_t found = 0;
        return file_ && read(&found, sizeof found) && found == magic && read(header, words * sizeof(uint32_t));
    }
    // Exactly that many bytes, or false when the file ends first.
    bool read(void* data, size_t bytes) { return file_ && std::fread(data, 1, bytes, file_) == bytes; }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace tb
