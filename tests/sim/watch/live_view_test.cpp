// Tests the live view over TCP: it serves the page and the frames handed over, answers what it does not serve
// with the status that says why, and hostile viewers (a head too large, too many connections, viewers that
// never read) neither stall the game's thread nor keep other viewers out.
#include "sim/watch/live_view.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/json_reading.hpp"

namespace {

using namespace std::chrono_literals;

// a TCP connection to 127.0.0.1:port
class Viewer {
 public:
  explicit Viewer(int port, int receive_buffer = 0) {
    _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receive_buffer > 0) ::setsockopt(_fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      throw std::runtime_error("cannot connect to the live view");
  }
  ~Viewer() { ::close(_fd); }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  void send(const std::string& bytes) {
    ASSERT_EQ(::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
  }
  // everything until the view closes the connection, or what came by the time-out
  std::string receive_all(std::chrono::milliseconds timeout = 10s) {
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd fd{_fd, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) return out;
      char buffer[65536];
      const ssize_t got = ::recv(_fd, buffer, sizeof buffer, 0);
      if (got <= 0) return out;
      out.append(buffer, static_cast<std::size_t>(got));
    }
  }

 private:
  int _fd = -1;
};

std::string get(int port, const std::string& target) {
  Viewer viewer(port);
  viewer.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  return viewer.receive_all();
}

std::string body_of(const std::string& answer) { return answer.substr(answer.find("\r\n\r\n") + 4); }

sim::GameView game_at(double t) {
  sim::GameView view;
  view.time = t;
  view.playmode = "PlayOn";
  sim::RobotView& robot = view.robots.emplace_back();
  robot.team = "Tavrelings";
  robot.number = 2;
  robot.pos = {t, 0.0, 0.6};
  return view;
}

// the answer to frames?since=since once it is a 200 holding frames up to `next`, asked again till then (the
// frames handed over are taken within a poll of the view's thread)
JsonValue frames_up_to(int port, long long since, double next) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  for (;;) {
    const std::string answer = get(port, "/frames?since=" + std::to_string(since));
    const bool ok = answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0;
    if (ok) {
      JsonValue frames = read_json(body_of(answer));
      if (frames.at("next").number >= next) return frames;
    }
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("no frames up to the end: " + answer);
    std::this_thread::sleep_for(20ms);
  }
}

TEST(LiveView, ServesThePageAndTheFramesAsTheyAreHandedOver) {
  sim::LiveView view("127.0.0.1", 0, "a <game>");
  ASSERT_GT(view.port, 0);
  const std::string page = get(view.port, "/");
  EXPECT_EQ(page.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << page.substr(0, 200);
  EXPECT_NE(page.find("Content-Type: text/html; charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(page.find("<title>a &lt;game&gt; - replay</title>"), std::string::npos);
  EXPECT_NE(page.find("id=\"live-data\">{\"frames\":\"frames\"}<"), std::string::npos);
  EXPECT_NE(page.find("Content-Length: " + std::to_string(body_of(page).size()) + "\r\n"), std::string::npos);

  for (int k = 1; k <= 3; ++k) view.publish(game_at(0.1 * k));
  const JsonValue three = frames_up_to(view.port, 0, 3);
  ASSERT_EQ(three.at("next").number, 3);
  EXPECT_EQ(three.at("frames").items[2].items[0].number, 0.3);
  EXPECT_FALSE(three.at("finished").boolean);
  view.publish(game_at(0.4));
  view.finish();
  const JsonValue rest = frames_up_to(view.port, 3, 4);
  EXPECT_EQ(rest.at("first").number, 3);
  EXPECT_EQ(rest.at("frames").items.size(), 1u);
  EXPECT_TRUE(rest.at("finished").boolean);
}

struct AnswerCase {
  const char* name;
  std::string request;
  const char* status_line;
  bool has_body;
};

void PrintTo(const AnswerCase& row, std::ostream* out) { *out << row.name; }

class AnswersRequest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswersRequest, WithItsStatusAndClosesTheConnection) {
  sim::LiveView view("127.0.0.1", 0, "game");
  Viewer viewer(view.port);
  viewer.send(GetParam().request);
  const std::string answer = viewer.receive_all();
  EXPECT_EQ(answer.substr(0, answer.find("\r\n")), GetParam().status_line);
  EXPECT_NE(answer.find("Connection: close\r\n"), std::string::npos);
  EXPECT_EQ(body_of(answer).empty(), !GetParam().has_body);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, AnswersRequest,
    ::testing::Values(
        AnswerCase{"Frames", "GET /frames?since=0 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", true},
        AnswerCase{"HeadOfPage", "HEAD / HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", false},
        AnswerCase{"UnknownPath", "GET /record.jsonl HTTP/1.1\r\n\r\n", "HTTP/1.1 404 Not Found", true},
        AnswerCase{"BadSince", "GET /frames?since=-3 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        // another field whose name ends in "since" is not the one asked for
        AnswerCase{"OtherField", "GET /frames?xsince=1 HTTP/1.1\r\n\r\n", "HTTP/1.1 200 OK", true},
        AnswerCase{"SinceWithoutValue", "GET /frames?since HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        AnswerCase{"Post", "POST /frames HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}", "HTTP/1.1 405 Method Not Allowed",
                   true},
        AnswerCase{"NotHttp", "hello\r\n\r\n", "HTTP/1.1 400 Bad Request", true},
        // a head that does not end within MOST_REQUEST bytes
        AnswerCase{"HeadTooLarge", "GET / HTTP/1.1\r\nX: " + std::string(sim::LiveView::MOST_REQUEST, 'a'),
                   "HTTP/1.1 431 Request Header Fields Too Large", true}),
    [](const auto& row) { return std::string(row.param.name); });

// MOST_CLIENTS connections that send nothing: the next (accepted after them, in the order they came) is turned
// away at once, the game's frames are still
// taken, and once the silent ones go a viewer is served again
TEST(LiveView, TurnsAwayConnectionsBeyondItsLimit) {
  sim::LiveView view("127.0.0.1", 0, "game");
  std::vector<std::unique_ptr<Viewer>> silent;
  for (std::size_t k = 0; k < sim::LiveView::MOST_CLIENTS; ++k) silent.push_back(std::make_unique<Viewer>(view.port));
  view.publish(game_at(0.1));
  const std::string answer = get(view.port, "/frames?since=0");
  EXPECT_EQ(answer.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer;
  // closed, they are let go at the view's next poll
  silent.clear();
  EXPECT_EQ(frames_up_to(view.port, 0, 1).at("next").number, 1);
}

// viewers that ask for the page (about 1.5 MB) and never read it hold the view's connections but not its thread:
// the game hands over frames without waiting, and another viewer has them
TEST(LiveView, ViewersThatNeverReadStallNothing) {
  sim::LiveView view("127.0.0.1", 0, "game");
  std::vector<std::unique_ptr<Viewer>> stuck;
  for (std::size_t k = 0; k + 1 < sim::LiveView::MOST_CLIENTS; ++k) {
    stuck.push_back(std::make_unique<Viewer>(view.port, 4096));
    stuck.back()->send("GET / HTTP/1.1\r\n\r\n");
  }
  for (int k = 1; k <= 1000; ++k) view.publish(game_at(0.1 * k));
  const JsonValue answer = frames_up_to(view.port, 0, static_cast<double>(sim::LiveFrames::MOST_PER_ANSWER));
  EXPECT_EQ(answer.at("next").number, static_cast<double>(sim::LiveFrames::MOST_PER_ANSWER));
  EXPECT_TRUE(answer.at("more").boolean);
  // the view ends with its stuck viewers still connected
}

// a viewer that does not send its whole request in time, or stops reading its answer, loses its connection
TEST(LiveView, ClosesConnectionsOfViewersThatDoNotDoTheirPart) {
  sim::LiveView view("127.0.0.1", 0, "game", {std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
  Viewer dripping(view.port);
  dripping.send("GET / HT");
  // closed without an answer some 300 ms after the connection
  EXPECT_EQ(dripping.receive_all(5s), "");
  const std::size_t page = body_of(get(view.port, "/")).size();
  Viewer sleeping(view.port, 4096);
  sleeping.send("GET / HTTP/1.1\r\n\r\n");
  std::this_thread::sleep_for(1500ms);
  // what was on its way before the view gave up, not the whole page
  EXPECT_LT(sleeping.receive_all(5s).size(), page);
}

TEST(LiveView, SaysWhyItCannotListen) {
  EXPECT_THROW(
      {
        try {
          sim::LiveView view("localhost", 0, "game");
        } catch (const std::runtime_error& error) {
          EXPECT_STREQ(error.what(), "live view: localhost:0 is not an IPv4 address and port");
          throw;
        }
      },
      std::runtime_error);
  sim::LiveView first("127.0.0.1", 0, "game");
  const std::string taken = "live view: cannot listen on 127.0.0.1:" + std::to_string(first.port) + ": ";
  try {
    sim::LiveView second("127.0.0.1", first.port, "game");
    ADD_FAILURE() << "a second view listened on the same port";
  } catch (const std::runtime_error& error) {
    EXPECT_EQ(std::string(error.what()).rfind(taken, 0), 0u) << error.what();
  }
}

}  // namespace
