/*
 * Holds the latest stop signal in one flag that ordinary code polls and clears.
 */
#include "host/runner/Signals.h"

#include <csignal>
#include <initializer_list>

namespace eng::host {
namespace {

// sig_atomic_t is written in one piece, so a reader never sees a half-stored signal number.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void noteStopSignal(int signal) {
    g_signal = signal;
}

}  // namespace

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = noteStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT})
        sigaction(signal, &action, nullptr);
}

int stopSignal() {
    return g_signal;
}

void clearStopSignal() {
    g_signal = 0;
}

}  // namespace eng::host
