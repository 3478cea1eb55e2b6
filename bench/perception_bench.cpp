// Speed of taking in one server message: the parse alone, and parse + perceive + world model update, for the
// realistic message (23 joints, ball, six players, game state) and for one that also sees flags and lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/alloc_count.hpp"
#include "bench/turnaround/match_script.hpp"
#include "communication/communication.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "utils/parser.hpp"

namespace {
std::string read_message(const char* name) {
  const std::string path = std::string(PLAYER_SOURCE_DIR) + "/tests/data/" + name;
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

const std::string REALISTIC = read_message("server_message.txt");
const std::string FULL_VISION = read_message("server_message_full_vision.txt");

void parse(benchmark::State& state, const std::string& message) {
  MessageMap map;
  parse_s_expression(message, map);
  const std::uint64_t before = allocation_count();
  for (auto _ : state) {
    parse_s_expression(message, map);
    benchmark::DoNotOptimize(map.size());
  }
  state.counters["allocations_per_message"] =
      static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

// the parse of a run of different messages, one after another, as the player meets them: the numbers change
// their values and lengths, so that no message is parsed twice in a row
void parse_varied(benchmark::State& state) {
  std::vector<std::string> messages(256);
  const MatchScript script(3);
  for (std::size_t k = 0; k < messages.size(); ++k) script.message(static_cast<long>(k) + 100, messages[k]);
  MessageMap map;
  parse_s_expression(messages[0], map);
  std::size_t next = 0, bytes = 0;
  for (auto _ : state) {
    const std::string& message = messages[next];
    next = (next + 1) % messages.size();
    parse_s_expression(message, map);
    benchmark::DoNotOptimize(map.size());
    bytes += message.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}

void perceive_and_update(benchmark::State& state, const std::string& message) {
  Communication link("127.0.0.1", 60000);  // never connected: take_in is handed the payload
  Perception perception(link);
  perception.take_in(message);
  Modeling modeling(perception);
  modeling.update();
  const std::uint64_t before = allocation_count();
  for (auto _ : state) {
    perception.take_in(message);
    modeling.update();
    benchmark::DoNotOptimize(modeling.ball_abs_pos.data());
  }
  state.counters["allocations_per_message"] =
      static_cast<double>(allocation_count() - before) / static_cast<double>(state.iterations());
}
}  // namespace

BENCHMARK_CAPTURE(parse, realistic, REALISTIC)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(parse_varied)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(perceive_and_update, realistic, REALISTIC)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(parse, full_vision, FULL_VISION)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(perceive_and_update, full_vision, FULL_VISION)->Repetitions(15)->ReportAggregatesOnly(true);
