// The carousel (screen 6): the child seats the baby on a horse, then taps the outlines that
// blink on the other seats; each counted tap fills the bar by a tenth, and a full bar brings
// fireworks and the HUD's Next. Built by the router, owned by the main layer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/base/Geometry.h"
#include "scenes/SaveFaceView.h"

namespace eng {
class Event;
class LoadingBar;
class Node;
class Touch;
}  // namespace eng

class MuMaView : public SaveFaceView {
public:
    /// Null when it cannot be built. Main thread only.
    static MuMaView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "1_bj.csb" and "muma.csb", starts both blinks, lays the screen out, preloads its
    /// sound and marks the carousel as visited.
    void onRun() override;
    /// Empty seats (opacity 1, still hittable), the bar out of sight (scale 0) at the progress,
    /// only the middle seat's outline pulsing, the waiting baby unhappy at its home.
    void onInitView();
    /// Preloads "girl.mp3".
    void onInitSound();
    /// Every 2.1 s the mother or the waiting baby, at random, closes the eyes for 0.1 s.
    void onEye();
    /// Every 2.1 s the three seat babies close their eyes together for 0.1 s.
    void onEye2();

    // ---- touches ---------------------------------------------------------------------------
    /// Grabs the waiting baby; otherwise every outline hit (while the bar is not full) is a
    /// counted seat tap, and the touch is refused. Nothing while a grab or its way home runs.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// The grabbed baby follows the finger and takes any outline it passes over as its seat
    /// (no progress).
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// A baby seated by the drag starts the blinking outlines; the grabbed node goes home in
    /// 0.3 s.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    // ---- outlines --------------------------------------------------------------------------
    /// Lowers the pulse count by 2 (down to 2) and starts a new cycle on "xuxian": every 1 s one
    /// of the two other seats, at random, shows and pulses pulse-count times (0.4 s each), then
    /// hides and stops.
    void onAddXuXian();
    /// The two seats other than LumoData's current one, in random order.
    std::vector<int> addRandXuXian();

    // ---- state -----------------------------------------------------------------------------
    /// 0 to 100, a tenth per counted tap.
    int getProgress() const { return progress_; }
    /// How often an outline pulses before it hides: 10 at start, then 8, 6, 4, 2, 2, ...
    int getPulseCount() const { return pulseCount_; }
    /// The closed-eye overlay of the latest mother / waiting-baby blink (not owned), or null.
    eng::Node* getCurrentEye() const { return currentEye_; }
    /// The loading bar inside "jindutiao" (not owned), or null when the layout has none.
    eng::LoadingBar* getProgressBar() const { return bar_; }

private:
    /// The editor node at `path` under the UI node, or null; a null `file` looks up silently.
    eng::Node* find(std::string_view path, const char* file = nullptr) const;
    /// The seat baby of seat `seat` and its hands, at `opacity`.
    void setSeatOpacity(int seat, uint8_t opacity);
    /// The counted tap on the outline `outline`.
    void onSeatTap(eng::Node* outline);
    /// Full bar: the bar shrinks away, fireworks, a 1 s cheer, Next.
    void onFinale();

    eng::Node* currentEye_ = nullptr;  // a "biyan", not owned
    eng::Vec2 bbHome_;
    int progress_ = 0;
    int pulseCount_ = 10;
    eng::LoadingBar* bar_ = nullptr;  // in "jindutiao", not owned
};
