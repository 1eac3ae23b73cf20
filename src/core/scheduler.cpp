/*
 * Runs coroutines and delayed calls on behalf of components. In each frame the world calls
 * `resume(false)`, then `runInvokes`, then `resume(true)`, and finally `sweep`. Code run from here
 * may add entries to either list, so the passes walk by index, mark what has ended in place and
 * leave erasing until no loop is using the positions.
 */
#include "core/scheduler.h"

#include <algorithm>

#include "base/log.h"
#include "core/object.h"

namespace tb {

Scheduler::Scheduler(const Clocks& clocks, Log& log, WriterCheck& writers)
    : clocks_(clocks), log_(log), writers_(writers) {
    routines_.reserve(64);
}

Scheduler::~Scheduler() {
    for (auto& r : routines_)
        if (r.handle) r.handle.destroy();
}

void Scheduler::start(Component& owner, Routine r) {
    Routine::Handle h = r.release();
    if (!h) return;
    // `release` has handed the frame over, so each early exit from here on must destroy it.
    if (!owner.object().activeInHierarchy() || owner.removed()) {
        h.destroy();
        return;
    }
    h.promise().clocks = &clocks_;
    h.promise().leaf = h;
    {
        WriterCheck::Scope writing(writers_, owner);
        h.resume();
    }
    if (h.done()) {
        h.destroy();
        return;
    }
    // Listed only after its first run, so a waiting routine that it started meanwhile stands ahead
    // of it.
    routines_.push_back({&owner, h});
}

void Scheduler::invoke(Component& owner, std::string_view op, double at) {
    invokes_.push_back({&owner, std::string(op), at});
}

size_t Scheduler::routineCount() const {
    size_t n = 0;
    for (auto& r : routines_)
        if (!r.dead && !r.owner->removed_) ++n;
    return n;
}

void Scheduler::resume(bool endOfFrame) {
    // Absorbs rounding in summed time steps: at gameTime 0.9999999 a wait until 1.0 is already
    // due.
    constexpr double kEpsilon = 1e-6;
    for (size_t i = 0; i < routines_.size(); ++i) {
        if (routines_[i].dead) continue;
        if (routines_[i].owner->removed_) {
            routines_[i].dead = true;
            continue;
        }
        // Copied out because the resumed code may start a routine and reallocate `routines_`;
        // `root` lives in the coroutine frame, which stays put.
        Routine::Handle h = routines_[i].handle;
        auto& root = h.promise();
        bool due = false;
        switch (root.wait) {
            case WaitKind::EndOfFrame:
                due = endOfFrame && clocks_.frame >= root.notBeforeFrame;
                break;
            case WaitKind::NextFrame:
                due = !endOfFrame && clocks_.frame >= root.notBeforeFrame;
                break;
            case WaitKind::GameTime:
                due = !endOfFrame && clocks_.frame >= root.notBeforeFrame && clocks_.gameTime + kEpsilon >= root.wakeAt;
                break;
            case WaitKind::RealTime:
                due = !endOfFrame && clocks_.frame >= root.notBeforeFrame && clocks_.realTime + kEpsilon >= root.wakeAt;
                break;
            case WaitKind::None:
                break;
        }
        if (!due) continue;
        // Cleared before resuming, since the routine sets its next wait while it runs; clearing
        // afterwards would lose that wait and it would never be due again.
        root.wait = WaitKind::None;
        WriterCheck::Scope writing(writers_, *routines_[i].owner);
        root.leaf.resume();
        if (h.done()) routines_[i].dead = true;
    }
}

void Scheduler::runInvokes() {
    for (size_t i = 0; i < invokes_.size(); ++i) {
        if (invokes_[i].at < 0 || invokes_[i].at > clocks_.gameTime + 1e-6) continue;
        Component* owner = invokes_[i].owner;
        // The name is taken and the entry marked before the call, which may grow `invokes_` and
        // move its entries. A due call whose owner is inactive is used up too, not retried.
        const std::string op = std::move(invokes_[i].op);
        invokes_[i].at = -1;
        if (owner->removed() || !owner->object().activeInHierarchy()) continue;
        const Operation* o = owner->type_ ? owner->type_->findOp(op) : nullptr;
        WriterCheck::Scope writing(writers_, *owner);
        if (o && o->plain)
            o->plain(*owner);
        else
            log_.error("Delayed call \"" + op + "\" has no receiver on \"" + owner->object().name() + "\"");
    }
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const PendingInvoke& i) { return i.at < 0; }),
                   invokes_.end());
}

void Scheduler::endRoutinesOf(const Object& obj) {
    for (auto& r : routines_)
        if (!r.dead && &r.owner->object() == &obj) r.dead = true;
}

void Scheduler::endAll() {
    for (auto& r : routines_) r.dead = true;
    for (auto& i : invokes_) i.at = -1;
}

void Scheduler::sweep() {
    bool anyDead = false;
    for (auto& r : routines_)
        if (r.dead) {
            // Destroys the frame while the owner still exists; the emptied handle is what the
            // erase below looks for.
            if (r.handle) r.handle.destroy();
            r.handle = {};
            anyDead = true;
        }
    if (anyDead)
        routines_.erase(
            std::remove_if(routines_.begin(), routines_.end(), [](const RoutineEntry& r) { return !r.handle; }),
            routines_.end());
    invokes_.erase(std::remove_if(invokes_.begin(), invokes_.end(), [](const PendingInvoke& i) { return i.at < 0; }),
                   invokes_.end());
}

}  // namespace tb
