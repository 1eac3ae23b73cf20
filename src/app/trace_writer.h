#pragma once
// The trace every program writes the same way: JSON lines, each starting with the game time
// `t` (seconds, to the microsecond) and the `frame`, then the fields of its type. The scenario
// runner writes it to its output; the desktop program to its --trace file.
#include <nlohmann/json.hpp>
#include <ostream>

namespace tb {

class Object;
class World;

class TraceWriter {
public:
    // `flushEveryLine`: for a file that is read while the game runs.
    TraceWriter(World& world, std::ostream& out, bool flushEveryLine = false)
        : world_(world), out_(out), flush_(flushEveryLine) {}

    void write(nlohmann::ordered_json fields);
    // The "scene" line of a loaded scene, with the world rectangle the screen shows.
    void scene(int index);
    // The "dump" line of one object: where it is, how it looks, what it holds, where it is
    // drawn and whether any of that is on the screen.
    void dump(Object& object);

private:
    World& world_;
    std::ostream& out_;
    bool flush_;
};

}  // namespace tb
