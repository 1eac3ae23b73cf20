// The autoplay player where the game does not lead it on: the grown-ups' gate over the menu.
#include "app/runner/autoplay.h"

#include <gtest/gtest.h>

#include "interaction/pico_button.h"
#include "shell/parental_gate.h"
#include "support/ads_world.h"

using namespace tb;

namespace {

// Someone tapped Rate: the player shuts the gate with its cross and plays on, never typing.
TEST(Autoplay, ClosesTheGrownUpsGateAndPlaysOn) {
    test::AdsWorld w;
    w.seconds(2.7f);
    w.world->send(w.world->find("MainMenu"), "Rate");
    w.frame(2);
    ASSERT_TRUE(ParentalGate::isOpen(*w.world));
    Autoplayer player(*w.world);
    for (int i = 0; i < 60 * 20 && w.world->sceneIndex() == 0 && !player.stuck(); ++i) {
        player.beforeFrame();
        w.frame();
    }
    EXPECT_FALSE(player.stuck()) << player.error();
    EXPECT_EQ(w.world->sceneIndex(), 1);
    EXPECT_FALSE(w.logged("info: Digit")) << "no digit was typed";
}

// A gate without its cross leaves the player nothing to do: the rocking title behind it is no
// progress, so the player reports being stuck instead of sitting there.
TEST(Autoplay, AGateItCannotCloseEndsInStuck) {
    test::AdsWorld w;
    w.seconds(2.7f);
    w.world->send(w.world->find("MainMenu"), "Rate");
    w.frame(2);
    w.world->find("GateClose").remove<PicoButton>();
    Autoplayer player(*w.world);
    for (int i = 0; i < 60 * 70 && !player.stuck(); ++i) {
        player.beforeFrame();
        w.frame();
    }
    EXPECT_EQ(player.error().rfind("autoplay: nothing changed for 60 s of game time in scene 0", 0), 0u)
        << player.error();
}

}  // namespace
