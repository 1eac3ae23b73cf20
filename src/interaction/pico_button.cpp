#include "interaction/pico_button.h"

#include <utility>

namespace tb {

void PicoButton::start() {
    if (!viewCamera) {
        for (Object* o = &object(); o && !viewCamera; o = o->parent()) viewCamera = o->get<Camera>();
        if (!viewCamera) viewCamera = world().mainCamera();
    }
    sprite = object().get<Sprite>();
    if (sprite) {
        auto resolve = [&](const std::string& name) { return name.empty() ? -1 : sprite->getSpriteIdByName(name); };
        buttonDownSpriteId = resolve(buttonDownSprite);
        buttonUpSpriteId = resolve(buttonUpSprite);
        buttonPressedSpriteId = resolve(buttonPressedSprite);
    }
    if (!object().get<Collider>()) {
        auto& box = object().add<BoxCollider>();
        box.fitToSprite();
        box.size.z = 0.2f;
    }
    const bool anySound = !buttonDownSound.empty() || !buttonUpSound.empty() || !buttonPressedSound.empty();
    if (anySound && !object().get<AudioSource>()) object().add<AudioSource>();
}

// Sliding off and back over the button changes its look only, so this asks of its own
// collider alone, as big as the button is drawn: grown about its pivot while held.
bool PicoButton::hitsSelf(Vec2 screen) const {
    const Collider* own = object().get<Collider>();
    if (!own || !own->enabled()) return false;
    Ray ray = world().rayFromScreen(screen);
    const Vec3 pivot = object().position();
    ray.origin = {pivot.x + (ray.origin.x - pivot.x) / grown_, pivot.y + (ray.origin.y - pivot.y) / grown_,
                  ray.origin.z};
    return static_cast<bool>(world().raycast(*own, ray));
}

namespace {
int fingerOf(int pointer) { return pointer == Input::kMouse ? -1 : pointer; }  // Press's numbering
}  // namespace

void PicoButton::update() {
    // The press is the button's when the router gave it to this object: nothing in front,
    // nothing drawn over it at the same depth, and no other thing pressed by the same touch.
    const int pointer = world().pointers().pressOn(object().id());
    const int finger = fingerOf(pointer);
    if (!buttonDown) {
        if (pointer >= 0) startRoutine(Press(finger));
        return;
    }
    noteLift();
    // A button with no pause after a tap (a key of the grown-ups' pad) takes the next press
    // while it still answers the last, once that one has lifted: the last is answered at
    // once, its growth cut short, and the next begins in the frame it landed. The same digit
    // twice, typed fast, counts twice.
    if (pointer >= 0 && pressedWaitTime <= 0 && lifted_) nextPress_ = finger;
}

// The pointer of the press under way has lifted, even when it pressed again (here or
// elsewhere) within the frame, or while the button was still growing: a finger's number is
// given to the next finger down, so its being down says nothing of the press under way.
void PicoButton::noteLift() {
    if (lifted_) return;
    Vec2 at;
    lifted_ = !cursor(finger_, at);
    for (const auto& p : world().pointers().presses()) lifted_ |= fingerOf(p.pointer) == finger_;
}

bool PicoButton::cursor(int finger, Vec2& out) const {
    const Input& in = world().input();
    if (finger == -1) {
        out = in.mousePosition();
        return in.mouseHeld();
    }
    return in.pointerPosition(finger, out);
}

void PicoButton::send(const std::string& message) {
    if (message.empty()) return;
    Object* target = targetObject.get(world());
    if (!target) {
        world().log().error("PicoButton on \"" + object().name() + "\" has no target for \"" + message + "\"");
        return;
    }
    if (ObjectNumber != 0)
        world().send(*target, message, ObjectNumber);
    else
        world().send(*target, message);
}

void PicoButton::playOnce(const std::string& clip) {
    if (clip.empty()) return;
    if (auto* a = object().get<AudioSource>()) a->playOneShot(clip);
}

void PicoButton::showFrame(int id) {
    if (id != -1 && sprite) sprite->setSprite(id);
}

// Pressed, a button darkens a little as well as growing, so the press shows on a button whose
// scale an effect keeps tweening too (the menu's Play).
void PicoButton::showPressed(bool pressed) {
    if (sprite) sprite->pressShade = pressed ? Color{0.82f, 0.82f, 0.86f, 1} : Color{};
}

// The growth is drawn, about the button's pivot, with what hangs from it (the hammer's pictures,
// a key's digit): its scale stays its owner's, a tween's or a stage's.
void PicoButton::showGrowth(float k) {
    grown_ = k;
    const Vec3 p = object().position();
    growTree(object(), {{p.x, p.y}, {k, k}});
}

void PicoButton::growTree(Object& o, const DrawScale& grow) {
    if (auto* s = o.get<Sprite>()) s->grow = grow;
    if (auto* t = o.get<Text>()) t->grow = grow;
    for (Object* c : o.children()) growTree(*c, grow);
}

void PicoButton::raise(std::vector<Callback>& event) {
    for (size_t i = 0; i < event.size(); ++i) event[i](*this);
}

Routine PicoButton::ScaleFeedback(float from, float to) {
    const double t0 = world().realTime();
    for (;;) {
        const float s = static_cast<float>(world().realTime() - t0);
        if (s >= scaleTime || nextPress_ != kNoPress) break;
        const float k = std::min(std::max(s / scaleTime, 0.0f), 1.0f);
        showGrowth(from + (to - from) * k);
        co_await nextFrame();
    }
    showGrowth(to);
}

Routine PicoButton::Press(int finger) {
    for (;;) {
        co_await PressOnce(finger);
        if (nextPress_ == kNoPress || !enabled() || !object().activeInHierarchy()) break;
        finger = std::exchange(nextPress_, kNoPress);
    }
    nextPress_ = kNoPress;
}

Routine PicoButton::PressOnce(int finger) {
    buttonDown = true;
    finger_ = finger;
    lifted_ = false;
    held_ = true;
    showPressed(true);
    // The routine also ends without reaching its last line (its object hidden under the
    // finger, the component removed): the button must then be free and drawn at its own size
    // and shade again.
    struct Release {
        PicoButton& b;
        ~Release() {
            if (b.grown_ != 1) b.showGrowth(1);
            b.showPressed(false);
            b.held_ = false;
            b.buttonDown = false;
        }
    } release{*this};
    if (targetScale != 1) co_await ScaleFeedback(1, targetScale);
    playOnce(buttonDownSound);
    showFrame(buttonDownSpriteId);
    send(TouchDown);
    raise(ButtonDownEvent);
    for (;;) {
        Vec2 at;
        if (lifted_ || nextPress_ != kNoPress || !cursor(finger, at)) break;
        const bool over = hitsSelf(at);
        if (held_ && !over) {
            if (targetScale != 1) co_await ScaleFeedback(targetScale, 1);
            playOnce(buttonUpSound);
            showFrame(buttonUpSpriteId);
            raise(ButtonUpEvent);
            held_ = false;
        } else if (!held_ && over) {
            if (targetScale != 1) co_await ScaleFeedback(1, targetScale);
            playOnce(buttonDownSound);
            showFrame(buttonDownSpriteId);
            raise(ButtonDownEvent);
            held_ = true;
        }
        if (held_) raise(ButtonAutoFireEvent);
        showPressed(held_);
        if (grown_ != 1) showGrowth(grown_);  // about the pivot where it is now: a held button may move
        co_await nextFrame();
    }
    showPressed(false);
    // A cancel (focus lost, the system or an ad taking the touch) is no lift over the button.
    if (held_ && world().input().pointerCancelled(finger == -1 ? Input::kMouse : finger)) {
        if (targetScale != 1) co_await ScaleFeedback(targetScale, 1);
        showFrame(buttonUpSpriteId);
        raise(ButtonUpEvent);
        held_ = false;
    }
    if (held_) {
        if (targetScale != 1) co_await ScaleFeedback(targetScale, 1);
        playOnce(buttonPressedSound);
        showFrame(buttonPressedSpriteId);
        if (targetObject) send(TouchUp);
        raise(ButtonUpEvent);
        raise(ButtonPressedEvent);
        if (object().activeInHierarchy() && nextPress_ == kNoPress) co_await realSeconds(pressedWaitTime);
        showFrame(buttonUpSpriteId);
    }
}

void registerPicoButton(Registry& r) {
    r.add<PicoButton>()
        .field("ObjectNumber", &PicoButton::ObjectNumber)
        .field("buttonDownSprite", &PicoButton::buttonDownSprite)
        .field("buttonUpSprite", &PicoButton::buttonUpSprite)
        .field("buttonPressedSprite", &PicoButton::buttonPressedSprite)
        .field("buttonDownSound", &PicoButton::buttonDownSound)
        .field("buttonUpSound", &PicoButton::buttonUpSound)
        .field("buttonPressedSound", &PicoButton::buttonPressedSound)
        .field("targetObject", &PicoButton::targetObject)
        .field("TouchDown", &PicoButton::TouchDown)
        .field("TouchUp", &PicoButton::TouchUp)
        .field("targetScale", &PicoButton::targetScale)
        .field("scaleTime", &PicoButton::scaleTime)
        .field("pressedWaitTime", &PicoButton::pressedWaitTime);
}

}  // namespace tb
