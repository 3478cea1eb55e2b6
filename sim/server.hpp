// The stand-in server: registers players over TCP and runs the game in cycles of 0.02 s of game time, one
// message per player per cycle, each answered by one reply. In the default loop a reply is applied one cycle
// after the message it answers (as the real server's), in the sequential loop before the very next step;
// the cycles wait for every reply (lock-step) or are paced at 0.02 s of wall time (real time).
#pragma once

#include <Eigen/Core>
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "represetations/t1_body.hpp"

#include "sim/game/camera.hpp"
#include "sim/game/referee.hpp"
#include "sim/link/admission.hpp"
#include "sim/link/commands.hpp"
#include "sim/link/connection.hpp"
#include "sim/worlds/world.hpp"

namespace sim {

// the order of a cycle
enum class Loop {
  // make the messages from the present state, take the replies to the previous cycle's messages, send the
  // new messages, apply the replies taken, step: a reply acts one cycle after the message it answers
  DEFAULT,
  // make and send the messages, take their replies, apply them, step: a reply acts from the very next step
  SEQUENTIAL,
};

// how the cycles are paced
enum class Pace {
  LOCK_STEP,  // a cycle waits for a reply from every player (each within the reply time-out)
  // a cycle every 0.02 s of wall time, taking only the replies that have come by then: a later one is applied
  // in the cycle that takes it; a player is dropped after the reply time-out without any reply
  REAL_TIME,
};

struct ServerOptions {
  int port = 60000;            // 0: any free port
  double duration = 0.0;       // [s] game time, then the game stops; 0: until stopped
  double reply_timeout = 1.0;  // [s] wall time a player has for each reply, its first included
  double join_timeout = 10.0;  // [s] wall time for the init after connecting
  int wait_players = 1;        // the game clock starts once this many players have registered
  double cycle_time = 0.02;    // [s] least wall time of a lock-step cycle; 0: as fast as the replies come
  Loop loop = Loop::DEFAULT;
  Pace pace = Pace::LOCK_STEP;
  // [s] the simulation clock `(time (now T))` in the first cycle; it advances 0.02 s every cycle in every
  // play mode (the real server's has run before any player connects)
  double clock_start = 100.0;
  bool frozen_play_clock = false;  // `GS` -> `t` says 0 throughout, as the real server's present release does
  double kickoff_time = 3.0;       // [s] game time of "BeforeKickOff"; then the game starts by itself
  double goal_pause = 3.0;         // [s] game time of "Goal_Left" / "Goal_Right"
  double half = 300.0;             // [s] play time of the game, then "GameOver" and the end of the run
  Eigen::Vector2d ball{0.0, 0.0};  // [m] where the ball lies at the start, field frame
  bool status = false;             // print each robot's state on standard output once a second of game time
  // [s] lock-step: a reply that comes later than this after its message is late; a player with more than half
  // of its last Server::LATE_WINDOW replies late keeps the game far below real time and is dropped
  double late_reply = 0.2;
};

// counts of one run, written by the server as it goes
struct ServerSummary {
  long cycles = 0;            // cycles completed (steps of the world)
  int registered = 0;         // players registered
  int dropped = 0;            // players dropped: silent, bad input, closed connection
  int turned_away = 0;        // connections refused at registration, or closed at once
  int refused = 0;            // of those, closed at once: from a refused address, or too many waiting for init
  long messages = 0;          // server messages sent
  long replies = 0;           // replies received
  long complete_cycles = 0;   // cycles in which every player sent a message answered it exactly once
  long unknown_commands = 0;  // commands in replies with a name the server does not know, ignored
};

class Server {
  using Clock = std::chrono::steady_clock;

 public:
  static constexpr double CYCLE = t1::CONTROL_PERIOD;  // [s] game time per cycle
  static constexpr long VISION_CYCLES = 2;             // the cameras report once in this many cycles
  static_assert(Referee::CYCLES_PER_SECOND * CYCLE == 1.0);
  static constexpr std::size_t LATE_WINDOW = 50;  // the replies of a player that tell whether it is too slow

  // bind to 127.0.0.1 and listen; the world receives the robots of the registered players
  Server(const ServerOptions& options, World& world);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // wait for the first players, then run cycles until the duration or the game is over or a stop is asked for;
  // closes every connection at the end and logs the summary
  void run();

  // one player in the game
  struct Player {
    std::unique_ptr<Connection> link;
    std::string address;  // the peer's host address, which offences are counted by
    std::string team;
    int number = 0;
    Side side = Side::LEFT;
    RobotId robot = -1;
    long messages = 0;
    long replies = 0;
    int unanswered = 0;  // messages sent and not answered yet
    // while a message is unanswered: the wall time by which a reply must come (the reply time-out from the
    // message, or from the last reply when more than one waits)
    std::chrono::steady_clock::time_point deadline;
    std::chrono::steady_clock::time_point sent;  // when the oldest unanswered message was sent
    // lock-step: the wall time from message to reply of the last LATE_WINDOW replies, a ring written at
    // timed_replies % LATE_WINDOW
    std::array<float, LATE_WINDOW> reply_delays{};  // [s]
    long timed_replies = 0;
    std::vector<Command> commands;  // the replies taken and not applied yet, in order
    std::string message;            // this cycle's message, made before the replies are taken
    std::string_view activity = "idle";
    // the torso at the last status line, to tell standing from walking in the next one
    Eigen::Vector3d status_pos = Eigen::Vector3d::Zero();  // [m] field frame
    double status_heading = 0.0;                           // [rad]
    bool status_fallen = false;
    bool status_seen = false;
    bool gone = false;  // dropped; removed at the next clean-up
  };

  ServerOptions options;
  World& world;
  Referee referee;
  FieldOfView view;
  int port = 0;  // the port listened on
  // [0] plays on the left, [1] on the right; "" is a side given up by a team without players, free for the next
  std::vector<std::string> teams;
  Admission admission;                           // refused addresses
  std::vector<std::unique_ptr<Player>> players;  // in the game, in order of registration
  ServerSummary summary;
  std::atomic<bool> stop{false};  // set from a signal handler or another thread
  // called at the end of every cycle, after the step and the referee's play mode changes (records, pictures)
  std::function<void(const Server&)> after_cycle;

 private:
  struct Pending {
    std::unique_ptr<Connection> link;
    std::string address;
    std::chrono::steady_clock::time_point deadline;
  };

  double _time() const;
  void _cycle();
  // every player's message from the present state (Player::message)
  void _make_messages();
  void _send_messages();
  // take replies: in lock-step, until no message is left unanswered; in real time, those that come by `until`;
  // true when every player had answered every message then and none was dropped
  bool _take_replies(Clock::time_point until);
  void _apply_replies();
  void _print_status();
  // wait for network events until `done()` holds, the deadline passes or a stop is asked for
  template <class Done>
  void _serve_until(Clock::time_point deadline, Done done);
  // handle whatever is ready within at most `wait`
  void _poll(Clock::duration wait);
  void _accept();
  void _read_pending(Pending& pending);
  void _read_player(Player& player);
  // lock-step: keeps the delay of a reply that came at `now`; true when the player's replies are mostly late
  bool _too_slow(Player& player, Clock::time_point now);
  void _register(Pending& pending, const std::string& payload);
  void _expire(Clock::time_point now);
  // `offence`: dropped for silence or bad input, which Admission counts against the player's address
  void _drop(Player& player, const std::string& reason, bool offence = false);
  void _clean_up();
  // a team with no player left gives up its side: at once before kick-off, else once it has had no player for
  // the goal pause
  void _free_empty_teams();
  std::string _name(const Player& player) const;
  // the players in the game, left team first, by number
  std::vector<const Player*> _by_side_and_number() const;
  void _log_once(const std::string& key, const std::string& message);

  int _listen_fd = -1;
  std::vector<Pending> _pending;                  // connected, no init yet
  std::vector<std::unique_ptr<Player>> _joining;  // registered, first message in the next cycle
  std::set<std::string> _logged;                  // log lines written once, by a fixed key (never a client's text)
  Clock::time_point _accept_paused_until{};       // accept() failed for lack of resources: no new connection till then
  bool _pending_full = false;                     // MAX_PENDING connections wait; logged once until fewer do
  std::array<double, 2> _team_empty_since{-1.0, -1.0};  // [s] game time since which a side's team has no player
  bool _game_over_sent = false;                         // the players have had a message in "GameOver"
  // when the server last began to wait for replies: a reply that came while it was busy with its own work (the
  // step, the messages) counts as late only from then
  Clock::time_point _awaiting_replies_since{};
};

}  // namespace sim
