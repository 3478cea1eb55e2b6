#include "sim/watch/live_view.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "sim/replay/replay_page.hpp"
#include "sim/watch/http_request.hpp"

namespace sim {

namespace {

// [ms] the longest wait for a network event: the frames handed over are taken at least this often
constexpr int POLL_MS = 50;
// [bytes] the kernel's send buffer of a viewer's connection: a viewer that does not read holds at most this
// much of the system's memory (the kernel's own growth of it would go to 4 MB), and a page of 2 MB takes a few
// round trips
constexpr int SEND_BUFFER = 256 * 1024;
// a page that asked for frames this recently is waited for at the end (LINGER_TIME)
constexpr std::chrono::seconds RECENT_POLL{2};

std::string_view reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 414:
      return "URI Too Long";
    case 431:
      return "Request Header Fields Too Large";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
  }
  return "Error";
}

std::string head_text(int status, std::string_view type, std::size_t length) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + std::string(reason(status)) + "\r\n";
  head += "Content-Type: " + std::string(type) + "\r\nContent-Length: " + std::to_string(length) + "\r\n";
  if (status == 405) head += "Allow: GET, HEAD\r\n";
  head += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nConnection: close\r\n\r\n";
  return head;
}

std::shared_ptr<const std::string> error_body(int status) {
  return std::make_shared<const std::string>(std::to_string(status) + " " + std::string(reason(status)) + "\n");
}

}  // namespace

struct LiveView::Client {
  int fd = -1;
  std::string received;  // the request's head so far
  Clock::time_point accepted;
  Clock::time_point progress;  // the last byte read or written
  bool answering = false;
  std::string head;  // the answer's status line and fields
  std::shared_ptr<const std::string> body;
  std::size_t sent = 0;  // bytes of head and body written
  bool done = false;     // to be closed
};

LiveView::LiveView(const std::string& host_, int port_, const std::string& title, ViewerTimes times_)
    : host(host_), times(times_) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port_));
  if (port_ < 0 || port_ > 65535 || ::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
    throw std::runtime_error("live view: " + host + ":" + std::to_string(port_) + " is not an IPv4 address and port");
  _listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (_listen_fd < 0) throw std::runtime_error(std::string("live view: socket: ") + std::strerror(errno));
  const int on = 1;
  ::setsockopt(_listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (::bind(_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(_listen_fd, 64) != 0) {
    const std::string error = std::strerror(errno);
    ::close(_listen_fd);
    throw std::runtime_error("live view: cannot listen on " + host + ":" + std::to_string(port_) + ": " + error);
  }
  socklen_t length = sizeof address;
  ::getsockname(_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  _wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (_wake_fd < 0) {
    ::close(_listen_fd);
    throw std::runtime_error(std::string("live view: eventfd: ") + std::strerror(errno));
  }
  _page = std::make_shared<const std::string>(live_page("frames", title));
  _thread = std::thread([this] { _run(); });
}

LiveView::~LiveView() {
  _stop.store(true);
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto written = ::write(_wake_fd, &one, sizeof one);
  _thread.join();
  for (const auto& client : _clients) ::close(client->fd);
  ::close(_listen_fd);
  ::close(_wake_fd);
}

void LiveView::publish(GameView view) {
  const std::lock_guard lock(_inbox_mutex);
  _inbox.push_back(std::move(view));
  // a view's thread that no longer takes them (it failed) costs no more than the frames it would keep
  if (_inbox.size() > LiveFrames::MOST_FRAMES) _inbox.pop_front();
}

void LiveView::finish() {
  const std::lock_guard lock(_inbox_mutex);
  _inbox_finished = true;
}

void LiveView::_take_inbox() {
  std::deque<GameView> taken;
  {
    const std::lock_guard lock(_inbox_mutex);
    taken.swap(_inbox);
    _finished = _inbox_finished;
  }
  for (const GameView& view : taken) _frames.add(view);
  if (_finished) _frames.finish();
}

void LiveView::_run() {
  try {
    _serve();
  } catch (const std::exception&) {
    // out of memory, say: the view ends, the game goes on (publish keeps what it is handed bounded)
  }
}

void LiveView::_serve() {
  std::optional<Clock::time_point> stopping;
  std::vector<pollfd> fds;
  for (;;) {
    const Clock::time_point now = Clock::now();
    if (_stop.load() && !stopping) stopping = now;
    _take_inbox();
    // at the end, a page that polls has a moment to hear that the game is over
    if (stopping && (_told_finished || !_finished || now - _last_poll > RECENT_POLL || now - *stopping > LINGER_TIME))
      return;
    for (auto& client : _clients) {
      const auto limit = client->answering ? client->progress + times.idle : client->accepted + times.request;
      if (now > limit) client->done = true;
    }
    std::erase_if(_clients, [](const std::unique_ptr<Client>& client) {
      if (client->done) ::close(client->fd);
      return client->done;
    });
    fds.clear();
    fds.push_back({_wake_fd, POLLIN, 0});
    const bool accepting = now >= _accept_paused_until;
    fds.push_back({accepting ? _listen_fd : -1, POLLIN, 0});
    for (const auto& client : _clients)
      fds.push_back({client->fd, static_cast<short>(client->answering ? POLLOUT : POLLIN), 0});
    if (::poll(fds.data(), fds.size(), POLL_MS) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents != 0) {
      std::uint64_t count = 0;
      [[maybe_unused]] const auto read = ::read(_wake_fd, &count, sizeof count);
    }
    // the clients polled are the first ones of the list: those accepted now come after them
    const std::size_t polled = _clients.size();
    for (std::size_t i = 0; i < polled; ++i) {
      const short events = fds[i + 2].revents;
      if (events == 0) continue;
      Client& client = *_clients[i];
      if (client.answering)
        _write(client);
      else
        _read(client);
    }
    if (fds[1].revents != 0) _accept();
  }
}

void LiveView::_accept() {
  for (;;) {
    const int fd = ::accept4(_listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
        _accept_paused_until = Clock::now() + std::chrono::milliseconds(100);
      return;
    }
    if (_clients.size() >= MOST_CLIENTS) {
      // one try, never waiting: a full send buffer of a fresh connection loses nothing worth keeping
      const std::string answer = head_text(503, "text/plain", error_body(503)->size()) + *error_body(503);
      [[maybe_unused]] const auto sent = ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      ::close(fd);
      continue;
    }
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &SEND_BUFFER, sizeof SEND_BUFFER);
    auto client = std::make_unique<Client>();
    client->fd = fd;
    client->accepted = client->progress = Clock::now();
    _clients.push_back(std::move(client));
  }
}

void LiveView::_read(Client& client) {
  char buffer[4096];
  const std::size_t room = MOST_REQUEST + 1 - client.received.size();
  const ssize_t got = ::recv(client.fd, buffer, std::min(sizeof buffer, room), MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    client.done = true;
    return;
  }
  if (got < 0) return;
  client.received.append(buffer, static_cast<std::size_t>(got));
  client.progress = Clock::now();
  const std::size_t end = http_head_end(client.received);
  if (end == std::string::npos || end > MOST_REQUEST) {
    if (client.received.size() > MOST_REQUEST) _answer(client, 431, "text/plain", error_body(431), false);
    return;
  }
  const HttpRequest request = parse_http_request(std::string_view(client.received).substr(0, end));
  if (request.status != 200) {
    _answer(client, request.status, "text/plain", error_body(request.status), request.head_only);
  } else if (request.path == "/" || request.path == "/index.html") {
    _answer(client, 200, "text/html; charset=utf-8", _page, request.head_only);
  } else if (request.path == "/frames") {
    const bool asked = query_has(request.query, "since");
    const std::optional<long long> since = query_number(request.query, "since");
    if (asked && !since) {
      _answer(client, 400, "text/plain", error_body(400), request.head_only);
      return;
    }
    _last_poll = Clock::now();
    if (_frames.tells_over(since.value_or(0))) _told_finished = true;
    _answer(client, 200, "application/json", std::make_shared<const std::string>(_frames.since(since.value_or(0))),
            request.head_only);
  } else {
    _answer(client, 404, "text/plain", error_body(404), request.head_only);
  }
}

void LiveView::_answer(Client& client, int status, std::string_view type, std::shared_ptr<const std::string> body,
                       bool head_only) {
  client.answering = true;
  client.head = head_text(status, type, body->size());
  client.body = head_only ? std::make_shared<const std::string>() : std::move(body);
  client.sent = 0;
  client.received.clear();
  client.received.shrink_to_fit();
  _write(client);
}

void LiveView::_write(Client& client) {
  for (;;) {
    const std::size_t total = client.head.size() + client.body->size();
    if (client.sent >= total) {
      ::shutdown(client.fd, SHUT_WR);
      client.done = true;
      return;
    }
    const bool in_head = client.sent < client.head.size();
    const char* data =
        in_head ? client.head.data() + client.sent : client.body->data() + (client.sent - client.head.size());
    const std::size_t size = in_head ? client.head.size() - client.sent : total - client.sent;
    const ssize_t sent = ::send(client.fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) client.done = true;
      return;
    }
    client.sent += static_cast<std::size_t>(sent);
    client.progress = Clock::now();
  }
}

}  // namespace sim
