// Tests the record of a game: each line one JSON object with the keys and values of the game view.
#include "sim/record/game_record.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/json_reading.hpp"

namespace {

sim::GameView two_robots() {
  sim::GameView view;
  view.time = 12.3;
  view.playmode = "PlayOn";
  view.goals_left = 1;
  view.goals_right = 0;
  view.team_left = "Tavrelings";
  view.team_right = "Od\"d\\";
  view.ball = {0.5, -1.25, 0.11};
  view.robots.push_back({"Tavrelings", 3, sim::Side::LEFT, {-2, 0.1, 0.66}, {1, 0, 0, 0}, false});
  view.robots.push_back({"Od\"d\\", 7, sim::Side::RIGHT, {4, 2, 0.12}, {0.5, 0.5, -0.5, 0.5}, true});
  // joint angles: to the thousandth, trailing zeros dropped, a negative value that rounds to zero is 0
  view.robots[0].joints[0] = 0.5;
  view.robots[0].joints[1] = -1.23456;
  view.robots[0].joints[2] = -0.0004;
  view.robots[0].joints[22] = 2.0;
  return view;
}

TEST(RecordLine, IsOneJsonObjectWithTheGameAndEveryRobot) {
  const std::string line = sim::record_line(two_robots());
  EXPECT_EQ(line.find('\n'), std::string::npos);
  const JsonValue record = read_json(line);
  EXPECT_EQ(record.at("t").number, 12.3);
  EXPECT_EQ(record.at("pm").text, "PlayOn");
  EXPECT_EQ(record.at("score").numbers(), (std::vector<double>{1, 0}));
  EXPECT_EQ(record.at("ball").numbers(), (std::vector<double>{0.5, -1.25, 0.11}));
  const auto& robots = record.at("robots").items;
  ASSERT_EQ(robots.size(), 2u);
  EXPECT_EQ(robots[0].at("team").text, "Tavrelings");
  EXPECT_EQ(robots[0].at("number").number, 3);
  EXPECT_EQ(robots[0].at("side").text, "left");
  EXPECT_EQ(robots[0].at("pos").numbers(), (std::vector<double>{-2, 0.1, 0.66}));
  EXPECT_EQ(robots[0].at("quat").numbers(), (std::vector<double>{1, 0, 0, 0}));
  EXPECT_FALSE(robots[0].at("fallen").boolean);
  std::vector<double> angles(23, 0.0);
  angles[0] = 0.5;
  angles[1] = -1.235;
  angles[22] = 2.0;
  EXPECT_EQ(robots[0].at("joints").numbers(), angles);
  EXPECT_NE(line.find("\"joints\":[0.5,-1.235,0,0,"), std::string::npos) << line;
  EXPECT_EQ(robots[1].at("joints").numbers(), std::vector<double>(23, 0.0));
  // a team name with a quote and a backslash travels escaped
  EXPECT_EQ(robots[1].at("team").text, "Od\"d\\");
  EXPECT_EQ(robots[1].at("side").text, "right");
  EXPECT_EQ(robots[1].at("quat").numbers(), (std::vector<double>{0.5, 0.5, -0.5, 0.5}));
  EXPECT_TRUE(robots[1].at("fallen").boolean);
}

TEST(RecordLine, TimeToTheHundredthAndNoRobots) {
  sim::GameView view;
  view.time = 0.1 + 0.2;  // 0.30000000000000004
  view.playmode = "BeforeKickOff";
  const std::string line = sim::record_line(view);
  EXPECT_EQ(line, "{\"t\":0.30,\"pm\":\"BeforeKickOff\",\"score\":[0,0],\"ball\":[0,0,0],\"robots\":[]}");
}

TEST(GameRecord, WritesOneLinePerCallAndFailsOnAFileItCannotWrite) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("game_record_test_" + std::to_string(::getpid()) + ".jsonl");
  {
    sim::GameRecord record(path.string());
    record.write(two_robots());
    record.write(sim::GameView{});
    // flushed: readable while the record is open
    std::ifstream file(path);
    std::string first, second, third;
    ASSERT_TRUE(std::getline(file, first));
    ASSERT_TRUE(std::getline(file, second));
    EXPECT_FALSE(std::getline(file, third));
    EXPECT_EQ(read_json(first).at("robots").items.size(), 2u);
    EXPECT_EQ(read_json(second).at("t").number, 0);
  }
  std::filesystem::remove(path);
  try {
    sim::GameRecord record("/nonexistent-folder/record.jsonl");
    FAIL() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()), "cannot write the record file /nonexistent-folder/record.jsonl");
  }
}

}  // namespace
