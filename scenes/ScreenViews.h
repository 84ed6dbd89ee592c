// Which view the router builds for each screen number. One place, so that adding a screen means
// adding one line here.
#pragma once

namespace eng {
class Node;
}

/// The view of screen `scene` (a CURRENTSCENE number), autoreleased; null for numbers that have
/// no view (yet) and when the view cannot be built. The logo is built by the router itself.
eng::Node* createScreenView(int scene);
