// Training throughput against the bare physics: samples per second of the training environments on one
// thread (each sample one control period, 4 physics steps, plus actions, observation, info and resets) beside
// control periods per second of a bare physics world with one robot holding the default pose.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <vector>

#include "tools/train/train_env.hpp"
#include "utils/data_files.hpp"

namespace {

// one robot holding the default pose with the walking gains of the hips, 4 physics steps per iteration
void BM_BarePhysicsOneRobot(benchmark::State& state) {
  const std::array<sim::RobotName, 1> robot = {sim::RobotName{0, 1}};
  sim::PhysicsWorld world(robot);
  world.place_robot(0, 0.0, 0.0, 0.0, sim::Posture::UPRIGHT, t1::DEFAULT_POSE);
  for (int j = 0; j < t1::JOINT_COUNT; ++j)
    world.set_joint_command(0, j, {t1::DEFAULT_POSE[static_cast<std::size_t>(j)], 0, 30, 3, 0});
  for (auto _ : state) world.step_cycle();
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePhysicsOneRobot)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// state.range(0) robots 1 m apart in one world, each holding the default pose; samples are robot control periods
void BM_BarePhysicsRobots(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<sim::RobotName> names;
  for (int k = 0; k < n; ++k) names.push_back(sim::RobotName{0, k + 1});
  sim::PhysicsWorld world(names);
  for (int r = 0; r < n; ++r) {
    world.place_robot(r, 1.0 * r, 0.0, 0.0, sim::Posture::UPRIGHT, t1::DEFAULT_POSE);
    for (int j = 0; j < t1::JOINT_COUNT; ++j)
      world.set_joint_command(r, j, {t1::DEFAULT_POSE[static_cast<std::size_t>(j)], 0, 30, 3, 0});
  }
  for (auto _ : state) world.step_cycle();
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BarePhysicsRobots)->Arg(2)->Arg(4)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

// a batch of state.range(0) environments on one thread, small varying actions, episodes ending and restarting;
// with state.range(1) set, the latencies of make train (0, 1 and 2 control periods in 10, 70 and 20 % of the
// episodes)
// with state.range(2) above 1, in crowds of that many trained robots
// steps the batch with small varying actions for the benchmark's iterations, episodes ending and restarting
void step_batch(benchmark::State& state, TrainEnvs& envs, int n) {
  const auto u = static_cast<std::size_t>(n);
  std::vector<float> obs(u * WALK_OBS_SIZE), privileged(u * TRAIN_PRIVILEGED_SIZE), info(u * TRAIN_INFO_SIZE),
      terminal_obs(u * WALK_OBS_SIZE), terminal_privileged(u * TRAIN_PRIVILEGED_SIZE), actions(u * WALK_ACTION_SIZE);
  std::vector<std::uint8_t> done(u), truncated(u);
  envs.reset(obs.data(), privileged.data());
  int step = 0;
  for (auto _ : state) {
    for (std::size_t a = 0; a < actions.size(); ++a) actions[a] = 0.02F * std::sin(float(a + 3 * step));
    envs.step(actions.data(), obs.data(), privileged.data(), info.data(), terminal_obs.data(),
              terminal_privileged.data(), done.data(), truncated.data());
    ++step;
  }
  state.counters["samples/s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * n, benchmark::Counter::kIsRate);
}

void BM_TrainEnvsOneThread(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  TrainEnvs envs(n, 1, 3);
  if (state.range(1) != 0) envs.config.latency_mix = {0.1, 0.7, 0.2, 0.0};
  if (state.range(2) > 1) {
    std::array<double, TRAIN_CROWD_SIZES.size()> shares{};
    shares[static_cast<std::size_t>(state.range(2) - 1)] = 1.0;
    envs.set_crowds(shares);
  }
  step_batch(state, envs, n);
}
// the environments step on a worker thread: the rates are per second of the whole process's processor time,
// i.e. per core, which a loaded machine changes less than the wall clock
BENCHMARK(BM_TrainEnvsOneThread)
    ->Args({1, 0, 1})
    ->Args({64, 0, 1})
    ->Args({64, 1, 1})
    ->Args({64, 1, 2})
    ->Args({64, 1, 4})
    ->Unit(benchmark::kMicrosecond)
    ->MeasureProcessCPUTime();

// 64 crowds of two, one robot of each lying (laid down again every 6 to 12 s), as make train's latencies: with
// state.range(0) 0 it lies limp, with 1 it gets up by the player's get-up routines in the meantime
void BM_TrainCrowdsLyingOneThread(benchmark::State& state) {
  TrainEnvs envs(64, 1, 3);
  envs.config.latency_mix = {0.1, 0.7, 0.2, 0.0};
  envs.config.lying_share = 1.0;
  envs.config.lying_min = 6.0;
  envs.config.lying_max = 12.0;
  envs.set_crowds({0, 1, 0, 0});
  if (state.range(0) != 0) {
    const std::filesystem::path keyframes = std::filesystem::path(PLAYER_SOURCE_DIR) / "skills/keyframe";
    envs.set_lying_get_up(DataFiles{{},
                                    keyframes / "poses/neutral/neutral.yaml",
                                    keyframes / "get_up/get_up_front.yaml",
                                    keyframes / "get_up/get_up_back.yaml"});
  }
  step_batch(state, envs, 64);
}
BENCHMARK(BM_TrainCrowdsLyingOneThread)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
