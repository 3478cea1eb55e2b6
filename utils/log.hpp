// Console log on standard error: one line per record, "[LEVEL] message".
#pragma once

#include <string_view>

enum class LogLevel { DEBUG = 10, INFO = 20, WARNING = 30, ERROR = 40, CRITICAL = 50 };

// records below this level are dropped; INFO unless changed
void set_log_threshold(LogLevel level);
// write one record to standard error if its level passes the threshold; line breaks in the message become blanks,
// other bytes a terminal would act on escapes (append_printable)
void log_record(LogLevel level, std::string_view message);
