// The Android activity's word that another app took the sound or gave it back, put into
// SDL's event queue so the game's thread reads it with every other event (events.cpp). The
// activity is TinyBuilderActivity in android/; the name below is its JNI name.
#ifdef __ANDROID__
#include <SDL.h>
#include <jni.h>

#include "backends/sdl/events.h"

extern "C" JNIEXPORT void JNICALL Java_com_tinybuilder_game_TinyBuilderActivity_nativeAudioFocus(JNIEnv*, jclass,
                                                                                                 jboolean held) {
    SDL_Event e{};
    e.type = SDL_USEREVENT;
    e.user.code = held ? tb::kAudioFocusGained : tb::kAudioFocusLost;
    SDL_PushEvent(&e);  // before SDL has started there is nothing to tell
}
#endif
