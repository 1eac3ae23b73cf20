#pragma once
// Routines and delayed calls, each owned by a component. Ending one only marks it; `sweep`
// frees what ended, routines before their owners go, because their frames may hold locals
// of the owner.
#include <string>
#include <string_view>
#include <vector>

#include "base/routine.h"
#include "core/writer_check.h"

namespace tb {

class Component;
class Object;
class Log;

class Scheduler {
public:
    Scheduler(const Clocks& clocks, Log& log, WriterCheck& writers);
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs the routine at once up to its first wait.
    void start(Component& owner, Routine r);
    void invoke(Component& owner, std::string_view op, double at);
    size_t routineCount() const;

    // Resumes the routines whose wait has run out: the end-of-frame waits, or all the others.
    void resume(bool endOfFrame);
    void runInvokes();

    // A removed component's routines and delayed calls never run again: each is skipped
    // when its turn comes and freed at the sweep, so that removing many in one frame costs
    // each of them nothing here. Every owner that answers true goes, in one pass however
    // many go.
    template <class Gone>
    void endOwnersWhere(Gone gone) {
        for (auto& r : routines_)
            if (!r.dead && gone(r.owner)) r.dead = true;
        for (auto& i : invokes_)
            if (i.at >= 0 && gone(i.owner)) i.at = -1;
    }
    // The object went inactive: its routines end, its delayed calls wait and then find it inactive.
    void endRoutinesOf(const Object& obj);
    void endAll();
    void sweep();

private:
    struct RoutineEntry {
        Component* owner;
        Routine::Handle handle;
        bool dead = false;
    };
    struct PendingInvoke {
        Component* owner;
        std::string op;
        double at;  // negative once run or ended
    };

    const Clocks& clocks_;
    Log& log_;
    WriterCheck& writers_;
    std::vector<RoutineEntry> routines_;
    std::vector<PendingInvoke> invokes_;
};

}  // namespace tb
