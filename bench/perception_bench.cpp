// Speed of taking in one server message: the parse alone, and parse + perceive + world model update, for the
// realistic message (23 joints, ball, six players, game state) and for one that also sees flags and lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "communication/communication.hpp"
#include "modeling/modeling.hpp"
#include "perception/perception.hpp"
#include "utils/parser.hpp"

namespace {
// heap allocations made through operator new since the start
std::size_t allocations = 0;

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
  const std::size_t before = allocations;
  for (auto _ : state) {
    parse_s_expression(message, map);
    benchmark::DoNotOptimize(map.size());
  }
  state.counters["allocations_per_message"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * message.size()));
}

void perceive_and_update(benchmark::State& state, const std::string& message) {
  Communication link("127.0.0.1", 60000);  // never connected: take_in is handed the payload
  Perception perception(link);
  perception.take_in(message);
  Modeling modeling(perception);
  modeling.update();
  const std::size_t before = allocations;
  for (auto _ : state) {
    perception.take_in(message);
    modeling.update();
    benchmark::DoNotOptimize(modeling.ball_abs_pos.data());
  }
  state.counters["allocations_per_message"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
}
}  // namespace

// counting replacements of the global allocation functions; not inlined, since a malloc() or free() seen
// through a new or delete expression is taken for a mismatched pair
[[gnu::noinline]] void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_CAPTURE(parse, realistic, REALISTIC)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(perceive_and_update, realistic, REALISTIC)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(parse, full_vision, FULL_VISION)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(perceive_and_update, full_vision, FULL_VISION)->Repetitions(15)->ReportAggregatesOnly(true);
