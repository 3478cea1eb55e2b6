// Tests the replay page as a file: every place filled, its data readable, nothing that could end a script
// element early, and sim_replay's command line. What the page draws is tested in the browser
// (replay_page_browser_test.cjs).
#include "sim/replay/replay_page.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "represetations/t1_joints.hpp"
#include "sim/record/field_picture.hpp"
#include "sim/worlds/physics/t1_model.hpp"
#include "tests/support/json_reading.hpp"
#include "tests/support/process.hpp"

namespace {

// Builds the page from a small recorded game, once in process through replay_page and once through
// the sim_replay program, and checks the result as text. Script elements are cut out by id and
// parsed as JSON, so the assertions compare values at fixed positions, not formatting. The command
// cases start the real program and compare exit status and standard error; the last test requires
// the file it writes to equal the page built in process.
const std::string SMALL_GAME = std::string(PLAYER_TEST_DATA_DIR) + "/replay/small_game.jsonl";

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// the text of the element <script ... id="ID">...</script> of the page
std::string script_text(const std::string& page, const std::string& id) {
  // The id must be the last attribute of its tag, because the pattern wants > right after the
  // closing quote.
  const std::size_t open = page.find("id=\"" + id + "\">");
  if (open == std::string::npos) return "";
  const std::size_t start = page.find('>', open) + 1;
  // The cut ends at the first </script>, as it would in a browser, so data holding that tag comes
  // out short.
  return page.substr(start, page.find("</script>", start) - start);
}

TEST(ReplayPage, FillsEveryPlaceWithTheRecordTheModelAndThreeJs) {
  const sim::Record record = sim::read_record(SMALL_GAME);
  const std::string page = sim::replay_page(record, "small <game>.jsonl", sim::summarize(record));
  for (const char* place : {"@TITLE@", "@FIELD@", "@MODEL@", "@RECORD@", "@SUMMARY@", "@THREE_CORE@", "@THREE_MODULE@",
                            "@ORBIT_CONTROLS@", "@SCRIPT@", "@THREE_VERSION@"})
    EXPECT_FALSE(contains(page, place)) << place;
  EXPECT_TRUE(contains(page, "<title>small &lt;game&gt;.jsonl - replay</title>"));
  // three.js is in the page itself: no file or network is needed to view it
  EXPECT_TRUE(contains(script_text(page, "three-core"), "const REVISION ="));
  EXPECT_TRUE(contains(script_text(page, "orbit-controls"), "class OrbitControls"));
  EXPECT_FALSE(contains(page, "src=\"http"));

  const JsonValue frames = read_json(script_text(page, "record-data"));
  ASSERT_EQ(frames.at("frames").items.size(), 5u);
  ASSERT_EQ(frames.at("roster").items.size(), 3u);
  EXPECT_EQ(frames.at("roster").items[2].items[0].text, "Rivals");
  // frame 3: t 0.3, Goal_Left, 1 : 0, ball (2, -0.25, 0.11), three robots
  const JsonValue& third = frames.at("frames").items[2];
  EXPECT_EQ(third.items[0].number, 0.3);
  EXPECT_EQ(frames.at("modes").items[static_cast<std::size_t>(third.items[1].number)].text, "Goal_Left");
  EXPECT_EQ(third.items[2].number, 1);
  EXPECT_EQ(third.items[4].number, 2);
  // a robot: roster index, position, orientation, fallen, 23 joint angles
  const JsonValue& rivals = third.items[7].items[2];
  ASSERT_EQ(rivals.items.size(), 9u + 23u);
  EXPECT_EQ(rivals.items[3].number, 0.12);
  EXPECT_EQ(rivals.items[8].number, 1);

  const JsonValue model = read_json(script_text(page, "model-data"));
  ASSERT_EQ(model.at("bodies").items.size(), sim::T1_BODIES.size());
  EXPECT_EQ(model.at("bodies").items[0].at("shape").text, "box");
  EXPECT_EQ(model.at("bodies").items[sim::T1_HEAD].at("shape").text, "sphere");
  EXPECT_EQ(model.at("bodies").items[1].at("axis").text, std::string(1, t1::JOINTS[0].axis));
  EXPECT_EQ(model.at("default_pose").items.size(), 23u);
  EXPECT_EQ(read_json(script_text(page, "field-data")).at("length").number, sim::field_marks().length);
}

class ScriptSafeName : public ::testing::TestWithParam<const char*> {};

// a team name cannot end its script element, nor make the HTML parser read past the element's end
TEST_P(ScriptSafeName, StaysInsideItsScriptElement) {
  sim::Record record = sim::read_record(SMALL_GAME);
  record.frames[0].robots[0].team = GetParam();
  // the rules are the user's text, shown on the page too
  const std::string page = sim::replay_page(record, "t", sim::summarize(record, GetParam(), "default"));
  EXPECT_FALSE(contains(script_text(page, "record-data"), "<"));
  EXPECT_FALSE(contains(script_text(page, "summary-data"), "<"));
  // \u003c reads back as <
  EXPECT_EQ(read_json(script_text(page, "record-data")).at("roster").items[0].items[0].text, GetParam());
  EXPECT_EQ(read_json(script_text(page, "summary-data")).at("teams").items[0].at("rules").text, GetParam());
}

// the goals, the kicks and the teams' kicks and rules, as the page reads them: a record with a kick of each team
// and a goal of Tavrelings 2
TEST(ReplayPage, HoldsTheGoalsTheKicksAndTheRules) {
  const sim::Record record = sim::read_record(std::string(PLAYER_TEST_DATA_DIR) + "/replay/kick_game.jsonl");
  const JsonValue summary = read_json(sim::summary_json(sim::summarize(record, "attack", "default")));
  ASSERT_EQ(summary.at("goals").items.size(), 1u);
  const JsonValue& goal = summary.at("goals").items[0];
  EXPECT_EQ(goal.at("t").number, 1.4);
  EXPECT_TRUE(goal.at("left").boolean);
  EXPECT_EQ(goal.at("scorer").number, 2);
  EXPECT_TRUE(goal.at("scorer_left").boolean);
  ASSERT_EQ(summary.at("kicks").items.size(), 2u);
  const JsonValue& second = summary.at("kicks").items[1];
  EXPECT_EQ(second.at("t").number, 2);
  EXPECT_FALSE(second.at("left").boolean);
  EXPECT_EQ(second.at("number").number, 3);
  EXPECT_EQ(second.at("from").items[1].number, 0.1);
  EXPECT_EQ(second.at("to").items[0].number, -1.75);
  EXPECT_EQ(second.at("metres").number, 1.75);
  ASSERT_EQ(summary.at("teams").items.size(), 2u);
  EXPECT_EQ(summary.at("teams").items[0].at("rules").text, "attack");
  EXPECT_FALSE(summary.at("teams").items[1].at("left").boolean);
  EXPECT_EQ(summary.at("teams").items[1].at("kicks").number, 1);
  EXPECT_EQ(summary.at("teams").items[1].at("longest").number, 1.75);
}

INSTANTIATE_TEST_SUITE_P(Names, ScriptSafeName, ::testing::Values("</script><b>x", "<!--<script>", "<!-- a -->"));

TEST(ReplayPage, WritesNumbersOfEveryLengthInFull) {
  sim::Record record = sim::read_record(SMALL_GAME);
  record.frames[0].time = 1e300;
  record.frames[0].ball.x() = -1e300;
  record.frames[0].robots[0].pos.y() = 1e300;
  const JsonValue first = read_json(sim::frames_json(record)).at("frames").items[0];
  EXPECT_EQ(first.items[0].number, 1e300);
  EXPECT_EQ(first.items[4].number, -1e300);
  EXPECT_EQ(first.items[7].items[0].items[2].number, 1e300);
}

struct CommandCase {
  const char* name;
  std::vector<std::string> arguments;
  // 2 in the rows with unusable arguments, 1 in the rows where a file cannot be read, written or
  // parsed.
  int status;
  const char* err;  // part of standard error
};

class Command : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Command, EndsWithItsStatusAndSaysWhy) {
  ChildProcess tool(SIM_REPLAY_PATH, GetParam().arguments);
  const ProcessResult result = tool.wait();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exit_status, GetParam().status) << result.err;
  EXPECT_TRUE(contains(result.err, GetParam().err)) << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Command,
    ::testing::Values(CommandCase{"no_record", {}, 2, "record is required"},
                      CommandCase{"nothing_to_do", {SMALL_GAME}, 2, "nothing to do"},
                      CommandCase{"the_kicks_alone", {SMALL_GAME, "--kicks"}, 0, ""},
                      CommandCase{"missing_record",
                                  {"no-such-record.jsonl", "--summary"},
                                  1,
                                  "sim_replay: cannot read the record no-such-record.jsonl"},
                      CommandCase{"page_not_writable",
                                  {SMALL_GAME, "-o", "/nonexistent-folder/page.html"},
                                  1,
                                  "sim_replay: cannot write the page /nonexistent-folder/page.html"},
                      CommandCase{"not_a_record",
                                  {std::string(PLAYER_TEST_DATA_DIR) + "/server_message.txt", "-s"},
                                  1,
                                  "server_message.txt line 1: not a JSON object"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Command, WritesThePageAndPrintsTheSummary) {
  const std::filesystem::path page =
      std::filesystem::temp_directory_path() / ("replay_page_test_" + std::to_string(::getpid()) + ".html");
  ChildProcess tool(SIM_REPLAY_PATH, {SMALL_GAME, "-o", page.string(), "--summary", "--rules", "attack,default"});
  const ProcessResult result = tool.wait();
  EXPECT_EQ(result.exit_status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("Tavrelings 1 : 0 Rivals   after 0.5 s of game time\ngoals: 0.3 s Tavrelings\n", 0), 0u)
      << result.out;
  std::ifstream file(page);
  std::stringstream text;
  text << file.rdbuf();
  const sim::Record record = sim::read_record(SMALL_GAME);
  EXPECT_EQ(text.str(), sim::replay_page(record, "small_game.jsonl", sim::summarize(record, "attack", "default")));
  std::filesystem::remove(page);
}

}  // namespace
