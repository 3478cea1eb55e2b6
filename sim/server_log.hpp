// The server's log on standard error: one line per record, "[LEVEL] message".
#pragma once

#include <string_view>

namespace sim {

// "[INFO] <message>"
void log_info(std::string_view message);
// "[WARNING] <message>"
void log_warning(std::string_view message);
// "[ERROR] <message>"
void log_error(std::string_view message);

}  // namespace sim
