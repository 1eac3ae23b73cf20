/*
 * Turns what the runtime does to a component into data a test can read. Operations reached by
 * name, such as a tween's completion, append to a probe's call list, while pointer phases and
 * trigger contacts go to counters and name lists. The registration function ties the operation
 * names to the methods, so it has to run on a registry before that registry's world looks them up.
 */
#pragma once
// Small components for exercising the runtime in tests.
#include <string>
#include <vector>

#include "animation/script.h"

namespace tb::test {

// Records every operation called on it, in order.
class Probe : public Script {
public:
    static constexpr const char* kTypeName = "Probe";
    std::vector<std::string> calls;
    std::string label;
    void Ping() { calls.push_back("Ping"); }
    void Down() { calls.push_back("Down"); }
    // The argument becomes part of the entry: DownN(3) records "Down 3", which a test can tell
    // from a plain "Down".
    void DownN(int n) { calls.push_back("Down " + std::to_string(n)); }
    void Up() { calls.push_back("Up"); }
    void UpN(int n) { calls.push_back("Up " + std::to_string(n)); }
    void Other() { calls.push_back("Other"); }
    void Count(int n) { calls.push_back("Count " + std::to_string(n)); }
    void Arrived() {
        calls.push_back("Arrived");
        log("arrived");
        startRoutine(Later());
    }
    // Leaves its mark only in the log, not in calls.
    Routine Later() {
        co_await seconds(0.5f);
        log("half a second later");
    }
    void start() override {
        // The label must be set before start() runs; a probe with another label stays where it is.
        if (label == "mover")
            moveTo(object(), {.x = 2.0f, .y = 1.0f, .time = 0.5f, .ease = Ease::Linear, .onComplete = "Arrived"});
    }
};

// Counts pointer handler calls.
class PointerProbe : public Component {
public:
    static constexpr const char* kTypeName = "PointerProbe";
    int downs = 0, drags = 0, ups = 0;
    bool receivesPointer() const override { return true; }
    void onPointerDown(const Pointer&) override { ++downs; }
    void onPointerDrag(const Pointer&) override { ++drags; }
    void onPointerUp(const Pointer&) override { ++ups; }
};

// Logs every trigger contact that begins.
class TriggerProbe : public Component {
public:
    static constexpr const char* kTypeName = "TriggerProbe";
    std::vector<std::string> entered;
    // Borrowed: the vector must outlive the probes that point at it.
    std::vector<std::string>* heard = nullptr;  // when set, "self<-other" for every probe sharing it
    void onTriggerEnter2D(Collider2D& other) override {
        entered.push_back(other.object().name());
        if (heard) heard->push_back(object().name() + "<-" + other.object().name());
    }
};

inline void registerProbes(Registry& r) {
    // Down and Up are each registered twice, without and with an int, so one operation name covers
    // both forms.
    r.add<Probe>()
        .op("Ping", &Probe::Ping)
        .op("Down", &Probe::Down)
        .op("Down", &Probe::DownN)
        .op("Up", &Probe::Up)
        .op("Up", &Probe::UpN)
        .op("Other", &Probe::Other)
        .op("Count", &Probe::Count)
        .op("Arrived", &Probe::Arrived)
        .field("label", &Probe::label);
    r.add<PointerProbe>();
    r.add<TriggerProbe>();
}

}  // namespace tb::test
