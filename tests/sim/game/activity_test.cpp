// Tests the one-word summary of a cycle's commands, on texts made by the player's own command builder.
#include "sim/game/activity.hpp"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <string>

#include "action/act.hpp"

namespace {

// the player's walking commands: all 23 joints, whole-number gains
void walk(Act& act) {
  std::array<int, 23> joints{};
  std::iota(joints.begin(), joints.end(), 0);
  std::array<double, 23> positions{};
  std::array<int, 23> kp{};
  std::array<int, 23> kv{};
  kp.fill(30);
  kv.fill(3);
  act.SetJoints(joints, std::span<const double>(positions), {}, std::span<const int>(kp), std::span<const int>(kv));
}

// head tracking by torque: position, velocity and kp left out ("0.0")
void head(Act& act) {
  const std::array<int, 2> joints{1, 0};
  const std::array<int, 2> kv{2, 2};
  const std::array<double, 2> torques{-0.5, 1.5};
  act.SetJoints(joints, {}, {}, {}, std::span<const int>(kv), std::span<const double>(torques));
}

struct ActivityCase {
  const char* name;
  void (*build)(Act&);
  const char* activity;
};

class Activity : public ::testing::TestWithParam<ActivityCase> {};

TEST_P(Activity, NamesWhatTheCommandsAskedFor) {
  Act act;
  GetParam().build(act);
  EXPECT_EQ(sim::activity_of(sim::parse_reply(act.CommandList)), GetParam().activity) << act.CommandList;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Activity,
    ::testing::Values(
        ActivityCase{"nothing", [](Act&) {}, "idle"},
        ActivityCase{"beam", [](Act& a) { a.Beam(std::int64_t{-26}, std::int64_t{0}, std::int64_t{0}); }, "beam"},
        ActivityCase{"beam_and_joints",
                     [](Act& a) {
                       a.Beam(std::int64_t{-26}, std::int64_t{0}, std::int64_t{0});
                       walk(a);
                     },
                     "beam"},
        ActivityCase{"walking", walk, "walk"},
        ActivityCase{"walking_and_head_tracking",
                     [](Act& a) {
                       walk(a);
                       head(a);
                     },
                     "walk"},
        ActivityCase{"head_only", head, "head"},
        // keyframe playback scales the gains: kp 100 -> "120.0", kd 3 -> "3.3000000000000003"
        ActivityCase{"keyframe",
                     [](Act& a) {
                       a.set_motor_target_position("lle4", std::int64_t{30}, std::int64_t{100}, std::int64_t{3});
                       a.set_motor_target_position("rle4", std::int64_t{30}, std::int64_t{100}, std::int64_t{3});
                     },
                     "keyframe"},
        ActivityCase{"some_joints_whole_gains",
                     [](Act& a) {
                       const std::array<int, 1> joints{14};
                       const std::array<int, 1> gains{30};
                       a.SetJoints(joints, {}, {}, std::span<const int>(gains), std::span<const int>(gains));
                     },
                     "joints"},
        ActivityCase{"unknown_only", [](Act& a) { a.CommandList = "(syn)"; }, "idle"}),
    [](const auto& row) { return row.param.name; });

struct WordCase {
  const char* name;
  const char* commands;  // activity_of of the latest commands
  bool fallen;
  bool was_fallen;  // at the status line a second before
  double moved;     // [m] in that second
  double turned;    // [rad] in that second
  const char* word;
};

class ActivityWord : public ::testing::TestWithParam<WordCase> {};

TEST_P(ActivityWord, SaysWhatTheRobotDid) {
  const WordCase& c = GetParam();
  EXPECT_EQ(sim::activity_word(c.commands, c.fallen, c.was_fallen, c.moved, c.turned), c.word);
}

INSTANTIATE_TEST_SUITE_P(Cases, ActivityWord,
                         ::testing::Values(
                             // the walking network holding the robot in place is standing, not walking
                             WordCase{"walk_commands_in_place", "walk", false, false, 0.05, 0.1, "stand"},
                             WordCase{"walk_commands_moving", "walk", false, false, 0.15, 0.0, "walk"},
                             WordCase{"walk_commands_turning", "walk", false, false, 0.05, 0.3, "turn"},
                             WordCase{"lying_still", "walk", true, true, 0.0, 0.0, "fallen"},
                             WordCase{"lying_under_keyframes", "keyframe", true, true, 0.0, 0.0, "get-up"},
                             WordCase{"standing_up_from_lying", "keyframe", false, true, 0.1, 0.0, "get-up"},
                             WordCase{"keyframes_while_upright", "keyframe", false, false, 0.0, 0.0, "keyframe"},
                             WordCase{"beam", "beam", false, false, 20.0, 0.0, "beam"},
                             WordCase{"head_only", "head", false, false, 0.0, 0.0, "head"}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
