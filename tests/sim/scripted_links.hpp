// The players' links of a test without TCP: scripted players register before the first cycle, and each answers
// every message at once by its script; a reply arrives when the server next serves its links, as a reply sent
// at once over a link would.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sim/link/admission.hpp"
#include "sim/link/player_links.hpp"

class ScriptedLinks final : public sim::PlayerLinks {
 public:
  // a player's reply to a message
  using Script = std::function<std::string(const std::string& message)>;

  // a player that sends `init` and answers by `script`
  void add_player(std::string init, Script script) { _joining.push_back({std::move(init), std::move(script)}); }
  // the messages player `id` got (ids in order of registration from 0)
  const std::vector<std::string>& messages_of(sim::LinkId id) const { return _players.at(id).messages; }

  void set_host(sim::LinkHost& host) override { _host = &host; }
  int port() const override { return 0; }
  void serve_until(sim::LinkClock::time_point, const std::function<bool()>&) override { serve_ready(); }
  void serve_ready() override {
    for (auto& [init, script] : _joining) {
      const sim::LinkId id = static_cast<sim::LinkId>(_players.size());
      if (!_host->admit(id, sim::read_init(init), "scripted")) _players[id].script = std::move(script);
    }
    _joining.clear();
    for (auto& [id, player] : _players) {
      for (const std::string& reply : player.in_flight) {
        std::vector<sim::Command> commands = sim::parse_reply(reply);
        player.commands.insert(player.commands.end(), commands.begin(), commands.end());
        ++player.replies;
        ++_counts.replies;
      }
      player.in_flight.clear();
    }
    _host->tidy();
  }
  void serve_until_woken(const std::function<bool()>& done) override {
    serve_ready();
    if (done()) return;
    _woken.wait(false);
    _woken = false;
  }
  void wake() override {
    _woken = true;
    _woken.notify_one();
  }
  void awaiting_replies() override {}
  void send(sim::LinkId id, std::string_view message) override {
    Player& player = _players.at(id);
    player.messages.emplace_back(message);
    player.in_flight.push_back(player.script(player.messages.back()));
    ++_counts.messages;
  }
  bool unanswered(sim::LinkId id) const override { return !_players.at(id).in_flight.empty(); }
  bool any_unanswered() const override {
    return std::any_of(_players.begin(), _players.end(), [](const auto& p) { return !p.second.in_flight.empty(); });
  }
  std::vector<sim::Command> take_commands(sim::LinkId id) override {
    return std::exchange(_players.at(id).commands, {});
  }
  long messages(sim::LinkId id) const override { return static_cast<long>(_players.at(id).messages.size()); }
  long replies(sim::LinkId id) const override { return _players.at(id).replies; }
  const sim::LinkCounts& counts() const override { return _counts; }
  void close_all() override {}

 private:
  struct Player {
    Script script;
    std::vector<std::string> messages;
    std::vector<std::string> in_flight;  // replies sent and not yet served
    std::vector<sim::Command> commands;
    long replies = 0;
  };
  sim::LinkHost* _host = nullptr;
  std::vector<std::pair<std::string, Script>> _joining;
  std::map<sim::LinkId, Player> _players;
  sim::LinkCounts _counts;
  std::atomic<bool> _woken{false};
};
