// Tests the stand-in server's log lines: one line each, bytes from the network escaped.
#include "sim/log/server_log.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/stderr_capture.hpp"

namespace {

TEST(ServerLog, EscapesBytesATerminalWouldActOnAndStaysOneLine) {
  EXPECT_EQ(stderr_of([] { sim::log_warning("ignoring unknown command '\x1b[2J\x9b\n'"); }),
            "[WARNING] ignoring unknown command '\\x1B[2J\\x9B '\n");
  EXPECT_EQ(stderr_of([] { sim::log_info("registered Tavrelings 1"); }), "[INFO] registered Tavrelings 1\n");
}

}  // namespace
