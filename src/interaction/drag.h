#pragma once
// The draggable component. A stage adds it to a tool or part when the child is meant to drag
// it; while the finger that pressed it stays down the object follows with the grabbed point
// under the finger. The component knows no targets: each handler does its common part and
// then runs the drag rules of the current scene index for the object's name, which the
// stages put into DragRules. The rules decide the hand-over, the press and the return.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "animation/script.h"

namespace tb {

class Drag;

struct DragRule {
    std::function<void(Drag&)> press, move, release;
};

// The stages' rules by scene index and object name. Interaction never includes a stage:
// the stages fill this table when the game is registered.
class DragRules {
public:
    // The world's table: the game puts the stages' rules into it (registerSceneTable), tests
    // their own.
    static DragRules& of(World& world);
    void set(int sceneIndex, const std::string& name, DragRule rule);
    const DragRule* find(int sceneIndex, const std::string& name) const;
    void clear(int sceneIndex);

    // Assisted play: a press and lift on the spot (a tap) on an object with a Drag may be taken
    // on by a helper, which then makes the rest of the drag through `guideTo` and
    // `guideRelease`. It gets the lift point in screen pixels and says whether it took it on.
    using TapHelper = std::function<bool(Drag&, Vec2 liftScreen)>;
    void setTapHelper(TapHelper helper) { tapHelper_ = std::move(helper); }
    const TapHelper& tapHelper() const { return tapHelper_; }

private:
    std::map<int, std::map<std::string, DragRule>> rules_;
    TapHelper tapHelper_;
};

class Drag final : public Script {
public:
    static constexpr const char* kTypeName = "Drag";
    using Callback = std::function<void()>;

    Vec3 Pos{};
    int Sort = 0;
    Vec3 scl{1, 1, 1};

    void start() override;
    bool receivesPointer() const override { return true; }
    void onPointerDown(const Pointer& p) override;
    void onPointerDrag(const Pointer& p) override;
    void onPointerUp(const Pointer& p) override;

    // The helper's hand, after a tap it took on: the same move and release handlers as a
    // finger's, at screen points. Fingers are not heard meanwhile.
    void guideTo(Vec2 screen);
    void guideRelease();
    bool guided() const { return guided_; }
    // A lift this near the press (world units) is a tap, not a drag.
    static constexpr float kTapSlop = 0.25f;

    int subscribeDown(Callback c) { return subscribe(down_, std::move(c)); }
    int subscribeMove(Callback c) { return subscribe(move_, std::move(c)); }
    int subscribeUp(Callback c) { return subscribe(up_, std::move(c)); }
    void unsubscribe(int token);

    // The shared patterns the stages' rules are written with.
    void raise();  // drawn above the scene while held
    // Strict bounds, tested x > xmin, y > ymin, x < xmax, y < ymax.
    static bool fixedWindow(Vec3 p, float xmin, float xmax, float ymin, float ymax);
    // Within `half` (0.1 unless told) of the target on both axes, strictly, by world position.
    static bool targetWindow(Vec3 p, Vec3 target, float half = 0.1f);
    // The drop is accepted: the component and the box collider go (at the end of the frame).
    void handOver();
    // Back where it was armed, at once: sorting order, local position, optionally scale.
    void returnBack(bool withScale);
    // Building parts with a target: shown faint while held, hidden again on release.
    void placementPress(Object& target);
    void placementRelease(Object& target);

private:
    struct Subscriber {
        int token;
        Callback callback;
    };
    int subscribe(std::vector<Subscriber>& list, Callback c);
    static void raiseAll(const std::vector<Subscriber>& list);
    Vec3 fingerWorld(const Pointer& p);
    template <class F>
    void dispatch(F pick);
    void follow(Vec2 screen);
    void release();

    Vec3 screenPoint{};
    Vec3 offset{};
    // A finger that went down before the component was added never pressed it: the object
    // must not jump to it, nor run move and release rules without their press.
    bool pressed_ = false;
    bool guided_ = false;
    Vec2 pressedAt_{};  // screen pixels
    std::vector<Subscriber> down_, move_, up_;
    int nextToken_ = 1;
};

void registerDrag(Registry& r);

}  // namespace tb
