// Physics cycles (0.02 s of game time each) per second of wall time, for 1, 7 and 14 robots.
#include <benchmark/benchmark.h>

#include <vector>

#include "represetations/t1_body.hpp"
#include "represetations/t1_joints.hpp"
#include "sim/field/field.hpp"
#include "sim/worlds/physics/physics_world.hpp"
#include "sim/worlds/physics_world_adapter.hpp"

namespace {

using sim::PhysicsWorld;
using sim::Posture;

std::vector<sim::RobotName> robot_ids(int count) {
  std::vector<sim::RobotName> ids;
  for (int k = 0; k < count; ++k) ids.push_back({k % 2, k / 2 + 1});
  return ids;
}

void hold_default_pose(PhysicsWorld& world, int r) {
  for (int j = 0; j < t1::JOINT_COUNT; ++j) {
    const auto k = static_cast<std::size_t>(j);
    world.set_joint_command(r, j, {t1::DEFAULT_POSE[k], 0, double(t1::WALK_KP[k]), double(t1::WALK_KV[k]), 0});
  }
}

void count_cycles(benchmark::State& state) {
  state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["x_real_time"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * t1::CONTROL_PERIOD, benchmark::Counter::kIsRate);
}

// robots standing in their halves with the walking gains, the ball rolling
PhysicsWorld standing_robots(int count) {
  PhysicsWorld world(robot_ids(count));
  for (int r = 0; r < count; ++r) {
    const double side = r % 2 == 0 ? -1.0 : 1.0;
    world.beam(r, side * (2.0 + 3.0 * (r / 2)), 2.0 * (r % 3) - 2.0, side < 0 ? 0.0 : 3.14);
    hold_default_pose(world, r);
  }
  world.place_ball({0, 0, sim::BALL_RADIUS}, {1, 0.5, 0});
  return world;
}

void BM_PhysicsCycleStanding(benchmark::State& state) {
  PhysicsWorld world = standing_robots(static_cast<int>(state.range(0)));
  for (auto _ : state) world.step_cycle();
  count_cycles(state);
}
BENCHMARK(BM_PhysicsCycleStanding)->Arg(1)->Arg(7)->Arg(14)->Unit(benchmark::kMicrosecond);

// range(0) robots standing, stepped with MuJoCo's thread pool of range(1) threads
void BM_PhysicsCycleThreads(benchmark::State& state) {
  PhysicsWorld world = standing_robots(static_cast<int>(state.range(0)));
  world.use_threads(static_cast<int>(state.range(1)));
  for (auto _ : state) world.step_cycle();
  count_cycles(state);
}
BENCHMARK(BM_PhysicsCycleThreads)
    ->Args({14, 1})
    ->Args({14, 2})
    ->Args({14, 4})
    ->Args({14, 8})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// a robot leaving and another joining in a game of fourteen (the second takes the first one's parked slot)
void BM_PhysicsLeaveAndJoin(benchmark::State& state) {
  sim::PhysicsWorldAdapter world;
  std::vector<sim::Pose2d> poses;
  for (int r = 0; r < 14; ++r) poses.push_back({-3.0 - 2 * r, 21, -1.57});
  std::vector<sim::RobotId> robots = world.add_robots(poses);
  for (auto _ : state) {
    world.remove_robot(robots.back());
    robots.back() = world.add_robot(poses.back());
  }
}
BENCHMARK(BM_PhysicsLeaveAndJoin)->Unit(benchmark::kMicrosecond);

// the worst case: robots fallen in one heap, half of them holding the default pose
void BM_PhysicsCycleHeap(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PhysicsWorld world(robot_ids(count));
  for (int r = 0; r < count; ++r) {
    world.place_robot(r, 0.5 * r, 0.3 * (r % 2), r, r % 2 == 0 ? Posture::ON_BACK : Posture::ON_FRONT);
    if (r % 2 == 0) hold_default_pose(world, r);
  }
  world.place_ball({0, 0.8, sim::BALL_RADIUS}, {0, -1, 0});
  for (auto _ : state) world.step_cycle();
  count_cycles(state);
}
BENCHMARK(BM_PhysicsCycleHeap)->Arg(14)->Unit(benchmark::kMicrosecond);

}  // namespace
