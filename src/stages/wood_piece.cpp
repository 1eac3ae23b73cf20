// The wood-pieces scene: three logs come to the worker; two taps, two swings, and each log
// lies in two pieces.
#include "interaction/pico_button.h"
#include "stages/stage.h"
#include "stages/stages.h"

namespace tb {

// Runs as a chain of steps in which each sets up the next: a finished move of "Tree" or a tap on
// "Man" calls a step by name, and a finished swing calls a member function directly. The first
// swing on a log arms another tap, the second splits the log, and the end of the split either
// fetches a new log or brings the Next button. No step counter is kept: the place in the sequence
// lives in the pending move's completion name, the button's TouchUp and the animator's delegate.
class WoodPiece : public Stage {
public:
    static constexpr const char* kTypeName = "WoodPiece";

    void start() override {
        // Dead until the log has arrived; arrive() turns it on.
        setButtonEnabled(find("Man"), false);
        hide(find("P1"));
        hide(find("P2"));
        bringLog("Man1Al");
    }

    // ------------------------------------------------------------ log 1
    void Man1Al() { arrive(nullptr); }  // the scene's own "First" is the first tap step
    void First() { swing(&WoodPiece::FirstAnim); }
    void FirstAnim(SpriteAnimator&, const SpriteAnimator::Clip&) { waitForTap("Second"); }
    void Second() { swing(&WoodPiece::First2Anim); }
    void First2Anim(SpriteAnimator&, const SpriteAnimator::Clip&) { split("FirstReset"); }
    void FirstReset() { nextLog("Man2Al"); }

    // ------------------------------------------------------------ log 2
    void Man2Al() { arrive("Third"); }
    void Third() { swing(&WoodPiece::SecondAnim); }
    void SecondAnim(SpriteAnimator&, const SpriteAnimator::Clip&) { waitForTap("Four"); }
    void Four() { swing(&WoodPiece::Second2Anim); }
    void Second2Anim(SpriteAnimator&, const SpriteAnimator::Clip&) { split("SecondReset"); }
    void SecondReset() { nextLog("Man3Al"); }

    // ------------------------------------------------------------ log 3
    void Man3Al() { arrive("FIfth"); }
    void FIfth() { swing(&WoodPiece::ThirdAnim); }
    void ThirdAnim(SpriteAnimator&, const SpriteAnimator::Clip&) { waitForTap("Sixth"); }
    void Sixth() { swing(&WoodPiece::Third2Anim); }
    void Third2Anim(SpriteAnimator&, const SpriteAnimator::Clip&) { split("NextBtn"); }

    // Ends the third split in place of nextLog(): the burst still plays, but no log follows and
    // both pieces stay in view.
    void NextBtn() {
        taskDone();
        bringNextButton();
    }

private:
    using Callback = void (WoodPiece::*)(SpriteAnimator&, const SpriteAnimator::Clip&);

    void pointAtMan() { downArrow(find("Man"), 1.2706f, -0.4567f); }

    void setTouchUp(const char* step) {
        if (auto* b = find("Man").get<PicoButton>()) b->TouchUp = step;
    }

    void bringLog(const char* then) {
        moveTo(find("Tree"),
               {.x = -0.9030f, .y = -2.3738f, .time = 1, .delay = 0.5f, .ease = Ease::Linear, .onComplete = then});
    }

    // Null keeps the step the button already holds. Later logs must pass theirs, because the
    // button still names the previous log's second tap: after log 1 it holds "Second", which
    // arrive("Third") replaces.
    void arrive(const char* firstTap) {
        pointAtMan();
        setButtonEnabled(find("Man"), true);
        if (firstTap) setTouchUp(firstTap);
    }

    // The button goes dead before the worker moves, so no tap lands while he swings.
    void swing(Callback done) {
        hideArrow();
        Object& man = find("Man");
        setButtonEnabled(man, false);
        if (auto* a = man.get<SpriteAnimator>()) {
            a->play(a->defaultClip);
            // The one completion slot is replaced, never added to: each swing answers once.
            a->animationCompleteDelegate = [this, done](SpriteAnimator& anim, const SpriteAnimator::Clip& clip) {
                (this->*done)(anim, clip);
            };
        }
    }

    void waitForTap(const char* step) {
        pointAtMan();
        setButtonEnabled(find("Man"), true);
        setTouchUp(step);
    }

    void split(const char* exit) {
        hide(find("Tree"));
        show(find("P1"));
        show(find("P2"));
        cues().play("wood-pop");
        // The hidden log's trip doubles as the pause in which the pieces are seen: 0.5 s of delay
        // plus 1 s of travel, then `exit` runs.
        moveTo(find("Tree"),
               {.x = 7.62f, .y = -2.3738f, .time = 1, .delay = 0.5f, .ease = Ease::Linear, .onComplete = exit});
    }

    void nextLog(const char* arrival) {
        taskDone();
        Object& log = find("Tree");
        // Without this reset the next log would set out from where split() sent the last one.
        log.setLocalPosition({-7.55f, -2.3738f, 0});
        setButtonEnabled(find("Man"), false);
        show(log);
        hide(find("P1"));
        hide(find("P2"));
        bringLog(arrival);
    }
};

// These names must match the strings given as completions and taps, "FIfth" included. FirstAnim
// and its like need no entry, being reached through member pointers.
void registerWoodPiece(Registry& r) {
    r.add<WoodPiece>()
        .op("Man1Al", &WoodPiece::Man1Al)
        .op("First", &WoodPiece::First)
        .op("Second", &WoodPiece::Second)
        .op("FirstReset", &WoodPiece::FirstReset)
        .op("Man2Al", &WoodPiece::Man2Al)
        .op("Third", &WoodPiece::Third)
        .op("Four", &WoodPiece::Four)
        .op("SecondReset", &WoodPiece::SecondReset)
        .op("Man3Al", &WoodPiece::Man3Al)
        .op("FIfth", &WoodPiece::FIfth)
        .op("Sixth", &WoodPiece::Sixth)
        .op("NextBtn", &WoodPiece::NextBtn)
        .op("NextScene", &WoodPiece::NextScene);
}

}  // namespace tb
