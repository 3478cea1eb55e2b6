#include "tests/support/fake_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "communication/frame_header.hpp"

FakeServer::FakeServer() {
  _listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (_listen_fd < 0) throw std::runtime_error("socket failed");
  const int on = 1;
  ::setsockopt(_listen_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so tests running side by side do not collide;
  // getsockname below reads back the choice.
  address.sin_port = 0;
  if (::bind(_listen_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    throw std::runtime_error("bind failed");
  if (::listen(_listen_fd, 16) != 0) throw std::runtime_error("listen failed");
  socklen_t length = sizeof address;
  ::getsockname(_listen_fd, reinterpret_cast<sockaddr*>(&address), &length);
  _port = ntohs(address.sin_port);
}

FakeServer::~FakeServer() {
  close_client();
  if (_listen_fd >= 0) ::close(_listen_fd);
}

bool FakeServer::accept(std::chrono::milliseconds timeout) {
  pollfd waiting{_listen_fd, POLLIN, 0};
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
  _client_fd = ::accept4(_listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
  return _client_fd >= 0;
}

void FakeServer::send_raw(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed link into an error return; without it SIGPIPE would
    // end the test process. send may take only part of the bytes, hence the loop.
    const ssize_t n = ::send(_client_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("fake server: send failed");
    }
    sent += static_cast<std::size_t>(n);
  }
}

void FakeServer::send_frame(std::string_view payload) { send_raw(framed(payload)); }

// The time-out applies to each wait, not to the whole read: four bytes that trickle in singly may
// take up to four time-outs.
bool FakeServer::_read_exactly(char* out, std::size_t n, std::chrono::milliseconds timeout) {
  std::size_t got = 0;
  while (got < n) {
    pollfd waiting{_client_fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
    const ssize_t r = ::recv(_client_fd, out + got, n - got, 0);
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

std::optional<std::string> FakeServer::receive_bytes(std::size_t n, std::chrono::milliseconds timeout) {
  std::string bytes(n, '\0');
  if (n > 0 && !_read_exactly(bytes.data(), n, timeout)) return std::nullopt;
  return bytes;
}

std::optional<std::string> FakeServer::receive_frame(std::chrono::milliseconds timeout) {
  unsigned char header[4];
  if (!_read_exactly(reinterpret_cast<char*>(header), 4, timeout)) return std::nullopt;
  const std::uint32_t n = frame_length(header);
  std::string payload(n, '\0');
  if (n > 0 && !_read_exactly(payload.data(), n, timeout)) return std::nullopt;
  return payload;
}

bool FakeServer::client_closed(std::chrono::milliseconds timeout) {
  char byte;
  pollfd waiting{_client_fd, POLLIN, 0};
  if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
  // MSG_PEEK leaves a pending byte in the queue for a later receive. Such a byte makes the answer
  // false, while end of stream (0) or an error counts as closed.
  return ::recv(_client_fd, &byte, 1, MSG_PEEK) <= 0;
}

void FakeServer::close_client() {
  if (_client_fd >= 0) ::close(_client_fd);
  // The reset to -1 makes a second call, such as the one from the destructor, do nothing.
  _client_fd = -1;
}

void FakeServer::shut_down_sending() {
  if (_client_fd >= 0) ::shutdown(_client_fd, SHUT_WR);
}
