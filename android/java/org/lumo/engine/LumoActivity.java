package org.lumo.engine;

import org.libsdl.app.SDLActivity;

/**
 * The game's activity: SDL's Android port owns the surface, the frames, touches, the back key
 * and pause and resume, and runs the game's SDL_main in liblumo_jni.so on its own thread.
 */
public class LumoActivity extends SDLActivity {
    /** SDL first, then the game's library, whose SDL_main SDL calls (the last one listed). */
    @Override
    protected String[] getLibraries() {
        return new String[] {"SDL2", "lumo_jni"};
    }
}
