// Shows a frame our software renderer drew into a surface of ours on a window: the window's own
// SDL renderer (OpenGL, or SDL's software one) holds one streaming texture of the frame's size,
// into which only the rows that changed are uploaded, and a frame that changed nothing is not
// shown again. Owned by the software renderer. Main thread.
#pragma once

#include <vector>

struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Surface;
struct SDL_Texture;

namespace eng {

class WindowPresenter {
public:
    /// Shows `frame` (not owned; it must outlive the presenter) through `screen`, the window's
    /// renderer, which it owns from now on.
    WindowPresenter(SDL_Renderer* screen, SDL_Surface* frame);
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    /// These areas of the frame were drawn again: their rows go to the window with the next
    /// present.
    void changed(const std::vector<SDL_Rect>& areas);
    /// The whole frame goes to the window with the next present.
    void changedAll();
    /// The window shows the frame again at the next present, changed or not (it was uncovered).
    void showAgain() { show_ = whole_ = true; }
    /// Uploads the changed rows and copies the frame to the window's back buffer: what
    /// present() shows. Nothing when nothing changed.
    void prepare();
    /// Shows what prepare() copied; nothing (false) when it copied nothing.
    bool present();
    /// The window's graphics device was reset: the texture is made again and uploaded whole.
    void reset();

private:
    bool upload();  // the changed rows into the texture; false when there is none

    SDL_Renderer* screen_;
    SDL_Surface* frame_;
    SDL_Texture* texture_ = nullptr;
    std::vector<std::pair<int, int>> rows_;      // [first, end) rows to upload, ascending, disjoint
    std::vector<std::pair<int, int>> uploaded_;  // the rows of the last upload
    bool keeps_;                                 // the screen keeps its pixels between frames
    bool show_ = true;                           // the window needs the frame again
    bool whole_ = true;                          // all of it, not only the rows uploaded
    bool copied_ = false;                        // prepare() put it in the back buffer
    bool failed_ = false;                        // no texture could be made (said once)
};

}  // namespace eng
