// The server's side of the players' links behind one interface, so that the game's cycle runs the same against
// TCP clients and against scripted players in a test: registration, messages out, replies in, drops.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/link/commands.hpp"

namespace sim {

// a registered player's link, numbered in order of registration from 0, never reused in a run
using LinkId = long;
using LinkClock = std::chrono::steady_clock;

// what the links ask of the game
class LinkHost {
 public:
  // a connection from `peer` sent a well-formed init: nothing lets it join as player `id`, else the reason it
  // is turned away
  virtual std::optional<std::string> admit(LinkId id, const InitCommand& init, const std::string& peer) = 0;
  // the player of link `id` was dropped: its link is closed and the line logged
  virtual void dropped(LinkId id) = 0;
  // after each round of network events: players dropped since can be cleared away
  virtual void tidy() = 0;
  // [s] the game time, for log lines
  virtual double game_time() const = 0;

 protected:
  ~LinkHost() = default;
};

// the counts the links keep for the run's summary
struct LinkCounts {
  int dropped = 0;      // players dropped: silent, bad input, closed connection
  int turned_away = 0;  // connections refused at registration, or closed at once
  int refused = 0;      // of those, closed at once: from a refused address, or too many waiting for init
  long messages = 0;    // messages sent
  long replies = 0;     // replies taken
};

class PlayerLinks {
 public:
  virtual ~PlayerLinks() = default;

  // the host that admits players and hears of drops; set once, before anything is served
  virtual void set_host(LinkHost& host) = 0;
  // the port the links listen on (0: none)
  virtual int port() const = 0;
  // handle events (connections, inits, replies, time-outs) until `done()` holds or `deadline` passes
  virtual void serve_until(LinkClock::time_point deadline, const std::function<bool()>& done) = 0;
  // handle the events that are there, without waiting
  virtual void serve_ready() = 0;
  // handle events from another thread than the server's until wake() is called (at once when it has been
  // called since the last return), or until `done()` holds, asked after each round of events (once it said true,
  // the caller must not call wake() for this serve); the host's calls come from that thread meanwhile
  virtual void serve_until_woken(const std::function<bool()>& done) = 0;
  // end serve_until_woken; callable from any thread
  virtual void wake() = 0;
  // true while a player not dropped has a message without its reply
  virtual bool any_unanswered() const = 0;
  // the server begins to wait for replies now: a reply that came while it was busy with its own work counts
  // as late only from here
  virtual void awaiting_replies() = 0;
  // send player `id` its message; its reply is due within the reply time-out (a player dropped meanwhile gets
  // nothing)
  virtual void send(LinkId id, std::string_view message) = 0;
  // true while player `id` has a message without its reply
  virtual bool unanswered(LinkId id) const = 0;
  // the commands of the replies of player `id` taken since the last call, in order
  virtual std::vector<Command> take_commands(LinkId id) = 0;
  // messages sent to player `id`, and its replies taken
  virtual long messages(LinkId id) const = 0;
  virtual long replies(LinkId id) const = 0;
  virtual const LinkCounts& counts() const = 0;
  // close every connection and stop listening; later calls do nothing
  virtual void close_all() = 0;
};

}  // namespace sim
