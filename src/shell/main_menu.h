#pragma once
// The main menu, scene 0: asks the ad manager for the banner, brings the title and the two
// buttons in, starts the game, opens the store page, shows the privacy notice and asks
// before the back key quits. Every visit behaves the same; nothing is stored.
#include "animation/script.h"

namespace tb {

class MainMenu : public Script {
public:
    static constexpr const char* kTypeName = "MainMenu";
    ObjectRef Dialogbox;         // the exit question, with Yes and No
    ObjectRef PrivacyPolicy;     // the privacy notice, with OK
    ObjectRef PrivacyPolicyBTn;  // opens the notice
    bool chek = false;           // no panel is open, so the back key may ask about quitting

    void start() override;
    void update() override;

    void BtnsM();
    void Play();
    void Rate();
    void Yes();
    void No();
    void PrivatePolicyCalling();
    void OkBtnCalling();
    // The small corner button: the gate, then the grown-ups' corner.
    void GrownUps();

private:
    void setMenuButtons(bool on);
    // Panels and the privacy button come and go whole, so a hidden one takes no press.
    void setShown(ObjectRef& ref, bool on);
    // The back key went to the grown-ups' corner over the menu while this press
    // lasts, so letting that close does not go on to ask about quitting.
    bool backTaken_ = false;
};

void registerMainMenu(Registry& r);

}  // namespace tb
