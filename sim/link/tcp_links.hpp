// The players' links over TCP on 127.0.0.1: connections accepted and polled, inits read and passed to the host,
// messages sent and replies read, each reply within its deadline, the late-reply window of lock-step, drops
// and the admission of addresses.
#pragma once

#include <array>
#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/link/admission.hpp"
#include "sim/link/connection.hpp"
#include "sim/link/player_links.hpp"

namespace sim {

struct LinkOptions {
  int port = 60000;            // 0: any free port
  double reply_timeout = 1.0;  // [s] wall time a player has for each reply, its first included
  double join_timeout = 10.0;  // [s] wall time for the init after connecting
  // [s] a reply that comes later than this after its message is late; with `drop_slow`, a player with more than
  // half of its last LATE_WINDOW replies late is dropped
  double late_reply = 0.2;
  bool drop_slow = true;     // lock-step: a late reply holds every player's game back
  double reply_delay = 0.0;  // [s] wall time each reply is held back after it came before its commands act
};

class TcpLinks final : public PlayerLinks {
 public:
  static constexpr std::size_t LATE_WINDOW = 50;  // the replies of a player that tell whether it is too slow

  // bind to 127.0.0.1 and listen; std::runtime_error naming the port when that fails
  explicit TcpLinks(const LinkOptions& options);
  ~TcpLinks() override;
  TcpLinks(const TcpLinks&) = delete;
  TcpLinks& operator=(const TcpLinks&) = delete;

  void set_host(LinkHost& host) override { _host = &host; }
  int port() const override { return _port; }
  void serve_until(LinkClock::time_point deadline, const std::function<bool()>& done) override;
  void serve_ready() override { _poll(LinkClock::duration::zero()); }
  void serve_until_woken(const std::function<bool()>& done) override;
  void wake() override;
  void awaiting_replies() override { _awaiting_replies_since = LinkClock::now(); }
  void send(LinkId id, std::string_view message) override;
  bool unanswered(LinkId id) const override { return !_link(id).gone && _link(id).unanswered > 0; }
  bool any_unanswered() const override;
  std::vector<Command> take_commands(LinkId id) override;
  long messages(LinkId id) const override { return _link(id).messages; }
  long replies(LinkId id) const override { return _link(id).replies; }
  const LinkCounts& counts() const override { return _counts; }
  void close_all() override;

 private:
  using Clock = LinkClock;

  struct Pending {
    std::unique_ptr<Connection> link;
    std::string address;
    Clock::time_point deadline;
  };

  // a registered player's link
  struct Link {
    std::unique_ptr<Connection> connection;
    std::string address;  // the peer's host address, which offences are counted by
    std::string name;     // "<team> <number>", for log lines
    long messages = 0;
    long replies = 0;
    int unanswered = 0;  // messages sent and not answered yet
    // while a message is unanswered: the wall time by which a reply must come (the reply time-out from the
    // message, or from the last reply when more than one waits)
    Clock::time_point deadline;
    Clock::time_point sent;  // when the oldest unanswered message was sent
    // the wall time from message to reply of the last LATE_WINDOW replies, a ring written at
    // timed_replies % LATE_WINDOW
    std::array<float, LATE_WINDOW> reply_delays{};  // [s]
    long timed_replies = 0;
    std::vector<Command> commands;  // the replies taken and not handed to the game yet, in order
    // with a reply delay: the replies held back, oldest first, each with the wall time it may act from
    std::deque<std::pair<Clock::time_point, std::vector<Command>>> held;
    bool gone = false;  // dropped
  };

  Link& _link(LinkId id) { return *_links.at(id); }
  const Link& _link(LinkId id) const { return *_links.at(id); }
  // handle whatever is ready within at most `wait`; true when wake() was called
  bool _poll(Clock::duration wait);
  // the earliest of `until` and the deadlines of the connections and the replies
  Clock::time_point _next_deadline(Clock::time_point until) const;
  void _accept();
  void _read_pending(Pending& pending);
  void _register(Pending& pending, const std::string& payload);
  void _read_player(LinkId id);
  // keeps the delay of a reply that came at `now`; true when the player's replies are mostly late
  bool _too_slow(Link& link, Clock::time_point now);
  void _expire(Clock::time_point now);
  // `offence`: dropped for silence or bad input, which Admission counts against the player's address
  void _drop(LinkId id, const std::string& reason, bool offence = false);
  void _clean_up();
  void _log_once(const std::string& key, const std::string& message);
  std::string _time_text() const;

  LinkOptions _options;
  LinkHost* _host = nullptr;
  int _listen_fd = -1;
  int _wake_fd = -1;  // an eventfd that wake() makes readable
  int _port = 0;
  Admission _admission;                            // refused addresses
  std::vector<Pending> _pending;                   // connected, no init yet
  std::map<LinkId, std::unique_ptr<Link>> _links;  // the players' until the clean-up after their drop
  std::vector<LinkId> _open;                       // the links not dropped, in order of registration
  LinkId _next_id = 0;
  LinkCounts _counts;
  std::set<std::string> _logged;             // log lines written once, by a fixed key (never a client's text)
  Clock::time_point _accept_paused_until{};  // accept() failed for lack of resources: no new connection till then
  bool _pending_full = false;                // MAX_PENDING connections wait; logged once until fewer do
  // when the server last began to wait for replies: a reply that came while it was busy with its own work (the
  // step, the messages) counts as late only from then
  Clock::time_point _awaiting_replies_since{};
};

}  // namespace sim
