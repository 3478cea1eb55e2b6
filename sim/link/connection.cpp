#include "sim/link/connection.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "communication/frame_header.hpp"
#include "sim/link/commands.hpp"

namespace sim {

Connection::Connection(int socket_fd) : fd(socket_fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

bool Connection::receive_available(std::size_t limit) {
  if (fd < 0) return false;
  char buffer[16384];
  while (_in.buffered() < limit) {
    const std::size_t room = std::min(sizeof buffer, limit - _in.buffered());
    const ssize_t n = ::recv(fd, buffer, room, 0);
    if (n > 0) {
      _in.append(std::string_view(buffer, static_cast<std::size_t>(n)));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

std::optional<std::string> Connection::take_frame(std::uint32_t max_length) { return _in.take_frame(max_length); }

bool Connection::send_frame(std::string_view payload) {
  if (!flush()) return false;
  if (_out.size() + 4 + payload.size() > MAX_QUEUED) return false;
  append_frame(_out, payload);
  return flush();
}

bool Connection::flush() {
  if (fd < 0) return false;
  std::size_t sent = 0;
  while (sent < _out.size()) {
    const ssize_t n = ::send(fd, _out.data() + sent, _out.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  _out.erase(0, sent);
  return true;
}

}  // namespace sim
