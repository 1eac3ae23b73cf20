package com.tinybuilder.game;

import android.content.Context;
import android.media.AudioAttributes;
import android.media.AudioFocusRequest;
import android.media.AudioManager;
import android.os.Build;

import org.libsdl.app.SDLActivity;

/**
 * The game's activity: SDL's own, told which native libraries to load, and holding the sound's
 * focus. When another app takes the sound (a call, a video) the game is told, and stops its
 * clock and its sound until the focus comes back; SDL itself says nothing of audio focus.
 */
public class TinyBuilderActivity extends SDLActivity implements AudioManager.OnAudioFocusChangeListener {
    private AudioManager audio;
    private AudioFocusRequest focusRequest;

    @Override
    protected String[] getLibraries() {
        // In load order, each after the ones it needs; "main" is the game itself (libmain.so,
        // the CMake target `main`), whose SDL_main SDL calls.
        return new String[] {"SDL2", "SDL2_image", "SDL2_ttf", "main"};
    }

    @Override
    protected void onResume() {
        super.onResume();
        takeAudioFocus();
    }

    @Override
    protected void onPause() {
        giveUpAudioFocus();
        super.onPause();
    }

    @Override
    public void onAudioFocusChange(int change) {
        if (change == AudioManager.AUDIOFOCUS_GAIN) {
            tellGame(true);
        } else if (change == AudioManager.AUDIOFOCUS_LOSS || change == AudioManager.AUDIOFOCUS_LOSS_TRANSIENT
                || change == AudioManager.AUDIOFOCUS_LOSS_TRANSIENT_CAN_DUCK) {
            tellGame(false);
        }
    }

    private void takeAudioFocus() {
        if (audio == null) audio = (AudioManager) getSystemService(Context.AUDIO_SERVICE);
        if (audio == null) return;
        if (Build.VERSION.SDK_INT >= Build.VERSION_CODES.O) {
            if (focusRequest == null) {
                AudioAttributes game = new AudioAttributes.Builder()
                        .setUsage(AudioAttributes.USAGE_GAME)
                        .setContentType(AudioAttributes.CONTENT_TYPE_MUSIC)
                        .build();
                focusRequest = new AudioFocusRequest.Builder(AudioManager.AUDIOFOCUS_GAIN)
                        .setAudioAttributes(game)
                        .setOnAudioFocusChangeListener(this)
                        .build();
            }
            audio.requestAudioFocus(focusRequest);
        } else {
            audio.requestAudioFocus(this, AudioManager.STREAM_MUSIC, AudioManager.AUDIOFOCUS_GAIN);
        }
    }

    private void giveUpAudioFocus() {
        if (audio == null) return;
        if (Build.VERSION.SDK_INT >= Build.VERSION_CODES.O) {
            if (focusRequest != null) audio.abandonAudioFocusRequest(focusRequest);
        } else {
            audio.abandonAudioFocus(this);
        }
    }

    private static void tellGame(boolean held) {
        try {
            nativeAudioFocus(held);
        } catch (UnsatisfiedLinkError e) {
            // The game's library did not load; SDL's activity has already said so.
        }
    }

    // In the game's library (src/backends/sdl/android_audio_focus.cpp).
    private static native void nativeAudioFocus(boolean held);
}
