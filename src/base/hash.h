#pragma once
// FNV-1a, 64 bits: unlike std::hash, the same value on every build, compiler and standard
// library, so it can name files kept on disk and pin a trace.
#include <cstdint>
#include <string_view>

namespace tb {

class Fnv1a {
public:
    Fnv1a& add(std::string_view bytes) {
        for (unsigned char c : bytes) byte(c);
        return *this;
    }
    Fnv1a& byte(uint8_t b) { return word(b); }
    // A whole value at once, where the caller has numbers rather than bytes.
    Fnv1a& word(uint64_t v) {
        h_ = (h_ ^ v) * 0x100000001b3ull;
        return *this;
    }
    uint64_t value() const { return h_; }

private:
    uint64_t h_ = 0xcbf29ce484222325ull;
};

inline uint64_t fnv1a64(std::string_view bytes) { return Fnv1a().add(bytes).value(); }

}  // namespace tb
