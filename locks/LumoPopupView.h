// The modal popup of the coin and video dialogs: a swallowing listener at fixed priority -3 (ahead
// of every screen, the HUD, the lists and the effect layer), a dimming backdrop, a portrait editor
// file, and buttons hit-tested in a fixed order; the chosen one acts when the finger lifts.
// Owned by the UI layer it is added to; a popup closes by removing itself.
#pragma once

#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/input/EventListener.h"
#include "framework/LumoBaseView.h"

class LumoPopupView : public LumoBaseView {
public:
    void onEnter() override;
    void onExit() override;
    /// Clears the click node, makes the first button hit (in their order) the click node, and
    /// claims the touch whatever it hit.
    bool onTouchBegan(eng::Touch* touch, eng::Event* event) override;
    /// With a click node: onButton with its name, then the popup closes.
    void onTouchEnded(eng::Touch* touch, eng::Event* event) override;

protected:
    /// The backdrop, then `file` (portrait, centre, small scale) as the UI node; `buttons` are
    /// paths under it ("buy/close"), in the order they are hit-tested.
    void addPopupLayout(const std::string& file, std::vector<std::string> buttons);
    /// What the chosen button does; `name` is its path as given to addPopupLayout. The popup
    /// closes after it.
    virtual void onButton(const std::string&) {}
    /// Removes the popup from its parent.
    void close();

private:
    eng::RefPtr<eng::TouchListener> listener_;  // registered between enter and exit
    std::vector<std::string> buttons_;
    std::string chosen_;  // the path of the click node
};
