// Cost of one head-tracking step: the torque servo on a seen ball, and the timed sweep for a lost one.
#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"

#include "behavior/ball_tracking.hpp"
#include "bench/bench_rig.hpp"

namespace {

// one track() per iteration on the rig as given
void track_repeatedly(benchmark::State& state, BenchRig& rig) {
  BallTracking tracking(rig.perception, rig.modeling, rig.action);
  const std::uint64_t allocations_before = allocation_count();
  for (auto _ : state) {
    rig.action.CommandList.clear();
    tracking.track();
    benchmark::DoNotOptimize(rig.action.CommandList.data());
  }
  report_allocations(state, allocations_before);
}

void BM_TrackServo(benchmark::State& state) {
  BenchRig rig(-10.0, 0.0, -8.0, 1.0);
  track_repeatedly(state, rig);
}
BENCHMARK(BM_TrackServo);

void BM_TrackSweep(benchmark::State& state) {
  BenchRig rig(-10.0, 0.0, -8.0, 1.0);
  rig.modeling.is_ball_visible = false;
  rig.modeling.ball_last_seen = rig.perception.clock - 1.37;
  track_repeatedly(state, rig);
}
BENCHMARK(BM_TrackSweep);

}  // namespace
