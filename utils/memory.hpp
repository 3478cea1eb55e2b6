// Memory of the process after an outsized input: what a released buffer held goes back to the system.
#pragma once

#include <cstddef>

// the largest buffer a component keeps between messages; a larger one is given back once the message is done
inline constexpr std::size_t KEPT_BUFFER_BYTES = std::size_t{1} << 20;

// hand the heap's free memory back to the system (the allocator keeps freed blocks otherwise); call after
// releasing a large buffer, not every cycle
void give_back_memory();

// resident memory of this process [bytes], from /proc/self/statm; 0 when it cannot be read
std::size_t resident_bytes();
