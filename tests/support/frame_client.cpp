#include "tests/support/frame_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "communication/frame_header.hpp"

FrameClient::FrameClient(int port) {
  _fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (_fd < 0) throw std::runtime_error("frame client: socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  // The destructor does not run when a constructor throws, so the socket has to be closed in this
  // branch.
  if (::connect(_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(_fd);
    throw std::runtime_error("frame client: connection to port " + std::to_string(port) + " refused");
  }
}

FrameClient::~FrameClient() {
  if (_fd >= 0) ::close(_fd);
}

bool FrameClient::send_raw(std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

bool FrameClient::send_frame(std::string_view payload) { return send_raw(framed(payload)); }

bool FrameClient::_read_exactly(char* out, std::size_t n, std::chrono::steady_clock::time_point deadline) {
  std::size_t got = 0;
  while (got < n) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // The remainder is cut to whole milliseconds, so 0.4 ms left counts as expired. The check also
    // keeps negative values from poll, which would take them as no time limit.
    if (left.count() <= 0) return false;
    pollfd waiting{_fd, POLLIN, 0};
    // A time-out and an interrupting signal both go back to the deadline check, which decides
    // whether to give up.
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t r = ::recv(_fd, out + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    got += static_cast<std::size_t>(r);
  }
  return true;
}

std::optional<std::string> FrameClient::receive_frame(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  unsigned char header[4];
  if (!_read_exactly(reinterpret_cast<char*>(header), 4, deadline)) return std::nullopt;
  const std::uint32_t n = frame_length(header);
  std::string payload(n, '\0');
  if (n > 0 && !_read_exactly(payload.data(), n, deadline)) return std::nullopt;
  return payload;
}

// Reads and discards whatever is still queued until the stream ends, so frames not yet received
// are lost to later calls. A receive error other than an interruption also counts as closed.
bool FrameClient::server_closed(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[4096];
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{_fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t r = ::recv(_fd, buffer, sizeof buffer, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return true;
  }
}
