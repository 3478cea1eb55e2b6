// Tests the reading of players' replies: well-formed commands, and bad input named with its place.
#include "sim/link/commands.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

namespace {

using sim::BadInput;
using sim::BeamCommand;
using sim::InitCommand;
using sim::MotorCommand;
using sim::UnknownCommand;

TEST(ParseReply, ReadsTheCommandsOfThePlayer) {
  // texts as the player's command builder writes them: beam, walking, head torque and keyframe commands
  const auto commands = sim::parse_reply(
      "(beam -18 7 0)(lle1 12.5 0.0 30 3 0.0)(he2 0.0 0.0 0.0 2 -0.0)(he1 0.0 0.0 0.0 2 0.25)"
      "(lle4 30 0.0 120.0 3.3000000000000003 0.0)");
  ASSERT_EQ(commands.size(), 5u);
  const auto& beam = std::get<BeamCommand>(commands[0]);
  EXPECT_EQ(beam.x, -18.0);
  EXPECT_EQ(beam.y, 7.0);
  EXPECT_EQ(beam.theta, 0.0);

  const auto& walk = std::get<MotorCommand>(commands[1]);
  EXPECT_EQ(walk.joint, 11);  // lle1: left hip pitch
  EXPECT_EQ(walk.position, 12.5);
  EXPECT_EQ(walk.kp, 30.0);
  EXPECT_EQ(walk.kd, 3.0);
  EXPECT_TRUE(walk.integer_gains);

  const auto& pitch = std::get<MotorCommand>(commands[2]);
  EXPECT_EQ(pitch.joint, 1);
  EXPECT_TRUE(std::signbit(pitch.torque));
  EXPECT_FALSE(pitch.integer_gains);  // kp written "0.0"
  EXPECT_EQ(std::get<MotorCommand>(commands[3]).torque, 0.25);

  const auto& keyframe = std::get<MotorCommand>(commands[4]);
  EXPECT_EQ(keyframe.joint, 14);  // lle4: left knee
  EXPECT_EQ(keyframe.kp, 120.0);
  EXPECT_EQ(keyframe.kd, 3.3000000000000003);
  EXPECT_FALSE(keyframe.integer_gains);
}

TEST(ParseReply, ReadsInitAndPassesOverUnknownCommands) {
  const auto commands = sim::parse_reply(" (init T1 Tavrelings 3)\n(syn) (say (hello world) 2)\t");
  ASSERT_EQ(commands.size(), 3u);
  const auto& init = std::get<InitCommand>(commands[0]);
  EXPECT_EQ(init.model, "T1");
  EXPECT_EQ(init.team, "Tavrelings");
  EXPECT_EQ(init.number, 3);
  EXPECT_EQ(std::get<UnknownCommand>(commands[1]).name, "syn");
  EXPECT_EQ(std::get<UnknownCommand>(commands[2]).name, "say");
}

TEST(ParseReply, EmptyReplyHoldsNoCommand) {
  EXPECT_TRUE(sim::parse_reply("").empty());
  EXPECT_TRUE(sim::parse_reply(" \n\t ").empty());
}

TEST(ParseReply, ReadsTheMostCommandsAReplyMayHold) {
  std::string text;
  for (std::size_t k = 0; k < sim::MAX_REPLY_COMMANDS; ++k) text += "(he1 0 0 0 0 0)";
  EXPECT_EQ(sim::parse_reply(text).size(), sim::MAX_REPLY_COMMANDS);
}

struct BadCase {
  const char* name;
  std::string text;
  const char* message;
};

// "(a (a (a ... )))" nested `depth` deep
std::string deep_text(int depth) {
  std::string text;
  for (int k = 0; k < depth; ++k) text += "(a ";
  return text + std::string(static_cast<std::size_t>(depth), ')');
}

// `text` `count` times
std::string repeated(std::string_view text, std::size_t count) {
  std::string out;
  for (std::size_t k = 0; k < count; ++k) out += text;
  return out;
}

class BadReply : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadReply, IsBadInputSayingWhatAndWhere) {
  try {
    sim::parse_reply(GetParam().text);
    FAIL() << "no BadInput for " << GetParam().text;
  } catch (const BadInput& error) {
    EXPECT_EQ(std::string(error.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadReply,
    ::testing::Values(
        BadCase{"word_outside", "hello", "text outside parentheses at offset 0"},
        BadCase{"unclosed", "(beam 1 2 3", "unclosed parenthesis at offset 0"},
        BadCase{"stray_close", "(beam 1 2 3))", "text outside parentheses at offset 12"},
        BadCase{"empty_expression", "()", "empty expression at offset 1"},
        BadCase{"nameless", "((beam 1 2 3))", "expression without a name at offset 1"},
        BadCase{"control_character", std::string("(beam 1 2 3)\0", 13), "control character 0 at offset 12"},
        // "(a " 40 times: the 33rd opening parenthesis stands at offset 32 * 3
        BadCase{"too_deep", deep_text(40), "nesting deeper than 32 at offset 96"},
        BadCase{"beam_two_arguments", "(beam 1 2)", "(beam ...): 2 arguments, expected 3"},
        BadCase{"beam_word", "(beam 1 two 3)", "(beam ...): 'two' is not a number"},
        BadCase{"beam_hex", "(beam 0x10 0 0)", "(beam ...): '0x10' is not a number"},
        BadCase{"beam_list", "(beam (1) 2 3)", "(beam ...): a list where a number belongs"},
        BadCase{"joint_four_arguments", "(he1 0 0 20 2)", "(he1 ...): 4 arguments, expected 5"},
        BadCase{"joint_nan", "(he1 nan 0 20 2 0)", "(he1 ...): 'nan' is not a finite number"},
        BadCase{"joint_inf", "(rle6 0 0 20 2 -inf)", "(rle6 ...): '-inf' is not a finite number"},
        BadCase{"init_fraction", "(init T1 team 2.5)", "(init ...): player number '2.5' is not a whole number"},
        BadCase{"init_short", "(init T1 3)", "(init ...): 2 arguments, expected 3"},
        // 1 MiB of "(a)": the 1025th command stands at offset 1024 * 3
        BadCase{"a_mebibyte_of_commands", repeated("(a)", (1 << 20) / 3),
                "more than 1024 commands in one reply at offset 3072"},
        BadCase{"joint_commands_beyond_the_most", repeated("(he1 0 0 0 0 0)", 61000),
                "more than 1024 commands in one reply at offset 15360"}),
    [](const auto& row) { return row.param.name; });

TEST(JointOfMotor, FollowsTheJointOrder) {
  EXPECT_EQ(sim::joint_of_motor("he1"), 0);
  EXPECT_EQ(sim::joint_of_motor("te1"), 10);
  EXPECT_EQ(sim::joint_of_motor("rle6"), 22);
  EXPECT_EQ(sim::joint_of_motor("HE1"), -1);
}

}  // namespace
