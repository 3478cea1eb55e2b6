// The live view: an HTTP server on a thread of its own that serves the replay page in live mode and the game's
// frames as they are played (GET / and GET /frames?since=N), so that a game can be watched in a browser while
// it runs. The game's thread only hands its frames over; it never waits for a viewer.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sim/record/game_view.hpp"
#include "sim/watch/live_frames.hpp"

namespace sim {

// how long a viewer may keep a connection without doing its part
struct ViewerTimes {
  std::chrono::milliseconds request{10000};  // for the request's head to come, from the connection
  std::chrono::milliseconds idle{20000};     // for an answer to make progress
};

class LiveView {
 public:
  using Clock = std::chrono::steady_clock;
  // what viewers may hold: connections at once (more are answered 503 and closed), the bytes of a request's head
  static constexpr std::size_t MOST_CLIENTS = 32;
  static constexpr std::size_t MOST_REQUEST = 8192;
  // at the end, how long the view waits for a page that polls to be told the game is over
  static constexpr std::chrono::seconds LINGER_TIME{1};

  // listen on host (an IPv4 address) and port (0: any free port); std::runtime_error naming the address when
  // it cannot; title: the page's title
  LiveView(const std::string& host, int port, const std::string& title, ViewerTimes times = {});
  // stops serving and closes every connection
  ~LiveView();
  LiveView(const LiveView&) = delete;
  LiveView& operator=(const LiveView&) = delete;

  // the game at the end of a cycle, from the game's thread: taken in a moment, never waiting for a viewer
  void publish(GameView view);
  // the game is over: its last frame has been published
  void finish();

  std::string host;
  int port = 0;  // the port listened on
  const ViewerTimes times;

 private:
  struct Client;
  void _run();
  void _serve();
  void _accept();
  void _read(Client& client);
  void _answer(Client& client, int status, std::string_view type, std::shared_ptr<const std::string> body,
               bool head_only);
  void _write(Client& client);
  // take what the game's thread handed over; true when the game is over
  void _take_inbox();

  // the view's thread's own
  LiveFrames _frames;
  bool _finished = false;
  std::vector<std::unique_ptr<Client>> _clients;
  Clock::time_point _accept_paused_until{};  // out of file descriptors: no accept till then
  Clock::time_point _last_poll{};            // when a page last asked for frames
  bool _told_finished = false;               // a page has had the answer that the game is over

  int _listen_fd = -1;
  int _wake_fd = -1;  // an eventfd: the destructor wakes the thread through it
  std::shared_ptr<const std::string> _page;
  // handed over by the game's thread, taken by the view's
  std::mutex _inbox_mutex;
  std::deque<GameView> _inbox;
  bool _inbox_finished = false;
  std::atomic<bool> _stop{false};
  std::thread _thread;
};

}  // namespace sim
