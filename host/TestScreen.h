// The framework's showcase for the runner's `test-screen` command: the saved look on the test
// screen "test/test_screen.csb", a toy the child drags with its shadows, and an icon list of the
// mother's hair that flies the chosen hair onto her. The view is owned by the parent it is
// added to (the main layer).
#pragma once

namespace eng {
class Node;
}

/// The showcase screen view, autoreleased. Main thread only.
eng::Node* createFrameworkTestScreen();
