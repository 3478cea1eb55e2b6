// The main of every benchmark program: Google Benchmark's, except that a failure of a benchmark's set-up (a
// missing or unreadable data file, a network that does not fit) is a message and status 1, not an abort.
#include <cstdio>
#include <exception>

#include <benchmark/benchmark.h>

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
  try {
    benchmark::RunSpecifiedBenchmarks();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
    return 1;
  }
  benchmark::Shutdown();
  return 0;
}
