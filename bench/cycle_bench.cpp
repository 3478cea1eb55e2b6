// Cost of one whole cycle without the link: take in a scripted server message, update the world model, decide.
// Beside the turnaround driver's figures it shows how much of a turnaround is the player's own work.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"
#include "bench/bench_rig.hpp"
#include "bench/turnaround/match_script.hpp"
#include "decision_maker/decision_maker.hpp"

namespace {

// the messages of `count` cycles of the match script for player `number`
std::vector<std::string> script_messages(int number, long count) {
  std::vector<std::string> messages(static_cast<std::size_t>(count));
  const MatchScript script(number);
  for (long k = 0; k < count; ++k) script.message(k + 1, messages[static_cast<std::size_t>(k)]);
  return messages;
}

void BM_Cycle(benchmark::State& state, int number) {
  const std::vector<std::string> messages = script_messages(number, 2000);
  Communication com("127.0.0.1", 1);  // never connected: take_in is given the payloads
  Perception perception(com);
  Act action;
  action.CommandList.reserve(4096);
  perception.take_in(messages[0]);
  Modeling modeling(perception);
  modeling.update();
  DecisionMaker decision_maker(perception, modeling, action, number, bench_data_files());
  std::size_t k = 1;
  const std::uint64_t allocations_before = allocation_count();
  for (auto _ : state) {
    perception.take_in(messages[k]);
    modeling.update();
    action.CommandList.clear();
    decision_maker.decide();
    benchmark::DoNotOptimize(action.CommandList.data());
    k = k + 1 == messages.size() ? 1 : k + 1;
  }
  report_allocations(state, allocations_before);
}
// the goalkeeper, and a field player
BENCHMARK_CAPTURE(BM_Cycle, player_1, 1);
BENCHMARK_CAPTURE(BM_Cycle, player_5, 5);

// The same cycle of player 5 after its caches were taken by other work, as in a real cycle, where the player
// sleeps in its receive while the server and the other players run: before each cycle (untimed) a scratch
// buffer of `scratch_kb` is written over, which evicts the player's data and code from the core's caches up
// to that size. Counters: the parse with the UTF-8 check, the rest of perceive + update, and decide, each
// in us per cycle.
void BM_CycleAfterOtherWork(benchmark::State& state) {
  const std::vector<std::string> messages = script_messages(5, 2000);
  std::vector<char> scratch(static_cast<std::size_t>(state.range(0)) * 1024);
  Communication com("127.0.0.1", 1);
  Perception perception(com);
  Act action;
  action.CommandList.reserve(4096);
  perception.take_in(messages[0]);
  Modeling modeling(perception);
  modeling.update();
  DecisionMaker decision_maker(perception, modeling, action, 5, bench_data_files());
  using Clock = std::chrono::steady_clock;
  double take_in = 0, update = 0, decide = 0;
  std::size_t k = 1;
  char fill = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < scratch.size(); i += 64) scratch[i] = ++fill;
    benchmark::DoNotOptimize(scratch.data());
    state.ResumeTiming();
    const auto t0 = Clock::now();
    perception.take_in(messages[k]);
    const auto t1 = Clock::now();
    modeling.update();
    const auto t2 = Clock::now();
    action.CommandList.clear();
    decision_maker.decide();
    benchmark::DoNotOptimize(action.CommandList.data());
    const auto t3 = Clock::now();
    take_in += std::chrono::duration<double, std::micro>(t1 - t0).count();
    update += std::chrono::duration<double, std::micro>(t2 - t1).count();
    decide += std::chrono::duration<double, std::micro>(t3 - t2).count();
    k = k + 1 == messages.size() ? 1 : k + 1;
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["take_in_us"] = take_in / n;
  state.counters["update_us"] = update / n;
  state.counters["decide_us"] = decide / n;
}
// no eviction; the core's own caches (1 MB covers L1 and L2); and the shared cache too
BENCHMARK(BM_CycleAfterOtherWork)->Arg(0)->Arg(1024)->Arg(65536)->Iterations(3000);

}  // namespace
