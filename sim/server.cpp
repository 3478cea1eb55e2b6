#include "sim/server.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "sim/game/activity.hpp"
#include "sim/game/perceptors.hpp"
#include "sim/link/tcp_links.hpp"
#include "sim/log/server_log.hpp"
#include "utils/units.hpp"

namespace sim {

namespace {

// the bytes of an unknown command's name shown in the log
constexpr std::size_t UNKNOWN_NAME_SHOWN = 64;

LinkClock::duration seconds(double s) {
  return std::chrono::duration_cast<LinkClock::duration>(std::chrono::duration<double>(s));
}

LinkOptions link_options(const ServerOptions& options) {
  return {options.port,       options.reply_timeout,           options.join_timeout,
          options.late_reply, options.pace == Pace::LOCK_STEP, options.reply_delay};
}

}  // namespace

Server::Server(const ServerOptions& options, World& world)
    : Server(options, world, std::make_unique<TcpLinks>(link_options(options))) {}

Server::Server(const ServerOptions& options, World& world, std::unique_ptr<PlayerLinks> links)
    : _options(options),
      _world(world),
      _links(std::move(links)),
      _referee({options.kickoff_time, options.goal_pause, 15.0, options.half}),
      _view(default_field_of_view()) {
  _links->set_host(*this);
  // the clock's hundredths, and those of any game after it, fit a long many times over
  if (!(options.clock_start >= 0.0 && options.clock_start <= ServerOptions::MOST_GAME_SECONDS))
    throw std::invalid_argument("the clock start " + std::to_string(options.clock_start) + " s is outside 0 to " +
                                std::to_string(ServerOptions::MOST_GAME_SECONDS) + " s");
  // the clock start cut to whole hundredths as a message writes it: "100.00" -> 10000
  std::string start;
  append_truncated(start, options.clock_start, 2);
  std::erase(start, '.');
  _clock_start_centis = std::stol(start);
  _world.place_ball({options.ball.x(), options.ball.y(), BALL_RADIUS});
  _referee.kick_off_spot = Eigen::Vector3d(options.ball.x(), options.ball.y(), BALL_RADIUS);
}

// whole cycles / 50 rather than a product with 0.02: the double nearest to the 2-decimal time, which the
// messages cut towards zero
double Server::_time() const { return static_cast<double>(_summary.cycles) / Referee::CYCLES_PER_SECOND; }

ServerSummary Server::summary() const {
  ServerSummary summary = _summary;
  const LinkCounts& links = _links->counts();
  summary.dropped = links.dropped;
  summary.turned_away = links.turned_away;
  summary.refused = links.refused;
  summary.messages = links.messages;
  summary.replies = links.replies;
  return summary;
}

GameStatus Server::status() const {
  GameStatus game{summary(), _referee, _world, _teams, {}};
  game.players.reserve(_players.size());
  for (const auto& player : _players)
    if (!player->gone)
      game.players.push_back({player->link, player->team, player->number, player->side, player->robot, player->activity,
                              _links->messages(player->link), _links->replies(player->link)});
  return game;
}

Server::~Server() { _stop_messenger(); }

void Server::run() {
  log_info("listening on 127.0.0.1:" + std::to_string(port()));
  if (after_listening) after_listening();
  log_info(
      "field 55 x 36 m, goal lines at x = -27.5 and +27.5, goals 3.66 m wide; camera view +-60 degrees across, "
      "+-60 degrees up and down, any distance; vision in every second cycle");
  if (_options.wait_players > 0)
    log_info("waiting for " + std::to_string(_options.wait_players) + " player(s) before the game clock starts");
  _serve_until(LinkClock::time_point::max(),
               [&] { return static_cast<int>(_joining.size() + _players.size()) >= _options.wait_players; });
  if (_options.loop == Loop::DEFAULT && _options.send_while_stepping) _start_messenger();
  const long total = _options.duration > 0.0 ? std::lround(_options.duration / CYCLE) : 0;
  if (!stop) log_info("t 0.00: game starts in play mode " + std::string(play_mode_name(_referee.playmode)));
  while (!stop && !_game_over_sent && (total == 0 || _summary.cycles < total)) _cycle();
  // the replies to the last messages would act in a cycle that does not come: taken (not applied), so that
  // the counts show whether every message was answered
  if (!stop && _options.loop == Loop::DEFAULT) _take_replies(LinkClock::now() + seconds(CYCLE));

  _stop_messenger();
  _links->close_all();
  for (const std::string& line : end_of_run_lines(status(), stop)) log_info(line);
}

void Server::_cycle() {
  const LinkClock::time_point start = LinkClock::now();
  const bool real_time = _options.pace == Pace::REAL_TIME;
  const LinkClock::time_point end = start + seconds(real_time ? CYCLE : _options.cycle_time);
  // the robots joining in this cycle come into the world together
  std::vector<Pose2d> poses;
  for (const auto& joining : _joining) poses.push_back(spawn_pose(joining->side, joining->number));
  const std::vector<RobotId> added = _world.add_robots(poses);
  for (std::size_t k = 0; k < _joining.size(); ++k) {
    _joining[k]->robot = added[k];
    _players.push_back(std::move(_joining[k]));
  }
  _joining.clear();

  const MessageInput input = _message_input();
  if (_options.loop == Loop::DEFAULT) {
    // the replies to the previous cycle's messages, then this cycle's messages, sent while the world steps
    if (_take_replies(start) && !stop) ++_summary.complete_cycles;
    if (stop) return;
    if (_referee.game_over()) _game_over_sent = true;
    if (_options.send_while_stepping) {
      _apply_replies();
      _step_while_sending(input);
    } else {
      _send_messages(input);
      _apply_replies();
      _world.step(CYCLE);
    }
  } else {
    // this cycle's messages and their replies; in real time, those that come within the cycle's time
    _send_messages(input);
    if (_take_replies(end) && !stop) ++_summary.complete_cycles;
    if (stop) return;
    if (_referee.game_over()) _game_over_sent = true;
    _apply_replies();
    _world.step(CYCLE);
  }
  ++_summary.cycles;
  std::vector<BallTouch> touching;
  TeamSizes team_sizes;
  for (const auto& player : _players)
    if (!player->gone) ++(player->side == Side::LEFT ? team_sizes.left : team_sizes.right);
  for (const RobotId robot : _world.robots_touching_ball())
    for (const auto& player : _players)
      if (player->robot == robot && !player->gone) touching.push_back({player->side, player->number});
  for (const PlayModeChange& change : _referee.update(_time(), _world, touching, team_sizes)) {
    log_info("t " + seconds_text(change.time) + ": play mode " + std::string(play_mode_name(change.from)) + " -> " +
             std::string(play_mode_name(change.to)));
    if (change.to == PlayMode::GOAL_LEFT || change.to == PlayMode::GOAL_RIGHT) {
      const bool left_scored = change.to == PlayMode::GOAL_LEFT;
      const std::string scorer =
          left_scored ? (_teams.empty() ? "left" : _teams[0]) : (_teams.size() > 1 ? _teams[1] : "right");
      log_info("t " + seconds_text(change.time) + ": goal for " + scorer + " (the " + (left_scored ? "left" : "right") +
               " team), score " + std::to_string(_referee.goals_left) + ":" + std::to_string(_referee.goals_right));
    }
  }
  if (_options.status && _summary.cycles % 50 == 0) {
    const std::string text = _status_lines.text(status());
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
  }
  if (after_cycle) after_cycle(*this);

  // replies that come meanwhile are taken in as they come and applied in the next cycle
  if (end > start) _serve_until(end, [] { return false; });
}

Server::MessageInput Server::_message_input() const {
  MessageInput input;
  for (const auto& player : _players) {
    if (player->gone) continue;
    input.sensors.push_back(_world.sensors(player->robot));
    input.teams.push_back(player->team);
    input.numbers.push_back(player->number);
    input.links.push_back(player->link);
  }
  // from whole hundredths, so that the double is the one nearest to the 2-decimal time the message writes
  input.time = static_cast<double>(_clock_start_centis + CENTIS_PER_CYCLE * _summary.cycles) / 100.0;
  input.play_time = _options.frozen_play_clock ? 0.0 : _referee.play_time;
  input.playmode = play_mode_name(_referee.playmode);
  if (!_teams.empty()) input.team_left = _teams[0];
  if (_teams.size() > 1) input.team_right = _teams[1];
  input.goals_left = _referee.goals_left;
  input.goals_right = _referee.goals_right;
  input.ball = _world.ball_position();
  // the cameras report in every second cycle, the first one included
  input.vision = _summary.cycles % VISION_CYCLES == 0;
  return input;
}

void Server::_send_messages(const MessageInput& input) {
  std::vector<RobotInView> robots;
  robots.reserve(input.sensors.size());
  for (std::size_t i = 0; i < input.sensors.size(); ++i)
    robots.push_back({input.teams[i], input.numbers[i], robot_markers(input.sensors[i])});
  const GameState game{input.time,       input.play_time,  input.playmode,   input.team_left,
                       input.team_right, input.goals_left, input.goals_right};
  for (std::size_t i = 0; i < robots.size(); ++i) {
    std::optional<Sightings> seen;
    if (input.vision) seen = camera_sightings(robots[i].markers.camera, _view, input.ball, robots);
    _links->send(input.links[i], perceptor_message(game, input.sensors[i], seen ? &*seen : nullptr));
  }
}

void Server::_step_while_sending(const MessageInput& input) {
  _background = true;
  _messenger_input = &input;
  _messenger_serving = true;
  _messenger_go.release();
  // a failure of the physics ends the run, once the messenger has stopped
  std::exception_ptr step_error;
  try {
    _world.step(CYCLE);
  } catch (...) {
    step_error = std::current_exception();
  }
  if (_options.pace == Pace::LOCK_STEP && !step_error) {
    // the cycle waits for every reply anyway: the messenger ends by itself once they have come (or their players
    // were dropped), and is woken only for a stop
    while (!_messenger_done.try_acquire_for(std::chrono::milliseconds(100)))
      if (stop && _end_messenger_job()) {
        _links->wake();
        _messenger_done.acquire();
        break;
      }
  } else {
    // a messenger that still serves the links is woken; one that has taken every reply ended by itself
    if (_end_messenger_job()) _links->wake();
    _messenger_done.acquire();
  }
  _background = false;
  if (step_error) std::rethrow_exception(step_error);
  if (_messenger_error) std::rethrow_exception(std::exchange(_messenger_error, nullptr));
  if (_deferred_drops.empty()) return;
  for (const LinkId id : std::exchange(_deferred_drops, {})) dropped(id);
  tidy();
}

void Server::_start_messenger() {
  _messenger = std::thread([this] {
    for (;;) {
      _messenger_go.acquire();
      if (_messenger_input == nullptr) return;
      try {
        _send_messages(*_messenger_input);
        _links->serve_until_woken([this] { return !_links->any_unanswered() && _end_messenger_job(); });
      } catch (...) {
        _messenger_error = std::current_exception();
      }
      _messenger_done.release();
    }
  });
}

bool Server::_end_messenger_job() {
  bool serving = true;
  return _messenger_serving.compare_exchange_strong(serving, false);
}

void Server::_stop_messenger() {
  if (!_messenger.joinable()) return;
  _messenger_input = nullptr;
  _messenger_go.release();
  _messenger.join();
}

bool Server::_take_replies(LinkClock::time_point until) {
  const auto all_answered = [&] {
    return std::none_of(_players.begin(), _players.end(),
                        [&](const auto& p) { return !p->gone && _links->unanswered(p->link); });
  };
  const bool had_players = !_players.empty();
  _links->awaiting_replies();
  if (_options.pace == Pace::LOCK_STEP) {
    _serve_until(LinkClock::time_point::max(), all_answered);
  } else {
    // what has come by `until`, without waiting for the rest: a zero wait still reads what is there
    _serve_until(until, [] { return false; });
    _links->serve_ready();
  }
  // a player dropped since the last replies were taken (also while its reply was read during the step) leaves
  // the cycle incomplete
  const bool complete = all_answered() && _links->counts().dropped == _dropped_by_last_take;
  _dropped_by_last_take = _links->counts().dropped;
  tidy();
  return complete && had_players;
}

void Server::_apply_replies() {
  for (auto& player : _players) {
    if (player->gone) continue;
    const std::vector<Command> commands = _links->take_commands(player->link);
    for (const Command& command : commands) {
      if (const auto* beam = std::get_if<BeamCommand>(&command)) {
        if (_referee.beams_allowed())
          _world.beam(player->robot, beam_pose(player->side, beam->x, beam->y, beam->theta));
        else
          _log_once("beam", "ignoring beams outside BeforeKickOff, Goal_Left and Goal_Right (logged once)");
      } else if (const auto* motor = std::get_if<MotorCommand>(&command)) {
        _world.command_joint(
            player->robot, motor->joint,
            {deg_to_rad(motor->position), deg_to_rad(motor->velocity), motor->kp, motor->kd, motor->torque});
      } else if (std::holds_alternative<InitCommand>(command)) {
        _log_once("init", "ignoring init commands after registration (logged once)");
      } else if (_summary.unknown_commands++ == 0) {
        // one line for all of them, whatever names a client makes up: counted in the summary
        const std::string& name = std::get<UnknownCommand>(command).name;
        const bool cut = name.size() > UNKNOWN_NAME_SHOWN;
        log_info("ignoring unknown commands, e.g. '" + name.substr(0, UNKNOWN_NAME_SHOWN) + (cut ? "...'" : "'") +
                 " (logged once)");
      }
    }
    player->activity = activity_of(commands);
  }
}

void Server::_serve_until(LinkClock::time_point deadline, const std::function<bool()>& done) {
  _links->serve_until(deadline, [&] { return stop || done(); });
}

std::optional<std::string> Server::admit(LinkId id, const InitCommand& init, const std::string& peer) {
  auto team = std::find(_teams.begin(), _teams.end(), init.team);
  if (team == _teams.end()) {
    team = std::find(_teams.begin(), _teams.end(), std::string());
    if (team == _teams.end()) {
      if (_teams.size() == 2) return "team '" + init.team + "': two teams play already";
      team = _teams.insert(_teams.end(), init.team);
    }
    *team = init.team;
    _team_empty_since[static_cast<std::size_t>(team - _teams.begin())] = -1.0;
  }
  const Side side = team == _teams.begin() ? Side::LEFT : Side::RIGHT;
  const auto same = [&](const auto& p) { return p->team == init.team && p->number == static_cast<int>(init.number); };
  if (std::any_of(_players.begin(), _players.end(), same) || std::any_of(_joining.begin(), _joining.end(), same))
    return "player " + init.team + " " + std::to_string(init.number) + " plays already";

  auto player = std::make_unique<Player>();
  player->link = id;
  player->team = init.team;
  player->number = static_cast<int>(init.number);
  player->side = side;
  ++_summary.registered;
  log_info("t " + seconds_text(_time()) + ": registered " + player->team + " " + std::to_string(player->number) +
           " from " + peer + ", plays on the " + (side == Side::LEFT ? "left" : "right"));
  _joining.push_back(std::move(player));
  return std::nullopt;
}

void Server::dropped(LinkId id) {
  if (_background) {
    _deferred_drops.push_back(id);
    return;
  }
  for (auto* list : {&_players, &_joining})
    for (auto& player : *list)
      if (player->link == id && !player->gone) {
        player->gone = true;
        if (player->robot >= 0) _world.remove_robot(player->robot);
      }
}

void Server::tidy() {
  std::erase_if(_players, [](const auto& p) { return p->gone; });
  std::erase_if(_joining, [](const auto& p) { return p->gone; });
  _free_empty_teams();
}

void Server::_free_empty_teams() {
  for (std::size_t side = 0; side < _teams.size(); ++side) {
    const std::string& team = _teams[side];
    if (team.empty()) continue;
    const auto of_team = [&](const auto& p) { return p->team == team; };
    if (std::any_of(_players.begin(), _players.end(), of_team) ||
        std::any_of(_joining.begin(), _joining.end(), of_team)) {
      _team_empty_since[side] = -1.0;
      continue;
    }
    if (_team_empty_since[side] < 0.0) _team_empty_since[side] = _time();
    const bool before_kickoff = _referee.playmode == PlayMode::BEFORE_KICK_OFF;
    if (!before_kickoff && _time() - _team_empty_since[side] < _options.goal_pause) continue;
    log_info("t " + seconds_text(_time()) + ": team " + team + " has no player left and gives up the " +
             (side == 0 ? "left" : "right") + " side");
    _teams[side].clear();
    _team_empty_since[side] = -1.0;
  }
  while (!_teams.empty() && _teams.back().empty()) _teams.pop_back();
}

void Server::_log_once(const std::string& key, const std::string& message) {
  // insert() reports whether the key is new, so the key and not the text decides what counts as a
  // repeat.
  if (_logged.insert(key).second) log_info(message);
}

}  // namespace sim
