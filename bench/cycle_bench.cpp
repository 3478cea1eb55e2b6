// Cost of one whole cycle without the link: take in a scripted server message, update the world model, decide.
// Beside the turnaround driver's figures it shows how much of a turnaround is the player's own work.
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

}  // namespace
