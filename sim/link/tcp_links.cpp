#include "sim/link/tcp_links.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "sim/log/server_log.hpp"

namespace sim {

namespace {

// the longest single wait in the event loop, so that a stop is seen soon
constexpr auto POLL_SLICE = std::chrono::milliseconds(100);
// the wait before accept() is tried again after it failed for lack of file handles or memory
constexpr auto ACCEPT_PAUSE = std::chrono::milliseconds(100);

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

LinkClock::duration seconds(double s) {
  return std::chrono::duration_cast<LinkClock::duration>(std::chrono::duration<double>(s));
}

}  // namespace

TcpLinks::TcpLinks(const LinkOptions& options) : _options(options) {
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
  _wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (_wake_fd < 0) {
    const std::string error = std::strerror(errno);
    ::close(_listen_fd);
    throw std::runtime_error("eventfd: " + error);
  }
  socklen_t length = sizeof address;
  ::getsockname(_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
  _port = ntohs(address.sin_port);
}

TcpLinks::~TcpLinks() {
  if (_listen_fd >= 0) ::close(_listen_fd);
  ::close(_wake_fd);
}

void TcpLinks::close_all() {
  for (const LinkId id : _open) _link(id).connection->close();
  for (auto& pending : _pending) pending.link->close();
  if (_listen_fd >= 0) ::close(_listen_fd);
  _listen_fd = -1;
}

void TcpLinks::serve_until(Clock::time_point deadline, const std::function<bool()>& done) {
  while (!done()) {
    const Clock::time_point now = Clock::now();
    _expire(now);
    _clean_up();
    if (done() || now >= deadline) return;
    _poll(std::clamp<Clock::duration>(_next_deadline(deadline) - now, Clock::duration::zero(), POLL_SLICE));
  }
  _clean_up();
}

void TcpLinks::serve_until_woken(const std::function<bool()>& done) {
  for (bool woken = false; !woken;) {
    const Clock::time_point now = Clock::now();
    _expire(now);
    _clean_up();
    if (done()) return;
    woken =
        _poll(std::clamp<Clock::duration>(_next_deadline(now + POLL_SLICE) - now, Clock::duration::zero(), POLL_SLICE));
  }
  _clean_up();
}

bool TcpLinks::any_unanswered() const {
  return std::any_of(_open.begin(), _open.end(), [&](LinkId id) { return unanswered(id); });
}

void TcpLinks::wake() {
  const std::uint64_t one = 1;
  // the counter cannot overflow: serve_until_woken takes it back to zero
  [[maybe_unused]] const auto written = ::write(_wake_fd, &one, sizeof one);
}

TcpLinks::Clock::time_point TcpLinks::_next_deadline(Clock::time_point until) const {
  for (const auto& pending : _pending) until = std::min(until, pending.deadline);
  for (const LinkId id : _open)
    if (_link(id).unanswered > 0) until = std::min(until, _link(id).deadline);
  return until;
}

void TcpLinks::send(LinkId id, std::string_view message) {
  // a player dropped since its message was made gets none
  const auto found = _links.find(id);
  if (found == _links.end() || found->second->gone) return;
  Link& link = *found->second;
  const Clock::time_point now = Clock::now();
  if (link.unanswered++ == 0) {
    link.deadline = now + seconds(_options.reply_timeout);
    link.sent = now;
  }
  ++link.messages;
  ++_counts.messages;
  if (!link.connection->send_frame(message))
    _drop(id, "the connection failed while sending its message, or 1 MiB of its messages wait unread");
}

std::vector<Command> TcpLinks::take_commands(LinkId id) {
  Link& link = _link(id);
  const Clock::time_point now = Clock::now();
  while (!link.held.empty() && link.held.front().first <= now) {
    auto& reply = link.held.front().second;
    link.commands.insert(link.commands.end(), std::make_move_iterator(reply.begin()),
                         std::make_move_iterator(reply.end()));
    link.held.pop_front();
  }
  std::vector<Command> commands;
  commands.swap(link.commands);
  return commands;
}

bool TcpLinks::_poll(Clock::duration wait) {
  std::vector<pollfd> fds;
  fds.push_back({_wake_fd, POLLIN, 0});
  const bool accept_paused = Clock::now() < _accept_paused_until;
  fds.push_back({_listen_fd, static_cast<short>(accept_paused ? 0 : POLLIN), 0});
  for (const auto& pending : _pending) fds.push_back({pending.link->fd, POLLIN, 0});
  for (const LinkId id : _open) {
    const Connection& connection = *_link(id).connection;
    fds.push_back({connection.fd, static_cast<short>(POLLIN | (connection.wants_write() ? POLLOUT : 0)), 0});
  }
  // round up, so that a wait of less than a millisecond still waits
  const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  const int ready = ::poll(fds.data(), fds.size(), static_cast<int>(ms));
  if (ready <= 0) return false;
  std::size_t at = 0;
  const bool woken = fds[at++].revents != 0;
  if (woken) {
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(_wake_fd, &count, sizeof count);
  }
  // registering moves connections from _pending to _open: walk the lists by the sizes polled
  const std::size_t pending_count = _pending.size();
  const std::vector<LinkId> polled = _open;
  if (fds[at++].revents != 0) _accept();
  for (std::size_t k = 0; k < pending_count; ++k)
    if (fds[at++].revents != 0 && _pending[k].link) _read_pending(_pending[k]);
  for (const LinkId id : polled) {
    Link& link = _link(id);
    const short events = fds[at++].revents;
    if (link.gone) continue;
    if ((events & POLLOUT) && !link.connection->flush()) _drop(id, "the connection failed while sending");
    if (!link.gone && (events & (POLLIN | POLLHUP | POLLERR))) _read_player(id);
  }
  return woken;
}

void TcpLinks::_accept() {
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
    if (_admission.refused(address, now)) {
      ::close(fd);
      ++_counts.refused;
      ++_counts.turned_away;
      continue;
    }
    if (_pending.size() >= Admission::MAX_PENDING) {
      ::close(fd);
      ++_counts.refused;
      ++_counts.turned_away;
      if (!_pending_full)
        log_warning("t " + _time_text() + ": " + std::to_string(Admission::MAX_PENDING) +
                    " connections wait for their init; closing new ones until fewer do");
      _pending_full = true;
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    Pending pending{std::make_unique<Connection>(fd), address, now + seconds(_options.join_timeout)};
    pending.link->description = peer_of(fd);
    _pending.push_back(std::move(pending));
  }
}

void TcpLinks::_read_pending(Pending& pending) {
  const bool open = pending.link->receive_available(4 + std::size_t{Connection::MAX_INIT_LENGTH});
  try {
    if (auto frame = pending.link->take_frame(Connection::MAX_INIT_LENGTH)) {
      _register(pending, *frame);
      return;
    }
  } catch (const BadInput& error) {
    log_warning("turned away " + pending.link->description + ": " + error.what());
    ++_counts.turned_away;
    pending.link->close();
    return;
  }
  if (!open) {
    log_warning("connection from " + pending.link->description + " closed before its init");
    pending.link->close();
  }
}

void TcpLinks::_register(Pending& pending, const std::string& payload) {
  const auto turn_away = [&](const std::string& reason) {
    log_warning("turned away " + pending.link->description + ": " + reason);
    ++_counts.turned_away;
    pending.link->close();
  };
  InitCommand init;
  try {
    init = read_init(payload);
  } catch (const BadInput& error) {
    return turn_away(error.what());
  }
  const LinkId id = _next_id;
  if (const auto refusal = _host->admit(id, init, pending.link->description)) return turn_away(*refusal);
  auto link = std::make_unique<Link>();
  link->connection = std::move(pending.link);
  link->address = pending.address;
  link->name = init.team + " " + std::to_string(init.number);
  _links.emplace(id, std::move(link));
  _open.push_back(id);
  ++_next_id;
}

void TcpLinks::_read_player(LinkId id) {
  Link& link = _link(id);
  const bool open = link.connection->receive_available();
  try {
    while (auto frame = link.connection->take_frame()) {
      if (link.unanswered == 0) return _drop(id, "sent a frame without a message to answer", true);
      std::vector<Command> reply = parse_reply(*frame);
      // in real time a late reply only acts late; in lock-step it holds every player's game back
      if (_options.drop_slow && _too_slow(link, Clock::now()))
        return _drop(id,
                     "its replies keep the game far below real time: more than half of the last " +
                         std::to_string(LATE_WINDOW) + " came more than " + seconds_text(_options.late_reply) +
                         " s after their message",
                     true);
      if (_options.reply_delay > 0.0)
        link.held.emplace_back(Clock::now() + seconds(_options.reply_delay), std::move(reply));
      else
        link.commands.insert(link.commands.end(), std::make_move_iterator(reply.begin()),
                             std::make_move_iterator(reply.end()));
      // with more messages waiting, the next reply is due within the time-out from this one
      if (--link.unanswered > 0) link.deadline = Clock::now() + seconds(_options.reply_timeout);
      ++link.replies;
      ++_counts.replies;
    }
  } catch (const BadInput& error) {
    return _drop(id, std::string("bad input: ") + error.what(), true);
  }
  if (!open) _drop(id, "closed its connection");
}

bool TcpLinks::_too_slow(Link& link, Clock::time_point now) {
  const std::chrono::duration<float> delay = now - std::max(link.sent, _awaiting_replies_since);
  link.reply_delays[static_cast<std::size_t>(link.timed_replies++) % LATE_WINDOW] = delay.count();
  if (link.timed_replies < static_cast<long>(LATE_WINDOW)) return false;
  const auto late = std::count_if(link.reply_delays.begin(), link.reply_delays.end(),
                                  [&](float d) { return d > _options.late_reply; });
  return 2 * static_cast<std::size_t>(late) > LATE_WINDOW;
}

void TcpLinks::_expire(Clock::time_point now) {
  for (auto& pending : _pending) {
    if (pending.link && pending.link->fd >= 0 && now >= pending.deadline) {
      log_warning("turned away " + pending.link->description + ": no init within " +
                  seconds_text(_options.join_timeout) + " s");
      ++_counts.turned_away;
      pending.link->close();
    }
  }
  for (const LinkId id : std::vector<LinkId>(_open)) {
    const Link& link = _link(id);
    if (!link.gone && link.unanswered > 0 && now >= link.deadline)
      _drop(id, "no reply within " + seconds_text(_options.reply_timeout) + " s", true);
  }
}

void TcpLinks::_drop(LinkId id, const std::string& reason, bool offence) {
  Link& link = _link(id);
  if (link.gone) return;
  log_warning("t " + _time_text() + ": dropped " + link.name + ": " + reason);
  link.gone = true;
  link.connection->close();
  _host->dropped(id);
  ++_counts.dropped;
  if (offence && _admission.offence(link.address, Clock::now()))
    log_warning("t " + _time_text() + ": refusing connections from " + link.address + " for " +
                std::to_string(Admission::REFUSAL.count()) + " s: " + std::to_string(Admission::OFFENCES) +
                " of its players were dropped for silence or bad input within " +
                std::to_string(Admission::WINDOW.count()) + " s");
}

void TcpLinks::_clean_up() {
  std::erase_if(_pending, [](const Pending& p) { return !p.link || p.link->fd < 0; });
  std::erase_if(_open, [&](LinkId id) { return _link(id).gone; });
  std::erase_if(_links, [](const auto& entry) { return entry.second->gone; });
  if (_pending.size() < Admission::MAX_PENDING) _pending_full = false;
  _host->tidy();
}

void TcpLinks::_log_once(const std::string& key, const std::string& message) {
  if (_logged.insert(key).second) log_info(message);
}

std::string TcpLinks::_time_text() const { return seconds_text(_host->game_time()); }

}  // namespace sim
