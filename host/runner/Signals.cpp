#include "host/runner/Signals.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace eng::host {
namespace {

// Lock-free, so setting it is safe in a handler whatever thread the kernel runs it on.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void noteStopSignal(int signal) {
    g_signal.store(signal, std::memory_order_relaxed);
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
    return g_signal.load(std::memory_order_relaxed);
}

void clearStopSignal() {
    g_signal.store(0, std::memory_order_relaxed);
}

}  // namespace eng::host
