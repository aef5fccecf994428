// The CPUs this process may run on: its affinity, which a container's CPU set or taskset can make
// fewer than the machine has. Thread pools sized by the machine instead start more busy threads
// than there are cores for them, and the kernel's run queue then decides who waits.
#pragma once

#include <cstddef>

namespace mendavor {

// The CPUs the calling thread may run on (the threads it starts inherit them), at least 1.
std::size_t usable_cpus();

}  // namespace mendavor
