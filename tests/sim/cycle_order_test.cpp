// Tests the order of the server's cycle against scripted players, without TCP: which reply the state of each
// message shows in either loop, and the counts of a run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "sim/server.hpp"
#include "sim/worlds/kinematic_world.hpp"
#include "tests/sim/message_reading.hpp"
#include "tests/sim/scripted_links.hpp"

namespace {

// the x of the torso in a message [m]
double torso_x(const std::string& message) {
  return message_reading::numbers(message_reading::at_path(sim::read_expressions(message), {"pos", "p"})).at(0);
}

struct OrderCase {
  const char* name;
  sim::Loop loop;
  int lag;                          // message m shows the beam of the reply to message m - lag
  bool send_while_stepping = true;  // ServerOptions::send_while_stepping
};

class CycleOrder : public ::testing::TestWithParam<OrderCase> {};

// Each player answers message k with a beam to x = -(k + 1) (the right team's x is forced into its half, so
// +(k + 1)); before the first beam acts, the robots stand where they appeared, at x = -/+3.
TEST_P(CycleOrder, EachMessageShowsTheBeamOfTheReplyLagMessagesBefore) {
  constexpr int CYCLES = 12;
  sim::ServerOptions options;
  options.duration = CYCLES * sim::Server::CYCLE;
  options.kickoff_time = 1.0;  // beams are obeyed throughout
  options.wait_players = 2;
  options.cycle_time = 0.0;
  options.loop = GetParam().loop;
  options.send_while_stepping = GetParam().send_while_stepping;
  auto owned = std::make_unique<ScriptedLinks>();
  ScriptedLinks& links = *owned;
  for (const char* team : {"Tavrelings", "Others"}) {
    auto count = std::make_shared<int>(0);
    links.add_player(std::string("(init T1 ") + team + " 1)",
                     [count](const std::string&) { return "(beam " + std::to_string(-(++*count)) + " 0 0)"; });
  }
  sim::KinematicWorld world;
  sim::Server server(options, world, std::move(owned));
  server.run();

  for (const sim::LinkId id : {0, 1}) {
    SCOPED_TRACE(id);
    const double side = id == 0 ? -1.0 : 1.0;
    const std::vector<std::string>& messages = links.messages_of(id);
    ASSERT_EQ(messages.size(), static_cast<std::size_t>(CYCLES));
    for (int m = 0; m < CYCLES; ++m) {
      const int reply = m - GetParam().lag;  // the reply whose beam message m shows, if any
      EXPECT_EQ(torso_x(messages[static_cast<std::size_t>(m)]), reply < 0 ? 3.0 * side : (reply + 1) * side) << m;
    }
  }
  const sim::ServerSummary summary = server.summary();
  EXPECT_EQ(summary.cycles, CYCLES);
  EXPECT_EQ(summary.messages, 2 * CYCLES);
  EXPECT_EQ(summary.replies, 2 * CYCLES);
  EXPECT_EQ(summary.complete_cycles, CYCLES);
  EXPECT_EQ(summary.dropped, 0);
}

INSTANTIATE_TEST_SUITE_P(Loops, CycleOrder,
                         ::testing::Values(OrderCase{"default", sim::Loop::DEFAULT, 2},
                                           OrderCase{"default_on_one_thread", sim::Loop::DEFAULT, 2, false},
                                           OrderCase{"sequential", sim::Loop::SEQUENTIAL, 1}),
                         [](const auto& row) { return row.param.name; });

// a kinematic world whose step fails in its third cycle, as a physics world that meets a bad number does
class FailingWorld final : public sim::KinematicWorld {
 public:
  void step(double dt) override {
    if (++steps < 3) return KinematicWorld::step(dt);
    // long enough for the messenger to be waiting for the step's end
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    throw std::runtime_error("the physics failed");
  }
  int steps = 0;
};

// A failure of the world while the messenger thread sends and reads ends the run with that failure, once the
// messenger has stopped: no hang, no second failure.
TEST(CycleOrder, AWorldThatFailsWhileTheMessagesGoOutEndsTheRunWithItsFailure) {
  sim::ServerOptions options;
  options.duration = 1.0;
  options.cycle_time = 0.0;
  auto owned = std::make_unique<ScriptedLinks>();
  owned->add_player("(init T1 Tavrelings 1)", [](const std::string&) { return ""; });
  FailingWorld world;
  sim::Server server(options, world, std::move(owned));
  EXPECT_THROW(server.run(), std::runtime_error);
  EXPECT_EQ(world.steps, 3);
}

// the simulation clock of a message
std::string clock_of(const std::string& message) {
  return message_reading::words(message_reading::at_path(sim::read_expressions(message), {"time", "now"})).at(0);
}

struct ClockCase {
  const char* name;
  double start;   // [s] --clock-start
  long start_cs;  // [0.01 s] the clock of the first message
};

class Clock : public ::testing::TestWithParam<ClockCase> {};

// Every message reads the clock start + 0.02 s a cycle exactly, as the real server writes it: 2 decimals, and
// for a clock start of more decimals, its first two.
TEST_P(Clock, EveryMessageReadsTheClockStartAndTwoHundredthsACycle) {
  constexpr int CYCLES = 3000;
  sim::ServerOptions options;
  options.duration = CYCLES * sim::Server::CYCLE;
  options.half = 1000.0;
  options.cycle_time = 0.0;
  options.clock_start = GetParam().start;
  auto owned = std::make_unique<ScriptedLinks>();
  ScriptedLinks& links = *owned;
  links.add_player("(init T1 Tavrelings 1)", [](const std::string&) { return ""; });
  sim::KinematicWorld world;
  sim::Server server(options, world, std::move(owned));
  server.run();
  const std::vector<std::string>& messages = links.messages_of(0);
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(CYCLES));
  int wrong = 0;
  for (int k = 0; k < CYCLES; ++k) {
    const long cs = GetParam().start_cs + 2 * k;
    char expected[32];
    std::snprintf(expected, sizeof expected, "%ld.%02ld", cs / 100, cs % 100);
    const std::string got = clock_of(messages[static_cast<std::size_t>(k)]);
    if (got != expected && wrong++ < 5) ADD_FAILURE() << "message " << k << ": " << got << ", not " << expected;
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Starts, Clock,
                         ::testing::Values(ClockCase{"default", 100.0, 10000}, ClockCase{"tenth", 0.1, 10},
                                           ClockCase{"zero", 0.0, 0}, ClockCase{"more_decimals", 12.349, 1234},
                                           ClockCase{"largest", 1e6, 100000000}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
