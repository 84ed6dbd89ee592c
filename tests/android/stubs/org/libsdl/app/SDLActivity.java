package org.libsdl.app;

/**
 * Stands in for SDL's activity (SDL's android-project, which Debian's source package leaves
 * out, and android.jar are not on this machine): only the part the game's activity overrides,
 * so that the game's Java sources compile here.
 */
public class SDLActivity {
    /** The libraries to load, in order; the last one holds SDL_main. */
    protected String[] getLibraries() {
        return new String[] {"SDL2", "main"};
    }
}
