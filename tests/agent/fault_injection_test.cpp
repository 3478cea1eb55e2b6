// Fault injection against the real run_player program: whatever the server sends and whatever lies in the data
// files, the player carries on correctly or ends with status 1 and one report line naming the problem; never a
// signal, a hang, or a file written.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "communication/frame_header.hpp"
#include "tests/support/fake_server.hpp"
#include "tests/support/player_rig.hpp"
#include "tests/support/process.hpp"
#include "tests/support/server_messages.hpp"

namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// generous for the sanitized build: no wait of a passing case comes near them
constexpr milliseconds REPLY_TIMEOUT{10000};
constexpr milliseconds PROCESS_TIMEOUT{30000};
// messages in a game of the message cases
constexpr int GAME_MESSAGES = 6;

// ---- bytes on the wire ----

// index of the ")" that closes the expression opened at `open`
std::size_t closing_of(const std::string& text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == '(') ++depth;
    if (text[i] == ')' && --depth == 0) return i;
  }
  throw std::logic_error("unbalanced expression in a test message");
}

// position of the first (or last) occurrence of `start`; a row that names a text the message lacks is a test bug
std::size_t find_or_throw(const std::string& text, std::string_view start, bool last = false) {
  const std::size_t at = last ? text.rfind(start) : text.find(start);
  if (at == std::string::npos) throw std::logic_error("test message holds no '" + std::string(start) + "'");
  return at;
}

// the message with the first expression that begins with `start` replaced by `by`
std::string swap(std::string text, std::string_view start, std::string_view by, bool last = false) {
  const std::size_t at = find_or_throw(text, start, last);
  return text.replace(at, closing_of(text, at) - at + 1, by);
}

// the message without the first expression that begins with `start`
std::string drop(std::string text, std::string_view start) { return swap(std::move(text), start, ""); }

// the message with `edit` applied to the first expression that begins with `start`
std::string edit(std::string text, std::string_view start, std::string (*change)(std::string)) {
  const std::size_t at = find_or_throw(text, start);
  const std::size_t end = closing_of(text, at);
  return text.replace(at, end - at + 1, change(text.substr(at, end - at + 1)));
}

// the message with `by` inserted right after the first `after`
std::string insert_after(std::string text, std::string_view after, std::string_view by) {
  return text.insert(find_or_throw(text, after) + after.size(), by);
}

// the server's messages 1, 2, ... of a game; message i is at time 0.02 (i - 1) s
std::vector<std::string> game_messages(MessageScene scene, int count) {
  std::vector<std::string> messages;
  for (int i = 0; i < count; ++i) {
    scene.time = 0.02 * i;
    messages.push_back(server_message(scene));
  }
  return messages;
}

// ---- one run of the player against a scripted server ----

struct PlayerRun {
  ProcessResult process;
  std::string init;                  // the first frame
  std::vector<std::string> replies;  // every later frame
  bool cwd_empty = false;            // the player's working directory stayed empty
  bool home_empty = false;           // so did its home directory (and the cache directory under it)
  int threads_after_start_up = 0;    // threads of the player once it has answered the first message
};

// threads of a running process
int thread_count(int pid) {
  std::error_code error;
  int count = 0;
  for (fs::directory_iterator task("/proc/" + std::to_string(pid) + "/task", error), end; !error && task != end;
       task.increment(error))
    ++count;
  return count;
}

// HOME and XDG_CACHE_HOME of the processes this test starts, for the time of a run: an empty directory
class HomeForRun {
 public:
  HomeForRun() { _set(_dir.path().string(), (_dir.path() / ".cache").string()); }
  ~HomeForRun() { _set(_home, _cache); }
  HomeForRun(const HomeForRun&) = delete;
  HomeForRun& operator=(const HomeForRun&) = delete;
  bool empty() const { return fs::is_empty(_dir.path()); }

 private:
  static std::string _get(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
  }
  static void _set(const std::string& home, const std::string& cache) {
    for (const auto& [name, value] : {std::pair{"HOME", &home}, std::pair{"XDG_CACHE_HOME", &cache}}) {
      if (value->empty())
        ::unsetenv(name);
      else
        ::setenv(name, value->c_str(), 1);
    }
  }
  TempDir _dir;
  std::string _home = _get("HOME");
  std::string _cache = _get("XDG_CACHE_HOME");
};

enum class Pace {
  REPLY_BY_REPLY,  // each chunk goes out after the reply to the previous one
  ALL_AT_ONCE,     // every chunk goes out at once
};

// Runs `program` as player 2 of the team the messages name (Tavrelings) in an empty working directory. After the init
// command the server sends the chunks, then ends its side of the link and reads the player's frames until the player
// closes its end.
PlayerRun run_against(const std::vector<std::string>& chunks, Pace pace,
                      const std::string& program = run_player_path()) {
  TempDir cwd;
  const HomeForRun home;
  FakeServer server;
  ChildProcess player(program, {"-n", "2", "-t", "Tavrelings", "--port", std::to_string(server.port())},
                      cwd.path().string());
  PlayerRun run;
  if (server.accept(REPLY_TIMEOUT)) {
    if (auto init = server.receive_frame(REPLY_TIMEOUT)) {
      run.init = *init;
      for (const std::string& chunk : chunks) {
        try {
          server.send_raw(chunk);
        } catch (const std::runtime_error&) {
          break;  // the player has gone
        }
        if (pace == Pace::ALL_AT_ONCE) continue;
        auto reply = server.receive_frame(REPLY_TIMEOUT);
        if (!reply) break;
        run.replies.push_back(std::move(*reply));
        if (run.replies.size() == 1) run.threads_after_start_up = thread_count(player.pid());
      }
    }
    server.shut_down_sending();
    while (auto reply = server.receive_frame(REPLY_TIMEOUT)) run.replies.push_back(std::move(*reply));
  }
  run.process = player.wait(PROCESS_TIMEOUT);
  run.cwd_empty = fs::is_empty(cwd.path());
  run.home_empty = home.empty();
  return run;
}

std::vector<std::string> frames_of(const std::vector<std::string>& messages) {
  std::vector<std::string> chunks;
  for (const std::string& m : messages) chunks.push_back(framed(m));
  return chunks;
}

// The run ended with status 1 after `replies` replies, reporting one line "[ERROR] <kind>: ...<fragment>...".
void expect_report(const PlayerRun& run, const std::string& kind, const std::string& fragment, std::size_t replies) {
  const ProcessResult& p = run.process;
  EXPECT_FALSE(p.timed_out) << "the player hung";
  EXPECT_EQ(p.signal, 0) << "the player died by signal " << p.signal;
  EXPECT_TRUE(p.exited);
  EXPECT_EQ(p.exit_status, 1);
  EXPECT_EQ(p.err.rfind("[ERROR] " + kind + ": ", 0), 0u) << p.err;
  EXPECT_NE(p.err.find(fragment), std::string::npos) << "'" << fragment << "' not named in: " << p.err;
  EXPECT_EQ(p.err.find('\n'), p.err.size() - 1) << "one line expected: " << p.err;
  EXPECT_TRUE(p.out.empty()) << p.out;
  EXPECT_EQ(run.init, "(init T1 Tavrelings 2)");
  EXPECT_EQ(run.replies.size(), replies);
  EXPECT_TRUE(run.cwd_empty) << "the player wrote into its working directory";
  EXPECT_TRUE(run.home_empty) << "the player wrote into its home directory";
}

// the end of a run that the player carried through: the server ended the link between two messages
constexpr const char* SERVER_ENDED = "ConnectionReset";
constexpr const char* BETWEEN_FRAMES = "server closed the connection while 0 of 4 length bytes had arrived";

// The player keeps to itself through a game: one thread, nothing written to disk (its working and home
// directories stay empty), and the same commands for the same messages every time.
TEST(WholeGame, OneThreadNoFilesSameReplies) {
  const std::vector<std::string> chunks = frames_of(game_messages({}, GAME_MESSAGES));
  const PlayerRun first = run_against(chunks, Pace::REPLY_BY_REPLY);
  expect_report(first, SERVER_ENDED, BETWEEN_FRAMES, GAME_MESSAGES);
  EXPECT_EQ(first.threads_after_start_up, 1);
  const PlayerRun second = run_against(chunks, Pace::REPLY_BY_REPLY);
  EXPECT_EQ(second.replies, first.replies);
}

// ---- the link cut after k bytes ----

constexpr int CUT_PARTS = 24;

// The byte stream of messages 1 to 3 and the places to cut it: after every k through messages 1 and 2 (the
// start-up), and in message 3 (the first of the cycle) within its length field and at its payload's ends.
struct CutStream {
  std::vector<std::string> frames = frames_of(game_messages(quiet_scene(), 3));
  std::string bytes;
  std::vector<std::size_t> frame_start;  // offset of each frame, then the stream's length
  std::vector<std::size_t> cuts;

  static MessageScene quiet_scene() {
    MessageScene scene;
    scene.teammates = 0;
    scene.opponents = 0;
    return scene;
  }

  CutStream() {
    for (const std::string& f : frames) {
      frame_start.push_back(bytes.size());
      bytes += f;
    }
    frame_start.push_back(bytes.size());
    for (std::size_t k = 0; k <= frame_start[2]; ++k) cuts.push_back(k);
    const std::size_t third = frame_start[2];
    const std::size_t n = frames[2].size() - 4;
    for (std::size_t into :
         {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{6}, 4 + n / 2, 4 + n - 1, 4 + n})
      cuts.push_back(third + into);
  }

  // the report's words for a cut after k bytes, and the number of frames complete by then
  std::pair<std::string, std::size_t> where(std::size_t k) const {
    std::size_t whole = 0;
    while (whole < frames.size() && frame_start[whole + 1] <= k) ++whole;
    // the message being read when the link closed, counted from 1
    const std::string message = " (message " + std::to_string(whole + 1) + ")";
    if (whole == frames.size()) return {"while 0 of 4 length bytes had arrived" + message, whole};
    const std::size_t into = k - frame_start[whole];
    // within a length field: "<into> of 4 length bytes"; within a payload: "<into - 4> of <N> payload bytes"
    if (into < 4) return {"while " + std::to_string(into) + " of 4 length bytes had arrived" + message, whole};
    return {"while " + std::to_string(into - 4) + " of " + std::to_string(frames[whole].size() - 4) +
                " payload bytes had arrived" + message,
            whole};
  }
};

class LinkCut : public ::testing::TestWithParam<int> {};

// The server sends the first k bytes and ends the link: the player answers each whole frame and then reports
// exactly where the stream ended. Row p takes every CUT_PARTS-th cut, starting with cut p.
TEST_P(LinkCut, ReportsWhereTheStreamEnded) {
  const CutStream stream;
  for (std::size_t i = static_cast<std::size_t>(GetParam()); i < stream.cuts.size(); i += CUT_PARTS) {
    const std::size_t k = stream.cuts[i];
    SCOPED_TRACE("cut after " + std::to_string(k) + " bytes");
    const auto [words, whole] = stream.where(k);
    const PlayerRun run = run_against({stream.bytes.substr(0, k)}, Pace::ALL_AT_ONCE);
    expect_report(run, "ConnectionReset", words, whole);
    if (HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(Parts, LinkCut, ::testing::Range(0, CUT_PARTS));

// ---- faulty server messages ----

struct MessageCase {
  const char* name;
  // the bytes that replace a good message (its text given): a payload, framed by the test unless `raw`
  std::string (*fault)(std::string message);
  const char* kind;          // kind of the report; nullptr: the player rightly carries on
  const char* fragment;      // what the report must name
  bool raw = false;          // the fault's bytes go out unframed
  int at = 3;                // the first faulty message; every later one is faulty too
  bool like_control = true;  // a player that carries on sends what it sends without the fault
  friend std::ostream& operator<<(std::ostream& os, const MessageCase& c) { return os << c.name; }
};

class FaultyMessage : public ::testing::TestWithParam<MessageCase> {};

// The faulty message ends the player before it answers (every message before it is answered), or the player
// carries on and sends exactly what it sends in the same game without the fault.
TEST_P(FaultyMessage, EndsWithOneReportOrCarriesOn) {
  const MessageCase& c = GetParam();
  const std::vector<std::string> good = game_messages({}, GAME_MESSAGES);
  std::vector<std::string> chunks;
  for (int i = 1; i <= GAME_MESSAGES; ++i) {
    const std::string& m = good[static_cast<std::size_t>(i - 1)];
    chunks.push_back(i < c.at ? framed(m) : c.raw ? c.fault(m) : framed(c.fault(m)));
  }
  const PlayerRun run = run_against(chunks, Pace::REPLY_BY_REPLY);
  if (c.kind != nullptr) {
    expect_report(run, c.kind, c.fragment, static_cast<std::size_t>(c.at - 1));
    return;
  }
  expect_report(run, SERVER_ENDED, BETWEEN_FRAMES, GAME_MESSAGES);
  if (!c.like_control) return;
  const PlayerRun control = run_against(frames_of(good), Pace::REPLY_BY_REPLY);
  ASSERT_EQ(control.replies.size(), static_cast<std::size_t>(GAME_MESSAGES)) << control.process.err;
  EXPECT_EQ(run.replies, control.replies);
}

// a home-team player with this id, seen with a head reading
std::string teammate(const char* id) {
  return std::string(" (P (team Tavrelings) (id ") + id + ") (head (pol 3.00 10.00 -5.00)))";
}

// `size` bytes of seeded random values; a 0xFF byte, never part of UTF-8, comes first
std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(1, '\xff');
  while (bytes.size() < size) bytes.push_back(static_cast<char>(generator() & 0xFF));
  return bytes;
}

const MessageCase MESSAGE_CASES[] = {
    // frames that are not messages
    {"announces_4GiB", [](std::string) { return std::string("\xff\xff\xff\xff", 4); }, "FrameTooLarge", "4294967295",
     true},
    {"announces_4GiB_as_message_1", [](std::string) { return std::string("\xff\xff\xff\xff", 4); }, "FrameTooLarge",
     "4294967295", true, 1},
    {"announces_64MiB_plus_1", [](std::string) { return std::string("\x04\x00\x00\x01", 4); }, "FrameTooLarge",
     "67108865", true},
    {"http_request", [](std::string) { return std::string("GET / HTTP/1.1\r\nHost: player\r\n\r\n"); }, "FrameTooLarge",
     "1195725856", true},  // "GET " read as a length: 0x47455420
    {"random_bytes", [](std::string) { return random_bytes(2000, 8); }, "DecodeError", ""},
    {"empty_payload", [](std::string) { return std::string(); }, "MissingPerceptor", ""},
    {"words_without_parentheses", [](std::string) { return std::string("hello world"); }, "ParseError", ""},
    {"parentheses_reversed", [](std::string) { return std::string("))))(((("); }, "ParseError", ""},
    {"cut_in_the_middle", [](std::string m) { return m.substr(0, m.size() / 2); }, "ParseError", ""},
    {"one_closing_too_many", [](std::string m) { return m + ")"; }, "ParseError", ""},
    {"nested_200000_deep",
     [](std::string) {
       std::string deep;
       for (int i = 0; i < 200000; ++i) deep += "(a ";
       return deep + std::string(200000, ')');
     },
     "ParseError", "nested deeper than 512 levels"},
    // text that is not UTF-8
    {"byte_ff_in_a_name",
     [](std::string m) {
       return swap(m, "(tl ",
                   "(tl Tavr\xff"
                   "elings)");
     },
     "DecodeError", ""},
    {"lone_continuation_byte", [](std::string m) { return swap(m, "(pm ", "(pm Play\x80On)"); }, "DecodeError", ""},
    {"overlong_slash", [](std::string m) { return swap(m, "(pm ", "(pm Play\xc0\xafOn)"); }, "DecodeError", ""},
    {"utf16_surrogate", [](std::string m) { return swap(m, "(pm ", "(pm Play\xed\xa0\x80On)"); }, "DecodeError", ""},
    {"beyond_U10FFFF", [](std::string m) { return swap(m, "(pm ", "(pm Play\xf4\x90\x80\x80On)"); }, "DecodeError", ""},
    {"sequence_cut_at_the_end", [](std::string m) { return m + "\xe2\x82"; }, "DecodeError", ""},
    // text that is UTF-8 and that the player reads past
    {"opponents_named_in_utf8",
     [](std::string m) { return insert_after(m, "(See", " (P (team \xc3\x85land\xe2\x82\xac) (id 4))"); }, nullptr, ""},
    {"nul_in_an_opponent_name",
     [](std::string m) { return insert_after(m, "(See", std::string(" (P (team Opp\0nents) (id 4))", 28)); }, nullptr,
     ""},
    {"unknown_perceptors", [](std::string m) { return m + "(hear 0.00 self hello)(FRP (n lf) (c 0 0 0) (f 0 0 0))"; },
     nullptr, ""},
    {"mixed_atoms_and_expressions", [](std::string m) { return m + "(extra (b 1) 2)"; }, "ParseError",
     "expression 'extra' opened at byte"},
    {"padded_to_1MiB", [](std::string m) { return m + std::string(1 << 20, ' '); }, nullptr, ""},
    // required perceptors missing, and values of the wrong kind or count: a few rows through the program; the
    // perception tests hold one row for each perceptor (tests/perception/perception_test.cpp)
    {"no_pos", [](std::string m) { return drop(m, "(pos "); }, "MissingPerceptor", "missing perceptor pos -> p"},
    {"GS_without_pm", [](std::string m) { return drop(m, "(pm "); }, "MissingPerceptor", "missing perceptor GS -> pm"},
    {"joint_without_ax", [](std::string m) { return edit(m, "(HJ ", [](std::string j) { return drop(j, "(ax "); }); },
     "MissingPerceptor", "missing perceptor HJ -> ax (joint he1)"},
    {"position_as_words", [](std::string m) { return swap(m, "(p ", "(p a b c)"); }, "BadPerceptor",
     "perceptor pos -> p value 1 is the text 'a', should be a number"},
    // bytes of the message that a terminal would act on are escaped in the report
    {"time_as_terminal_controls", [](std::string m) { return swap(m, "(t ", "(t \x1b[2J\x1c\x1f\xc2\x9b)"); },
     "BadPerceptor", "perceptor GS -> t holds the text '\\x1B[2J\\x1C\\x1F\\xC2\\x9B', should hold 1 number"},
    {"simulation_time_as_text", [](std::string m) { return swap(m, "(now ", "(now soon)"); }, "BadPerceptor",
     "perceptor time -> now holds the text 'soon', should hold 1 number"},
    // without the simulation time the play time is the clock: here both advance together
    {"no_simulation_time", [](std::string m) { return drop(m, "(time "); }, nullptr, ""},
    // a play mode is a name as spelled: "5" is no mode the rules know, so the player plays on
    {"play_mode_as_a_number", [](std::string m) { return swap(m, "(pm ", "(pm 5)"); }, nullptr, ""},
    // a reading's first three values are the reading
    {"ball_four_values", [](std::string m) { return swap(m, "(pol ", "(pol 5.00 10.00 -20.00 1)"); }, nullptr, ""},
    // faults the world model and the walking policy find after the snapshot
    {"player_as_a_number", [](std::string m) { return insert_after(m, "(See", " (P 7)"); }, "BadPerceptor",
     "perceptor See -> P holds the integer 7, should be a map"},
    {"22_joints", [](std::string m) { return swap(m, "(HJ ", "", true); }, "BadPerceptor",
     "the snapshot holds 22 joint angles and 22 joint speeds, expected 23 of each"},
    {"no_joints",
     [](std::string m) {
       while (m.find("(HJ ") != std::string::npos) m = drop(m, "(HJ ");
       return m;
     },
     "MissingPerceptor", "missing perceptor HJ for the head"},
    {"joint_named_twice",
     [](std::string m) { return edit(m, "(HJ ", [](std::string j) { return swap(j, "(n ", "(n he2)"); }); },
     "BadPerceptor", "the snapshot holds 22 joint angles and 22 joint speeds"},
    {"teammate_without_id",
     [](std::string m) { return insert_after(m, "(See", " (P (team Tavrelings) (head (pol 3 10 -5)))"); },
     "MissingPerceptor", "missing perceptor See -> P -> id"},
    {"teammate_id_not_whole", [](std::string m) { return insert_after(m, "(See", teammate("2.5")); }, "BadPerceptor",
     "perceptor See -> P -> id holds the number 2.5, should be a whole player number"},
    {"teammate_id_beyond_64_bits",
     [](std::string m) { return insert_after(m, "(See", teammate("99999999999999999999")); }, "BadPerceptor",
     "should be a whole player number"},
    // a number that is not finite, once, is a bad message: later replies would carry it on through the network
    {"position_not_finite", [](std::string m) { return swap(m, "(p ", "(p nan inf -inf)"); }, "BadPerceptor",
     "perceptor pos -> p value 1 is the number nan, should be a finite number"},
    {"position_beyond_double", [](std::string m) { return swap(m, "(p ", "(p 1e999 -1e999 0.66)"); }, "BadPerceptor",
     "perceptor pos -> p value 1 is the number inf, should be a finite number"},
    {"gyroscope_beyond_double", [](std::string m) { return swap(m, "(rt ", "(rt 0 1e400 0)"); }, "BadPerceptor",
     "perceptor GYR -> rt value 2 is the number inf, should be a finite number"},
    {"accelerometer_nan", [](std::string m) { return swap(m, "(a ", "(a 0 0 NaN)"); }, "BadPerceptor",
     "perceptor ACC -> a value 3 is the number nan, should be a finite number"},
    {"orientation_inf", [](std::string m) { return swap(m, "(q ", "(q 1 0 0 -Infinity)"); }, "BadPerceptor",
     "perceptor quat -> q value 4 is the number -inf, should be a finite number"},
    {"time_nan", [](std::string m) { return swap(m, "(t ", "(t nan)"); }, "BadPerceptor",
     "perceptor GS -> t holds the number nan, should hold a finite number"},
    {"joint_angle_beyond_double",
     [](std::string m) { return edit(m, "(HJ ", [](std::string j) { return swap(j, "(ax ", "(ax 1e400)"); }); },
     "BadPerceptor", "perceptor HJ -> ax of joint he1 holds the number inf, should be a finite number"},
    {"joint_speed_nan",
     [](std::string m) { return edit(m, "(HJ ", [](std::string j) { return swap(j, "(vx ", "(vx -nan)"); }); },
     "BadPerceptor", "perceptor HJ -> vx of joint he1 holds the number -nan, should be a finite number"},
    {"ball_not_finite", [](std::string m) { return swap(m, "(pol ", "(pol inf nan -inf)"); }, "BadPerceptor",
     "perceptor See -> B -> pol value 1 is the number inf, should be a finite number"},
    {"teammate_head_nan",
     [](std::string m) { return insert_after(m, "(See", " (P (team Tavrelings) (id 3) (head (pol 3.00 nan -5.00)))"); },
     "BadPerceptor", "perceptor See -> P -> head -> pol value 2 is the number nan, should be a finite number"},
    // teammates without a row: seen and left out
    {"teammate_id_0", [](std::string m) { return insert_after(m, "(See", teammate("0")); }, nullptr, ""},
    {"teammate_id_8", [](std::string m) { return insert_after(m, "(See", teammate("8")); }, nullptr, ""},
    {"teammate_id_99", [](std::string m) { return insert_after(m, "(See", teammate("99")); }, nullptr, ""},
    // a zero orientation cannot be turned into the team frame of the right side
};

INSTANTIATE_TEST_SUITE_P(Cases, FaultyMessage, ::testing::ValuesIn(MESSAGE_CASES),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- faulty data files ----

constexpr const char* NETWORK = "behavior/onnx/t12_policy.onnx";
constexpr const char* NEUTRAL = "skills/keyframe/poses/neutral/neutral.yaml";
constexpr const char* GET_UP_FRONT = "skills/keyframe/get_up/get_up_front.yaml";
constexpr const char* GET_UP_BACK = "skills/keyframe/get_up/get_up_back.yaml";

// every entry under a directory with its size and modification time
std::map<std::string, std::string> listing(const fs::path& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    std::string facts = entry.is_regular_file() ? std::to_string(entry.file_size()) : "dir";
    facts += " " + std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    entries[fs::relative(entry.path(), dir).string()] = facts;
  }
  return entries;
}

// A copy of the player program with its own data tree, in which one file at a time is spoiled.
struct PlayerCopy {
  TempDir dir;
  fs::path program = dir.path() / "run_player";

  PlayerCopy() {
    const fs::path built = fs::path(run_player_path()).parent_path();
    fs::copy_file(run_player_path(), program);
    for (const char* file : {NETWORK, NEUTRAL, GET_UP_FRONT, GET_UP_BACK}) {
      fs::create_directories((dir.path() / file).parent_path());
      fs::copy_file(built / file, dir.path() / file);
    }
  }
  fs::path operator/(const char* file) const { return dir.path() / file; }
};

void write(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
}

// the lying robot: torso at 0.2 m; lying on the back the accelerometer's x reads +g, on the front -g
MessageScene lying(double acc_x) {
  MessageScene scene;
  scene.torso[2] = 0.2;
  scene.acc[0] = acc_x;
  scene.acc[1] = 0.0;
  scene.acc[2] = 0.3;
  return scene;
}

struct NetworkCase {
  const char* name;
  void (*spoil)(const fs::path& network);
  const char* fragment;
  friend std::ostream& operator<<(std::ostream& os, const NetworkCase& c) { return os << c.name; }
};

class FaultyNetwork : public ::testing::TestWithParam<NetworkCase> {};

// A network file that cannot serve ends start-up after message 1, before the beam, with a report naming the file.
TEST_P(FaultyNetwork, EndsStartUpNamingTheFile) {
  PlayerCopy copy;
  GetParam().spoil(copy / NETWORK);
  const auto before = listing(copy.dir.path());
  const PlayerRun run = run_against(frames_of(game_messages({}, GAME_MESSAGES)), Pace::REPLY_BY_REPLY, copy.program);
  expect_report(run, "DataFileError", "t12_policy.onnx", 0);
  EXPECT_NE(run.process.err.find(GetParam().fragment), std::string::npos) << run.process.err;
  EXPECT_EQ(listing(copy.dir.path()), before);
}

void copy_test_network(const fs::path& network, const char* name) {
  fs::copy_file(fs::path(PLAYER_TEST_DATA_DIR) / name, network, fs::copy_options::overwrite_existing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FaultyNetwork,
    ::testing::Values(
        NetworkCase{"missing", [](const fs::path& f) { fs::remove(f); }, "file not found"},
        NetworkCase{"not_a_network", [](const fs::path& f) { write(f, "walking network\n"); }, "cannot be loaded"},
        NetworkCase{"empty", [](const fs::path& f) { write(f, ""); }, "cannot be loaded"},
        NetworkCase{"a_directory",
                    [](const fs::path& f) {
                      fs::remove(f);
                      fs::create_directory(f);
                    },
                    "not a regular file"},
        NetworkCase{"wrong_input_name", [](const fs::path& f) { copy_test_network(f, "walk_bad_input_name.onnx"); },
                    "no input \"obs\""},
        NetworkCase{"wrong_input_shape", [](const fs::path& f) { copy_test_network(f, "walk_bad_input_width.onnx"); },
                    "[1, 84]"},
        NetworkCase{"wrong_output_name", [](const fs::path& f) { copy_test_network(f, "walk_bad_output_name.onnx"); },
                    "no output \"continuous_actions\""}),
    [](const auto& row) { return std::string(row.param.name); });

// A network whose output is not finite ends the player on the first step that runs it, with a report naming the
// file, instead of sending "nan" targets for the rest of the game: the beam goes out, then the first walking step
// fails.
TEST(FaultyNetworkOutput, EndsOnTheStepItHappensNamingTheFile) {
  PlayerCopy copy;
  copy_test_network(copy / NETWORK, "walk_nan_weight.onnx");
  const PlayerRun run = run_against(frames_of(game_messages({}, GAME_MESSAGES)), Pace::REPLY_BY_REPLY, copy.program);
  expect_report(run, "InferenceError", "t12_policy.onnx: output \"continuous_actions\" value 5 is nan on run 1", 1);
}

// A keyframe file that serves every role: one keyframe of delta 0, bending the knees.
constexpr const char* GOOD_KEYFRAMES =
    "symmetry: true\nkp: 30\nkd: 3\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Knee_Pitch: -20\n";

struct KeyframeFault {
  const char* name;
  std::optional<std::string> text;  // the file's content; nothing: the file is missing
  const char* kind;                 // DataFileError at start-up, KeyframeError when the keyframe is played
  const char* fragment;             // what the report must name besides the file
  friend std::ostream& operator<<(std::ostream& os, const KeyframeFault& c) { return os << c.name; }
};

const KeyframeFault KEYFRAME_FAULTS[] = {
    {"missing", std::nullopt, "DataFileError", "no such file"},
    {"not_yaml", "symmetry: [true\nkp: 30\n", "DataFileError", "not YAML"},
    {"a_list", "- 1\n- 2\n", "DataFileError", "the top level is not a map"},
    {"without_symmetry", "kp: 30\nkd: 3\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Knee_Pitch: -20\n",
     "DataFileError", "key 'symmetry' missing"},
    {"without_kp", "symmetry: true\nkd: 3\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Knee_Pitch: -20\n",
     "DataFileError", "key 'kp' missing"},
    {"without_kd", "symmetry: true\nkp: 30\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Knee_Pitch: -20\n",
     "DataFileError", "key 'kd' missing"},
    {"without_keyframes", "symmetry: true\nkp: 30\nkd: 3\n", "DataFileError", "key 'keyframes' missing"},
    {"keyframe_without_delta",
     "symmetry: true\nkp: 30\nkd: 3\nkeyframes:\n  - motor_positions:\n      Knee_Pitch: -20\n", "KeyframeError",
     "keyframe 0: 'delta' missing"},
    {"keyframe_without_motor_positions", "symmetry: true\nkp: 30\nkd: 3\nkeyframes:\n  - delta: 0\n", "KeyframeError",
     "keyframe 0: 'motor_positions' missing"},
    {"unknown_group", "symmetry: true\nkp: 30\nkd: 3\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Tail: 5\n",
     "KeyframeError", "'Tail' is not a symmetry group"},
    {"unknown_motor_name",
     "symmetry: false\nkp: 30\nkd: 3\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Left_Tail: 5\n",
     "KeyframeError", "'Left_Tail' is not a motor name"},
    {"empty_keyframe_list", "symmetry: true\nkp: 30\nkd: 3\nkeyframes: []\n", "KeyframeError",
     "the keyframe list is empty"},
    // the reader's own recursion is bounded: lists nested 100000 deep are not YAML to it
    {"nested_100000_deep", std::string(100000, '[') + std::string(100000, ']'), "DataFileError", "not YAML"},
    // nested aliases under an ignored key, 10^6 values once expanded, in 300 bytes
    {"nested_aliases",
     "a: &a [1, 1, 1, 1, 1, 1, 1, 1, 1, 1]\nb: &b [*a, *a, *a, *a, *a, *a, *a, *a, *a, *a]\n"
     "c: &c [*b, *b, *b, *b, *b, *b, *b, *b, *b, *b]\nd: &d [*c, *c, *c, *c, *c, *c, *c, *c, *c, *c]\n"
     "e: &e [*d, *d, *d, *d, *d, *d, *d, *d, *d, *d]\nf: [*e, *e, *e, *e, *e, *e, *e, *e, *e, *e]\n",
     "DataFileError", "its aliases expand it to more than 50000 values"},
    {"nan_target",
     "symmetry: true\nkp: 30\nkd: 3\nkeyframes:\n  - delta: 0\n    motor_positions:\n      Knee_Pitch: .nan\n",
     "KeyframeError", "keyframe 0: position of 'Knee_Pitch' is nan, should be a finite number"},
};

struct KeyframeFile {
  const char* name;
  const char* file;
  double acc_x;         // [m/s^2] accelerometer x of the lying robot: +g on the back, -g on the front
  std::size_t replies;  // replies before a keyframe of this file is first played: the beam, then get-up steps
  friend std::ostream& operator<<(std::ostream& os, const KeyframeFile& c) { return os << c.name; }
};

// The neutral pose plays on the first get-up step (decided on message 2); a routine once three still steps have
// filled the rest window (decided on message 4).
const KeyframeFile KEYFRAME_FILES[] = {
    {"neutral", NEUTRAL, 9.81, 1},
    {"get_up_front", GET_UP_FRONT, -9.81, 3},
    {"get_up_back", GET_UP_BACK, 9.81, 3},
};

class FaultyKeyframes : public ::testing::TestWithParam<std::tuple<KeyframeFile, KeyframeFault>> {};

// A file that cannot be read ends start-up before the beam; a keyframe that cannot be played ends the player on
// the get-up step that plays it; the report names the file and the problem.
TEST_P(FaultyKeyframes, EndsWithAReportNamingTheFile) {
  const auto& [file, fault] = GetParam();
  PlayerCopy copy;
  if (!fault.text)
    fs::remove(copy / file.file);
  else
    write(copy / file.file, *fault.text);
  const auto before = listing(copy.dir.path());
  const PlayerRun run = run_against(frames_of(game_messages(lying(file.acc_x), 8)), Pace::REPLY_BY_REPLY, copy.program);
  const bool at_start_up = std::string(fault.kind) == "DataFileError";
  expect_report(run, fault.kind, fs::path(file.file).filename().string(), at_start_up ? 0 : file.replies);
  EXPECT_NE(run.process.err.find(fault.fragment), std::string::npos) << run.process.err;
  EXPECT_EQ(listing(copy.dir.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, FaultyKeyframes,
                         ::testing::Combine(::testing::ValuesIn(KEYFRAME_FILES), ::testing::ValuesIn(KEYFRAME_FAULTS)),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param).name;
                         });

// The copy itself, unspoiled, gets up and carries on: the faults above are the files', not the copy's.
TEST(PlayerCopy, UnspoiledCarriesThroughAGetUp) {
  PlayerCopy copy;
  write(copy / GET_UP_BACK, GOOD_KEYFRAMES);
  const auto before = listing(copy.dir.path());
  const PlayerRun run = run_against(frames_of(game_messages(lying(9.81), 8)), Pace::REPLY_BY_REPLY, copy.program);
  expect_report(run, SERVER_ENDED, BETWEEN_FRAMES, 8);
  // the back routine's one keyframe bends both knees 20 degrees: "Knee_Pitch: -20" sends 20 to each knee
  ASSERT_EQ(run.replies.size(), 8u);
  EXPECT_NE(run.replies[3].find("(lle4 20 "), std::string::npos) << run.replies[3];
  EXPECT_EQ(listing(copy.dir.path()), before);
}

}  // namespace
