// Tests reading a game record back: every field of a line, older lines without joints, and bad records.
#include "sim/replay/replay_record.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace {

// Feeds single lines to parse_record_line and whole files to read_record, then checks the fields
// or the error text that comes back. LINE is the valid base: most bad rows are LINE with one piece
// swapped by replaced, so a row breaks one thing and the error should name it. The file tests
// write a temporary file first and then read it, with error_of turning the exception into text.
const std::string LINE =
    R"({"t":1.50,"pm":"PlayOn","score":[2,1],"ball":[0.5,-1.25,0.11],"robots":[)"
    R"({"team":"Tavrelings","number":3,"side":"left","pos":[-2,0.1,0.66],"quat":[1,0,0,0],"fallen":false,)"
    R"("joints":[0.5,-1.235,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,2]},)"
    R"({"team":"Rivals","number":7,"side":"right","pos":[4,2,0.12],"quat":[0.5,0.5,-0.5,0.5],"fallen":true}]})";

TEST(RecordLine, ReadsEveryField) {
  const sim::RecordedFrame f = sim::parse_record_line(LINE);
  EXPECT_EQ(f.time, 1.5);
  EXPECT_EQ(f.playmode, "PlayOn");
  EXPECT_EQ(f.goals_left, 2);
  EXPECT_EQ(f.goals_right, 1);
  EXPECT_EQ(f.ball, Eigen::Vector3d(0.5, -1.25, 0.11));
  ASSERT_EQ(f.robots.size(), 2u);
  const sim::RecordedRobot& a = f.robots[0];
  EXPECT_EQ(a.team, "Tavrelings");
  EXPECT_EQ(a.number, 3);
  EXPECT_TRUE(a.left);
  EXPECT_EQ(a.pos, Eigen::Vector3d(-2, 0.1, 0.66));
  EXPECT_FALSE(a.fallen);
  // ASSERT, because the next lines dereference the optional; index 22 is the last of the 23
  // angles.
  ASSERT_TRUE(a.joints);
  EXPECT_EQ((*a.joints)[1], -1.235);
  EXPECT_EQ((*a.joints)[22], 2.0);
  // a line of a record made before the joint angles were recorded
  const sim::RecordedRobot& b = f.robots[1];
  EXPECT_FALSE(b.left);
  EXPECT_TRUE(b.fallen);
  EXPECT_EQ(b.quat, Eigen::Vector4d(0.5, 0.5, -0.5, 0.5));
  // Absent joints leave the optional empty and are no error, while a list of the wrong length is
  // one (joints_short below).
  EXPECT_FALSE(b.joints);
}

struct BadLine {
  const char* name;
  std::string line;
  std::string message;
  // GoogleTest prints the row with this, so a failure shows its name.
  friend std::ostream& operator<<(std::ostream& os, const BadLine& b) { return os << b.name; }
};

class BadRecordLine : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadRecordLine, IsAnErrorSayingWhatIsWrong) {
  try {
    sim::parse_record_line(GetParam().line);
    FAIL() << "no error";
  } catch (const sim::RecordError& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
    // bytes of the record that a terminal would act on are escapes in the message; the message is ASCII
    for (const char c : message) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << message;
  }
}

// Only the first occurrence changes. If from is not in LINE, find gives npos and replace throws
// std::out_of_range, so a change to LINE must keep the pieces used in the rows.
std::string replaced(const std::string& from, const std::string& to) {
  std::string line = LINE;
  line.replace(line.find(from), from.size(), to);
  return line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadRecordLine,
    ::testing::Values(
        BadLine{"not_json", "{\"t\":1.5,", "not a JSON object"}, BadLine{"a_list", "[1,2]", "not a JSON object"},
        BadLine{"no_time", replaced("\"t\":1.50,", ""), "missing \"t\""},
        BadLine{"time_text", replaced("\"t\":1.50", "\"t\":\"1.5\""), "\"t\" is \"1.5\", should be a number"},
        BadLine{"score_of_one", replaced("[2,1]", "[2]"), "\"score\" should be a list of 2 whole numbers"},
        BadLine{"negative_score", replaced("[2,1]", "[-2,1]"), "should be a whole number from 0"},
        BadLine{"short_ball", replaced("[0.5,-1.25,0.11]", "[0.5,-1.25]"), "\"ball\" should be a list of 3 numbers"},
        BadLine{"robots_not_list", replaced("\"robots\":[", "\"robots\":{\"a\":[") + "}",
                "\"robots\" should be a list"},
        BadLine{"bad_side", replaced("\"side\":\"left\"", "\"side\":\"middle\""),
                "\"side\" in robot 1 is \"middle\", should be left or right"},
        BadLine{"short_quat", replaced("[1,0,0,0]", "[1,0,0]"), "\"quat\" in robot 1 should be a list of 4 numbers"},
        BadLine{"fallen_number", replaced("\"fallen\":true", "\"fallen\":1"), "\"fallen\" in robot 2 should be true"},
        BadLine{"joints_short", replaced(",0,2]", "]"), "\"joints\" in robot 1 should be a list of 23 numbers"},
        BadLine{"no_team", replaced("\"team\":\"Rivals\",", ""), "missing \"team\" in robot 2"},
        // a value that is wrong is quoted briefly, however deep or long it is
        BadLine{"time_nested_deep", replaced("1.50", std::string(100'000, '[') + std::string(100'000, ']')),
                "\"t\" is [[[[[[[[...]]]]]]]], should be a number"},
        BadLine{"time_long_text", replaced("1.50", '"' + std::string(100'000, 'x') + '"'),
                "\"t\" is \"" + std::string(59, 'x') + "..., should be a number"},
        BadLine{"side_with_escapes", replaced("\"side\":\"left\"", "\"side\":\"\\u001b[2J\\u0007\xc2\x9b\x7f\""),
                "\"side\" in robot 1 is \"\\u001b[2J\\u0007\\u009b\\u007f\", should be left or right"},
        BadLine{"time_text_with_escapes", replaced("1.50", "\"\\u001b]0;x\\u0007\""),
                "\"t\" is \"\\u001b]0;x\\u0007\", should be a number"}),
    [](const auto& row) { return std::string(row.param.name); });

class RecordFile : public ::testing::Test {
 protected:
  // Removing a file that is already gone is no error, which the last test relies on.
  void TearDown() override { std::filesystem::remove(path); }
  // The stream is a temporary: it truncates the old file and closes at the end of the statement,
  // so the text is on disk before it is read.
  void write(const std::string& text) { std::ofstream(path) << text; }
  std::string error_of() {
    try {
      sim::read_record(path.string());
    } catch (const sim::RecordError& error) {
      return error.what();
    }
    return "no error";
  }
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("replay_record_test_" + std::to_string(::getpid()) + ".jsonl");
};

TEST_F(RecordFile, ReadsEveryLineAndTheTeams) {
  // The empty line between the two is skipped, giving 2 frames.
  write(LINE + "\n\n" + replaced("\"t\":1.50", "\"t\":1.60") + "\n");
  const sim::Record record = sim::read_record(path.string());
  ASSERT_EQ(record.frames.size(), 2u);
  EXPECT_EQ(record.frames[1].time, 1.6);
  // The lines have no entry of their own for the team names, so these come from the robots' team
  // and side.
  EXPECT_EQ(record.team_left, "Tavrelings");
  EXPECT_EQ(record.team_right, "Rivals");
}

// the record's flag is the height's alone; reading marks a robot down until it stood again (t1::FallRule)
TEST_F(RecordFile, MarksARobotDownUntilItStoodAgain) {
  const auto at = [](double t, double z) {
    std::string line = replaced("\"t\":1.50", "\"t\":" + std::to_string(t));
    line.replace(line.find("[4,2,0.12]"), 10, "[4,2," + std::to_string(z) + "]");
    return line;
  };

  write(at(1.5, 0.66) + "\n" + at(1.6, 0.12) + "\n" + at(1.7, 0.4) + "\n" + at(1.8, 0.66) + "\n" + at(2.9, 0.66) +
        "\n");
  const sim::Record record = sim::read_record(path.string());
  std::vector<bool> down;
  for (const sim::RecordedFrame& frame : record.frames) down.push_back(frame.robots[1].fallen);
  EXPECT_EQ(down, (std::vector<bool>{false, true, true, true, false}));
}

TEST_F(RecordFile, NamesTheFileAndTheLineOfAnError) {
  write(LINE + "\n" + replaced("\"t\":1.50", "\"t\":1.40") + "\n");
  EXPECT_EQ(error_of(), path.string() + " line 2: the time goes back");
  // 40 characters end inside the "ball" key, like a record broken off while being written.
  write(LINE + "\n" + LINE.substr(0, 40) + "\n");
  EXPECT_EQ(error_of(), path.string() + " line 2: not a JSON object");
  // With only an empty line there is no line to blame, so the message names just the file.
  write("\n");
  EXPECT_EQ(error_of(), path.string() + ": no frames (an empty record)");
  std::filesystem::remove(path);
  EXPECT_EQ(error_of(), "cannot read the record " + path.string());
}

// a stream of `head` and then 'x' for ever, as /dev/zero is a line without an end; it counts what was read
class EndlessLine : public std::streambuf {
 public:
  explicit EndlessLine(std::string head) : _head(std::move(head)) {}
  std::size_t bytes_read = 0;

 protected:
  int_type underflow() override {
    _chunk = _head.empty() ? std::string(4096, 'x') : std::exchange(_head, "");
    bytes_read += _chunk.size();
    setg(_chunk.data(), _chunk.data(), _chunk.data() + _chunk.size());
    return traits_type::to_int_type(_chunk[0]);
  }

 private:
  std::string _head;
  std::string _chunk;
};

TEST(RecordStream, AnEndlessLineIsAnErrorNamingItsLineInBoundedMemory) {
  for (const auto& [head, line] : {std::pair<std::string, int>{"", 1}, std::pair<std::string, int>{LINE + "\n", 2}}) {
    EndlessLine endless(head);
    std::istream in(&endless);
    try {
      sim::read_record(in, "endless");
      ADD_FAILURE() << "no error";
    } catch (const sim::RecordError& error) {
      EXPECT_EQ(std::string(error.what()), "endless line " + std::to_string(line) + ": longer than 1048576 bytes");
    }
    EXPECT_LT(endless.bytes_read, sim::MAX_RECORD_LINE + 2 * head.size() + 8192);
  }
}

}  // namespace
