// The balloon celebration of the step end, the HUD's album button and the sports screen.
#pragma once

namespace eng {
class Node;
}

/// The balloon celebration, shared by the step end, the card album's button and the sports
/// screen: eight balloons "common/qiu1..4.png" (each twice, at 1/5 to 4/5 of the window width)
/// rise from under the bottom edge to the top in 1.0 to 2.9 s, the second four 0.8 s later, and
/// remove themselves; then "hecai.mp3". `parent` (not owned) holds them.
void addRisingBalloons(eng::Node* parent);
