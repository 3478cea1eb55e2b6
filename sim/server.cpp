#include "sim/server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <optional>
#include <stdexcept>

#include "sim/game/activity.hpp"
#include "sim/game/perceptors.hpp"
#include "sim/record/game_view.hpp"
#include "sim/server_log.hpp"
#include "utils/units.hpp"

namespace sim {

namespace {

// the longest single wait in the event loop, so that a stop is seen soon
constexpr auto POLL_SLICE = std::chrono::milliseconds(100);
// the wait before accept() is tried again after it failed for lack of file handles or memory
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);
// the bytes of an unknown command's name shown in the log
constexpr std::size_t UNKNOWN_NAME_SHOWN = 64;

std::string seconds_text(double t) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", t);
  return text;
}

std::string peer_of(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "unknown peer";
  char host[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

// the peer's host address, without the port
std::string host_of(int fd) {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return "unknown peer";
  char host[INET_ADDRSTRLEN] = "?";
  ::inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
  return host;
}

std::chrono::steady_clock::duration seconds(double s) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

Server::Server(const ServerOptions& server_options, World& game_world)
    : options(server_options),
      world(game_world),
      referee({server_options.kickoff_time, server_options.goal_pause, 15.0, server_options.half}),
      view(default_field_of_view()) {
  _listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (_listen_fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  const int on = 1;
  ::setsockopt(_listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(options.port));
  if (::bind(_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const std::string error = std::strerror(errno);
    ::close(_listen_fd);
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(options.port) + ": " + error);
  }
  ::listen(_listen_fd, 32);
  socklen_t length = sizeof address;
  ::getsockname(_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  world.place_ball({options.ball.x(), options.ball.y(), BALL_RADIUS});
}

Server::~Server() {
  if (_listen_fd >= 0) ::close(_listen_fd);
}

// whole cycles / 50 rather than a product with 0.02: the double nearest to the 2-decimal time, which the
// messages cut towards zero
double Server::_time() const { return static_cast<double>(summary.cycles) / Referee::CYCLES_PER_SECOND; }

void Server::run() {
  log_info("listening on 127.0.0.1:" + std::to_string(port));
  log_info(
      "field 55 x 36 m, goal lines at x = -27.5 and +27.5, goals 3.66 m wide; camera view +-60 degrees across, "
      "+-60 degrees up and down, any distance; vision in every second cycle");
  if (options.wait_players > 0)
    log_info("waiting for " + std::to_string(options.wait_players) + " player(s) before the game clock starts");
  _serve_until(Clock::time_point::max(),
               [&] { return static_cast<int>(_joining.size() + players.size()) >= options.wait_players; });
  const long total = options.duration > 0.0 ? std::lround(options.duration / CYCLE) : 0;
  if (!stop) log_info("t 0.00: game starts in play mode " + std::string(play_mode_name(referee.playmode)));
  while (!stop && !_game_over_sent && (total == 0 || summary.cycles < total)) _cycle();
  // the replies to the last messages would act in a cycle that does not come: taken (not applied), so that
  // the counts show whether every message was answered
  if (!stop && options.loop == Loop::DEFAULT) _take_replies(Clock::now() + seconds(CYCLE));

  for (auto& player : players) player->link->close();
  for (auto& player : _joining) player->link->close();
  for (auto& pending : _pending) pending.link->close();
  ::close(_listen_fd);
  _listen_fd = -1;
  log_info("t " + seconds_text(_time()) + ": game " + (stop ? "interrupted" : "over") + ", connections closed");
  for (const Player* player : _by_side_and_number())
    log_info("player " + _name(*player) + ": " + std::to_string(player->messages) + " messages, " +
             std::to_string(player->replies) + " replies");
  const std::string right = teams.size() > 1 && !teams[1].empty() ? teams[1] : "(none)";
  const std::string left = teams.empty() || teams[0].empty() ? "(none)" : teams[0];
  log_info("summary: " + std::to_string(summary.cycles) + " cycles, " + seconds_text(_time()) +
           " s of game time; players " + std::to_string(summary.registered) + " registered, " +
           std::to_string(players.size()) + " playing at the end, " + std::to_string(summary.dropped) + " dropped, " +
           std::to_string(summary.turned_away) + " turned away; messages " + std::to_string(summary.messages) +
           ", replies " + std::to_string(summary.replies) + "; cycles with one reply from every player " +
           std::to_string(summary.complete_cycles) + " of " + std::to_string(summary.cycles) +
           "; unknown commands ignored " + std::to_string(summary.unknown_commands) + "; score " + left + " " +
           std::to_string(referee.goals_left) + ":" + std::to_string(referee.goals_right) + " " + right);
}

void Server::_cycle() {
  const Clock::time_point start = Clock::now();
  const bool real_time = options.pace == Pace::REAL_TIME;
  const Clock::time_point end = start + seconds(real_time ? CYCLE : options.cycle_time);
  for (auto& joining : _joining) {
    joining->robot = world.add_robot(spawn_pose(joining->side, joining->number));
    players.push_back(std::move(joining));
  }
  _joining.clear();

  _make_messages();
  if (options.loop == Loop::DEFAULT) {
    // the replies to the previous cycle's messages, then this cycle's messages
    if (_take_replies(start) && !stop) ++summary.complete_cycles;
    if (stop) return;
    _send_messages();
  } else {
    // this cycle's messages and their replies; in real time, those that come within the cycle's time
    _send_messages();
    if (_take_replies(end) && !stop) ++summary.complete_cycles;
    if (stop) return;
  }
  if (referee.game_over()) _game_over_sent = true;

  _apply_replies();
  world.step(CYCLE);
  ++summary.cycles;
  std::vector<BallTouch> touching;
  TeamSizes team_sizes;
  for (const auto& player : players)
    if (!player->gone) ++(player->side == Side::LEFT ? team_sizes.left : team_sizes.right);
  for (const RobotId robot : world.robots_touching_ball())
    for (const auto& player : players)
      if (player->robot == robot && !player->gone) touching.push_back({player->side, player->number});
  for (const PlayModeChange& change : referee.update(_time(), world, touching, team_sizes)) {
    log_info("t " + seconds_text(change.time) + ": play mode " + std::string(play_mode_name(change.from)) + " -> " +
             std::string(play_mode_name(change.to)));
    if (change.to == PlayMode::GOAL_LEFT || change.to == PlayMode::GOAL_RIGHT) {
      const bool left_scored = change.to == PlayMode::GOAL_LEFT;
      const std::string scorer =
          left_scored ? (teams.empty() ? "left" : teams[0]) : (teams.size() > 1 ? teams[1] : "right");
      log_info("t " + seconds_text(change.time) + ": goal for " + scorer + " (the " + (left_scored ? "left" : "right") +
               " team), score " + std::to_string(referee.goals_left) + ":" + std::to_string(referee.goals_right));
    }
  }
  if (options.status && summary.cycles % 50 == 0) _print_status();
  if (after_cycle) after_cycle(*this);

  // replies that come meanwhile are taken in as they come and applied in the next cycle
  if (end > start) _serve_until(end, [] { return false; });
}

void Server::_make_messages() {
  std::vector<RobotSensors> sensors;
  std::vector<RobotInView> robots;
  sensors.reserve(players.size());
  robots.reserve(players.size());
  for (const auto& player : players) {
    sensors.push_back(world.sensors(player->robot));
    robots.push_back({player->team, player->number, robot_markers(sensors.back())});
  }
  const GameState game{options.clock_start + _time(),
                       options.frozen_play_clock ? 0.0 : referee.play_time,
                       play_mode_name(referee.playmode),
                       teams.empty() ? std::string_view() : std::string_view(teams[0]),
                       teams.size() < 2 ? std::string_view() : std::string_view(teams[1]),
                       referee.goals_left,
                       referee.goals_right};
  // the cameras report in every second cycle, the first one included
  const bool vision = summary.cycles % VISION_CYCLES == 0;
  const Eigen::Vector3d ball = world.ball_position();
  for (std::size_t i = 0; i < players.size(); ++i) {
    std::optional<Sightings> seen;
    if (vision) seen = camera_sightings(robots[i].markers.camera, view, ball, robots);
    players[i]->message = perceptor_message(game, sensors[i], seen ? &*seen : nullptr);
  }
}

void Server::_send_messages() {
  const Clock::time_point now = Clock::now();
  for (auto& listed : players) {
    Player& player = *listed;
    if (player.gone) continue;
    if (player.unanswered++ == 0) {
      player.deadline = now + seconds(options.reply_timeout);
      player.sent = now;
    }
    ++player.messages;
    ++summary.messages;
    if (!player.link->send_frame(player.message))
      _drop(player, "the connection failed while sending its message, or 1 MiB of its messages wait unread");
  }
}

bool Server::_take_replies(Clock::time_point until) {
  const auto all_answered = [&] {
    return std::none_of(players.begin(), players.end(), [](const auto& p) { return p->unanswered > 0 && !p->gone; });
  };
  const bool had_players = !players.empty();
  const int dropped_before = summary.dropped;
  _awaiting_replies_since = Clock::now();
  if (options.pace == Pace::LOCK_STEP) {
    _serve_until(Clock::time_point::max(), all_answered);
  } else {
    // what has come by `until`, without waiting for the rest: a zero wait still reads what is there
    _serve_until(until, [] { return false; });
    _poll(Clock::duration::zero());
  }
  const bool complete = all_answered() && summary.dropped == dropped_before;
  _clean_up();
  return complete && had_players;
}

void Server::_apply_replies() {
  for (auto& player : players) {
    for (const Command& command : player->commands) {
      if (const auto* beam = std::get_if<BeamCommand>(&command)) {
        if (referee.beams_allowed())
          world.beam(player->robot, beam_pose(player->side, beam->x, beam->y, beam->theta));
        else
          _log_once("beam", "ignoring beams outside BeforeKickOff, Goal_Left and Goal_Right (logged once)");
      } else if (const auto* motor = std::get_if<MotorCommand>(&command)) {
        world.command_joint(
            player->robot, motor->joint,
            {deg_to_rad(motor->position), deg_to_rad(motor->velocity), motor->kp, motor->kd, motor->torque});
      } else if (std::holds_alternative<InitCommand>(command)) {
        _log_once("init", "ignoring init commands after registration (logged once)");
      } else if (summary.unknown_commands++ == 0) {
        // one line for all of them, whatever names a client makes up: counted in the summary
        const std::string& name = std::get<UnknownCommand>(command).name;
        const bool cut = name.size() > UNKNOWN_NAME_SHOWN;
        log_info("ignoring unknown commands, e.g. '" + name.substr(0, UNKNOWN_NAME_SHOWN) + (cut ? "...'" : "'") +
                 " (logged once)");
      }
    }
    player->activity = activity_of(player->commands);
    player->commands.clear();
  }
}

void Server::_print_status() {
  std::string out = "t " + seconds_text(_time()) + "  " + std::string(play_mode_name(referee.playmode)) + "  score " +
                    std::to_string(referee.goals_left) + ":" + std::to_string(referee.goals_right) + "\n";
  std::vector<Player*> order;
  for (auto& p : players) order.push_back(p.get());
  std::sort(order.begin(), order.end(), [](const Player* a, const Player* b) {
    return std::pair(a->side, a->number) < std::pair(b->side, b->number);
  });
  for (Player* listed : order) {
    Player& player = *listed;
    const RobotSensors s = world.sensors(player.robot);
    const bool fallen = s.torso_pos.z() < t1::FALLEN_HEIGHT;
    const double heading = torso_heading(s.torso_quat);
    const double moved = player.status_seen ? std::hypot(s.torso_pos.x() - player.status_pos.x(),
                                                         s.torso_pos.y() - player.status_pos.y())
                                            : 0.0;
    const double turned =
        player.status_seen ? std::abs(std::remainder(heading - player.status_heading, 2 * std::numbers::pi)) : 0.0;
    const std::string_view word = activity_word(player.activity, fallen, player.status_fallen, moved, turned);
    player.status_pos = s.torso_pos;
    player.status_heading = heading;
    player.status_fallen = fallen;
    player.status_seen = true;
    char line[160];
    std::snprintf(line, sizeof line, "  %-12s %d  x %7.2f  y %7.2f  z %5.2f  %-7s %s\n", player.team.c_str(),
                  player.number, s.torso_pos.x(), s.torso_pos.y(), s.torso_pos.z(), fallen ? "fallen" : "upright",
                  std::string(word).c_str());
    out += line;
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

template <class Done>
void Server::_serve_until(Clock::time_point deadline, Done done) {
  while (!stop && !done()) {
    const Clock::time_point now = Clock::now();
    _expire(now);
    _clean_up();
    if (done() || now >= deadline) return;
    Clock::time_point until = deadline;
    for (const auto& pending : _pending) until = std::min(until, pending.deadline);
    for (const auto& player : players)
      if (player->unanswered > 0) until = std::min(until, player->deadline);
    _poll(std::clamp<Clock::duration>(until - now, Clock::duration::zero(), POLL_SLICE));
  }
  _clean_up();
}

void Server::_poll(Clock::duration wait) {
  std::vector<pollfd> fds;
  const bool accept_paused = Clock::now() < _accept_paused_until;
  fds.push_back({_listen_fd, static_cast<short>(accept_paused ? 0 : POLLIN), 0});
  for (const auto& pending : _pending) fds.push_back({pending.link->fd, POLLIN, 0});
  for (const auto& player : _joining) fds.push_back({player->link->fd, POLLIN, 0});
  for (const auto& player : players)
    fds.push_back({player->link->fd, static_cast<short>(POLLIN | (player->link->wants_write() ? POLLOUT : 0)), 0});
  // round up, so that a wait of less than a millisecond still waits
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(ms));
  if (ready <= 0) return;
  // registering moves players from _pending to _joining: walk the lists by the sizes polled
  const std::size_t pending_count = _pending.size();
  const std::size_t joining_count = _joining.size();
  const std::size_t player_count = players.size();
  std::size_t at = 0;
  if (fds[at++].revents != 0) _accept();
  for (std::size_t k = 0; k < pending_count; ++k)
    if (fds[at++].revents != 0 && _pending[k].link) _read_pending(_pending[k]);
  for (std::size_t k = 0; k < joining_count; ++k)
    if (fds[at++].revents != 0 && !_joining[k]->gone) _read_player(*_joining[k]);
  for (std::size_t k = 0; k < player_count; ++k) {
    Player& player = *players[k];
    const short events = fds[at++].revents;
    if (player.gone) continue;
    if ((events & POLLOUT) && !player.link->flush()) _drop(player, "the connection failed while sending");
    if (!player.gone && (events & (POLLIN | POLLHUP | POLLERR))) _read_player(player);
  }
}

void Server::_accept() {
  const Clock::time_point now = Clock::now();
  if (now < _accept_paused_until) return;
  for (;;) {
    const int fd = ::accept4(_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
        // the connection stays queued: poll would report it again at once, so the listener rests a while
        _accept_paused_until = now + ACCEPT_PAUSE;
        _log_once("accept", std::string("cannot accept a connection: ") + std::strerror(error) +
                                "; new connections wait and accept is tried again every 0.1 s (logged once)");
      }
      return;
    }
    const std::string address = host_of(fd);
    if (admission.refused(address, now)) {
      ::close(fd);
      ++summary.refused;
      ++summary.turned_away;
      continue;
    }
    if (_pending.size() >= Admission::MAX_PENDING) {
      ::close(fd);
      ++summary.refused;
      ++summary.turned_away;
      if (!_pending_full)
        log_warning("t " + seconds_text(_time()) + ": " + std::to_string(Admission::MAX_PENDING) +
                    " connections wait for their init; closing new ones until fewer do");
      _pending_full = true;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Pending pending{std::make_unique<Connection>(fd), address, now + seconds(options.join_timeout)};
    pending.link->description = peer_of(fd);
    _pending.push_back(std::move(pending));
  }
}

void Server::_read_pending(Pending& pending) {
  const bool open = pending.link->receive_available(4 + std::size_t{Connection::MAX_INIT_LENGTH});
  try {
    if (auto frame = pending.link->take_frame(Connection::MAX_INIT_LENGTH)) {
      _register(pending, *frame);
      return;
    }
  } catch (const BadInput& error) {
    log_warning("turned away " + pending.link->description + ": " + error.what());
    ++summary.turned_away;
    pending.link->close();
    return;
  }
  if (!open) {
    log_warning("connection from " + pending.link->description + " closed before its init");
    pending.link->close();
  }
}

void Server::_register(Pending& pending, const std::string& payload) {
  const auto turn_away = [&](const std::string& reason) {
    log_warning("turned away " + pending.link->description + ": " + reason);
    ++summary.turned_away;
    pending.link->close();
  };
  InitCommand read;
  try {
    read = read_init(payload);
  } catch (const BadInput& error) {
    return turn_away(error.what());
  }
  const InitCommand* init = &read;
  auto team = std::find(teams.begin(), teams.end(), init->team);
  if (team == teams.end()) {
    team = std::find(teams.begin(), teams.end(), std::string());
    if (team == teams.end()) {
      if (teams.size() == 2) return turn_away("team '" + init->team + "': two teams play already");
      team = teams.insert(teams.end(), init->team);
    }
    *team = init->team;
    _team_empty_since[static_cast<std::size_t>(team - teams.begin())] = -1.0;
  }
  const Side side = team == teams.begin() ? Side::LEFT : Side::RIGHT;
  const auto same = [&](const auto& p) { return p->team == init->team && p->number == init->number; };
  if (std::any_of(players.begin(), players.end(), same) || std::any_of(_joining.begin(), _joining.end(), same))
    return turn_away("player " + init->team + " " + std::to_string(init->number) + " plays already");

  auto player = std::make_unique<Player>();
  player->link = std::move(pending.link);
  player->address = pending.address;
  player->team = init->team;
  player->number = static_cast<int>(init->number);
  player->side = side;
  ++summary.registered;
  log_info("t " + seconds_text(_time()) + ": registered " + _name(*player) + " from " + player->link->description +
           ", plays on the " + (side == Side::LEFT ? "left" : "right"));
  _joining.push_back(std::move(player));
}

void Server::_read_player(Player& player) {
  const bool open = player.link->receive_available();
  try {
    while (auto frame = player.link->take_frame()) {
      if (player.unanswered == 0) return _drop(player, "sent a frame without a message to answer", true);
      std::vector<Command> reply = parse_reply(*frame);
      // in real time a late reply only acts late; in lock-step it holds every player's game back
      if (options.pace == Pace::LOCK_STEP && _too_slow(player, Clock::now()))
        return _drop(player,
                     "its replies keep the game far below real time: more than half of the last " +
                         std::to_string(LATE_WINDOW) + " came more than " + seconds_text(options.late_reply) +
                         " s after their message",
                     true);
      player.commands.insert(player.commands.end(), std::make_move_iterator(reply.begin()),
                             std::make_move_iterator(reply.end()));
      // with more messages waiting, the next reply is due within the time-out from this one
      if (--player.unanswered > 0) player.deadline = Clock::now() + seconds(options.reply_timeout);
      ++player.replies;
      ++summary.replies;
    }
  } catch (const BadInput& error) {
    return _drop(player, std::string("bad input: ") + error.what(), true);
  }
  if (!open) _drop(player, "closed its connection");
}

bool Server::_too_slow(Player& player, Clock::time_point now) {
  const std::chrono::duration<float> delay = now - std::max(player.sent, _awaiting_replies_since);
  player.reply_delays[static_cast<std::size_t>(player.timed_replies++) % LATE_WINDOW] = delay.count();
  if (player.timed_replies < static_cast<long>(LATE_WINDOW)) return false;
  const auto late = std::count_if(player.reply_delays.begin(), player.reply_delays.end(),
                                  [&](float d) { return d > options.late_reply; });
  return 2 * static_cast<std::size_t>(late) > LATE_WINDOW;
}

void Server::_expire(Clock::time_point now) {
  for (auto& pending : _pending) {
    if (pending.link && pending.link->fd >= 0 && now >= pending.deadline) {
      log_warning("turned away " + pending.link->description + ": no init within " +
                  seconds_text(options.join_timeout) + " s");
      ++summary.turned_away;
      pending.link->close();
    }
  }
  for (auto& player : players) {
    if (!player->gone && player->unanswered > 0 && now >= player->deadline)
      _drop(*player, "no reply within " + seconds_text(options.reply_timeout) + " s", true);
  }
}

void Server::_drop(Player& player, const std::string& reason, bool offence) {
  if (player.gone) return;
  log_warning("t " + seconds_text(_time()) + ": dropped " + _name(player) + ": " + reason);
  player.gone = true;
  player.link->close();
  if (player.robot >= 0) world.remove_robot(player.robot);
  ++summary.dropped;
  if (offence && admission.offence(player.address, Clock::now()))
    log_warning("t " + seconds_text(_time()) + ": refusing connections from " + player.address + " for " +
                std::to_string(Admission::REFUSAL.count()) + " s: " + std::to_string(Admission::OFFENCES) +
                " of its players were dropped for silence or bad input within " +
                std::to_string(Admission::WINDOW.count()) + " s");
}

void Server::_clean_up() {
  std::erase_if(_pending, [](const Pending& p) { return !p.link || p.link->fd < 0; });
  std::erase_if(players, [](const auto& p) { return p->gone; });
  std::erase_if(_joining, [](const auto& p) { return p->gone; });
  if (_pending.size() < Admission::MAX_PENDING) _pending_full = false;
  _free_empty_teams();
}

void Server::_free_empty_teams() {
  for (std::size_t side = 0; side < teams.size(); ++side) {
    const std::string& team = teams[side];
    if (team.empty()) continue;
    const auto of_team = [&](const auto& p) { return p->team == team; };
    if (std::any_of(players.begin(), players.end(), of_team) ||
        std::any_of(_joining.begin(), _joining.end(), of_team)) {
      _team_empty_since[side] = -1.0;
      continue;
    }
    if (_team_empty_since[side] < 0.0) _team_empty_since[side] = _time();
    const bool before_kickoff = referee.playmode == PlayMode::BEFORE_KICK_OFF;
    if (!before_kickoff && _time() - _team_empty_since[side] < options.goal_pause) continue;
    log_info("t " + seconds_text(_time()) + ": team " + team + " has no player left and gives up the " +
             (side == 0 ? "left" : "right") + " side");
    teams[side].clear();
    _team_empty_since[side] = -1.0;
  }
  while (!teams.empty() && teams.back().empty()) teams.pop_back();
}

std::vector<const Server::Player*> Server::_by_side_and_number() const {
  std::vector<const Player*> order;
  for (const auto& player : players) order.push_back(player.get());
  std::sort(order.begin(), order.end(), [](const Player* a, const Player* b) {
    return std::pair(a->side, a->number) < std::pair(b->side, b->number);
  });
  return order;
}

std::string Server::_name(const Player& player) const { return player.team + " " + std::to_string(player.number); }

void Server::_log_once(const std::string& key, const std::string& message) {
  if (_logged.insert(key).second) log_info(message);
}

}  // namespace sim
