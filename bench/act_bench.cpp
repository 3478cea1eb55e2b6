// Cost of the command texts: the number text form, and SetJoints of the 23 joints as the walking policy calls it.
#include <array>
#include <cstdint>
#include <iterator>
#include <span>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"

#include "action/act.hpp"
#include "action/number_text.hpp"
#include "behavior/walk.hpp"
#include "utils/units.hpp"

namespace {

// joint targets [deg] as the walking policy makes them: default pose plus a float network output
std::array<double, 23> walking_targets(int variant) {
  std::array<double, 23> targets{};
  for (std::size_t i = 0; i < targets.size(); ++i) {
    const float output = 0.013f * static_cast<float>(static_cast<int>(i) - 11 + variant);
    targets[i] = rad_to_deg(static_cast<double>(output) + Walk::DEFAULT_ANGLES[i]);
  }
  return targets;
}

// append each of `values` in turn to a reused text
template <typename Values>
void append_numbers_in_turn(benchmark::State& state, const Values& values) {
  std::string out;
  out.reserve(64);
  std::size_t k = 0;
  const std::uint64_t allocations_before = allocation_count();
  for (auto _ : state) {
    out.clear();
    append_number(out, values[k++ % std::size(values)]);
    benchmark::DoNotOptimize(out.data());
  }
  report_allocations(state, allocations_before);
}

void BM_NumberTextInteger(benchmark::State& state) {
  const std::int64_t values[] = {-26, 0, 30, 7, -18, 2};
  append_numbers_in_turn(state, values);
}
BENCHMARK(BM_NumberTextInteger);

// 17-digit joint targets, the common case of a walking cycle
void BM_NumberTextJointTarget(benchmark::State& state) {
  const std::array<double, 23> values = walking_targets(0);
  append_numbers_in_turn(state, values);
}
BENCHMARK(BM_NumberTextJointTarget);

// short doubles: "0.0", "120.0", "-0.5", "1e-05", gains times 1.2
void BM_NumberTextShortDouble(benchmark::State& state) {
  const double values[] = {0.0, 120.0, -0.5, 1e-05, 24.0, 2.2};
  append_numbers_in_turn(state, values);
}
BENCHMARK(BM_NumberTextShortDouble);

// the 23 walking commands: double targets, integer gains, velocity and torque left out
void BM_SetJoints23(benchmark::State& state) {
  Act action;
  action.CommandList.reserve(4096);
  std::array<int, 23> joints{};
  for (int i = 0; i < 23; ++i) joints[static_cast<std::size_t>(i)] = i;
  const std::array<std::array<double, 23>, 2> targets = {walking_targets(0), walking_targets(5)};
  std::size_t k = 0;
  const std::uint64_t allocations_before = allocation_count();
  for (auto _ : state) {
    action.CommandList.clear();
    action.SetJoints(joints, std::span<const double>(targets[k++ % 2]), {}, std::span<const int>(Walk::KP),
                     std::span<const int>(Walk::KV));
    benchmark::DoNotOptimize(action.CommandList.data());
  }
  report_allocations(state, allocations_before);
  state.counters["bytes"] = static_cast<double>(action.CommandList.size());
}
BENCHMARK(BM_SetJoints23);

}  // namespace
