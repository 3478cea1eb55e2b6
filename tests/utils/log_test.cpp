// Tests the console log: the record format and that every record is exactly one line.
#include "utils/log.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/stderr_capture.hpp"

namespace {

// what log_record writes to standard error while the record is made
std::string logged(LogLevel level, std::string_view message) {
  return stderr_of([&] { log_record(level, message); });
}

TEST(Log, WritesLevelAndMessageOnOneLine) {
  EXPECT_EQ(logged(LogLevel::ERROR, "ConnectionReset: server closed"), "[ERROR] ConnectionReset: server closed\n");
}

TEST(Log, DropsRecordsBelowTheThreshold) { EXPECT_EQ(logged(LogLevel::DEBUG, "hidden"), ""); }

// ONNX Runtime's error texts end in blank lines: the report stays one line
TEST(Log, TurnsLineBreaksIntoBlanks) {
  EXPECT_EQ(logged(LogLevel::ERROR, "DataFileError: cannot be loaded: no graph.\n\n\n"),
            "[ERROR] DataFileError: cannot be loaded: no graph.\n");
  EXPECT_EQ(logged(LogLevel::WARNING, "first\r\nsecond\nthird"), "[WARNING] first second third\n");
}

// a report that quotes bytes from the network cannot drive the terminal
TEST(Log, EscapesBytesATerminalWouldActOn) {
  EXPECT_EQ(logged(LogLevel::ERROR, "BadPerceptor: perceptor GS -> t holds the text '\x1b[2J\x1c\xff'"),
            "[ERROR] BadPerceptor: perceptor GS -> t holds the text '\\x1B[2J\\x1C\\xFF'\n");
}

}  // namespace
