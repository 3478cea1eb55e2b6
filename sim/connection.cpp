#include "sim/connection.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "communication/frame_header.hpp"
#include "sim/commands.hpp"

namespace sim {

Connection::Connection(int socket_fd) : fd(socket_fd) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

Connection::~Connection() { close(); }

void Connection::close() {
  if (fd >= 0) ::close(fd);
  // Marks the descriptor as given up, so that a second close, such as the destructor's, cannot hit
  // a number the system has since reused.
  fd = -1;
}

bool Connection::receive_available() {
  if (fd < 0) return false;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      _in.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
}

std::optional<std::string> Connection::take_frame() {
  const std::size_t available = _in.size() - _in_start;
  if (available < 4) return std::nullopt;
  const std::uint32_t length = frame_length(_in.data() + _in_start);
  if (length > MAX_FRAME_LENGTH)
    throw BadInput("frame of " + std::to_string(length) + " bytes announced, at most " +
                   std::to_string(MAX_FRAME_LENGTH) + " accepted");
  if (available < 4 + std::size_t{length}) return std::nullopt;
  std::string payload = _in.substr(_in_start + 4, length);
  _in_start += 4 + std::size_t{length};
  if (_in_start == _in.size()) {
    _in.clear();
    _in_start = 0;
  } else if (_in_start > 65536) {
    _in.erase(0, _in_start);
    _in_start = 0;
  }
  return payload;
}

bool Connection::send_frame(std::string_view payload) {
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
    // The socket is full for now, which is no failure: the unsent tail stays queued in order.
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    return false;
  }
  _out.erase(0, sent);
  return true;
}

}  // namespace sim
