// The floor of the link: a client that does nothing but read each frame and answer it at once with a fixed
// frame of a player's typical reply size. Its turnaround is what the loopback link and the scheduler cost.
//
//   turnaround_floor <port> <number>
//
// Connects to 127.0.0.1:<port> with the no-delay option, sends "(init T1 floor <number>)", then answers every
// frame with the same 2048-byte frame; ends with status 0 when the server closes the link.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "communication/frame_header.hpp"
#include "represetations/t1_joints.hpp"

namespace {

constexpr std::size_t REPLY_SIZE = 2048;  // [bytes] payload of every answer

// false when the stream ended or failed before n bytes arrived
bool read_exactly(int fd, char* out, std::size_t n) {
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = ::recv(fd, out + got, n - got, 0);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    got += static_cast<std::size_t>(r);
  }
  return true;
}

bool write_all(int fd, std::string_view bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t w = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<std::size_t>(w);
  }
  return true;
}

// joint commands like a walking player's, repeated up to exactly REPLY_SIZE bytes
std::string reply_payload() {
  std::string text;
  for (std::size_t i = 0; text.size() < REPLY_SIZE; i = (i + 1) % t1::MOTOR_NAMES.size())
    text += "(" + std::string(t1::MOTOR_NAMES[i]) + " -11.459155902616464 0.0 30 3 0.0)";
  text.resize(REPLY_SIZE);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: turnaround_floor <port> <number>\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  const std::string number = argv[2];

  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int on = 1;
  if (fd < 0 || ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0) {
    std::perror("turnaround_floor: socket");
    return 1;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    std::perror("turnaround_floor: connect");
    return 1;
  }

  const std::string reply = framed(reply_payload());
  if (!write_all(fd, framed("(init T1 floor " + number + ")"))) return 1;
  std::vector<char> buffer(64 * 1024);
  for (;;) {
    char length[4];
    if (!read_exactly(fd, length, 4)) return 0;
    const std::uint32_t n = frame_length(length);
    if (n > buffer.size()) buffer.resize(n);
    if (!read_exactly(fd, buffer.data(), n)) return 0;
    if (!write_all(fd, reply)) return 1;
  }
}
