/*
 * Each write of a position, rotation or scale leaves a mark with the object's generation, the
 * frame and the writer, and a write by a different component type in the same frame is logged as
 * an error. A Scope names the running component as the current writer, note() compares against the
 * mark and then replaces it, and release() empties it. Marks need no clearing between frames,
 * since thisFrame() rejects old ones.
 */
#include "core/writer_check.h"

#ifdef TB_WRITER_CHECK

#include <algorithm>

#include "base/log.h"
#include "base/routine.h"
#include "core/object.h"
#include "core/registry.h"

namespace tb {

namespace {

const char* partName(TransformPart part) {
    switch (part) {
        case TransformPart::Position:
            return "position";
        case TransformPart::Rotation:
            return "rotation";
        case TransformPart::Scale:
            return "scale";
    }
    return "";
}

std::string writerName(Writer w) {
    const std::string name = w.name ? w.name : "a component";
    return w.tween ? name + "'s tween" : name;
}

}  // namespace

Writer WriterCheck::writerOf(const Component& c) { return {c.typeTag_, c.type_ ? c.type_->name.c_str() : nullptr}; }

// The previous writer is saved even while the check is off, because the destructor restores it
// unconditionally; nested scopes so fall back to the outer writer.
WriterCheck::Scope::Scope(WriterCheck& check, const Component& writer) : check_(check), saved_(check.current_) {
    if (check.on_) check.current_ = writerOf(writer);
}

WriterCheck::Mark* WriterCheck::markOf(const Object& obj, TransformPart part) {
    if (!on_ || !obj.valid()) return nullptr;
    // Three marks per slot: the scale of slot 4 is at 4 * 3 + 2 = 14. The pointer returned is good
    // only until a later call grows marks_.
    const size_t at = static_cast<size_t>(obj.id().index) * 3 + static_cast<size_t>(part);
    if (at >= marks_.size()) marks_.resize(at + 3);
    return &marks_[at];
}

bool WriterCheck::thisFrame(const Mark& m, const Object& obj) const {
    // The generation tells a reused slot from the object that held it before, and the writer test
    // rejects a mark that is empty.
    return m.generation == obj.id().generation && m.frame == clocks_.frame && m.writer;
}

void WriterCheck::release(const Object& obj, TransformPart part, Writer writer) {
    Mark* m = markOf(obj, part);
    // The tween flag must match too, so a tween that ends doesn't wipe the mark of its component's
    // own direct write.
    if (m && thisFrame(*m, obj) && m->writer.tween == writer.tween && m->writer.type == writer.type) *m = {};
}

void WriterCheck::release(const Component& removed) {
    for (TransformPart part : {TransformPart::Position, TransformPart::Rotation, TransformPart::Scale})
        release(removed.object(), part, writerOf(removed));
}

void WriterCheck::note(const Object& obj, TransformPart part, Writer writer) {
    Mark* mark = writer ? markOf(obj, part) : nullptr;
    if (!mark) return;
    Mark& m = *mark;
    // Only the types are compared, so a component and its own tween never clash.
    if (thisFrame(m, obj) && m.writer.type != writer.type) {
        // Once per value and pair of writers: a fight that lasts shows once, not every frame.
        std::string report = std::string(kReport) + "\"" + obj.name() + "\" " + partName(part) + ", by " +
                             writerName(m.writer) + " and by " + writerName(writer);
        if (std::find(reported_.begin(), reported_.end(), report) == reported_.end()) {
            log_.error(report);
            reported_.push_back(std::move(report));
        }
    }
    m = {obj.id().generation, clocks_.frame, writer};
}

}  // namespace tb

#endif
