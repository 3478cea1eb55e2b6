// Tests the stand-in server's log lines: one line each, bytes from the network escaped.
#include "sim/server_log.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

// what `write` writes to standard error
template <class Write>
std::string logged(Write write) {
  std::fflush(stderr);
  const int saved = ::dup(2);
  std::FILE* capture = std::tmpfile();
  ::dup2(::fileno(capture), 2);
  write();
  ::dup2(saved, 2);
  ::close(saved);
  std::string text(4096, '\0');
  std::rewind(capture);
  text.resize(std::fread(text.data(), 1, text.size(), capture));
  std::fclose(capture);
  return text;
}

TEST(ServerLog, EscapesBytesATerminalWouldActOnAndStaysOneLine) {
  EXPECT_EQ(logged([] { sim::log_warning("ignoring unknown command '\x1b[2J\x9b\n'"); }),
            "[WARNING] ignoring unknown command '\\x1B[2J\\x9B '\n");
  EXPECT_EQ(logged([] { sim::log_info("registered Tavrelings 1"); }), "[INFO] registered Tavrelings 1\n");
}

}  // namespace
