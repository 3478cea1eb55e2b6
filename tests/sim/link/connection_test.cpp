// Tests one client's connection on the server's side: frames in and out, and the bounds on what it holds for a
// client that sends without pause or does not read.
#include "sim/link/connection.hpp"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "communication/frame_header.hpp"
#include "sim/link/commands.hpp"

namespace {

// the server's Connection on one end of a socket pair; `peer` is the client's end
struct Pair {
  Pair() {
    int ends[2];
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
    link = std::make_unique<sim::Connection>(ends[0]);
    peer = ends[1];
  }
  ~Pair() { ::close(peer); }
  std::unique_ptr<sim::Connection> link;
  int peer = -1;
};

// a client sending without pause is read at most one frame ahead; the rest waits in the socket
TEST(Connection, ReadsAtMostOneFrameAhead) {
  Pair pair;
  std::thread flood([&] {
    const std::string burst = framed("(beam 1 2 3)") + std::string(3 << 20, '(');
    std::size_t sent = 0;
    while (sent < burst.size()) {
      const ssize_t n = ::send(pair.peer, burst.data() + sent, burst.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += static_cast<std::size_t>(n);
    }
  });
  // the first frame arrives whole after a few reads at most
  std::optional<std::string> first;
  for (int k = 0; k < 100 && !first; ++k) {
    pollfd ready{pair.link->fd, POLLIN, 0};
    ::poll(&ready, 1, 100);
    ASSERT_TRUE(pair.link->receive_available());
    first = pair.link->take_frame();
  }
  EXPECT_EQ(first, "(beam 1 2 3)");
  // more reads, each after more has arrived, keep to the bound
  for (int k = 0; k < 10; ++k) {
    pollfd ready{pair.link->fd, POLLIN, 0};
    ::poll(&ready, 1, 100);
    pair.link->receive_available();
  }
  EXPECT_GT(pair.link->buffered(), 4u);
  EXPECT_LE(pair.link->buffered(), sim::Connection::MAX_BUFFERED);
  // "((((" read as a length is far beyond the largest frame
  EXPECT_THROW(pair.link->take_frame(), sim::BadInput);
  pair.link->close();
  flood.join();
}

// messages to a client that does not read pile up to MAX_QUEUED at most: then sending fails
TEST(Connection, SendingFailsOnceTheQueueForAPeerThatDoesNotReadIsFull) {
  Pair pair;
  const std::string message(10000, 'm');
  int sent = 0;
  while (sent < 100000 && pair.link->send_frame(message)) ++sent;
  EXPECT_LT(sent, 100000);
  EXPECT_LE(pair.link->queued(), sim::Connection::MAX_QUEUED);
  // the peer reads after all: what was queued arrives whole, frame by frame
  std::string head(4 + message.size(), '\0');
  ASSERT_EQ(::recv(pair.peer, head.data(), head.size(), MSG_WAITALL), static_cast<ssize_t>(head.size()));
  EXPECT_EQ(head, framed(message));
}

}  // namespace
