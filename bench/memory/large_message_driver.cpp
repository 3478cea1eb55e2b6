// Memory of the real player around one outsized message: the driver plays the server over loopback TCP, sends
// scripted messages, then one valid message of LARGE_MIB MiB (the scripted one with a long list under a key the
// player does not read), then scripted messages again, and prints the player's resident memory before, at the
// peak and after, from /proc/<pid>/status.
// usage: large_message_driver [--large-mib N] [--cycles-before N] [--cycles-after N] [--player PATH]
//        (62, 200, 50, the run_player of this build)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/quiet_spawn.hpp"
#include "bench/turnaround/match_script.hpp"
#include "communication/frame_header.hpp"

namespace {

// Ends the run from any depth: the exception reaches the handler in main, which stops the player
// and returns status 1.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// send may accept only part of the bytes, so the loop goes on from the first unsent one, and a
// call interrupted by a signal is repeated. MSG_NOSIGNAL turns a link closed by the player into an
// error return; a SIGPIPE would end the driver before its handler could stop the player.
void write_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(std::string("send: ") + std::strerror(errno));
    sent += static_cast<std::size_t>(n);
  }
}

// Blocks until exactly size bytes have arrived, since TCP may deliver a frame in pieces. A return
// of 0 means the player closed its end; other receive errors get the same message.
void read_all(int fd, char* out, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::recv(fd, out + got, size - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail("the player closed the link");
    got += static_cast<std::size_t>(n);
  }
}

void send_frame(int fd, const std::string& payload) { write_all(fd, framed(payload)); }

std::string receive_frame(int fd) {
  unsigned char length[4];
  read_all(fd, reinterpret_cast<char*>(length), 4);
  const std::uint32_t n = frame_length(length);
  std::string payload(n, '\0');
  read_all(fd, payload.data(), n);
  return payload;
}

// a field of /proc/<pid>/status in kB ("VmRSS", "VmHWM")
long status_kb(pid_t pid, const std::string& field) {
  // The colon is part of the match, so a field whose name merely begins the same is passed over.
  // strtol skips the blanks before the number and stops at the unit; a field that is not found
  // gives -1.
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
  return -1;
}

// The first occurrence of the name wins, and the fallback is used only when the name is absent.
// The bound i + 1 < argc keeps the value inside argv.
long option(int argc, char** argv, const std::string& name, long fallback) {
  for (int i = 1; i + 1 < argc; ++i)
    if (argv[i] == name) return std::strtol(argv[i + 1], nullptr, 10);
  return fallback;
}

}  // namespace

int main(int argc, char** argv) {
  std::string player = RUN_PLAYER_PATH;
  for (int i = 1; i < argc; i += 2) {
    const std::string a = argv[i];
    if ((a != "--large-mib" && a != "--cycles-before" && a != "--cycles-after" && a != "--player") || i + 1 >= argc) {
      std::fprintf(stderr,
                   "usage: large_message_driver [--large-mib N] [--cycles-before N] [--cycles-after N] "
                   "[--player PATH]\n");
      return 2;
    }
    if (a == "--player") player = argv[i + 1];
  }
  const long large_mib = option(argc, argv, "--large-mib", 62);
  const long before = option(argc, argv, "--cycles-before", 200);
  const long after = option(argc, argv, "--cycles-after", 50);
  pid_t pid = -1;
  try {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      fail(std::string("listen: ") + std::strerror(errno));
    const std::string port = std::to_string(ntohs(address.sin_port));

    pid = bench::quiet_spawn(player, {"-n", "2", "--port", port});

    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) fail(std::string("accept: ") + std::strerror(errno));
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    receive_frame(fd);  // the init

    const MatchScript script(2);
    std::string message;
    long k = 0;
    const auto cycle = [&](const std::string* replacement) {
      script.message(++k, message);
      send_frame(fd, replacement != nullptr ? *replacement : message);
      receive_frame(fd);
    };
    for (long i = 0; i < before; ++i) cycle(nullptr);
    const long rss_before = status_kb(pid, "VmRSS");
    const long peak_before = status_kb(pid, "VmHWM");

    // the scripted message, then (junk 1 1 1 ...) up to the size
    script.message(k + 1, message);
    std::string large = message + "(junk";
    const std::size_t size = static_cast<std::size_t>(large_mib) << 20;
    large.reserve(size + 1);
    while (large.size() + 2 < size) large += " 1";
    large += ")";
    cycle(&large);
    large = std::string();
    const long rss_right_after = status_kb(pid, "VmRSS");
    const long peak_during = status_kb(pid, "VmHWM");
    for (long i = 0; i < after; ++i) cycle(nullptr);
    const long rss_after = status_kb(pid, "VmRSS");

    std::printf("large message: %ld MiB, valid, the scripted message with a list of %zu atoms under an unread key\n",
                large_mib, (size - message.size()) / 2);
    std::printf("%-44s %10s\n", "player resident memory", "[MB]");
    std::printf("%-44s %10.1f\n", ("before: after " + std::to_string(before) + " usual messages").c_str(),
                static_cast<double>(rss_before) / 1024.0);
    std::printf("%-44s %10.1f\n", "peak before the large message (VmHWM)", static_cast<double>(peak_before) / 1024.0);
    std::printf("%-44s %10.1f\n", "during: peak through the large message", static_cast<double>(peak_during) / 1024.0);
    std::printf("%-44s %10.1f\n", "right after its reply", static_cast<double>(rss_right_after) / 1024.0);
    std::printf("%-44s %10.1f\n", ("after: " + std::to_string(after) + " usual messages later").c_str(),
                static_cast<double>(rss_after) / 1024.0);
    ::close(fd);
    ::close(listener);
    int status = 0;
    ::waitpid(pid, &status, 0);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "large_message_driver: %s\n", error.what());
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
    return 1;
  }
  return 0;
}
