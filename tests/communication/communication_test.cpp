// Tests the framed TCP link: byte layout, buffer growth, pieces and failures of the stream.
#include "communication/communication.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "communication/frame_header.hpp"
#include "tests/support/fake_server.hpp"
#include "utils/errors.hpp"

namespace {

// Runs a Communication link against a FakeServer in the same process and checks both directions of
// the framed stream. Bytes the server sends, raw or framed, come back through the link's receive
// calls, and what the link sends is read back as raw bytes. Headers built here let a test announce
// a length that its payload does not match. A stream that is cut, refused or closed must end in
// the matching exception, in some tests with an exact message.
std::string length_bytes(std::uint32_t n) {
  const std::array<char, FRAME_HEADER_SIZE> header = frame_header(n);
  return {header.data(), header.size()};
}

// Connects before accepting on one thread, which works because the kernel completes a TCP
// connection to a listening socket before accept is called.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    link.connect();
    ASSERT_TRUE(server.accept());
  }
  // Declared before the link, whose initializer reads the port from it.
  FakeServer server;
  Communication link{"127.0.0.1", server.port()};
};

TEST(Link, ConstructionDoesNotConnect) {
  FakeServer server;
  Communication link("127.0.0.1", server.port());
  EXPECT_FALSE(server.accept(std::chrono::milliseconds(100)));
}

TEST_F(LinkTest, SendWritesBigEndianLengthThenPayload) {
  // 258 needs two different nonzero bytes, 01 02, so a swapped byte order would show.
  const std::string long_payload(0x0102, 'x');
  link._send_message("(init T1 test 1)");
  link._send_message("");
  link._send_message(long_payload);
  // 16 = 00 00 00 10, then the payload; an empty payload is 00 00 00 00 alone; 258 = 00 00 01 02
  const std::string expected = std::string("\0\0\0\x10(init T1 test 1)", 20) + std::string(4, '\0') +
                               std::string("\0\0\x01\x02", 4) + long_payload;
  EXPECT_EQ(server.receive_bytes(expected.size()), expected);
}

TEST_F(LinkTest, FramesOfAnySizeReadWholeInTurn) {
  // larger than any before, then smaller again
  for (const std::size_t size : {1024u, 1025u, 70000u, 10u}) {
    // 1024 just fills the starting buffer, 1025 passes it by one byte, and the final 10 shows that
    // no bytes of the 70000 before it leak into the result.
    server.send_frame(std::string(size, 'a'));
    EXPECT_EQ(link._receive_message(), std::string(size, 'a')) << size;
  }
}

// a length announced is not memory taken: the buffer grows with the bytes that came, not with the length
TEST_F(LinkTest, BufferGrowsAsTheBytesArrive) {
  server.send_raw(length_bytes(Communication::MAX_FRAME_LENGTH) + std::string(100000, 'x'));
  server.close_client();
  try {
    link._receive_message();
    FAIL() << "expected ConnectionReset";
  } catch (const ConnectionReset& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "server closed the connection while 100000 of 67108864 payload bytes had arrived (message 1)");
  }
  // 1024 full -> 64 KiB (the growth step) full -> 128 KiB, which holds the 100000 bytes
  EXPECT_EQ(link._rcv_buffer_size, 131072u);
  EXPECT_EQ(link._rcv_buffer.size(), 131072u);
}

// after a frame beyond the kept size, neither the link's buffer nor the caller's keeps its size
TEST_F(LinkTest, OutsizedFrameIsNotKept) {
  const std::string outsized(KEPT_BUFFER_BYTES + 1, 'o');
  server.send_frame(outsized);
  // Already waiting when the outsized frame is read, so giving up the large buffer must not lose
  // it.
  server.send_frame("0123456789");
  std::string payload;
  link._receive_message_into(payload);
  EXPECT_EQ(payload, outsized);
  EXPECT_EQ(link._rcv_buffer_size, 1024u);
  EXPECT_EQ(link._rcv_buffer.size(), 1024u);
  // The same string is passed again, since the capacity check means something only for one that
  // held the outsized frame.
  link._receive_message_into(payload);
  EXPECT_EQ(payload, "0123456789");
  EXPECT_LE(payload.capacity(), 1024u);
  // a frame of exactly the kept size is kept
  const std::string kept(KEPT_BUFFER_BYTES, 'k');
  server.send_frame(kept);
  link._receive_message_into(payload);
  EXPECT_EQ(link._rcv_buffer_size, KEPT_BUFFER_BYTES);
}

TEST_F(LinkTest, EmptyFrameConsumesOnlyItsLength) {
  server.send_raw(length_bytes(0) + length_bytes(3) + "abc");
  EXPECT_EQ(link._receive_message(), "");
  EXPECT_EQ(link._receive_message(), "abc");
}

TEST_F(LinkTest, FramesInPiecesAndTogetherReadAsWhole) {
  const std::string frame = length_bytes(11) + "(GS (t 1))x";
  // The lambda holds frame and server by reference, so the join must come before they go out of
  // scope.
  std::thread sender([&] {
    for (char c : frame) {
      server.send_raw(std::string(1, c));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // Two frames in one write: a reader that took more than its frame would lose the second.
    server.send_raw(length_bytes(2) + "ab" + length_bytes(2) + "cd");
  });
  EXPECT_EQ(link._receive_message(), "(GS (t 1))x");
  EXPECT_EQ(link._receive_message(), "ab");
  EXPECT_EQ(link._receive_message(), "cd");
  sender.join();
}

TEST_F(LinkTest, LengthsOf2To31AndMoreAreUnsignedAndRefusedAboveTheLimit) {
  // Read as a signed 32-bit number this would be -2147483648 and slip under an upper limit. No
  // payload follows, so the length alone must cause the refusal.
  server.send_raw(length_bytes(0x80000000u));
  try {
    link._receive_message();
    FAIL() << "expected FrameTooLarge";
  } catch (const FrameTooLarge& failure) {
    EXPECT_NE(std::string(failure.what()).find("2147483648 bytes"), std::string::npos) << failure.what();
  }
}

struct CutCase {
  const char* name;
  // A std::string because the cut bytes include zeros, at which a C string would end.
  std::string bytes;
  const char* message;
  friend std::ostream& operator<<(std::ostream& os, const CutCase& c) { return os << c.name; }
};

class StreamEnds : public ::testing::TestWithParam<CutCase> {};

TEST_P(StreamEnds, GivesConnectionReset) {
  FakeServer server;
  Communication link("127.0.0.1", server.port());
  link.connect();
  ASSERT_TRUE(server.accept());
  server.send_raw(GetParam().bytes);
  server.close_client();
  try {
    link._receive_message();
    FAIL() << "expected ConnectionReset";
  } catch (const ConnectionReset& failure) {
    EXPECT_EQ(std::string(failure.what()), GetParam().message);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, StreamEnds,
    ::testing::Values(CutCase{"before_anything", "",
                              "server closed the connection while 0 of 4 length bytes had arrived (message 1)"},
                      CutCase{"after_2_length_bytes", std::string("\0\0", 2),
                              "server closed the connection while 2 of 4 length bytes had arrived (message 1)"},
                      CutCase{"mid_payload", length_bytes(10) + "abc",
                              "server closed the connection while 3 of 10 payload bytes had arrived (message 1)"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Link, ConnectFailuresAreReported) {
  int free_port;
  {
    FakeServer probe;
    // The port outlives the probe, so nothing should be listening there when the link connects.
    free_port = probe.port();
  }
  Communication refused("127.0.0.1", free_port);
  EXPECT_THROW(refused.connect(), ConnectionError);
  // The .invalid domain is reserved and never resolves, so this fails at name lookup.
  Communication unknown("no-such-host.invalid", 60000);
  EXPECT_THROW(unknown.connect(), ConnectionError);
}

TEST_F(LinkTest, WriteToAClosedLinkFailsWithoutSignal) {
  server.close_client();
  // The first writes may still be accepted by the kernel; a later one must fail as an error.
  EXPECT_THROW(
      {
        for (int i = 0; i < 1000; ++i) {
          // By default, writing to a socket closed by its peer raises SIGPIPE, which would kill
          // the test program.
          link._send_message(std::string(4096, 'x'));
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      SendError);
}

}  // namespace
