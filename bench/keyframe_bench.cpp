// Cost of one keyframe step: the shipped back get-up played from its reset step to its end, step by step.
#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"

#include "bench/bench_rig.hpp"
#include "skills/keyframe/keyframe.hpp"

namespace {

// one execute() per iteration, 0.02 s apart; the routine starts again after its last step
void BM_KeyframeStepGetUpBack(benchmark::State& state) {
  BenchRig rig(-10.0, 0.0, -8.0, 1.0);
  KeyframeSkill routine(rig.perception, rig.modeling, rig.action, bench_data_files().get_up_back);
  bool reset = true;
  const std::uint64_t allocations_before = allocation_count();
  for (auto _ : state) {
    rig.action.CommandList.clear();
    rig.perception.clock += 0.02;
    reset = routine.execute(reset);
    benchmark::DoNotOptimize(rig.action.CommandList.data());
  }
  report_allocations(state, allocations_before);
}
BENCHMARK(BM_KeyframeStepGetUpBack);

}  // namespace
