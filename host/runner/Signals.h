// SIGTERM and SIGINT during a headless run: the handler only notes the signal; the runner and the
// monkey look after every frame and end the run there, through the same clean-up as a script that
// ends (the game's state is saved as it changes, the trace is closed), with exit code 128 + the
// signal. SDL catches both signals for its quit event, which a headless run never reads, so the
// handlers are installed after SDL has started.
#pragma once

namespace eng::host {

/// Installs the handlers of SIGTERM and SIGINT (replacing SDL's or the default).
void catchStopSignals();
/// The stop signal caught so far, or 0. Set by the handler on whatever thread the kernel picks
/// (a lock-free atomic; worker pools block the signals anyway), read from the main thread.
int stopSignal();
/// Forgets a caught signal (tests).
void clearStopSignal();

}  // namespace eng::host
