// Cost of one walking-policy call against the bare inference of the same session on the same input,
// and what the session options change.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include <benchmark/benchmark.h>
#include <onnxruntime_cxx_api.h>
#include <onnxruntime_session_options_config_keys.h>

#include "behavior/walk.hpp"
#include "bench/cache_eviction.hpp"

namespace {

// the shipped network, or the one named by WALK_BENCH_MODEL (to compare networks of other sizes)
const std::filesystem::path MODEL = std::getenv("WALK_BENCH_MODEL") != nullptr
                                        ? std::filesystem::path(std::getenv("WALK_BENCH_MODEL"))
                                        : std::filesystem::path(PLAYER_BINARY_DIR) / "behavior/onnx/t12_policy.onnx";

// a walking robot's snapshot: every observation block non-trivial
struct Rig {
  Communication com{"127.0.0.1", 1};  // never connected
  Perception perception{com};
  Modeling modeling{perception};
  Act action;
  Walk walk{perception, modeling, action, MODEL};

  Rig() {
    modeling.torso_xmat << 0.98, -0.17, 0.0, 0.17, 0.98, 0.0, 0.0, 0.0, 1.0;
    modeling.torso_linvel = {0.4, 0.05, -0.01};
    perception.gyro_pos = {3.0, -12.0, 25.0};
    for (int i = 0; i < 23; ++i) {
      perception.joints_pos.positions.push_back(5.0 * (i % 7) - 12.0);
      perception.joints_pos.speeds.push_back(40.0 - 3.0 * i);
    }
    action.CommandList.reserve(4096);
  }
};

const Eigen::Vector3d COMMAND(0.5, 0.1, 0.3);

// one walking-policy call: observation, inference, targets and command text
void BM_WalkExecute(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) {
    rig.action.CommandList.clear();
    rig.walk.execute(COMMAND);
    benchmark::DoNotOptimize(rig.action.CommandList.data());
  }
}
BENCHMARK(BM_WalkExecute);

// the same session's bound run on the observation the walk last built
void BM_BareSessionRunBound(benchmark::State& state) {
  Rig rig;
  rig.walk.execute(COMMAND);
  for (auto _ : state) {
    rig.walk._policy.Run(rig.walk._run_options, rig.walk._binding);
    benchmark::DoNotOptimize(rig.walk._actions.data());
  }
}
BENCHMARK(BM_BareSessionRunBound);

// the same session run by name with pre-made input and output values (no IoBinding)
void BM_BareSessionRunByName(benchmark::State& state) {
  Rig rig;
  rig.walk.execute(COMMAND);
  const char* input_names[] = {"obs"};
  const char* output_names[] = {"continuous_actions"};
  for (auto _ : state) {
    rig.walk._policy.Run(rig.walk._run_options, input_names, &rig.walk._obs_tensor, 1, output_names,
                         &rig.walk._actions_tensor, 1);
    benchmark::DoNotOptimize(rig.walk._actions.data());
  }
}
BENCHMARK(BM_BareSessionRunByName);

// session option variants, timed by wall clock with the whole process's CPU time beside it
enum Variant { CHOSEN, DEFAULT, SPINNING, TWO_THREADS, NO_OPTIMISATION, BASIC_OPTIMISATION, EXTENDED_OPTIMISATION };

Ort::SessionOptions options_of(Variant variant) {
  if (variant == CHOSEN) return Walk::session_options();
  Ort::SessionOptions options;
  switch (variant) {
    case DEFAULT:
      break;  // intra-op threads: one per core, spinning on
    case SPINNING:
      options.SetIntraOpNumThreads(1);
      options.AddConfigEntry(kOrtSessionOptionsConfigAllowIntraOpSpinning, "1");
      break;
    case NO_OPTIMISATION:
      options = Walk::session_options();
      options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_DISABLE_ALL);
      break;
    case BASIC_OPTIMISATION:
      options = Walk::session_options();
      options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_BASIC);
      break;
    case EXTENDED_OPTIMISATION:
      options = Walk::session_options();
      options.SetGraphOptimizationLevel(GraphOptimizationLevel::ORT_ENABLE_EXTENDED);
      break;
    case TWO_THREADS:
      options.SetIntraOpNumThreads(2);
      break;
    case CHOSEN:
      break;
  }
  return options;
}

void BM_SessionOptions(benchmark::State& state, Variant variant) {
  Ort::Env env(ORT_LOGGING_LEVEL_WARNING, "bench");
  Ort::Session session(env, MODEL.c_str(), options_of(variant));
  std::array<float, 85> obs{};
  std::array<float, 23> actions{};
  const std::array<std::int64_t, 2> obs_shape = {1, 85};
  const std::array<std::int64_t, 2> action_shape = {1, 23};
  const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
  Ort::Value input = Ort::Value::CreateTensor<float>(memory, obs.data(), obs.size(), obs_shape.data(), 2);
  Ort::Value output = Ort::Value::CreateTensor<float>(memory, actions.data(), actions.size(), action_shape.data(), 2);
  Ort::IoBinding binding(session);
  binding.BindInput("obs", input);
  binding.BindOutput("continuous_actions", output);
  for (std::size_t i = 0; i < obs.size(); ++i) obs[i] = 0.01f * static_cast<float>(i);
  const Ort::RunOptions run_options;
  for (auto _ : state) {
    session.Run(run_options, binding);
    benchmark::DoNotOptimize(actions.data());
  }
}
BENCHMARK_CAPTURE(BM_SessionOptions, chosen, CHOSEN)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionOptions, default_options, DEFAULT)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionOptions, one_thread_spinning, SPINNING)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionOptions, two_threads, TWO_THREADS)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionOptions, no_optimisation, NO_OPTIMISATION)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionOptions, basic_optimisation, BASIC_OPTIMISATION)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionOptions, extended_optimisation, EXTENDED_OPTIMISATION)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The bare run after other work took the caches, as in a real cycle (argument: kilobytes written over before
// each run, untimed; 0: hot, 1024: the core's own caches, 65536: the shared cache too).
void BM_BareSessionRunAfterOtherWork(benchmark::State& state) {
  Rig rig;
  rig.walk.execute(COMMAND);
  CacheEviction eviction(state.range(0));
  for (auto _ : state) {
    eviction.run(state);
    rig.walk._policy.Run(rig.walk._run_options, rig.walk._binding);
    benchmark::DoNotOptimize(rig.walk._actions.data());
  }
}
BENCHMARK(BM_BareSessionRunAfterOtherWork)->Arg(0)->Arg(1024)->Arg(65536)->Iterations(3000);

}  // namespace
