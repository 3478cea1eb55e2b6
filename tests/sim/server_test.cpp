// Tests the server's lock-step with test clients: one message and one reply per player per cycle, players
// joining, and players dropped for silence or bad input while the others play on.
#include "sim/server.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/link/commands.hpp"
#include "sim/link/tcp_links.hpp"
#include "sim/worlds/kinematic_world.hpp"
#include "tests/sim/message_reading.hpp"
#include "tests/support/frame_client.hpp"

namespace {

using namespace std::chrono_literals;

// the values of the list at `path` in a message, e.g. {"GS", "t"}
std::vector<std::string> values_at(const std::string& message, const std::vector<std::string>& path) {
  return message_reading::words(message_reading::at_path(sim::read_expressions(message), path));
}

// the server clock of a message
std::string game_time(const std::string& message) {
  const auto t = values_at(message, {"time", "now"});
  return t.empty() ? "" : t[0];
}

bool has_vision(const std::string& message) {
  return message_reading::at_path(sim::read_expressions(message), {"See"}) != nullptr;
}

// the simulation clock of a cycle, as sent: from its start value (100 s unless set), 0.02 s a cycle
std::string time_text(int cycle, double start = sim::ServerOptions().clock_start) {
  char text[16];
  std::snprintf(text, sizeof text, "%.2f", start + cycle * 0.02);
  return text;
}

// a server on a free port, run on its own thread, with test clients
class LockStep : public ::testing::Test {
 protected:
  void start(sim::ServerOptions options) {
    options.port = 0;
    options.cycle_time = 0.0;
    server = std::make_unique<sim::Server>(options, world);
    done = std::async(std::launch::async, [this] { server->run(); });
  }

  std::unique_ptr<FrameClient> join(const std::string& team, int number) {
    auto client = std::make_unique<FrameClient>(server->port());
    EXPECT_TRUE(client->send_frame("(init T1 " + team + " " + std::to_string(number) + ")"));
    return client;
  }

  // true when the server's run ended by itself within the time-out
  bool finished(std::chrono::seconds timeout = 20s) { return done.wait_for(timeout) == std::future_status::ready; }

  void TearDown() override {
    if (server) server->stop = true;
    if (done.valid()) done.wait();
  }

  sim::KinematicWorld world;
  std::unique_ptr<sim::Server> server;
  std::future<void> done;
};

TEST_F(LockStep, EveryPlayerGetsOneMessageAndGivesOneReplyPerCycle) {
  sim::ServerOptions options;
  options.duration = 0.4;      // 20 cycles
  options.kickoff_time = 0.2;  // beams are obeyed in the first 10 cycles only
  options.wait_players = 2;
  start(options);
  auto left = join("Tavrelings", 1);
  auto right = join("Others", 1);
  using Words = std::vector<std::string>;
  for (int cycle = 0; cycle < 20; ++cycle) {
    SCOPED_TRACE(cycle);
    const auto a = left->receive_frame();
    const auto b = right->receive_frame();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(game_time(*a), time_text(cycle));
    EXPECT_EQ(game_time(*b), time_text(cycle));
    // the cameras report in every second message, the first one included
    EXPECT_EQ(has_vision(*a), cycle % 2 == 0);
    EXPECT_EQ(has_vision(*b), cycle % 2 == 0);
    // the first init's team plays on the left, for both teams
    EXPECT_EQ(values_at(*b, {"GS", "tl"}), Words{"Tavrelings"});
    EXPECT_EQ(values_at(*a, {"GS", "tr"}), Words{"Others"});
    if (cycle <= 1) {
      // number 1 appears at x = -/+3 beside the side line y = 21, facing the field: heading -90 degrees
      EXPECT_EQ(values_at(*a, {"pos", "p"}), (Words{"-3.000", "21.000", "0.660"}));
      EXPECT_EQ(values_at(*b, {"pos", "p"}), (Words{"3.000", "21.000", "0.660"}));
      EXPECT_EQ(values_at(*b, {"quat", "q"}), (Words{"0.707", "0.000", "0.000", "-0.707"}));
    }
    if (cycle >= 2) {
      // the beams in reply to message 0 act after message 1: the left team's as sent; the right team's with x in its
      // own half, y kept, heading + 180 degrees
      EXPECT_EQ(values_at(*a, {"pos", "p"}), (Words{"-26.000", "0.000", "0.660"}));
      EXPECT_EQ(values_at(*b, {"pos", "p"}), (Words{"18.000", "7.000", "0.660"}));
      EXPECT_EQ(values_at(*b, {"quat", "q"}), (Words{"0.000", "0.000", "0.000", "1.000"}));
    }
    // beams after the kick-off time are ignored
    const bool beam = cycle == 0 || cycle >= 10;
    ASSERT_TRUE(left->send_frame(beam ? "(beam -26 0 0)" : ""));
    ASSERT_TRUE(right->send_frame(cycle == 0 ? "(beam -18 7 0)" : cycle >= 10 ? "(beam -5 -5 0)" : ""));
  }
  ASSERT_TRUE(finished());
  EXPECT_TRUE(left->server_closed());
  EXPECT_TRUE(right->server_closed());
  EXPECT_EQ(server->summary().cycles, 20);
  EXPECT_EQ(server->summary().messages, 40);
  EXPECT_EQ(server->summary().replies, 40);
  EXPECT_EQ(server->summary().complete_cycles, 20);
  EXPECT_EQ(server->summary().dropped, 0);
}

// In the kinematic world a robot beamed beside the ball touches it: the kick-off ends at once; the game
// ends when the half is over, after one message in GameOver.
TEST_F(LockStep, TheGameGoesFromTheKickOffToGameOverAndTheRunEnds) {
  sim::ServerOptions options;
  options.kickoff_time = 0.1;  // 5 cycles
  options.half = 0.2;          // 10 cycles of play time
  start(options);
  auto player = join("Tavrelings", 1);
  std::vector<std::string> modes, play_times;
  while (const auto message = player->receive_frame()) {
    modes.push_back(values_at(*message, {"GS", "pm"}).at(0));
    play_times.push_back(values_at(*message, {"GS", "t"}).at(0));
    ASSERT_TRUE(player->send_frame(modes.size() == 1 ? "(beam 0.1 0 0)" : ""));
  }
  ASSERT_TRUE(finished());
  // the kick-off after cycle 5, touched in cycle 6; the play time stands still before the kick-off
  std::vector<std::string> expected_modes(5, "BeforeKickOff");
  expected_modes.push_back("KickOff_Left");
  expected_modes.insert(expected_modes.end(), 9, "PlayOn");
  expected_modes.push_back("GameOver");
  EXPECT_EQ(modes, expected_modes);
  std::vector<std::string> expected_times(6, "0.00");
  for (int k = 1; k <= 10; ++k) expected_times.push_back(time_text(k, 0.0));
  EXPECT_EQ(play_times, expected_times);
  EXPECT_EQ(server->summary().cycles, 16);
}

TEST_F(LockStep, SilentPlayerIsDroppedAfterTheTimeoutAndTheOthersPlayOn) {
  sim::ServerOptions options;
  options.duration = 0.2;  // 10 cycles
  options.wait_players = 2;
  options.reply_timeout = 0.3;
  start(options);
  auto steady = join("Tavrelings", 1);
  auto silent = join("Tavrelings", 2);
  std::thread quiet([&] {
    // answers the first three messages, then stays silent with the link open
    for (int k = 0; k < 4; ++k) {
      if (!silent->receive_frame()) return;
      if (k < 3) silent->send_frame("");
    }
    EXPECT_TRUE(silent->server_closed());
  });
  for (int cycle = 0; cycle < 10; ++cycle) {
    const auto message = steady->receive_frame();
    ASSERT_TRUE(message) << cycle;
    EXPECT_EQ(game_time(*message), time_text(cycle));
    ASSERT_TRUE(steady->send_frame(""));
  }
  ASSERT_TRUE(finished());
  quiet.join();
  EXPECT_EQ(server->summary().dropped, 1);
  // the silent player had 4 messages and gave 3 replies; the cycle that waits for its fourth is the
  // incomplete one
  EXPECT_EQ(server->summary().messages, 14);
  EXPECT_EQ(server->summary().replies, 13);
  EXPECT_EQ(server->summary().complete_cycles, 9);
  ASSERT_EQ(server->status().players.size(), 1u);
  EXPECT_EQ(server->status().players[0].number, 1);
}

// Unknown commands are ignored: the player stays, and however many different names come, they make one log
// line and a count, and nothing is kept per name.
TEST_F(LockStep, UnknownCommandsAreCountedAndLoggedOnce) {
  sim::ServerOptions options;
  options.duration = 0.1;  // 5 cycles
  start(options);
  ::testing::internal::CaptureStderr();
  auto player = join("Tavrelings", 1);
  int cycle = 0;
  while (player->receive_frame()) {
    std::string reply;
    for (int k = 0; k < 1000; ++k) reply += "(u" + std::to_string(cycle * 1000 + k) + ")";
    ASSERT_TRUE(player->send_frame(reply));
    ++cycle;
  }
  ASSERT_TRUE(finished());
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(cycle, 5);
  EXPECT_EQ(server->summary().dropped, 0);
  // the reply to the last message is taken and not applied
  EXPECT_EQ(server->summary().unknown_commands, 4000);
  std::size_t lines = 0;
  for (std::size_t at = log.find("ignoring unknown command"); at != std::string::npos;
       at = log.find("ignoring unknown command", at + 1))
    ++lines;
  EXPECT_EQ(lines, 1u) << log;
  EXPECT_NE(log.find("ignoring unknown commands, e.g. 'u0' (logged once)"), std::string::npos) << log;
  EXPECT_NE(log.find("unknown commands ignored 4000"), std::string::npos) << log;
}

// `text` `count` times
std::string repeated(const std::string& text, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += text;
  return out;
}

struct BadReplyCase {
  const char* name;
  void (*misbehave)(std::unique_ptr<FrameClient>&);
};

class BadPlayer : public LockStep, public ::testing::WithParamInterface<BadReplyCase> {};

// A player that misbehaves in cycle 2 is dropped there; the server and the other player carry on.
TEST_P(BadPlayer, IsDroppedAndTheGameGoesOn) {
  sim::ServerOptions options;
  options.duration = 0.2;  // 10 cycles
  options.wait_players = 2;
  start(options);
  auto good = join("Tavrelings", 1);
  auto bad = join("Tavrelings", 2);
  for (int cycle = 0; cycle < 10; ++cycle) {
    const auto message = good->receive_frame();
    ASSERT_TRUE(message) << cycle;
    EXPECT_EQ(game_time(*message), time_text(cycle));
    if (cycle <= 2) {
      ASSERT_TRUE(bad->receive_frame()) << cycle;
      if (cycle < 2)
        bad->send_frame("");
      else
        GetParam().misbehave(bad);
    }
    ASSERT_TRUE(good->send_frame(""));
  }
  ASSERT_TRUE(finished());
  EXPECT_EQ(server->summary().dropped, 1);
  EXPECT_EQ(server->summary().cycles, 10);
  EXPECT_EQ(server->summary().complete_cycles, 9);
  if (bad) {
    EXPECT_TRUE(bad->server_closed());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, BadPlayer,
    ::testing::Values(BadReplyCase{"garbage", [](auto& c) { c->send_frame("hello"); }},
                      BadReplyCase{"unbalanced", [](auto& c) { c->send_frame("(he1 0 0 20 2 0"); }},
                      BadReplyCase{"known_command_bad_arguments", [](auto& c) { c->send_frame("(beam 1 2)"); }},
                      BadReplyCase{"oversized_frame", [](auto& c) { c->send_raw(std::string("\x7f\xff\xff\xff", 4)); }},
                      // two frames written at once: the second answers no message
                      BadReplyCase{"two_replies", [](auto& c) { c->send_raw(std::string("\0\0\0\0\0\0\0\0", 8)); }},
                      BadReplyCase{"closes_its_link", [](auto& c) { c.reset(); }},
                      // more commands than a robot has joints: one reply ends the player, before it slows the game
                      BadReplyCase{"a_mebibyte_of_commands", [](auto& c) { c->send_frame(repeated("(a)", 349525)); }},
                      BadReplyCase{"joint_commands_beyond_the_most",
                                   [](auto& c) { c->send_frame(repeated("(he1 0 0 0 0 0)", 61000)); }}),
    [](const auto& row) { return row.param.name; });

TEST_F(LockStep, PlayerJoiningDuringTheGameGetsItsFirstMessageInTheNextCycle) {
  sim::ServerOptions options;
  options.duration = 0.2;  // 10 cycles
  options.wait_players = 1;
  start(options);
  auto first = join("Tavrelings", 1);
  std::vector<std::string> first_times;
  std::vector<std::string> late_times;
  std::unique_ptr<FrameClient> late;
  std::thread late_player;
  for (int cycle = 0; cycle < 10; ++cycle) {
    const auto message = first->receive_frame();
    ASSERT_TRUE(message) << cycle;
    first_times.push_back(game_time(*message));
    if (cycle == 1) {
      // registers while cycle 1 waits for the first player's reply
      late = join("Tavrelings", 2);
      late_player = std::thread([&] {
        while (const auto m = late->receive_frame(5s)) {
          late_times.push_back(game_time(*m));
          late->send_frame("");
        }
      });
    }
    ASSERT_TRUE(first->send_frame(""));
  }
  ASSERT_TRUE(finished());
  late_player.join();
  ASSERT_FALSE(late_times.empty());
  // never a message of the cycle that was running when the init came (t 0.02) or earlier
  EXPECT_GT(std::stod(late_times.front()), 0.02);
  // from then on in step with the first player
  const std::vector<std::string> tail(first_times.end() - static_cast<long>(late_times.size()), first_times.end());
  EXPECT_EQ(late_times, tail);
  EXPECT_EQ(server->summary().dropped, 0);
  EXPECT_EQ(server->summary().complete_cycles, 10);
}

// the head yaw angle of a message, as sent [deg]
double head_yaw(const std::string& message) {
  using message_reading::find, message_reading::words;
  const std::vector<sim::Expression> parsed = sim::read_expressions(message);
  for (const sim::Expression* joint : message_reading::find_all(parsed, "HJ"))
    if (words(find(joint->items, "n", 1)) == std::vector<std::string>{"q_hj1"})
      return std::stod(words(find(joint->items, "ax", 1)).at(0));
  ADD_FAILURE() << "no q_hj1 in the message";
  return 0.0;
}

struct LoopCase {
  const char* name;
  sim::Loop loop;
  int first_moved;  // the first message that shows what the reply to message 3 did
};

class Latency : public LockStep, public ::testing::WithParamInterface<LoopCase> {};

// The reply to message 3 turns the head and beams the robot: in the default loop both act in the steps
// after message 4, so message 5 is the first to show them; in the sequential loop message 4 already does.
TEST_P(Latency, AReplyActsAfterTheNextMessageInTheDefaultLoopAndAtOnceInTheSequential) {
  sim::ServerOptions options;
  options.duration = 0.2;  // 10 cycles, all before the kick-off: beams are obeyed
  options.kickoff_time = 1.0;
  options.loop = GetParam().loop;
  start(options);
  auto player = join("Tavrelings", 1);
  for (int cycle = 0; cycle < 10; ++cycle) {
    SCOPED_TRACE(cycle);
    const auto message = player->receive_frame();
    ASSERT_TRUE(message);
    const bool moved = cycle >= GetParam().first_moved;
    EXPECT_EQ(values_at(*message, {"pos", "p"}).at(0), moved ? "-5.000" : "-3.000");
    EXPECT_EQ(head_yaw(*message) > 1.0, moved);
    ASSERT_TRUE(player->send_frame(cycle == 3 ? "(beam -5 2 0)(he1 40 0 50 1 0)" : ""));
  }
  ASSERT_TRUE(finished());
  EXPECT_EQ(server->summary().dropped, 0);
}

INSTANTIATE_TEST_SUITE_P(Loops, Latency,
                         ::testing::Values(LoopCase{"default", sim::Loop::DEFAULT, 5},
                                           LoopCase{"sequential", sim::Loop::SEQUENTIAL, 4}),
                         [](const auto& row) { return row.param.name; });

// With a reply delay of 0.1 s, a reply acts only once 0.1 s of wall time have passed since it came: a player
// that answers 40 ms after each message sees the beam of its reply to message 3 not in message 5 (where it shows
// without a delay) but by message 9 (the replies to messages 4 to 7 come at least 160 ms later).
TEST_F(LockStep, AReplyDelayHoldsEachReplyBackForItsTime) {
  sim::ServerOptions options;
  options.duration = 0.2;  // 10 cycles, all before the kick-off: beams are obeyed
  options.kickoff_time = 1.0;
  options.reply_delay = 0.1;
  start(options);
  auto player = join("Tavrelings", 1);
  std::vector<std::string> positions;
  for (int cycle = 0; cycle < 10; ++cycle) {
    const auto message = player->receive_frame();
    ASSERT_TRUE(message) << cycle;
    positions.push_back(values_at(*message, {"pos", "p"}).at(0));
    std::this_thread::sleep_for(40ms);
    ASSERT_TRUE(player->send_frame(cycle == 3 ? "(beam -5 2 0)" : ""));
  }
  ASSERT_TRUE(finished());
  EXPECT_EQ(positions[5], "-3.000");
  EXPECT_EQ(positions[9], "-5.000");
  EXPECT_EQ(server->summary().dropped, 0);
}

// Paced in real time, the server does not wait: a player that holds its reply to message 3 back until it
// has message 5 gets messages 4 and 5 all the same, its late reply acts from the cycle that takes it (so
// message 6, made before that cycle takes it, does not show it yet), and it is not dropped.
TEST_F(LockStep, InRealTimeALateReplyActsInALaterCycleAndThePlayerStays) {
  sim::ServerOptions options;
  options.duration = 0.4;  // 20 cycles
  options.kickoff_time = 1.0;
  options.pace = sim::Pace::REAL_TIME;
  options.reply_timeout = 5.0;
  start(options);
  auto player = join("Tavrelings", 1);
  std::vector<std::string> messages;
  while (const auto message = player->receive_frame()) {
    messages.push_back(*message);
    const std::size_t k = messages.size() - 1;
    if (k == 3 || k == 4) continue;  // the replies to 3 and 4 wait for message 5
    if (k == 5) {
      ASSERT_TRUE(player->send_frame("(he1 40 0 50 1 0)"));
      ASSERT_TRUE(player->send_frame(""));
    }
    ASSERT_TRUE(player->send_frame(""));
  }
  ASSERT_TRUE(finished());
  ASSERT_EQ(messages.size(), 20u);
  EXPECT_EQ(server->summary().dropped, 0);
  for (std::size_t k = 0; k <= 6; ++k) EXPECT_LT(head_yaw(messages[k]), 1.0) << k;
  EXPECT_GT(head_yaw(messages.back()), 1.0);
}

struct SlowCase {
  const char* name;
  sim::Pace pace;
  int dropped;
};

class SlowPlayer : public LockStep, public ::testing::WithParamInterface<SlowCase> {};

// A player whose every reply comes late, though within the reply time-out: in lock-step it holds the game
// back and is dropped at its LATE_WINDOW-th reply, while the other plays on; in real time it stays.
TEST_P(SlowPlayer, IsDroppedInLockStepOnly) {
  sim::ServerOptions options;
  options.duration = 1.2;  // 60 cycles
  options.wait_players = 2;
  options.pace = GetParam().pace;
  options.late_reply = 0.01;
  start(options);
  auto quick = join("Tavrelings", 1);
  auto slow = join("Tavrelings", 2);
  long slow_replies = 0;
  std::thread late([&] {
    while (slow->receive_frame()) {
      std::this_thread::sleep_for(30ms);
      if (!slow->send_frame("")) return;
      ++slow_replies;
    }
  });
  while (quick->receive_frame()) ASSERT_TRUE(quick->send_frame(""));
  ASSERT_TRUE(finished());
  late.join();
  EXPECT_EQ(server->summary().dropped, GetParam().dropped);
  EXPECT_EQ(server->status().players.size(), 2u - static_cast<std::size_t>(GetParam().dropped));
  EXPECT_EQ(server->status().players.front().number, 1);
  if (GetParam().dropped == 1) {
    EXPECT_EQ(slow_replies, static_cast<long>(sim::TcpLinks::LATE_WINDOW));
  }
}

INSTANTIATE_TEST_SUITE_P(Paces, SlowPlayer,
                         ::testing::Values(SlowCase{"lock_step", sim::Pace::LOCK_STEP, 1},
                                           SlowCase{"real_time", sim::Pace::REAL_TIME, 0}),
                         [](const auto& row) { return row.param.name; });

struct ClockCase {
  const char* name;
  double clock_start;
  bool frozen_play_clock;
  std::vector<std::string> now;  // of messages 0, 1, 7 and 8 (message 5 is the first in the kick-off)
  std::vector<std::string> t;
};

class Clocks : public LockStep, public ::testing::WithParamInterface<ClockCase> {};

// The simulation clock runs from its start value in every play mode; the play clock stands still before
// the kick-off and then runs, or says 0 throughout when frozen.
TEST_P(Clocks, RunFromTheirStartValuesOrStandStill) {
  sim::ServerOptions options;
  options.duration = 0.18;  // 9 cycles
  options.kickoff_time = 0.1;
  options.clock_start = GetParam().clock_start;
  options.frozen_play_clock = GetParam().frozen_play_clock;
  start(options);
  auto player = join("Tavrelings", 1);
  std::vector<std::string> now, t;
  int k = 0;
  while (const auto message = player->receive_frame()) {
    if (k == 0 || k == 1 || k == 7 || k == 8) {
      now.push_back(game_time(*message));
      t.push_back(values_at(*message, {"GS", "t"}).at(0));
    }
    ++k;
    ASSERT_TRUE(player->send_frame(""));
  }
  ASSERT_TRUE(finished());
  EXPECT_EQ(now, GetParam().now);
  EXPECT_EQ(t, GetParam().t);
}

INSTANTIATE_TEST_SUITE_P(
    Starts, Clocks,
    ::testing::Values(
        ClockCase{
            "by_default", 100.0, false, {"100.00", "100.02", "100.14", "100.16"}, {"0.00", "0.00", "0.04", "0.06"}},
        ClockCase{"from_480", 480.5, false, {"480.50", "480.52", "480.64", "480.66"}, {"0.00", "0.00", "0.04", "0.06"}},
        ClockCase{"frozen_play_clock",
                  100.0,
                  true,
                  {"100.00", "100.02", "100.14", "100.16"},
                  {"0.00", "0.00", "0.00", "0.00"}}),
    [](const auto& row) { return row.param.name; });

struct RegistrationCase {
  const char* name;
  const char* first_frame;  // nullptr: connects and sends nothing
};

class Registration : public LockStep, public ::testing::WithParamInterface<RegistrationCase> {};

const std::string LONG_INIT = "(init T1 Others 2" + std::string(4096, ' ') + ")";

// With Tavrelings 1 and Others 1 registered, a third connection with this first frame is turned away.
TEST_P(Registration, TurnsAwayAnUnusableInit) {
  sim::ServerOptions options;
  options.wait_players = 3;  // the game does not start: registration alone is tested
  options.join_timeout = 0.3;
  start(options);
  auto left = join("Tavrelings", 1);
  auto right = join("Others", 1);
  FrameClient third(server->port());
  if (GetParam().first_frame != nullptr) {
    ASSERT_TRUE(third.send_frame(GetParam().first_frame));
  }
  EXPECT_TRUE(third.server_closed(5s));
  server->stop = true;
  ASSERT_TRUE(finished());
  EXPECT_EQ(server->summary().registered, 2);
  EXPECT_EQ(server->summary().turned_away, 1);
  EXPECT_EQ(server->summary().cycles, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Registration,
    ::testing::Values(
        RegistrationCase{"third_team", "(init T1 Thirds 1)"}, RegistrationCase{"number_taken", "(init T1 Others 1)"},
        RegistrationCase{"other_model", "(init T2 Others 2)"}, RegistrationCase{"number_8", "(init T1 Others 8)"},
        RegistrationCase{"number_0", "(init T1 Others 0)"}, RegistrationCase{"beam_first", "(beam -26 0 0)"},
        RegistrationCase{"init_and_more", "(init T1 Others 2)(beam -26 0 0)"}, RegistrationCase{"garbage", "hello"},
        // an init is read at most 4 KiB ahead: a longer one is turned away, however well formed
        RegistrationCase{"init_beyond_4KiB", LONG_INIT.c_str()}, RegistrationCase{"no_init_in_time", nullptr}),
    [](const auto& row) { return row.param.name; });

}  // namespace
