// Cost of one whole decide in each branch of the decision rules, walking network and head tracking included.
#include <memory>

#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"

#include "bench/bench_rig.hpp"
#include "decision_maker/decision_maker.hpp"

namespace {

struct Scene {
  int number;
  double x, y;            // [m] own torso, team frame
  double ball_x, ball_y;  // [m] ball estimate
  const char* playmode = "PlayOn";
  bool fallen = false;
  double ball_unseen_for = 0.0;  // [s]
};

// a player of the scene with its decision maker; rows of players 5 and 7 are seen near the ball
struct Decider {
  explicit Decider(const Scene& scene) : rig(scene.x, scene.y, scene.ball_x, scene.ball_y) {
    dm = std::make_unique<DecisionMaker>(rig.perception, rig.modeling, rig.action, scene.number, bench_data_files());
    rig.perception.playmode = scene.playmode;
    rig.modeling.ball_last_seen = rig.perception.clock - scene.ball_unseen_for;
    rig.modeling.players_pos[4] = {scene.ball_x - 1.0, scene.ball_y + 0.5, 0.66};
    rig.modeling.players_pos[6] = {scene.ball_x + 2.5, scene.ball_y - 2.0, 0.66};
    if (scene.fallen) {
      rig.modeling.is_fallen = true;
      rig.perception.torso_pos.z() = 0.2;
      rig.perception.acc = {9.81, 0.0, 0.0};  // lying on the back, at rest
      rig.perception.gyro_pos = {0.1, 0.2, -0.1};
    }
  }
  BenchRig rig;
  std::unique_ptr<DecisionMaker> dm;
};

void BM_Decide(benchmark::State& state, Scene scene, Branch expected) {
  Decider d(scene);
  d.rig.action.CommandList.clear();
  d.dm->decide();
  if (d.dm->last_branch != expected) {
    state.SkipWithError("the scene does not lead to the named branch");
    return;
  }
  const std::uint64_t allocations_before = allocation_count();
  for (auto _ : state) {
    d.rig.action.CommandList.clear();
    d.dm->decide();
    benchmark::DoNotOptimize(d.rig.action.CommandList.data());
  }
  report_allocations(state, allocations_before);
  state.counters["reply_bytes"] = static_cast<double>(d.rig.action.CommandList.size());
}

// set play: one beam command
BENCHMARK_CAPTURE(BM_Decide, set_play, Scene{2, -18, 7, 0, 0, "BeforeKickOff"}, Branch::SET_PLAY);
// lying on the back: neutral pose, then the back routine, over and over (mean of the steps)
BENCHMARK_CAPTURE(BM_Decide, getting_up, Scene{3, -18, -7, -15, -5, "PlayOn", true}, Branch::GETTING_UP);
// keeper far from the ball walks to the keeper point
BENCHMARK_CAPTURE(BM_Decide, goalkeeper, Scene{1, -26, 0, -10, 3}, Branch::GOALKEEPER);
// nearest to the ball: pushes it towards the target point
BENCHMARK_CAPTURE(BM_Decide, nearest, Scene{5, -10, 0, -8, 1}, Branch::NEAREST);
// nearest, but the ball unseen for 4 s: turns on the spot
BENCHMARK_CAPTURE(BM_Decide, nearest_ball_lost, Scene{5, -10, 0, -8, 1, "PlayOn", false, 4.0}, Branch::NEAREST);
// second nearest: waits behind the ball
BENCHMARK_CAPTURE(BM_Decide, second_nearest, Scene{7, -2, 0, -4, 1}, Branch::SECOND_NEAREST);
// the rest walk back to their start positions
BENCHMARK_CAPTURE(BM_Decide, everyone_else, Scene{2, -18, 7, -4, 1}, Branch::EVERYONE_ELSE);

}  // namespace
