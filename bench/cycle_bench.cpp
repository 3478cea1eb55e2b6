// Cost of one whole cycle without the link: take in a scripted server message, update the world model, decide.
// Beside the turnaround driver's figures it shows how much of a turnaround is the player's own work.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/alloc_count.hpp"
#include "bench/bench_rig.hpp"
#include "bench/cache_eviction.hpp"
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

// one player's components fed with the match script's messages, the first already taken in
struct CycleRig {
  explicit CycleRig(int number)
      : messages(script_messages(number, 2000)),
        perception(com),
        modeling((perception.take_in(messages[0]), perception)),
        decision_maker(perception, modeling, action, number, bench_data_files()) {
    action.CommandList.reserve(4096);
    modeling.update();
  }
  // the message after the one taken in last (the first is used once, at the start)
  const std::string& next() {
    k = k + 1 == messages.size() ? 1 : k + 1;
    return messages[k];
  }

  std::vector<std::string> messages;
  Communication com{"127.0.0.1", 1};  // never connected: take_in is given the payloads
  Perception perception;
  Act action;
  Modeling modeling;
  DecisionMaker decision_maker;
  std::size_t k = 0;
};

void BM_Cycle(benchmark::State& state, int number) {
  CycleRig rig(number);
  const std::uint64_t allocations_before = allocation_count();
  for (auto _ : state) {
    rig.perception.take_in(rig.next());
    rig.modeling.update();
    rig.action.CommandList.clear();
    rig.decision_maker.decide();
    benchmark::DoNotOptimize(rig.action.CommandList.data());
  }
  report_allocations(state, allocations_before);
}
// the goalkeeper, and a field player
BENCHMARK_CAPTURE(BM_Cycle, player_1, 1);
BENCHMARK_CAPTURE(BM_Cycle, player_5, 5);

// The same cycle of player 5 after its caches were taken by other work, as in a real cycle, where the player
// sleeps in its receive while the server and the other players run (argument: kilobytes written over before
// each cycle, untimed). Counters: the parse with the UTF-8 check, the rest of perceive + update, and decide,
// each in us per cycle.
void BM_CycleAfterOtherWork(benchmark::State& state) {
  CycleRig rig(5);
  CacheEviction eviction(state.range(0));
  using Clock = std::chrono::steady_clock;
  const auto us = [](Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); };
  double take_in = 0, update = 0, decide = 0;
  for (auto _ : state) {
    eviction.run(state);
    const auto t0 = Clock::now();
    rig.perception.take_in(rig.next());
    const auto t1 = Clock::now();
    rig.modeling.update();
    const auto t2 = Clock::now();
    rig.action.CommandList.clear();
    rig.decision_maker.decide();
    benchmark::DoNotOptimize(rig.action.CommandList.data());
    const auto t3 = Clock::now();
    take_in += us(t1 - t0);
    update += us(t2 - t1);
    decide += us(t3 - t2);
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["take_in_us"] = take_in / n;
  state.counters["update_us"] = update / n;
  state.counters["decide_us"] = decide / n;
}
// no eviction; the core's own caches (1 MB covers L1 and L2); and the shared cache too
BENCHMARK(BM_CycleAfterOtherWork)->Arg(0)->Arg(1024)->Arg(65536)->Iterations(3000);

}  // namespace
