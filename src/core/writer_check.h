#pragma once
// Who wrote each object's position, rotation and scale in this frame. Two writers of one value
// in one frame (a held button growing what a tween also scales) fight, and which one shows
// depends on the order they ran in: the check names the object, the value and both writers in
// the log. It is built in where TB_WRITER_CHECK is defined (debug builds and the build the
// tests run in) and runs in a world made with `checkWriters`; anywhere else everything here is
// empty and costs nothing.
//
// A writer is the component type whose code runs: its start, update, routines, delayed calls,
// messages, pointer handlers and trigger contacts. A tween writes for the one that asked for
// it, so a stage that places an object and then tweens it is one writer. What the world does on
// its own (a scene loading, a new parent keeping the world transform) writes for nobody.
#include <cstdint>
#include <string>
#include <vector>

#include "base/types.h"

namespace tb {

class Component;
class Object;
class Log;
struct Clocks;

enum class TransformPart : uint8_t { Position, Rotation, Scale };

struct Writer {
    const void* type = nullptr;  // the component type's tag: writers compare by it
    const char* name = nullptr;
    bool tween = false;
    explicit operator bool() const { return type != nullptr; }
};

#ifdef TB_WRITER_CHECK

class WriterCheck {
public:
    // The start of every report line.
    static constexpr const char* kReport = "Two writers of one value in a frame: ";

    WriterCheck(Log& log, const Clocks& clocks) : log_(log), clocks_(clocks) {}
    void setOn(bool on) { on_ = on; }
    bool on() const { return on_; }

    // While a scope lives, what is written is written by its component.
    class Scope {
    public:
        Scope(WriterCheck& check, const Component& writer);
        ~Scope() { check_.current_ = saved_; }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        WriterCheck& check_;
        Writer saved_;
    };
    // Who writes now; a tween asked for now writes for the same one.
    Writer current() const { return current_; }
    Writer tweenFor(Writer asker) const {
        asker.tween = true;
        return asker;
    }

    void note(const Object& obj, TransformPart part) {
        if (on_ && current_) note(obj, part, current_);
    }
    void note(const Object& obj, TransformPart part, Writer writer);
    // A writer that goes lets go of what it wrote this frame, and whoever writes it next in the
    // same frame takes it over and fights nobody: a tween that ends, is stopped or is replaced,
    // a component removed from its object (for that object's values).
    void release(const Object& obj, TransformPart part, Writer writer);
    void release(const Component& removed);

private:
    static Writer writerOf(const Component& c);
    struct Mark {
        uint32_t generation = 0;
        uint64_t frame = 0;
        Writer writer;
    };
    Mark* markOf(const Object& obj, TransformPart part);  // null while the check is off
    bool thisFrame(const Mark& m, const Object& obj) const;
    Log& log_;
    const Clocks& clocks_;
    bool on_ = false;
    Writer current_;
    std::vector<Mark> marks_;  // three per object slot, by TransformPart
    std::vector<std::string> reported_;
};

#else

// Left out of this build: every call is empty.
class WriterCheck {
public:
    WriterCheck(Log&, const Clocks&) {}
    void setOn(bool) {}
    bool on() const { return false; }
    class Scope {
    public:
        Scope(WriterCheck&, const Component&) {}
    };
    Writer current() const { return {}; }
    Writer tweenFor(Writer) const { return {}; }
    void note(const Object&, TransformPart) {}
    void note(const Object&, TransformPart, Writer) {}
    void release(const Object&, TransformPart, Writer) {}
    void release(const Component&) {}
};

#endif

}  // namespace tb
