// Tests the frames the live page is fed: they are what the record of the same game shows in its page, and an
// answer starts where it was asked, holds a bounded number of frames and says when the game is over.
#include "sim/watch/live_frames.hpp"

#include <gtest/gtest.h>

#include <string>

#include "sim/record/game_record.hpp"
#include "tests/support/json_reading.hpp"

namespace {

// a game of two robots at time t, one of them fallen, the score 1 : 0 after 0.3 s
sim::GameView game_at(double t) {
  sim::GameView view;
  view.time = t;
  view.playmode = t < 0.3 ? "PlayOn" : "Goal_Left";
  view.goals_left = t < 0.3 ? 0 : 1;
  view.team_left = "Tavrelings";
  view.team_right = "Rivals";
  view.ball = {2.0 * t, -0.25, 0.11};
  for (const auto& [team, side, number] :
       {std::tuple{"Tavrelings", sim::Side::LEFT, 2}, std::tuple{"Rivals", sim::Side::RIGHT, 5}}) {
    sim::RobotView& robot = view.robots.emplace_back();
    robot.team = team;
    robot.side = side;
    robot.number = number;
    robot.pos = {side == sim::Side::LEFT ? -8.0 + t : 5.0, 3.0, side == sim::Side::LEFT ? 0.6543219 : 0.12};
    robot.quat = {0.70710678, 0.0, 0.0, 0.70710678};
    robot.fallen = side == sim::Side::RIGHT;
    for (std::size_t j = 0; j < robot.joints.size(); ++j) robot.joints[j] = 0.01 * static_cast<double>(j) - t;
  }
  return view;
}

TEST(LiveFrames, AreTheFramesOfTheRecordsPage) {
  sim::LiveFrames live;
  sim::Record record;
  for (int k = 1; k <= 5; ++k) {
    const sim::GameView view = game_at(0.1 * k);
    live.add(view);
    record.frames.push_back(sim::parse_record_line(sim::record_line(view)));
  }
  const JsonValue answer = read_json(live.since(0));
  EXPECT_EQ(answer.at("first").number, 0);
  EXPECT_EQ(answer.at("next").number, 5);
  EXPECT_FALSE(answer.at("more").boolean);
  EXPECT_FALSE(answer.at("finished").boolean);
  // from the roster on, the same text as the data of the record's page: {..., "roster":...,"modes":...,"frames":...}
  const std::string live_text = live.since(0);
  const std::string page_text = sim::frames_json(record);
  EXPECT_EQ(live_text.substr(live_text.find("\"roster\":")), page_text.substr(page_text.find("\"roster\":")));
}

struct AnswerCase {
  const char* name;
  long long added;
  bool finished;
  long long since;
  long long first;
  long long next;
  bool more;
  bool tells_finished;
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

class AnswersSince : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswersSince, FromTheFirstKeptUpToTheLimit) {
  const AnswerCase& c = GetParam();
  sim::LiveFrames live;
  for (long long k = 0; k < c.added; ++k) live.add(game_at(0.1 * static_cast<double>(k + 1)));
  if (c.finished) live.finish();
  const JsonValue answer = read_json(live.since(c.since));
  EXPECT_EQ(answer.at("first").number, static_cast<double>(c.first));
  EXPECT_EQ(answer.at("next").number, static_cast<double>(c.next));
  EXPECT_EQ(answer.at("frames").items.size(), static_cast<std::size_t>(c.next - c.first));
  EXPECT_EQ(answer.at("more").boolean, c.more);
  EXPECT_EQ(answer.at("finished").boolean, c.tells_finished);
  EXPECT_EQ(live.tells_over(c.since), c.tells_finished);
  // the roster holds every robot seen, whichever frames the answer holds
  EXPECT_EQ(answer.at("roster").items.size(), c.added > 0 ? 2u : 0u);
}

constexpr long long PER = sim::LiveFrames::MOST_PER_ANSWER;
constexpr long long MOST = sim::LiveFrames::MOST_FRAMES;

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswersSince,
    ::testing::Values(AnswerCase{"NothingYet", 0, false, 0, 0, 0, false, false},
                      AnswerCase{"NothingYetOver", 0, true, 0, 0, 0, false, true},
                      AnswerCase{"All", 10, false, 0, 0, 10, false, false},
                      AnswerCase{"TheRest", 10, false, 4, 4, 10, false, false},
                      AnswerCase{"UpToDate", 10, false, 10, 10, 10, false, false},
                      AnswerCase{"BeyondTheEnd", 10, false, 99, 10, 10, false, false},
                      AnswerCase{"OverAtTheEnd", 10, true, 4, 4, 10, false, true},
                      // a page that comes late catches up in answers of MOST_PER_ANSWER frames
                      AnswerCase{"Limited", PER + 5, false, 0, 0, PER, true, false},
                      AnswerCase{"LimitedNotOverYet", PER + 5, true, 0, 0, PER, true, false},
                      AnswerCase{"LimitedLastPart", PER + 5, true, PER, PER, PER + 5, false, true},
                      // beyond MOST_FRAMES the oldest are given up: an answer starts at the first kept
                      AnswerCase{"OldestGivenUp", MOST + 3, false, 0, 3, 3 + PER, true, false}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
