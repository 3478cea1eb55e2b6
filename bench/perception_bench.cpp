// Speed of taking in one realistic server message: the parse alone, and parse + perceive + world model update.
#include <benchmark/benchmark.h>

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

std::string realistic_message() {
  const std::string path = std::string(PLAYER_SOURCE_DIR) + "/tests/data/server_message.txt";
  std::ifstream file(path);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

const std::string MESSAGE = realistic_message();

void parse(benchmark::State& state) {
  MessageMap map;
  parse_s_expression(MESSAGE, map);
  const std::size_t before = allocations;
  for (auto _ : state) {
    parse_s_expression(MESSAGE, map);
    benchmark::DoNotOptimize(map.size());
  }
  state.counters["allocations_per_message"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * MESSAGE.size()));
}

void perceive_and_update(benchmark::State& state) {
  Communication link("127.0.0.1", 60000);  // never connected: take_in is fed the payload directly
  Perception perception(link);
  perception.take_in(MESSAGE);
  Modeling modeling(perception);
  modeling.update();
  const std::size_t before = allocations;
  for (auto _ : state) {
    perception.take_in(MESSAGE);
    modeling.update();
    benchmark::DoNotOptimize(modeling.ball_abs_pos.data());
  }
  state.counters["allocations_per_message"] =
      static_cast<double>(allocations - before) / static_cast<double>(state.iterations());
}
}  // namespace

void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK(parse)->Repetitions(15)->ReportAggregatesOnly(true);
BENCHMARK(perceive_and_update)->Repetitions(15)->ReportAggregatesOnly(true);
