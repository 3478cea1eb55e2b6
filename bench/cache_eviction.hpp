// Takes the caches away from a benchmark's own data and code, as other processes do while a player sleeps in
// its receive.
#pragma once

#include <cstddef>
#include <vector>

#include <benchmark/benchmark.h>

class CacheEviction {
 public:
  // a scratch buffer of `kilobytes`: 1024 covers a core's own caches, 65536 the shared one too; 0 evicts nothing
  explicit CacheEviction(long kilobytes) : _scratch(static_cast<std::size_t>(kilobytes) * 1024) {}

  // write over every cache line of the scratch buffer, outside the timed part of the iteration
  void run(benchmark::State& state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < _scratch.size(); i += 64) _scratch[i] = ++_fill;
    benchmark::DoNotOptimize(_scratch.data());
    state.ResumeTiming();
  }

 private:
  std::vector<char> _scratch;
  char _fill = 0;
};
