// The server's log on standard error: one line per record, "[LEVEL] message", the message's line breaks as blanks
// and its other bytes that a terminal would act on as escapes (append_printable).
#pragma once

#include <string>
#include <string_view>

namespace sim {

// "[INFO] <message>"
void log_info(std::string_view message);
// "[WARNING] <message>"
void log_warning(std::string_view message);
// "[ERROR] <message>"
void log_error(std::string_view message);

// a time or a length of time in log lines: 2 decimals, rounded [s]
std::string seconds_text(double t);

}  // namespace sim
