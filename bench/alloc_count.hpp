// Counts the heap allocations of the benchmark program: every operator new of the program and its libraries.
#pragma once

#include <cstdint>

#include <benchmark/benchmark.h>

// allocations since the start of the program
std::uint64_t allocation_count();

// the counter "allocs": heap allocations per iteration since `before` was read, just ahead of the loop
inline void report_allocations(benchmark::State& state, std::uint64_t before) {
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocation_count() - before), benchmark::Counter::kAvgIterations);
}
