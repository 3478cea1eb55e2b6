// The stand-in server: registers players over TCP and runs the game in cycles of 0.02 s of game time, one
// message per player per cycle, each answered by one reply. In the default loop a reply is applied one cycle
// after the message it answers (as the real server's), in the sequential loop before the very next step;
// the cycles wait for every reply (lock-step) or are paced at 0.02 s of wall time (real time).
#pragma once

#include <Eigen/Core>
#include <array>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <semaphore>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "represetations/t1_body.hpp"

#include "sim/game/camera.hpp"
#include "sim/game/game_status.hpp"
#include "sim/game/referee.hpp"
#include "sim/link/player_links.hpp"
#include "sim/record/status_lines.hpp"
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
  // [s] the longest game, phase or clock start taken: beyond it a time point or a cycle count would overflow, or
  // the run would never end
  static constexpr double MOST_GAME_SECONDS = 1e6;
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
  // of its last TcpLinks::LATE_WINDOW replies late keeps the game far below real time and is dropped
  double late_reply = 0.2;
  // [s] wall time each reply is held back after it came before its commands act (0: none); paced in real time,
  // 0.025 makes every reply act two cycles after its message instead of one
  double reply_delay = 0.0;
  // default loop: the messages are made and sent, and the replies read, by a second thread while the world steps;
  // false: all on the stepping thread, in the same order (to measure what the second thread gains)
  bool send_while_stepping = true;
};

class Server final : private LinkHost {
 public:
  static constexpr double CYCLE = t1::CONTROL_PERIOD;  // [s] game time per cycle
  static constexpr long VISION_CYCLES = 2;             // the cameras report once in this many cycles
  static_assert(Referee::CYCLES_PER_SECOND * CYCLE == 1.0);
  // hundredths of a second of the simulation clock per cycle
  static constexpr long CENTIS_PER_CYCLE = static_cast<long>(100 / Referee::CYCLES_PER_SECOND);
  static_assert(CENTIS_PER_CYCLE * Referee::CYCLES_PER_SECOND == 100.0);

  // bind to 127.0.0.1 and listen (TcpLinks); the world receives the robots of the registered players
  Server(const ServerOptions& options, World& world);
  // the players come through `links` (scripted players in a test)
  Server(const ServerOptions& options, World& world, std::unique_ptr<PlayerLinks> links);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // wait for the first players, then run cycles until the duration or the game is over or a stop is asked for;
  // closes every connection at the end and logs the summary
  void run();

  int port() const { return _links->port(); }  // the port listened on
  // the counts of the run so far
  ServerSummary summary() const;
  // the game now, for the record, the picture and the test hooks
  GameStatus status() const;

  std::atomic<bool> stop{false};  // set from a signal handler or another thread
  // called at the end of every cycle, after the step and the referee's play mode changes (records, pictures)
  std::function<void(const Server&)> after_cycle;
  // called in run() right after its first log line, the port listened on (which scripts read as the first line)
  std::function<void()> after_listening;

 private:
  // one player in the game
  struct Player {
    LinkId link = 0;
    std::string team;
    int number = 0;
    Side side = Side::LEFT;
    RobotId robot = -1;
    std::string_view activity = "idle";
    bool gone = false;  // dropped; removed at the next clean-up
  };

  // what a cycle's messages are made of: the state before the cycle's commands act, copied, so that the
  // messages can be made and sent while the world steps
  struct MessageInput {
    std::vector<RobotSensors> sensors;  // of the players in the game, in order
    std::vector<std::string> teams;     // their teams
    std::vector<int> numbers;           // their numbers
    std::vector<LinkId> links;          // their links
    double time = 0.0;                  // [s] the simulation clock
    double play_time = 0.0;             // [s]
    std::string_view playmode;          // a play mode's name, which lives as long as the program
    std::string team_left;
    std::string team_right;
    int goals_left = 0;
    int goals_right = 0;
    Eigen::Vector3d ball = Eigen::Vector3d::Zero();
    bool vision = false;
  };

  // LinkHost
  std::optional<std::string> admit(LinkId id, const InitCommand& init, const std::string& peer) override;
  void dropped(LinkId id) override;
  void tidy() override;
  double game_time() const override { return _time(); }

  double _time() const;
  void _cycle();
  // the state the messages of this cycle are made of
  MessageInput _message_input() const;
  // make each player's message and send it (from the messenger thread while the world steps, in the default loop)
  void _send_messages(const MessageInput& input);
  // the default loop's step: the world steps while the messenger thread makes and sends this cycle's messages
  // and reads the replies that come meanwhile
  void _step_while_sending(const MessageInput& input);
  void _start_messenger();
  // true for the first of the two threads to end the messenger's job of this cycle: the messenger once every
  // reply has come, the stepping thread once the step is over (which then wakes the messenger)
  bool _end_messenger_job();
  void _stop_messenger();
  // take replies: in lock-step, until no message is left unanswered; in real time, those that come by `until`;
  // true when every player had answered every message then and none was dropped
  bool _take_replies(LinkClock::time_point until);
  void _apply_replies();
  // handle the players' events until `done()` holds, `deadline` passes or a stop is asked for
  void _serve_until(LinkClock::time_point deadline, const std::function<bool()>& done);
  // a team with no player left gives up its side: at once before kick-off, else once it has had no player for
  // the goal pause
  void _free_empty_teams();
  void _log_once(const std::string& key, const std::string& message);

  ServerOptions _options;
  World& _world;
  std::unique_ptr<PlayerLinks> _links;
  Referee _referee;
  FieldOfView _view;
  // [0] plays on the left, [1] on the right; "" is a side given up by a team without players, free for the next
  std::vector<std::string> _teams;
  std::vector<std::unique_ptr<Player>> _players;  // in the game, in order of registration
  std::vector<std::unique_ptr<Player>> _joining;  // registered, first message in the next cycle
  ServerSummary _summary;                         // the server's own counts; the links keep theirs
  StatusLines _status_lines;
  std::set<std::string> _logged;  // log lines written once, by a fixed key (never a client's text)
  std::array<double, 2> _team_empty_since{-1.0, -1.0};  // [s] game time since which a side's team has no player
  bool _game_over_sent = false;                         // the players have had a message in "GameOver"
  int _dropped_by_last_take = 0;                        // the links' drops when the last replies were taken
  long _clock_start_centis = 0;                         // the simulation clock in the first cycle [0.01 s]

  // the messenger thread (default loop): runs _messenger_job once for each release of _messenger_go
  std::thread _messenger;
  std::binary_semaphore _messenger_go{0};
  std::binary_semaphore _messenger_done{0};
  const MessageInput* _messenger_input = nullptr;  // the job's; nullptr: end the thread
  std::exception_ptr _messenger_error;             // what the job threw, thrown again on the server's thread
  std::atomic<bool> _messenger_serving{false};     // the job of this cycle has not been ended yet
  // while the messenger runs: drops wait for the server's thread, which owns the world
  bool _background = false;
  std::vector<LinkId> _deferred_drops;
};

}  // namespace sim
