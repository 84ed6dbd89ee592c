// The blinking that every screen with mother and baby runs: one of the two closes its eyes for
// 0.1 s every 2.1 s, chosen at random each time.
#pragma once

namespace eng {
class Node;
}

/// Runs for ever on `runner`: hide both closed-eye nodes; draw lrand48() mod 2 and remember
/// `first` for 0, `second` for 1 in `*current`; wait 2.0 s; show the remembered node; wait
/// 0.1 s. `current` may be null; when not, it must live as long as `runner` (a field of the
/// view that runs the blink). Null nodes are skipped. Main thread only.
void lumoRunBlink(eng::Node* runner, eng::Node* first, eng::Node* second, eng::Node** current);
