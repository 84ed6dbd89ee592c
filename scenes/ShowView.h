// The stage show (screen 11): our pair, dressed as the child dressed them, between two other
// pairs under swaying lights; three boards roll and settle on two-digit scores, the best pair
// takes the middle, ribbons and fireworks follow and a camera slides in for a picture. A small
// "girl" can be dragged and flipped at any time. Built by the router, owned by the main layer.
#pragma once

#include <string_view>

#include "engine/base/Geometry.h"
#include "scenes/SaveFaceView.h"

namespace eng {
class Event;
class Node;
class Touch;
}  // namespace eng

/// Who takes the middle of the stage; used by number.
enum SHOW_WINNER : int {
    SHOW_NOBODY = 0,  // all tens equal: nothing moves
    SHOW_FIRST = 1,   // the pair "1" on the left
    SHOW_OURS = 2,    // the dressed pair
    SHOW_THIRD = 3,   // the pair "3" on the right
};

/// The outcome of a show: the winner and the height the swapped boards move to (0 where the
/// table moves no board).
struct ShowRanking {
    int winner = SHOW_NOBODY;
    float boardY = 0;
};

class ShowView : public SaveFaceView {
public:
    /// Null when it cannot be built. Main thread only.
    static ShowView* create();

    // ---- building --------------------------------------------------------------------------
    /// Loads "5_bj.csb", "5.csb" and the hidden photo frame "xiangkuang.csb", parks the camera
    /// off the left edge, dresses our pair as saved (not the toy), and starts the blinking,
    /// the score and the lights. Outfit 4, 5, 6 or 12 of the mother lets our tens reach 9.
    void onRun() override;
    /// Every 2.1 s the mother or the baby, at random, closes the eyes for 0.1 s.
    void onEye();
    /// Lights 1, 3, 5 sway from 20 to -20 degrees and back, 2, 4, 6 the other way, 1 s a swing.
    void addDengGuangAction();
    /// Starts the boards: units roll for 2 s, then tens until 4 s, then the ranking. The score
    /// sound plays at once.
    void addScore();
    /// Ranks the settled scores, moves the winner to the middle (0.5 s), then after 1 s the
    /// ribbons, fireworks and cheer, and after 1 s more the boards go and the camera slides in.
    void onShuZi();

    // ---- the two stops of the score (addScore times them; public so a draw can be run) -----
    /// Units settle on 1 to 9 each, tens start rolling.
    void onGeStop();
    /// Tens settle on 1 to 5 each (ours 1 to 9 with a special outfit), then onShuZi().
    void onShiStop();

    /// The winner by tens `shi` and units `ge` of boards 1, 2 (ours), 3 (indices 0 to 2); equal
    /// units give the win to the pair named second in the rule that decides.
    static ShowRanking getRanking(const int shi[3], const int ge[3]);

    // ---- touches ---------------------------------------------------------------------------
    /// Grabs "girl" (claimed); otherwise the camera shows the frame and the shutter, or the
    /// shutter hides both, opens the screenshot popup and brings the camera back (not claimed).
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// The grabbed girl follows the finger, keeping its offset.
    void onTouchMoved(eng::Touch* touch, eng::Event* event) override;
    /// A touch that moved less than 11 in both directions flips the girl to face the other way.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

    // ---- state -----------------------------------------------------------------------------
    /// Tens / units of board `board` (1, 2 ours, 3); 0 before they settle.
    int getShi(int board) const;
    int getGe(int board) const;
    /// Tests only: the settled digits of board `board` without the draw.
    void setScore(int board, int shi, int ge);
    /// The mother wears outfit 4, 5, 6 or 12.
    bool getIsSpecial() const { return special_; }
    /// Where the camera slides in to (its editor position).
    eng::Vec2 getCameraHome() const { return cameraHome_; }
    /// The photo frame, a child of the view (not owned).
    eng::Node* getPhotoFrame() const { return photoFrame_; }
    /// The closed-eye overlay of the latest blink (not owned), or null before the first.
    eng::Node* getCurrentEye() const { return currentEye_; }

private:
    /// The editor node at `path` under the UI node, or null; a null `file` looks up silently.
    eng::Node* find(std::string_view path, const char* file = nullptr) const;
    /// Shows digit `digit` on the sprite `place` ("shi" or "ge") of board `board`.
    void setDigit(int board, const char* place, int digit);
    /// One step of a rolling board: every board's `place` shows the rolling digit.
    void onRoll(const char* place);
    /// Ribbons, fireworks staggered by their tags, the cheer.
    void onCelebrate();
    /// The boards go and the camera slides home.
    void onCameraCall();

    eng::Vec2 touchStart_;
    eng::Vec2 lastTouch_;
    eng::Node* currentEye_ = nullptr;  // a "biyan", not owned
    int rolling_ = 0;
    int ge_[3] = {0, 0, 0};
    int shi_[3] = {0, 0, 0};
    bool special_ = false;
    eng::Vec2 cameraHome_;
    eng::Node* photoFrame_ = nullptr;  // a child of the view, not owned
};
