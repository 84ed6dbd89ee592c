// Counts heap allocations of the whole program, so benchmarks can report them.
#pragma once

namespace bench {
/// Number of calls of the global operator new so far.
long allocationCount();
}  // namespace bench
